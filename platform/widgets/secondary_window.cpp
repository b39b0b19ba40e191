/*
 * Applies every field of a SecondaryWindowLook to a window; the fixed size set here later makes
 * the border hints ask for no resizing.
 */
#include "platform/widgets/secondary_window.h"

#include <QWidget>

void SetUpSecondaryWindow(QWidget *window, const SecondaryWindowLook &look)
{
    window->setObjectName(QString::fromLatin1(look.objectName));
    window->setWindowTitle(look.caption);
    window->setFont(look.font);
    window->setFixedSize(look.fixedSize);
    SetBorderIcons(window, look.icons);
}
