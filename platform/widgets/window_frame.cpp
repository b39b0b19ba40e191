/*
 * Controls how the window manager decorates and places the program's windows. SetBorderIcons sets
 * Qt's flags, stores the chosen icons in a dynamic property, and adds a HintsKeeper child that
 * rewrites _MOTIF_WM_HINTS from MotifHintsFor at every Show event. CentreOnScreen moves the window
 * once by its client size and leaves a Centrer child. The Centrer watches later events and nudges
 * the window until its real frame is centred, then deletes itself. OuterFrame asks the X server
 * for the frame extents instead of relying on Qt's copy of the frame.
 */
#include "platform/widgets/window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// Motif window manager hints, as window managers read them.
enum : unsigned {
    // kHintsFunctions and kHintsDecorations in the flags word tell the window manager to read the
    // functions and decorations words.
    kHintsFunctions = 1u << 0,
    kHintsDecorations = 1u << 1,
    kFuncResize = 1u << 1,
    kFuncMove = 1u << 2,
    kFuncClose = 1u << 5,
    kDecorBorder = 1u << 1,
    kDecorResizeHandle = 1u << 2,
    kDecorTitle = 1u << 3,
    kDecorMenu = 1u << 4,
};

// A window counts as resizable only when its minimum and maximum sizes differ, so setFixedSize
// makes it fixed.
bool IsResizable(const QWidget *w)
{
    return w->minimumSize() != w->maximumSize();
}

void WriteMotifHints(QWidget *w, BorderIcons icons)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The hints are written only on the xcb platform and only for a window with a native handle;
    // anywhere else the call does nothing.
    if (!x11 || !w->windowHandle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t *c = x11->connection();
    if (!c)
        return;
    static const char name[] = "_MOTIF_WM_HINTS";
    // With only_if_exists set to 0, the server creates the atom if it does not know it yet.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    const MotifHints h = MotifHintsFor(icons, IsResizable(w));
    // The property holds five 32-bit words: flags, functions and decorations, then input mode and
    // status, which stay 0.
    const quint32 data[5] = {h.flags, h.functions, h.decorations, 0, 0};
    // The atom is both the property's name and its type, and REPLACE overwrites whatever Qt wrote
    // there.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(w->winId()), atom->atom, atom->atom, 32, 5, data);
    xcb_flush(c);
    free(atom);
}

// Writes the hints at each showing, before the window is mapped, since Qt writes its own when it
// creates the native window or its flags change.
class HintsKeeper : public QObject {
public:
    explicit HintsKeeper(QWidget *w) : QObject(w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *w = static_cast<QWidget *>(watched);
            // The icons are read back from the property that SetBorderIcons stores; returning
            // false lets the Show event go on to the widget.
            WriteMotifHints(w, BorderIcons(w->property("kestruneBorderIcons").toInt()));
        }
        return false;
    }
};

// Window managers differ in how they read a mapped window's requested position (its client
// corner or its frame corner), so the placement is measured and corrected until the frame stands
// where it should, a few times at most.
class Centrer : public QObject {
public:
    // As a child of the window it is destroyed with the window, even if centring never finishes.
    explicit Centrer(QWidget *w) : QObject(w), m_window(w) { w->installEventFilter(this); }

    static QPoint Target(QWidget *w, const QSize &frameSize)
    {
        // Centres a rectangle the frame's size on the screen's available area; with no screen at
        // all the target stays at the origin.
        QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        QRect target(QPoint(0, 0), frameSize);
        if (screen)
            target.moveCenter(screen->availableGeometry().center());
        return target.topLeft();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The frame appears with the window manager's reparenting, seen at the next move,
        // activation or paint.
        const QEvent::Type t = event->type();
        const bool look = t == QEvent::Move || t == QEvent::Show || t == QEvent::Paint || t == QEvent::UpdateRequest
                          || t == QEvent::ActivationChange || t == QEvent::WindowActivate;
        if (!look || !m_window || !m_window->isVisible())
            return false;
        const QRect frame = m_window->frameGeometry();
        // A frame that equals the client geometry means the decorations have not been added yet.
        if (frame == m_window->geometry())
            return false; // not framed yet
        const QPoint target = Target(m_window, frame.size());
        // Stops once the frame is on target or after three corrections; deleteLater is used
        // because the filter is still running inside its own handler.
        if (frame.topLeft() == target || m_attempts >= 3) {
            m_window->removeEventFilter(this);
            deleteLater();
            return false;
        }
        if (frame.topLeft() == m_lastFrame)
            return false; // the last request is not carried out yet
        // Each request shifts the previous one by the frame's remaining error, and the first uses
        // the client corner. For example, after asking for (500,300) with a target of (500,300), a
        // frame at (510,328) gives a new request of (490,272).
        const QPoint request = (m_attempts ? m_lastRequest : m_window->geometry().topLeft()) + (target - frame.topLeft());
        ++m_attempts;
        m_lastRequest = request;
        m_lastFrame = frame.topLeft();
        m_window->setGeometry(QRect(request, m_window->size()));
        return false;
    }

private:
    QPointer<QWidget> m_window;
    int m_attempts = 0;
    QPoint m_lastRequest, m_lastFrame;
};

} // namespace

