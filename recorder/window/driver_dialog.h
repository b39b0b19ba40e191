#pragma once
// The capture driver's settings as modal dialogs; every change goes to the driver at once.
#include <QPoint>

class PictureControls;
class VideoInputs;
class QWidget;

namespace kestrune {

// "Properties": one row per picture control (slider and number, check box or list).
void ShowPictureControlsDialog(QWidget *owner, PictureControls &controls, QPoint topLeft);

// "Crossbar": the device's video inputs, the current one chosen.
void ShowCrossbarDialog(QWidget *owner, VideoInputs &inputs, QPoint topLeft);

} // namespace kestrune
