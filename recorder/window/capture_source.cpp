/*
 * Manages the capture device inside the main window: the CaptureArea with its filter graph, device
 * list and preview widget, the source combo box, connecting the chosen device, and the driver
 * dialogs. Capture() builds the area on first use and points SampleSource at its grabber.
 * FreeCapture undoes this, clearing SampleSource before anything is destroyed. ProbeRenderer has
 * to run before the first Capture() call for its renderer choice to reach the preview.
 */
#include "recorder/window/capture_area.h"
#include "recorder/window/driver_dialog.h"
#include "recorder/window/video_preview.h"

#include "platform/core/error.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/message_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace kestrune {

namespace {

const QPoint kDriverDialogPos(30, 30);

// FindInterface: what is found, or none; its failure is not looked at.
template <class Find> bool Found(Find find)
{
    try {
        // The found object is destroyed at once; only whether it existed is kept.
        return find() != nullptr;
    } catch (const PlatformError &) {
        return false;
    }
}

} // namespace

TForm1::CaptureArea &TForm1::Capture()
{
    // The area is built only once; the renderer is fixed here from m_previewOpenGL, so a later
    // ProbeRenderer has no effect on this preview.
    if (!m_capture) {
        m_capture = std::make_shared<CaptureArea>();
        const PreviewRenderer renderer = m_previewOpenGL ? PreviewRenderer::OpenGL : PreviewRenderer::Plain;
        m_capture->VideoPreview = CreateVideoPreview(renderer, &m_capture->FilterGraph, VideoWindow);
        // Without a layout the preview is still created for VideoWindow but not added to any
        // layout.
        if (VideoWindow->layout())
            VideoWindow->layout()->addWidget(m_capture->VideoPreview);
        SampleSource = &m_capture->SampleGrabber;
    }
    return *m_capture;
}

void TForm1::ProbeRenderer()
{
    m_previewOpenGL = ProbePreviewRenderer() == PreviewRenderer::OpenGL;
}

void TForm1::CreateDeviceList(int SourceIndex)
{
    CaptureArea &c = Capture();
    c.DeviceEnum.Refresh();
    cbComboBox1->clear();
    for (int i = 0; i < c.DeviceEnum.Count(); ++i)
        cbComboBox1->addItem(c.DeviceEnum.FriendlyName(i));
    // An index outside the list, such as a saved 3 with two devices present, leaves nothing
    // selected.
    cbComboBox1->setCurrentIndex(SourceIndex >= 0 && SourceIndex < cbComboBox1->count() ? SourceIndex : -1);
}

void TForm1::FreeCapture()
{
    if (!m_capture)
        return;
    // Cleared first so frame production never reads the grabber of an area about to be freed.
    SampleSource = nullptr;
    m_capture->FilterGraph.Deactivate();
    // If the widget is already gone, data() is null and the delete does nothing.
    delete m_capture->VideoPreview.data();
    m_capture.reset();
}

// Unlike Capture(), this never creates the area; with none it reports false.
bool TForm1::CaptureGraphActive() const { return m_capture && m_capture->FilterGraph.Active(); }

void TForm1::cbComboBox1DropDown()
{
    CaptureArea &c = Capture();
    c.DeviceEnum.Refresh();
    cbComboBox1->clear();
    // The list opens with no item chosen, so closing it without a pick leaves the text empty and
    // the close-up handler does nothing.
    cbComboBox1->setCurrentIndex(-1);
    for (int i = 0; i < c.DeviceEnum.Count(); ++i)
        cbComboBox1->addItem(c.DeviceEnum.FriendlyName(i));
    cbComboBox1->setCurrentIndex(-1);
}

void TForm1::cbComboBox1CloseUp()
{
    if (cbComboBox1->currentText().isEmpty())
        return;
    CaptureArea &c = Capture();
    ::FilterGraph &graph = c.FilterGraph;
    // The old device is disconnected before the new one, and the preview is redrawn in its stopped
    // state.
    if (graph.Active())
        graph.Deactivate();
    RefreshVideoPreview(c.VideoPreview);

    const int index = cbComboBox1->currentIndex();
    if (index >= 0) {
        // The order is source, activate, render, probe the driver dialogs, then run; a
        // PlatformError at any step stops the rest, and the buttons below follow graph.Active()
        // whatever state it was left in.
        try {
            graph.SetSource(c.DeviceEnum.DeviceAt(index));
            graph.Activate();
            graph.RenderStream();
            btnCrossbar->setEnabled(Found([&] { return graph.FindCrossbar(); }));
            btnProperties->setEnabled(Found([&] { return graph.FindPictureControls(); }));
            graph.Run();
        } catch (const PlatformError &) {
            ShowMessageBox(this, QStringLiteral("Error connecting to video source. It may be in use."));
        }
        RefreshVideoPreview(c.VideoPreview);
    }

    btnRecord->setEnabled(graph.Active());
    btnSnap->setEnabled(graph.Active());
    btnFolder->setEnabled(QFileInfo(edMovies->text()).isDir());

    // Autorecord presses Record only when the graph actually came up.
    if (cbAutorecord->isChecked() && graph.Active()) {
        btnRecord->setChecked(true);
        ApplyFrameTimerRule();
    }

    // While recording, the path boxes are locked and Label20 is shown.
    const bool recording = btnRecord->isChecked();
    Label20->setVisible(recording);
    SetPathBoxesEnabled(!recording);
}

void TForm1::btnCrossbarClick()
{
    try {
        std::unique_ptr<VideoInputs> inputs = Capture().FilterGraph.FindCrossbar();
        // A device with no crossbar opens no dialog and shows no message.
        if (!inputs)
            return;
        ShowCrossbarDialog(this, *inputs, kDriverDialogPos);
    } catch (const PlatformError &) {
        ShowMessageBox(this, QStringLiteral("Error reading device driver crossbar properties."));
    }
}

void TForm1::btnPropertiesClick()
{
    try {
        std::unique_ptr<PictureControls> controls = Capture().FilterGraph.FindPictureControls();
        if (!controls)
            return;
        ShowPictureControlsDialog(this, *controls, kDriverDialogPos);
    } catch (const PlatformError &) {
        ShowMessageBox(this, QStringLiteral("Error reading device driver display properties."));
    }
}

} // namespace kestrune
