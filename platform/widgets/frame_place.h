#pragma once
#include <QPoint>

class QWidget;

// Places a window that is not shown yet so that its outer frame's top-left corner lands at
// frameTopLeft on the screen. The window manager's frame is not known before the window is shown,
// so the frame of reference, an already shown window, stands for it.
void MoveFrameTo(QWidget *window, const QPoint &frameTopLeft, const QWidget *reference);
