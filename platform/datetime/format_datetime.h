#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// The classic date/time format language ("dd/mm/yyyy hh:nn:ss", "ddd", "mmmm", "am/pm", quoted
// text, ...). Names and separators come from the formatting locale: the user's locale
// (QLocale::system()) unless a test fixed another one.
QString FormatDateTime(const QString &format, const QDateTime &moment);
QString FormatDateTime(const QString &format, const QDateTime &moment, const QLocale &locale);

QLocale FormatLocale();
void SetFormatLocaleForTests(const QLocale &locale);
void ResetFormatLocale(); // back to QLocale::system()

// The user's long time format without its time-zone part ("09:51:46", or "9:51:46 AM"), and the
// user's time parsing for such text; nullopt for empty text or text that does not parse.
QString LongTimeString(const QTime &time);
std::optional<QTime> ParseUserTime(const QString &text);
