#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

// The classic date/time format language ("dd/mm/yyyy hh:nn:ss", "ddd", "mmmm", "am/pm", quoted
// text, ...). Names and separators come from the formatting locale: the user's locale
// (QLocale::system()) unless a test fixed another one.
QString FormatDateTime(const QString &format, const QDateTime &moment);
QString FormatDateTime(const QString &format, const QDateTime &moment, const QLocale &locale);

QLocale FormatLocale();
void SetFormatLocaleForTests(const QLocale &locale);
void ResetFormatLocale(); // back to QLocale::system()
