/*
 * Wraps QMessageBox for one-off modal boxes, with an empty title replaced by the application's
 * name. ShowMessageBox shows a box with only OK. AskQuestion shows a two-button box and returns
 * whether the accept button was pressed.
 */
#include "platform/widgets/message_box.h"

#include "platform/widgets/window_frame.h"

#include <QApplication>
#include <QPushButton>
#include <QWindow>

namespace {

QString titleOrName(const QString &title) { return title.isEmpty() ? QApplication::applicationName() : title; }

} // namespace

void ShowMessageBox(QWidget *parent, const QString &text, QMessageBox::Icon icon, const QString &title)
{
    QMessageBox box(icon, titleOrName(title), text, QMessageBox::Ok, parent);
    // Critical boxes are named ErrorBox and all others MessageBox.
    box.setObjectName(icon == QMessageBox::Critical ? QStringLiteral("ErrorBox") : QStringLiteral("MessageBox"));
    // Over no window on the screen (one of start-up, or the window in the tray): centred on the
    // screen, frame included, where the window opens.
    const QWindow *over = parent ? parent->window()->windowHandle() : nullptr;
    if (!over || !over->isExposed()) {
        // Sized first, so that CentreOnScreen works with the box's real size.
        box.adjustSize();
        CentreOnScreen(&box);
    }
    box.exec();
}

bool AskQuestion(QWidget *parent, const Question &q)
{
    QMessageBox box(QMessageBox::Question, titleOrName(q.title), q.text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    QAbstractButton *accept = nullptr, *cancel = nullptr;
    // A non-empty accept caption selects buttons with custom text; otherwise q.accept and q.cancel
    // name standard buttons.
    if (!q.acceptCaption.isEmpty()) {
        QPushButton *yes = box.addButton(q.acceptCaption, QMessageBox::YesRole);
        QPushButton *no = box.addButton(q.cancelCaption, QMessageBox::RejectRole);
        if (q.acceptIsDefault)
            box.setDefaultButton(yes);
        accept = yes;
        cancel = no;
    } else {
        box.setStandardButtons(q.accept | q.cancel);
        if (q.acceptIsDefault)
            box.setDefaultButton(q.accept);
        accept = box.button(q.accept);
        cancel = box.button(q.cancel);
    }
    // Escape clicks cancel, so AskQuestion then returns false.
    box.setEscapeButton(cancel);
    // An optional hook that can place the box before it opens.
    if (q.place)
        q.place(box);
    box.exec();
    return box.clickedButton() == accept;
}
