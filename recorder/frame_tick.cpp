/*
 * Frame-timer, recording and overlay handlers of TForm1; every body does nothing with its
 * parameters.
 */
#include "form1.h"

namespace kestrune {

void TForm1::tmrFramesTimer() {}

void TForm1::CreateJPEG(const QString &FileName)
{
    Q_UNUSED(FileName);
}

void TForm1::spFramesChange() {}

void TForm1::btnRecordClick() {}

void TForm1::btnPauseClick() {}

void TForm1::cbAutorecordClick() {}

void TForm1::btnSnapClick() {}

void TForm1::ApplyFrameTimerRule() {}

// Leaves Bmp as it is; GrabFrame resamples through the free ImgResize instead.
void TForm1::ImgResize(Picture &Bmp, int Width, int Height)
{
    Q_UNUSED(Bmp);
    Q_UNUSED(Width);
    Q_UNUSED(Height);
}

void TForm1::edOverlayKeyPress(QChar &Key)
{
    Q_UNUSED(Key);
}

} // namespace kestrune
