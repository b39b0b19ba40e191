#include "platform/widgets/window_shell.h"

#include <QApplication>
#include <QCloseEvent>

void WindowShell::RunFormCreate(Creation creation)
{
    if (creation != Creation::Full)
        return;
    m_created = true;
    Guarded([this] { FormCreate(); });
}

void WindowShell::RunFormDestroy()
{
    if (m_created)
        Guarded([this] { FormDestroy(); });
    m_created = false;
    if (m_release)
        m_release();
    m_release = nullptr;
}

void WindowShell::closeEvent(QCloseEvent *event)
{
    bool CanClose = true;
    try {
        FormCloseQuery(CanClose);
    } catch (...) {
        CanClose = false; // a failing close query keeps the window open
        ShowErrorBoxForCurrentException(this);
    }
    if (!CanClose) {
        event->ignore();
        return;
    }
    event->accept();
    emit FormClosed();
}

void WindowShell::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        Guarded([this] { WindowMinimized(); });
        return;
    }
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        // Activation counts when the user comes from another window of the program, not back from
        // a modal dialog or message box, nor from another program.
        const bool fire = m_activationFromOwnWindow;
        m_activationFromOwnWindow = false;
        if (fire)
            Guarded([this] { FormActivate(); });
    } else {
        QWidget *next = QApplication::activeWindow();
        m_activationFromOwnWindow = next && next != this && !next->isModal()
                                    && next->windowModality() == Qt::NonModal;
    }
}
