// Playback from the frame timer, the frame delay with its rate label, and the hold-to-repeat of
// FWD and BACK.
#include "player/window/form1.h"
#include "player/logic/movie_scan.h"

#include "platform/widgets/clamp_spin_box.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

namespace tovaline {

namespace {

bool ShiftKeyDownNow()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

void TForm1::ApplyFrameDelay(int delay)
{
    // A timer of interval 0 would fire without pause; a typed 0 is short-lived (the box brings it
    // into range when it loses the focus), so the shortest pause is 1 ms.
    const int interval = qMax(1, delay);
    if (tmrFrames->interval() != interval)
        tmrFrames->setInterval(interval); // restarts a running timer's count
}

void TForm1::btnRunClick()
{
    ApplyFrameDelay(spFrames->value());
    if (MovieFileExists()) {
        if (!tmrFrames->isActive()) // a running timer keeps its count
            tmrFrames->start();
    } else
        tmrFrames->stop();
    btnRun->setChecked(true);
}

void TForm1::btnStopClick()
{
    btnStop->setChecked(true);
    tmrFrames->stop();
}

void TForm1::tmrFramesTimer()
{
    try {
        btnJogForwardClick();
    } catch (...) {
        // a playback tick never reports; the next tick tries again
    }
}

void TForm1::spFramesChange()
{
    const int delay = spFrames->value();
    ApplyFrameDelay(delay);
    try {
        if (const auto text = RateLabelText(delay, QLocale().decimalPoint()))
            Label10->setText(*text);
    } catch (...) {
        // the label keeps its text
    }
}

void TForm1::RepeatPress(QTimer *timer, Qt::KeyboardModifiers shift)
{
    timer->setInterval(RepeatInterval(shift & Qt::ShiftModifier));
    WasPlaying = tmrFrames->isActive();
    tmrFrames->stop();
    timer->start();
}

void TForm1::RepeatTick(QTimer *timer, void (TForm1::*step)())
{
    const bool shift = ShiftKeyDown ? ShiftKeyDown() : ShiftKeyDownNow();
    const int interval = RepeatInterval(shift);
    if (timer->interval() != interval)
        timer->setInterval(interval);
    try {
        (this->*step)();
    } catch (...) {
        // The error box takes the mouse: its release would never reach the button, so the repeat
        // ends here as a release would end it.
        RepeatRelease(timer);
        throw;
    }
}

void TForm1::RepeatRelease(QTimer *timer)
{
    timer->stop();
    if (WasPlaying)
        tmrFrames->start();
}

void TForm1::btnJogForwardMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    RepeatPress(tmrJogF, Shift);
}

void TForm1::btnJogBackMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    RepeatPress(tmrJogB, Shift);
}

void TForm1::tmrJogFTimer()
{
    RepeatTick(tmrJogF, &TForm1::btnJogForwardClick);
}

void TForm1::tmrJogBTimer()
{
    RepeatTick(tmrJogB, &TForm1::btnJogBackClick);
}

void TForm1::btnJogForwardMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    RepeatRelease(tmrJogF);
}

void TForm1::btnJogBackMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    RepeatRelease(tmrJogB);
}

} // namespace tovaline
