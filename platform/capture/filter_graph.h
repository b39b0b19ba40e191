#pragma once
#include "platform/capture/device_enum.h"
#include "platform/capture/driver_controls.h"
#include "platform/picture.h"

#include <QString>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

// The capture graph: the chosen device's element → videoconvert → BGR → appsink, which keeps only
// the newest sample; the grabber hands out copies of it. Main thread only, except the sample
// notification, which comes from a streaming thread.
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

    // Connects the source through the converter to the grabber. Throws PlatformError when the graph
    // is not active, has no source or the elements cannot be linked.
    void RenderStream();
    // Starts the stream and waits up to waitMs for its first sample. Throws PlatformError when the
    // device cannot start or reports an error meanwhile (a slow device that is silent is no error).
    void Run(int waitMs = 5000);
    // Started and no error reported since.
    bool Running() const;

    // The picture controls / video inputs of the source (nullptr when it offers none, or there is
    // no source). Throw PlatformError when the graph is not active or the device cannot be asked.
    std::unique_ptr<PictureControls> FindPictureControls() const;
    std::unique_ptr<VideoInputs> FindCrossbar() const;

    // Copies the newest sample into picture, at the device's own size; false (picture untouched)
    // when no sample has arrived, nothing is connected or the device has failed since.
    bool CopyNewestSample(Picture &picture) const;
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
    GstElement *m_convert = nullptr;
    GstElement *m_caps = nullptr;
    GstElement *m_sink = nullptr;
    bool m_started = false;
    std::unique_ptr<Grabber> m_grabber;
};
