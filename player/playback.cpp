/*
 * The main window's playback handlers: run and stop, the frame timer and frame spin box, and the
 * jog buttons' press and release with their repeat timers. As shown, each returns at once; the
 * mouse handlers take button, modifiers and position only to mark them unused.
 */
#include "form1.h"

namespace tovaline {

void TForm1::btnRunClick() {}

void TForm1::btnStopClick() {}

void TForm1::tmrFramesTimer() {}

void TForm1::spFramesChange() {}

void TForm1::btnJogForwardMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::btnJogBackMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::tmrJogFTimer() {}

void TForm1::tmrJogBTimer() {}

void TForm1::btnJogForwardMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

void TForm1::btnJogBackMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}

} // namespace tovaline
