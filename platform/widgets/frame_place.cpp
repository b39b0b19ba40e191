#include "platform/widgets/frame_place.h"

#include <QWidget>

void MoveFrameTo(QWidget *window, const QPoint &frameTopLeft, const QWidget *reference)
{
    window->winId();
    // Where the platform knows the frame already, the position given is the frame's.
    if (window->geometry().topLeft() != window->frameGeometry().topLeft() || !reference) {
        window->move(frameTopLeft);
        return;
    }
    // Else the position given is the client area's, until the window manager has framed it.
    window->move(frameTopLeft + reference->geometry().topLeft() - reference->frameGeometry().topLeft());
}
