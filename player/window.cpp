/*
 * The main window's resize, snapshot, help, about, status-bar, exit and hint handlers, each
 * returning at once as shown; GetDocumentsFolder gives an empty string, and TForm2's button closes
 * it.
 */
#include "form1.h"
#include "form2.h"

namespace tovaline {

void TForm1::FormResize() {}

void TForm1::btnSnapClick() {}

void TForm1::Help2Click() {}

void TForm1::mnuAboutClick() {}

void TForm1::StatusBar1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::Exit1Click() {}

void TForm1::mnuShowHintClick() {}

QString TForm1::GetDocumentsFolder()
{
    return QString();
}

void TForm2::Button1Click()
{
    close();
}

void TForm2::Label1Click() {}

} // namespace tovaline
