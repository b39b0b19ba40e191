#pragma once
#include <QString>

class QWidget;

// The application's default error box: the error text in a message box with an OK button,
// titled with the program's name. Handlers whose failures reach it catch at their edge and call it.
void ShowErrorBox(const QString &text, QWidget *parent = nullptr);

// Runs fn and shows any exception that escapes it in the error box, so none crosses the event loop.
template <class Fn>
void GuardedCall(Fn &&fn, QWidget *parent = nullptr);

#include <exception>
void ShowErrorBoxForCurrentException(QWidget *parent);

template <class Fn>
void GuardedCall(Fn &&fn, QWidget *parent)
{
    try {
        fn();
    } catch (...) {
        ShowErrorBoxForCurrentException(parent);
    }
}
