#pragma once
#include "platform/capture/device_enum.h"
#include "platform/capture/driver_controls.h"
#include "platform/picture.h"

#include <QSize>
#include <QString>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

// The capture graph: the chosen device's element → its mode (ChooseDeviceMode) → appsink, which
// keeps only the newest sample in the device's own format (raw video or JPEG bytes). Only what is
// asked for is converted: a 24-bit picture for a frame, a small one for the preview. Main thread
// only, except the sample notification, which comes from a streaming thread.
class FilterGraph {
public:
    FilterGraph();
    ~FilterGraph();
    FilterGraph(const FilterGraph &) = delete;
    FilterGraph &operator=(const FilterGraph &) = delete;

    // The device the next activation builds its source from; a null device gives no source.
    void SetSource(const CaptureDevice &device);
    const CaptureDevice &Source() const { return m_device; }

    // True from the start of Activate() until Deactivate(), whatever fails in between.
    bool Active() const { return m_pipeline != nullptr; }
    // A new, stopped graph holding the source element (when the device gives one) and the grabber.
    void Activate();
    // Stops the graph and releases it with all its elements.
    void Deactivate();

    // Chooses the device's mode and connects the source to the grabber in it. Throws PlatformError
    // when the graph is not active, has no source, the source offers no mode the grabber can take
    // or the elements cannot be linked.
    void RenderStream();
    // The mode RenderStream chose, as caps text ("image/jpeg, width=(int)1280, ..."); empty before.
    QString Mode() const;
    // Starts the stream and waits up to waitMs for its first sample. Throws PlatformError when the
    // device cannot start or reports an error meanwhile (a slow device that is silent is no error).
    void Run(int waitMs = 5000);
    // Started and no error reported since.
    bool Running() const;

    // The picture controls / video inputs of the source (nullptr when it offers none, or there is
    // no source). Throw PlatformError when the graph is not active or the device cannot be asked.
    std::unique_ptr<PictureControls> FindPictureControls() const;
    std::unique_ptr<VideoInputs> FindCrossbar() const;

    // Converts the newest sample into picture (24-bit, at the device's own size); false (picture
    // untouched) when no sample has arrived, nothing is connected, the device has failed since or
    // the sample cannot be decoded.
    bool CopyNewestSample(Picture &picture) const;
    // The newest sample made small for a preview of size box: scaled to fit box (never enlarged;
    // a JPEG frame is decoded at the reduction nearest the fit, MjpegPreviewReduction) as QImage::Format_RGB32,
    // reusing image when it has the size already. False as for CopyNewestSample (image may then
    // hold a part of a frame).
    bool CopyNewestPreview(QImage &image, QSize box) const;
    // Counts the samples that have arrived in this graph's lifetime (never goes back, not even
    // across connections): a preview that has shown number n need not convert again.
    quint64 NewestSerial() const;
    // Called from a streaming thread after each new sample; empty to stop. Safe to change anytime.
    void SetSampleNotify(std::function<void()> notify);

    // An error reported by the running stream (the device failed or disappeared).
    bool Failed() const;
    QString ErrorText() const;

    struct Grabber;

private:
    QString SourceV4l2Path() const;

    CaptureDevice m_device;
    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr;
    GstElement *m_caps = nullptr; // the chosen mode
    GstElement *m_sink = nullptr;
    bool m_started = false;
    std::unique_ptr<Grabber> m_grabber;
};
