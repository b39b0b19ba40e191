#pragma once
#include <QButtonGroup>
#include <QToolButton>
#include <initializer_list>

// Makes the buttons checkable members of one exclusive group owned by owner: exactly one of them
// is down, pressing one releases the others; `down` starts down.
QButtonGroup *MakeSpeedButtonGroup(std::initializer_list<QToolButton *> buttons, QToolButton *down, QObject *owner);
