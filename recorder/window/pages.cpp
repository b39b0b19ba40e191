// The page control: what each page does when it is shown.
#include "recorder/window/form1.h"

#include <QTimer>

namespace kestrune {

void TForm1::TabSheet1Show() { tmrUpdateOverlay->stop(); }

void TForm1::TabSheet2Show()
{
    tmrUpdateOverlay->stop();
    ApplyRecordingControlsRule();
}

void TForm1::TabSheet3Show()
{
    WireOverlayDrag();
    if (!isVisible() || m_overlayRefreshing)
        return;
    if (!tmrUpdateOverlay->isActive())
        tmrUpdateOverlay->start();
    RefreshOverlayPreview();
}

void TForm1::TabSheet4Show() { tmrUpdateOverlay->stop(); }

void TForm1::TabSheet5Show() { tmrUpdateOverlay->stop(); }

} // namespace kestrune
