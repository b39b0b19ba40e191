/*
 * The main window's navigation handlers: open, home, jog forward and back, end, and the progress
 * bar's press, drag and seek. Each body shown here returns without acting; Q_UNUSED only marks the
 * arguments it receives as deliberately ignored.
 */
#include "form1.h"

namespace tovaline {

void TForm1::btnOpenClick() {}

void TForm1::OpenMovie(const QString &Path)
{
    Q_UNUSED(Path);
}

void TForm1::btnHomeClick() {}

void TForm1::btnJogForwardClick() {}

void TForm1::btnJogBackClick() {}

void TForm1::btnEndClick() {}

void TForm1::ProgressBar1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::ProgressBar1MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Buttons);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::SeekMovie(int X)
{
    Q_UNUSED(X);
}

} // namespace tovaline
