/*
 * The main window's marker and tools-menu handlers; as shown, every body returns without acting,
 * with its arguments marked unused.
 */
#include "form1.h"

namespace tovaline {

void TForm1::ProgressBar1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::mnuToolsClick() {}

void TForm1::mnuClearClick() {}

void TForm1::mnuRestoreLastClick() {}

void TForm1::EndMarkerClick(int X)
{
    Q_UNUSED(X);
}

} // namespace tovaline
