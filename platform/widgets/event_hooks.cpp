/*
 * Attaches a small QObject to a widget as its event filter, and that filter runs a callback.
 * Because the filter is a child of the widget, it is deleted together with it. Every hook returns
 * false, so the widget still gets the event, except OnKeyPress when it replaces or drops a key.
 */
#include "platform/widgets/event_hooks.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

namespace {

class Hook : public QObject {
public:
    Hook(QWidget *w, std::function<bool(QEvent *)> fn) : QObject(w), m_fn(std::move(fn))
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override { return m_fn(e); }

private:
    std::function<bool(QEvent *)> m_fn;
};

} // namespace

void OnMouseDown(QWidget *w, MouseButtonHook fn)
{
    new Hook(w, [fn = std::move(fn)](QEvent *e) {
        // The second press of a double-click arrives as a double-click event alone.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            auto *m = static_cast<QMouseEvent *>(e);
            const QPoint p = m->position().toPoint();
            fn(m->button(), m->modifiers(), p.x(), p.y());
        }
        return false;
    });
}

void OnMouseUp(QWidget *w, MouseButtonHook fn)
{
    new Hook(w, [fn = std::move(fn)](QEvent *e) {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(e);
            const QPoint p = m->position().toPoint();
            fn(m->button(), m->modifiers(), p.x(), p.y());
        }
        return false;
    });
}

void OnMouseMove(QWidget *w, MouseMoveHook fn)
{
    w->setMouseTracking(true);
    new Hook(w, [fn = std::move(fn)](QEvent *e) {
        if (e->type() == QEvent::MouseMove) {
            auto *m = static_cast<QMouseEvent *>(e);
            const QPoint p = m->position().toPoint();
            fn(m->buttons(), m->modifiers(), p.x(), p.y());
        }
        return false;
    });
}

void OnFocusOut(QWidget *w, std::function<void()> fn)
{
    new Hook(w, [fn = std::move(fn)](QEvent *e) {
        if (e->type() == QEvent::FocusOut)
            fn();
        return false;
    });
}

void OnKeyPress(QWidget *w, std::function<void(QChar &)> fn)
{
    // w is captured so that a replacement key can be inserted into a line edit.
    new Hook(w, [w, fn = std::move(fn)](QEvent *e) {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        const QString text = k->text();
        // Keys that do not produce exactly one character, such as arrows or multi-character text,
        // pass through untouched.
        if (text.size() != 1)
            return false;
        const QChar typed = text.at(0);
        QChar key = typed;
        fn(key);
        // fn left the key alone, so the widget handles it normally.
        if (key == typed)
            return false;
        // Changed or dropped: the widget does not see the original key.
        if (!key.isNull()) {
            // Only a line edit gets the replacement inserted; for other widgets a changed key is
            // swallowed just like a dropped one.
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->insert(QString(key));
        }
        return true;
    });
}
