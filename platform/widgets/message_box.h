#pragma once
// The programs' message boxes: modal to their parent, titled with the program's title (an empty
// title stands for the application's name), named "MessageBox" ("ErrorBox" for the critical icon).
#include <QMessageBox>
#include <QString>
#include <functional>

// A message with an OK button; returns once it is closed.
void ShowMessageBox(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                    const QString &title = QString());

// A question with the question icon and two buttons: accept, and cancel (also Esc and the close box).
struct Question {
    QString title;
    QString text;
    QMessageBox::StandardButton accept = QMessageBox::Yes;
    QMessageBox::StandardButton cancel = QMessageBox::Cancel;
    bool acceptIsDefault = false; // else the box picks its default button itself
    // When set, plain buttons with these captions stand in place of the standard ones.
    QString acceptCaption, cancelCaption;
    // Moves the box before it shows.
    std::function<void(QMessageBox &box)> place;
};

// Whether the user chose the accept button.
bool AskQuestion(QWidget *parent, const Question &question);
