#pragma once
#include <QChar>
#include <Qt>
#include <functional>

class QWidget;

// Small event hooks that call a function for one event of one widget; the widget still handles
// the event itself unless said otherwise. Each hook lives as long as the widget.

using MouseButtonHook = std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)>;
using MouseMoveHook = std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)>;

// Every press, also the second press of a double-click.
void OnMouseDown(QWidget *w, MouseButtonHook fn);
void OnMouseUp(QWidget *w, MouseButtonHook fn);
// Turns on mouse tracking, so moves are reported with and without a button held.
void OnMouseMove(QWidget *w, MouseMoveHook fn);
// The focus leaves the widget.
void OnFocusOut(QWidget *w, std::function<void()> fn);
// A typed character: fn may change it or clear it (QChar()) to drop the key.
void OnKeyPress(QWidget *w, std::function<void(QChar &key)> fn);
