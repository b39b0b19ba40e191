/*
 * The web-control handlers for the server buttons, the root folder box and the image box take no
 * action, and ServerActive always reports the server as off.
 */
#include "form1.h"

namespace kestrune {

void TForm1::GetLocalIP() {}

void TForm1::FormActivate() {}

void TForm1::btnServerOnClick() {}

void TForm1::btnServerOffClick() {}

void TForm1::cbServerClick() {}

void TForm1::btnBrowseRootClick() {}

void TForm1::btnBrowseRootExit() {}

// The mouse buttons, modifier keys and pointer position are all ignored.
void TForm1::edRootMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Buttons);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::edImageExit() {}

void TForm1::cbShowClick() {}

bool TForm1::ServerActive() const
{
    return false;
}

} // namespace kestrune
