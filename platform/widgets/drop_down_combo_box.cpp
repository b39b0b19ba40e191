#include "platform/widgets/drop_down_combo_box.h"

DropDownComboBox::DropDownComboBox(QWidget *parent) : QComboBox(parent) {}

void DropDownComboBox::showPopup()
{
    emit dropDown();
    m_open = true;
    QComboBox::showPopup();
}

void DropDownComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (m_open) {
        m_open = false;
        emit closeUp();
    }
}
