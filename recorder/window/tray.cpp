// The notification-area icon, minimising to it, and starting minimised.
#include "recorder/window/form1.h"
#include "platform/widgets/window_map_hint.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace kestrune {

namespace {

// Qt's X11 tray icon reports a left click at the press. The icon's click counts at the release over
// the icon, so the press is kept from it and the click is reported at the release instead. (Tray
// hosts that take clicks themselves, over D-Bus, have no such window and report the click as usual.)
class TrayClickAtRelease : public QObject {
public:
    explicit TrayClickAtRelease(QSystemTrayIcon *icon) : QObject(icon), m_icon(icon) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return false;
        if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys"))
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        auto *iconWindow = static_cast<QWidget *>(watched);
        if (type != QEvent::MouseButtonRelease) {
            m_pressed = true;
            return true;
        }
        const bool click = m_pressed && iconWindow->rect().contains(mouse->position().toPoint());
        m_pressed = false;
        if (click) // after this event: the restore removes the icon's window
            QMetaObject::invokeMethod(
                m_icon, [icon = m_icon] { emit icon->activated(QSystemTrayIcon::Trigger); }, Qt::QueuedConnection);
        return true;
    }

private:
    QSystemTrayIcon *m_icon;
    bool m_pressed = false;
};

} // namespace

void TForm1::cbMinimizeClick()
{
    MinimizeToTray = cbMinimize->isChecked();
}

void TForm1::WindowMinimized()
{
    // Without a tray on the desktop the window stays on the taskbar: a hidden window with no icon
    // could not be brought back.
    if (!MinimizeToTray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    SetIconVisible(true);
    QTimer::singleShot(0, this, [this] {
        if (windowState() & Qt::WindowMinimized)
            hide();
    });
}

void TForm1::TrayIconClick()
{
    // The window was withdrawn while minimised: without this the window manager would map it
    // minimised again, and it would go straight back to the tray.
    ClearIconicHint(this);
    // The icon's window goes first, so that its removal cannot take the focus from the window
    // activated below.
    SetIconVisible(false);
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TForm1::RestoreKestrune1Click()
{
    TrayIconClick();
}

void TForm1::CloseKestrune1Click()
{
    close();
}

void TForm1::tmrStartMinimizedTimer()
{
    // The window must have appeared first: a tick inside its show handling (an error box during
    // start-up runs the message loop there) would minimise a window that is then mapped after all.
    if (!windowHandle() || !windowHandle()->isVisible() || QApplication::activeModalWidget())
        return; // ticks again in 5 ms
    tmrStartMinimized->stop();
    showMinimized();
}

bool TForm1::IconVisible() const
{
    return TrayIcon->isVisible();
}

void TForm1::SetIconVisible(bool visible)
{
    if (visible && !TrayIcon->findChild<TrayClickAtRelease *>(QString(), Qt::FindDirectChildrenOnly))
        qApp->installEventFilter(new TrayClickAtRelease(TrayIcon));
    TrayIcon->setVisible(visible);
}

} // namespace kestrune
