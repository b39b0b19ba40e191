/*
 * Handlers for TForm1's AVI export, video options and beep menus, and for TForm4; of these only
 * TForm4's close button acts, accepting its dialog.
 */
#include "form1.h"
#include "form4.h"

namespace tovaline {

void TForm1::mnuExportAsAVIClick() {}

void TForm1::CreateAVI(const QString &FileName, int FramesPerSecond)
{
    Q_UNUSED(FileName);
    Q_UNUSED(FramesPerSecond);
}

void TForm1::BuildAvi() {}

void TForm1::StopVideo() {}

void TForm1::mnuStopExportClick() {}

void TForm1::mnuVidOptsClick() {}

void TForm1::mnuBeepClick() {}

void TForm1::SetAVIframespersecond1Click() {}

void TForm4::btnCloseClick()
{
    accept();
}

} // namespace tovaline
