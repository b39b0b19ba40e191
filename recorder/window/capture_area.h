#pragma once
// The capture source's state inside the main window.
#include "recorder/window/form1.h"
#include "recorder/logic/frame_source.h"
#include "platform/capture/device_enum.h"
#include "platform/capture/filter_graph.h"

#include <QPointer>

namespace kestrune {

// Frame production's view of the sample grabber.
class GraphFrameSource final : public FrameSource {
public:
    explicit GraphFrameSource(const ::FilterGraph &graph) : m_graph(graph) {}
    bool CopyNewestSample(Picture &bmp) override { return m_graph.CopyNewestSample(bmp); }

private:
    const ::FilterGraph &m_graph;
};

struct TForm1::CaptureArea {
    ::FilterGraph FilterGraph;
    ::DeviceEnum DeviceEnum;
    GraphFrameSource SampleGrabber{FilterGraph};
    QPointer<QWidget> VideoPreview; // the renderer's widget inside VideoWindow
};

} // namespace kestrune
