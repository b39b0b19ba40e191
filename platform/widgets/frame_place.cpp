#include "platform/widgets/frame_place.h"

#include <QWidget>

void MoveFrameTo(QWidget *window, const QPoint &frameTopLeft, const QWidget *reference)
{
    // Once created and before its first showing, a window's position is that of its client area.
    window->winId();
    const QPoint margins = reference ? reference->geometry().topLeft() - reference->frameGeometry().topLeft()
                                     : QPoint();
    window->move(frameTopLeft + margins);
}
