// The notification-area icon, minimising to it, and starting minimised.
#include "form1.h"

#include <QCheckBox>
#include <QSystemTrayIcon>
#include <QTimer>

namespace kestrune {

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
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    SetIconVisible(false);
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
    tmrStartMinimized->stop();
    showMinimized();
}

bool TForm1::IconVisible() const
{
    return TrayIcon->isVisible();
}

void TForm1::SetIconVisible(bool visible)
{
    TrayIcon->setVisible(visible);
}

} // namespace kestrune
