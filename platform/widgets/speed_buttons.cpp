/*
 * Turns tool buttons into an exclusive checkable set; when down is null, none starts checked until
 * the user presses one.
 */
#include "platform/widgets/speed_buttons.h"

QButtonGroup *MakeSpeedButtonGroup(std::initializer_list<QToolButton *> buttons, QToolButton *down, QObject *owner)
{
    auto *group = new QButtonGroup(owner);
    group->setExclusive(true);
    for (QToolButton *b : buttons) {
        b->setCheckable(true);
        group->addButton(b);
    }
    if (down)
        down->setChecked(true);
    return group;
}
