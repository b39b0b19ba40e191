/*
 * Runs a program's main function with a one-entry argv and, through a Qt pre-routine, hooks the
 * application object that function creates. Every 20 ms a timer checks three things in turn. It
 * ends the event loop with 99 once the timeout passes. It leaves modal windows to a ModalWatch
 * that is given answerModal. When a visible non-dialog window with exactly the main title appears,
 * it prints it and the other titled windows, then closes it once. Progress is printed as lines on
 * stdout for the test to match.
 */
#include "tests/support/main_block_run.h"

#include "tests/support/modal_watch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace testsupport {

namespace {

QString g_mainTitle;
int g_timeoutMs = 30000;

void say(const QString &line)
{
    // Flushing each line keeps the output complete even if the process then exits or is killed.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool answerModal(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        say(QStringLiteral("modal %1: %2").arg(box->windowTitle(), box->text()));
        // A message box gets its default button clicked, else its first button, else done(0).
        QAbstractButton *b = box->defaultButton();
        if (!b && !box->buttons().isEmpty())
            b = box->buttons().first();
        if (b)
            b->click();
        else
            box->done(0);
        return true;
    } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        say(QStringLiteral("modal %1").arg(dialog->windowTitle()));
        for (QPushButton *p : dialog->findChildren<QPushButton *>()) {
            if (p->isDefault()) {
                p->click();
                return true;
            }
        }
        // When a dialog has no default push button it is ended with done(0), the rejected result.
        dialog->done(0);
    } else {
        say(QStringLiteral("modal %1").arg(modal->windowTitle()));
        modal->close();
    }
    return true;
}

// Installed when the main block creates its application object.
void watch()
{
    // These objects must outlive watch(), which returns before the event loop runs. They are freed
    // when qApp is destroyed, and the timer is parented to qApp.
    auto *clock = new QElapsedTimer;
    clock->start();
    auto *timer = new QTimer(qApp);
    auto *closed = new bool(false);
    auto *modals = new ModalWatch(ModalWatch::Answer(answerModal));
    timer->setInterval(20);
    QObject::connect(qApp, &QObject::destroyed, [clock, closed, modals] {
        delete modals;
        delete clock;
        delete closed;
    });
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, clock, closed] {
        if (clock->elapsed() > g_timeoutMs) {
            say(QStringLiteral("timeout"));
            timer->stop();
            QCoreApplication::exit(99);
            return;
        }
        if (QApplication::activeModalWidget())
            return; // answered by the modal watch
        // The flag makes the main window close only once, even though the timer keeps firing.
        if (*closed)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->windowTitle() != g_mainTitle || !w->isVisible() || qobject_cast<QDialog *>(w))
                continue;
            say(QStringLiteral("shown %1").arg(w->windowTitle()));
            for (QWidget *other : QApplication::topLevelWidgets()) {
                if (other == w || other->windowTitle().isEmpty() || other->windowType() == Qt::Popup
                    || other->windowType() == Qt::ToolTip)
                    continue;
                say(QStringLiteral("window %1 %2").arg(other->windowTitle(), other->isVisible() ? "visible" : "hidden"));
            }
            *closed = true;
            // The close is deferred to the event loop. Using w as context drops the call if w is
            // destroyed first.
            QTimer::singleShot(0, w, [w] { w->close(); });
            return;
        }
    });
    timer->start();
}

} // namespace

int RunMainBlockAndClose(int (*mainBlock)(int, char **), const QString &programName, const QString &mainTitle,
                         int timeoutMs)
{
    g_mainTitle = mainTitle;
    g_timeoutMs = timeoutMs;
    // The pre-routine runs as the application object is constructed inside mainBlock. g_mainTitle
    // and g_timeoutMs must therefore be set before mainBlock is called.
    qAddPreRoutine(watch);
    QByteArray name = programName.toLocal8Bit();
    char *argv[] = {name.data(), nullptr};
    int argc = 1;
    return mainBlock(argc, argv);
}

} // namespace testsupport