MotifHints MotifHintsFor(BorderIcons icons, bool resizable)
{
    // Every window gets move, border and title. Close and the window menu come only with
    // CloseOnly, and resizing and its handles only when the window is resizable. CloseOnly on a
    // fixed window gives flags 3, functions 0x24 and decorations 0x1A.
    MotifHints h{kHintsFunctions | kHintsDecorations, kFuncMove, kDecorBorder | kDecorTitle};
    if (icons == BorderIcons::CloseOnly) {
        h.functions |= kFuncClose;
        h.decorations |= kDecorMenu;
    }
    if (resizable) {
        h.functions |= kFuncResize;
        h.decorations |= kDecorResizeHandle;
    }
    return h;
}

void SetBorderIcons(QWidget *window, BorderIcons icons)
{
    // Only the window type and the stay-on-top hint are kept, and a plain child widget becomes a
    // top-level window; every other flag is rebuilt below.
    Qt::WindowFlags f = window->windowFlags() & Qt::WindowType_Mask;
    if (f == Qt::Widget)
        f = Qt::Window;
    f |= window->windowFlags() & Qt::WindowStaysOnTopHint;
    // With CustomizeWindowHint, Qt shows only the hints listed, so None leaves the title bar
    // without buttons.
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons == BorderIcons::CloseOnly)
        f |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    window->setWindowFlags(f);
    // The property also marks that a HintsKeeper already exists, so it is set only after this
    // check and repeated calls add just one.
    if (!window->property("kestruneBorderIcons").isValid())
        new HintsKeeper(window);
    window->setProperty("kestruneBorderIcons", int(icons));
}

void MoveToScreenCentre(QWidget *window)
{
    // Before the window is framed, frameGeometry's size equals the client size.
    window->move(Centrer::Target(window, window->frameGeometry().size()));
}

void CentreOnScreen(QWidget *window)
{
    // Before the frame is known: the client area's size stands for it.
    MoveToScreenCentre(window);
    // The Centrer corrects the place once the frame exists.
    new Centrer(window);
}

QRect OuterFrame(const QWidget *window)
{
    const QRect known = window->frameGeometry();
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window->isVisible() || !window->windowHandle()
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return known;
    xcb_connection_t *c = x11->connection();
    if (!c)
        return known;
    const xcb_window_t id = xcb_window_t(window->winId());
    static const char name[] = "_NET_FRAME_EXTENTS";
    // With only_if_exists set to 1, a name no window manager has created comes back as
    // XCB_ATOM_NONE, and Qt's frame is kept.
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(c, 1, sizeof name - 1, name);
    // Both requests go out before either reply is awaited.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, id);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, atomCookie, nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
    QRect frame = known;
    if (atom && atom->atom != XCB_ATOM_NONE && geometry) {
        xcb_get_property_reply_t *extents = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        xcb_translate_coordinates_reply_t *corner = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr);
        if (extents && corner && extents->type == XCB_ATOM_CARDINAL && extents->format == 32
            && xcb_get_property_value_length(extents) == 16) {
            // left, right, top, bottom, in the display's pixels
            const auto *e = static_cast<const quint32 *>(xcb_get_property_value(extents));
            const qreal ratio = window->devicePixelRatioF();
            // Example: a client at (100,50), 200x150, with extents left 2, right 2, top 20 and
            // bottom 2 gives a native frame at (98,30), 204x172.
            const QRect native(corner->dst_x - int(e[0]), corner->dst_y - int(e[2]),
                               geometry->width + int(e[0] + e[1]), geometry->height + int(e[2] + e[3]));
            // Dividing by the device pixel ratio returns to Qt's logical pixels; at a ratio of 2
            // the frame above becomes (49,15), 102x86.
            frame = QRect(qRound(native.x() / ratio), qRound(native.y() / ratio), qRound(native.width() / ratio),
                          qRound(native.height() / ratio));
        }
        free(extents);
        free(corner);
    }
    free(atom);
    free(geometry);
    return frame;
}
