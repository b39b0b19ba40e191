/*
 * Rewrites a window's WM_HINTS property so that its initial state is normal. It reads the present
 * hints first, changes only the state flag and the initial-state word, and writes all nine words
 * back, so the other fields keep their values.
 */
#include "platform/widgets/window_map_hint.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// WM_HINTS as ICCCM lays it out: flags, input, initial_state, icon_pixmap, icon_window, icon_x,
// icon_y, icon_mask, window_group.
constexpr int kHintsLength = 9;
constexpr quint32 kStateHint = 1u << 1;
constexpr quint32 kNormalState = 1;

} // namespace

void ClearIconicHint(QWidget *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window->windowHandle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t *c = x11->connection();
    if (!c)
        return;
    const auto id = xcb_window_t(window->winId());
    // Keeps what else the hints say (input focus, window group).
    quint32 hints[kHintsLength] = {};
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintsLength), nullptr)) {
        if (reply->type == XCB_ATOM_WM_HINTS && reply->format == 32) {
            // At most nine words are copied and a shorter property leaves the rest at 0; a
            // property of another type or format is replaced by zeros with only the state set.
            const int words = std::min(xcb_get_property_value_length(reply) / 4, kHintsLength);
            std::memcpy(hints, xcb_get_property_value(reply), std::size_t(words) * 4);
        }
        std::free(reply);
    }
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kHintsLength, hints);
    xcb_flush(c);
}
