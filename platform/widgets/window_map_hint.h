#pragma once
// How the window manager is to show a withdrawn window the next time it is mapped.
class QWidget;

// On X11, sets the window's WM_HINTS initial state to normal. Qt leaves it at iconic after a
// minimised window was hidden, and a window manager that honours it would map the window
// minimised again at its next showing. Elsewhere it does nothing.
void ClearIconicHint(QWidget *window);
