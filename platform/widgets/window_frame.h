#pragma once
#include <QRect>

// What a window asks of the window manager: which border icons its title bar shows, and a place
// at the screen's centre with its frame included.
class QWidget;

enum class BorderIcons {
    CloseOnly, // the close box, no minimise or maximise box
    None,      // a title bar without any box; the window closes only by its own buttons
};

// Sets the window flags, and on X11 the window's _MOTIF_WM_HINTS at every showing, so that a
// window manager that honours them draws only the given icons. A fixed-size window also asks for
// no resizing. Call it in the window's constructor.
void SetBorderIcons(QWidget *window, BorderIcons icons);

// The _MOTIF_WM_HINTS values (flags, functions, decorations) that SetBorderIcons writes.
struct MotifHints {
    unsigned flags, functions, decorations;
};
MotifHints MotifHintsFor(BorderIcons icons, bool resizable);

// Places the window so that its outer frame is centred on its screen's available area, now and
// once more when the window manager has framed it (the frame is not known before).
void CentreOnScreen(QWidget *window);

// The first half of that alone, for a window not shown yet whose place boxes go by already: its
// client area stands for the frame.
void MoveToScreenCentre(QWidget *window);

// The window's outer frame on the screen. Qt's own copy of the frame can lag behind the window
// manager (a window mapped again after it was withdrawn, as from the tray, has its client area
// there), so on X11 the frame extents that the window manager set on the window are read. Elsewhere,
// and for a window not framed, Qt's frame geometry.
QRect OuterFrame(const QWidget *window);
