#include "platform/widgets/frame_place.h"

#include <QWidget>
#include <QWindow>

void MoveFrameTo(QWidget *window, const QPoint &frameTopLeft, const QWidget *reference)
{
    window->winId();
    // Where the platform knows the frame already, the position given is the frame's.
    if (window->geometry().topLeft() != window->frameGeometry().topLeft() || !reference) {
        window->move(frameTopLeft);
        return;
    }
    // Else the position given is the client area's, until the window manager has framed it. The
    // platform window's margins are read, as QWidget's own copy can be one from before the framing.
    const QWindow *shown = reference->windowHandle();
    const QMargins m = shown ? shown->frameMargins() : QMargins();
    window->move(frameTopLeft + QPoint(m.left(), m.top()));
}
