#include "platform/widgets/drop_down_combo_box.h"

#include <QAbstractItemView>
#include <QEvent>

DropDownComboBox::DropDownComboBox(QWidget *parent) : QComboBox(parent) {}

void DropDownComboBox::showPopup()
{
    emit dropDown();
    m_open = true;
    QComboBox::showPopup();
    // The popup may also close without hidePopup() (the window losing the focus).
    QWidget *popup = view() ? view()->window() : nullptr;
    if (popup && popup != window() && popup != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        popup->installEventFilter(this);
        m_watched = popup;
    }
}

void DropDownComboBox::hidePopup()
{
    QComboBox::hidePopup();
    ListClosed();
}

bool DropDownComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Hide)
        ListClosed();
    return QComboBox::eventFilter(watched, event);
}

void DropDownComboBox::ListClosed()
{
    if (!m_open)
        return;
    m_open = false;
    // Qt hides the list first and applies a clicked or entered row after that, in the same event.
    QMetaObject::invokeMethod(this, [this] { emit closeUp(); }, Qt::QueuedConnection);
}
