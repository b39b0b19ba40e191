#pragma once
// What the programs' secondary windows (help, formats, small dialogs) share in their constructors:
// a fixed look, and the program's pointer (Form2, Form3, ...) that names the window while it lives.
#include "platform/widgets/window_frame.h"

#include <QFont>
#include <QSize>
#include <QString>

struct SecondaryWindowLook {
    const char *objectName;
    QString caption;
    QFont font;
    QSize fixedSize;
    BorderIcons icons;
};

// Names the window and sets its caption, font, fixed size and border icons.
void SetUpSecondaryWindow(QWidget *window, const SecondaryWindowLook &look);

// Points `current` at the window from its construction to its destruction, unless a later window
// has taken the pointer by then. Declared as the window's first member, it is set before the
// controls are built and cleared before they go.
template <class Window>
class CurrentWindow {
public:
    CurrentWindow(Window *window, Window *&current) : m_window(window), m_current(current) { current = window; }
    ~CurrentWindow()
    {
        if (m_current == m_window)
            m_current = nullptr;
    }
    CurrentWindow(const CurrentWindow &) = delete;
    CurrentWindow &operator=(const CurrentWindow &) = delete;

private:
    Window *m_window;
    Window *&m_current;
};
