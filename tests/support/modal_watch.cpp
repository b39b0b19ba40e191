/*
 * Polls QApplication::activeModalWidget on a timer, which also fires inside a modal window's own
 * nested event loop, and hands each newly visible modal window to an answer function once per
 * showing. m_taken holds the windows already handled. An entry leaves it when its widget is
 * deleted or hidden, when the answer declines, or when the native window's visibility next
 * changes. Answers are queued with zero-delay single shots, so the click or reject runs after look
 * returns, inside the modal window's loop. answerNextModal builds a one-shot watch whose lifetime
 * is tied to a helper QObject parented to qApp.
 */
#include "tests/support/modal_watch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace testsupport {

// Yields nullptr only for a message box that has no buttons at all.
static QAbstractButton *usualButton(QMessageBox *box)
{
    QAbstractButton *b = box->escapeButton();
    if (!b)
        b = box->defaultButton();
    if (!b && !box->buttons().isEmpty())
        b = box->buttons().first();
    return b;
}

void ModalWatch::answerUsually(QWidget *modal)
{
    // A message box without any button is rejected instead of clicked.
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        if (QAbstractButton *b = usualButton(box))
            QTimer::singleShot(0, b, &QAbstractButton::click);
        else
            QTimer::singleShot(0, box, &QDialog::reject);
    } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        QTimer::singleShot(0, dialog, &QDialog::reject);
    } else {
        QTimer::singleShot(0, modal, &QWidget::close);
    }
}

ModalWatch::ModalWatch() : ModalWatch(BoxAnswer()) {}

ModalWatch::ModalWatch(BoxAnswer answer)
    : ModalWatch(
          [answer](QWidget *w) {
              // Anything but a message box is declined, so the watch leaves other dialogs to other
              // watches.
              auto *box = qobject_cast<QMessageBox *>(w);
              if (!box)
                  return false;
              QAbstractButton *b = answer ? answer(box) : nullptr;
              // A BoxAnswer that returns nullptr falls back to the escape, default or first
              // button.
              if (!b)
                  b = usualButton(box);
              QTimer::singleShot(0, b, &QAbstractButton::click);
              return true;
          },
          5)
{
}

ModalWatch::ModalWatch(Answer answer) : ModalWatch(std::move(answer), 5) {}

ModalWatch::ModalWatch(Answer answer, int intervalMs) : m_answer(std::move(answer))
{
    m_timer.setInterval(intervalMs);
    // Looks run only from an event loop; a test that blocks without one is never answered.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start();
}

void ModalWatch::look()
{
    // Pruning first lets a window that was hidden, or deleted, be taken again the next time it
    // shows.
    m_taken.removeIf([](const QPointer<QWidget> &w) { return !w || !w->isVisible(); });
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || m_taken.contains(w))
        return;
    m_taken.append(w);
    // The answer may run a nested event loop: the window counts as taken while it does.
    auto *box = qobject_cast<QMessageBox *>(w);
    // Read before the answer, which may delete the widget or change what it shows.
    const QString text = box ? box->text() : QString(), title = box ? box->windowTitle() : QString();
    const QPoint pos = w->pos();
    const QPointer<QWidget> still(w); // the answer may delete it
    // Stopping before the answer keeps a nested loop inside it from starting a second look for the
    // one-shot watch.
    if (m_once)
        m_timer.stop();
    if (!m_answer(w)) {
        // Declined: offered again at the next look.
        m_taken.removeAll(still);
        return;
    }
    ++answered;
    // Free again once hidden, even when it is shown again before the next look (a kept dialog).
    if (QWindow *window = still ? still->windowHandle() : nullptr; window && still->isVisible())
        QObject::connect(
            window, &QWindow::visibleChanged, &m_timer, [this, still](bool) { m_taken.removeAll(still); },
            Qt::SingleShotConnection);
    // Only message boxes are recorded, so texts, titles and positions stay index-aligned with each
    // other but not with answered.
    if (box) {
        texts << text;
        titles << title;
        positions << pos;
    }
}

void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    // Owned by the application, so a watch still waiting when the test ends is freed with it.
    auto *owner = new QObject(qApp);
    // Shared so the timeout lambda keeps its own copy of the clock for as long as the connection
    // lives.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto *watch = new ModalWatch(
        [owner, answer](QWidget *w) {
            answer(w);
            owner->deleteLater(); // not before: the answer may wait, which runs deferred deletes
            return true;
        },
        0);
    watch->m_once = true;
    // Deleting owner, after an answer or a timeout, is what frees the watch.
    QObject::connect(owner, &QObject::destroyed, [watch] { delete watch; });
    // Connected after the look slot, so each tick looks before checking the time; owner as context
    // drops this connection once owner is gone.
    QObject::connect(&watch->m_timer, &QTimer::timeout, owner, [watch, owner, clock, timeoutMs] {
        if (clock->elapsed() > timeoutMs) {
            watch->m_timer.stop();
            owner->deleteLater();
            qWarning("answerNextModal: no modal window appeared");
        }
    });
}

} // namespace testsupport
