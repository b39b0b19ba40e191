/*
 * Builds a GStreamer pipeline of the chosen device's source element, a capsfilter holding the
 * chosen mode and an appsink, runs it, and converts the newest sample into a full-size frame or a
 * small preview on request. The Grabber is shared between the streaming threads and the main
 * thread: under its lock it holds one sample, a serial that moves on with each sample, reset and
 * failure, and the first error from the bus. The expected order is SetSource, Activate,
 * RenderStream, then Run; Deactivate or another Activate tears the pipeline down and resets the
 * grabber. For Motion JPEG, CopyNewestSample and CopyNewestPreview pass decoded pictures to each
 * other, matched by serial, so a sample both want is often decoded only once.
 */
#include "platform/capture/filter_graph.h"

#include "platform/capture/device_mode.h"
#include "platform/capture/gst_setup.h"
#include "platform/capture/mjpeg_decode.h"
#include "platform/capture/raw_convert.h"
#include "platform/capture/raw_preview.h"
#include "platform/core/error.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

struct FilterGraph::Grabber {
    mutable std::mutex lock;
    std::condition_variable changed;
    // Holds one reference owned by the grabber; OnNewSample replaces it, and Reset and Fail
    // release it.
    GstSample *newest = nullptr;
    // Run waits for this to leave zero; only Reset puts it back.
    quint64 samples = 0; // since the last reset
    // Also moves on in Reset and Fail, so a serial cached in aheadSerial or takenSerial can never
    // match a sample from an earlier connection.
    quint64 serial = 0;  // in the grabber's lifetime
    // Once set, incoming samples are dropped until Reset; error keeps only the first message.
    bool failed = false;
    QString error;

    // Kept apart from lock so the callback runs without blocking the sample lock; holding it while
    // calling lets SetSampleNotify wait out a callback in progress.
    std::mutex notifyLock;
    std::function<void()> notify;

    // Used from the main thread; the lock keeps them whole should another thread ask.
    std::mutex convertLock;
    RawConverter frameConverter{RawConverter::Quality::Exact};
    RawPreviewConverter preview;
    RawConverter previewConverter{RawConverter::Quality::Fast}; // formats the one above does not take

    // Motion JPEG, decoded once per sample where a frame and the preview both want it: while frames
    // are taken at about every sample, the preview decodes at full size into ahead and the frame
    // takes that picture; the preview of a sample a frame has taken is made from taken (the frame's
    // picture, shared with it until the next frame).
    Picture ahead, taken;
    // Zero means nothing cached: a real sample's serial is at least 1, because OnNewSample
    // increments it after storing.
    quint64 aheadSerial = 0, takenSerial = 0;
    quint64 lastFrameSerial = 0, frameGap = 0; // of the samples taken for frames

    // Example: frames taken at serials 10 and 12 (gap 2), preview of 13: 13 - 12 = 1, so true, and
    // the preview decodes at full size for the next frame to reuse; for 15 the distance is 3, so
    // false.
    bool FramesKeepUp(quint64 number) const
    {
        return lastFrameSerial != 0 && frameGap <= 2 && number - lastFrameSerial <= 2;
    }

    // A new reference to the newest sample, or nullptr; serial, when given, its number.
    GstSample *Newest(quint64 *number = nullptr) const
    {
        std::lock_guard<std::mutex> g(lock);
        if (number)
            *number = serial;
        return newest ? gst_sample_ref(newest) : nullptr;
    }

    // Moving serial on makes any cached ahead or taken picture stale.
    void Reset()
    {
        std::lock_guard<std::mutex> g(lock);
        if (newest)
            gst_sample_unref(newest);
        newest = nullptr;
        samples = 0;
        ++serial; // what was shown is gone
        failed = false;
        error.clear();
    }

    // Dropping the sample makes later copies return false; the notify wakes a Run that is waiting.
    void Fail(const QString &text)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (newest)
                gst_sample_unref(newest);
            newest = nullptr;
            ++serial;
            if (!failed)
                error = text;
            failed = true;
        }
        changed.notify_all();
    }

    // Runs on a streaming thread. The swap leaves the displaced older sample in the local, so it
    // is released outside the lock.
    static GstFlowReturn OnNewSample(GstAppSink *sink, gpointer data)
    {
        auto *self = static_cast<Grabber *>(data);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        {
            std::lock_guard<std::mutex> g(self->lock);
            if (self->failed) {
                gst_sample_unref(sample);
                return GST_FLOW_OK;
            }
            std::swap(self->newest, sample);
            ++self->samples;
            ++self->serial;
        }
        if (sample)
            gst_sample_unref(sample);
        self->changed.notify_all();
        std::lock_guard<std::mutex> g(self->notifyLock);
        if (self->notify)
            self->notify();
        return GST_FLOW_OK;
    }

    // A sync handler runs in the thread that posts the message, so errors reach the grabber
    // without any main loop.
    static GstBusSyncReply OnBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(message, &err, nullptr);
            static_cast<Grabber *>(data)->Fail(err ? QString::fromUtf8(err->message) : QString());
            g_clear_error(&err);
        }
        // Nobody pops this bus: everything it needs has been seen here. A dropped message is the
        // handler's to release.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

FilterGraph::FilterGraph() : m_grabber(std::make_unique<Grabber>()) { EnsureGstInitialized(); }

// Deactivate stops the streaming threads first; clearing the notify then waits for any callback
// still running.
FilterGraph::~FilterGraph()
{
    Deactivate();
    SetSampleNotify({});
}

void FilterGraph::SetSource(const CaptureDevice &device) { m_device = device; }

void FilterGraph::Activate()
{
    // Each activation starts from an empty pipeline.
    if (m_pipeline)
        Deactivate();
    m_grabber->Reset();
    m_pipeline = gst_pipeline_new("capture");
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    // The handler gets the raw grabber pointer; Deactivate removes it before the grabber could go
    // away.
    gst_bus_set_sync_handler(bus, &Grabber::OnBusMessage, m_grabber.get(), nullptr);
    gst_object_unref(bus);

    m_caps = gst_element_factory_make("capsfilter", "mode");
    m_sink = gst_element_factory_make("appsink", "grabber");
    if (m_caps && m_sink) {
        // Restricts the sink to raw video or JPEG bytes, the two forms the copy methods convert.
        GstCaps *caps = gst_caps_from_string("video/x-raw; image/jpeg");
        // One buffer with drop keeps only the newest sample; sync off hands samples over as they
        // arrive, without waiting on the clock; callbacks stand in for signals.
        g_object_set(m_sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                     nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Grabber::OnNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, m_grabber.get(), nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), m_caps, m_sink, nullptr);
    } else {
        // Missing base plugins: the graph stays without a grabber and cannot render.
        for (GstElement **e : {&m_caps, &m_sink}) {
            // New elements are floating; sinking and then unreferencing them frees them.
            if (*e)
                gst_object_unref(gst_object_ref_sink(*e));
            *e = nullptr;
        }
    }

    // A device that cannot give an element leaves the graph without a source, without error.
    if (!m_device.isNull()) {
        m_source = gst_device_create_element(m_device.gstDevice(), "source");
        if (m_source)
            gst_bin_add(GST_BIN(m_pipeline), m_source);
    }
}

void FilterGraph::Deactivate()
{
    if (!m_pipeline)
        return;
    // Reaching NULL stops the streaming threads before the bus handler is removed and the pipeline
    // released.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_pipeline = m_source = m_caps = m_sink = nullptr;
    m_started = false;
    // Stale samples and errors go; the serial moves on past anything already shown.
    m_grabber->Reset();
}

namespace {

// The modes the device offers: as its provider lists them, else as its element reports them once
// opened.
GstCaps *offeredModes(const CaptureDevice &device, GstElement *source)
{
    // The returned caps belong to the caller, or it is nullptr; empty or ANY caps from the
    // provider count as none.
    GstCaps *caps = device.isNull() ? nullptr : gst_device_get_caps(device.gstDevice());
    if (caps && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps))
        return caps;
    if (caps)
        gst_caps_unref(caps);
    caps = nullptr;
    if (GstPad *pad = gst_element_get_static_pad(source, "src")) {
        // Opening the element lets the pad report what the device really offers; the element goes
        // back to NULL so the pipeline starts from there.
        const bool opened = gst_element_set_state(source, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        caps = gst_pad_query_caps(pad, nullptr);
        if (opened)
            gst_element_set_state(source, GST_STATE_NULL);
        gst_object_unref(pad);
    }
    return caps;
}

} // namespace

void FilterGraph::RenderStream()
{
    if (!m_pipeline)
        throw PlatformError(QStringLiteral("The capture graph is not active."));
    if (!m_source)
        throw PlatformError(QStringLiteral("The capture graph has no video source."));
    if (!m_sink)
        throw PlatformError(QStringLiteral("The GStreamer elements capsfilter and appsink are missing."));
    GstCaps *offered = offeredModes(m_device, m_source);
    // The offered caps are released here whatever the choice; the chosen mode is released once the
    // capsfilter holds it.
    GstCaps *mode = ChooseDeviceMode(offered);
    if (offered)
        gst_caps_unref(offered);
    if (!mode)
        throw PlatformError(QStringLiteral("The video source offers no format the recorder can read."));
    g_object_set(m_caps, "caps", mode, nullptr);
    gst_caps_unref(mode);
    if (!gst_element_link_many(m_source, m_caps, m_sink, nullptr))
        throw PlatformError(QStringLiteral("The video source cannot be connected."));
}

// g_object_get returns its own reference to the caps. A capsfilter still without a mode holds ANY,
// which yields empty text.
QString FilterGraph::Mode() const
{
    if (!m_caps)
        return QString();
    GstCaps *caps = nullptr;
    g_object_get(m_caps, "caps", &caps, nullptr);
    QString text;
    if (caps && !gst_caps_is_any(caps)) {
        gchar *t = gst_caps_to_string(caps);
        text = QString::fromUtf8(t);
        g_free(t);
    }
    if (caps)
        gst_caps_unref(caps);
    return text;
}

void FilterGraph::Run(int waitMs)
{
    if (!m_pipeline)
        throw PlatformError(QStringLiteral("The capture graph is not active."));
    // ASYNC is no failure: the wait below covers a start that has not completed yet.
    const GstStateChangeReturn r = gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    // Locking only after the state change lets an error posted during it be read here.
    std::unique_lock<std::mutex> g(m_grabber->lock);
    if (r == GST_STATE_CHANGE_FAILURE) {
        const QString why = m_grabber->error;
        g.unlock();
        // A failed start leaves the graph active but stopped.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        throw PlatformError(why.isEmpty() ? QStringLiteral("The video source cannot start.") : why);
    }
    // A timeout without samples is not an error: the graph is still marked started.
    m_grabber->changed.wait_for(g, std::chrono::milliseconds(waitMs),
                                [this] { return m_grabber->samples > 0 || m_grabber->failed; });
    if (m_grabber->failed) {
        const QString why = m_grabber->error;
        g.unlock();
        // Failing stops the stream, but the graph stays active, as for a failed start.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        throw PlatformError(why);
    }
    m_started = true;
}

bool FilterGraph::Running() const { return m_pipeline && m_started && !Failed(); }

bool FilterGraph::Failed() const
{
    std::lock_guard<std::mutex> g(m_grabber->lock);
    return m_grabber->failed;
}

QString FilterGraph::ErrorText() const
{
    std::lock_guard<std::mutex> g(m_grabber->lock);
    return m_grabber->error;
}

// Taking notifyLock makes the change wait for a callback in progress.
void FilterGraph::SetSampleNotify(std::function<void()> notify)
{
    std::lock_guard<std::mutex> g(m_grabber->notifyLock);
    m_grabber->notify = std::move(notify);
}

namespace {

// Only the first caps structure is checked.
bool isJpeg(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    return caps && gst_caps_get_size(caps) > 0 && gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
}

// Runs decode over the bytes of a JPEG sample.
template <class Decode> bool withJpegBytes(GstSample *sample, Decode decode)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const bool ok = decode(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    return ok;
}

} // namespace

bool FilterGraph::CopyNewestSample(Picture &picture) const
{
    quint64 serial = 0;
    GstSample *sample = m_grabber->Newest(&serial);
    if (!sample)
        return false;
    bool ok;
    if (isJpeg(sample)) {
        Grabber &g = *m_grabber;
        std::lock_guard<std::mutex> guard(g.convertLock);
        g.taken = Picture(); // the caller's picture is its own again before it is written
        // Example: frames at serials 10 then 12 leave frameGap 2, which FramesKeepUp accepts.
        g.frameGap = g.lastFrameSerial ? serial - g.lastFrameSerial : 0;
        g.lastFrameSerial = serial;
        // The preview may have decoded this very sample at full size into ahead already.
        ok = g.aheadSerial == serial;
        if (!ok) {
            // ahead is about to be overwritten, so it no longer matches any serial.
            g.aheadSerial = 0;
            ok = withJpegBytes(
                sample, [&](const guint8 *data, gsize size) { return DecodeMjpegFrameInPlace(data, size, g.ahead); });
        }
        if (ok) {
            // Decoding into ahead leaves the caller's picture untouched when decoding fails.
            std::swap(picture, g.ahead); // the caller's last picture is the next one to decode into
            g.aheadSerial = 0;
            g.taken = picture;
            g.takenSerial = serial;
        }
    } else {
        std::lock_guard<std::mutex> g(m_grabber->convertLock);
        ok = m_grabber->frameConverter.Convert(sample, QSize(), QImage::Format_BGR888, picture);
    }
    gst_sample_unref(sample);
    return ok;
}

bool FilterGraph::CopyNewestPreview(QImage &image, QSize box) const
{
    quint64 serial = 0;
    GstSample *sample = m_grabber->Newest(&serial);
    if (!sample)
        return false;
    bool ok = true;
    if (isJpeg(sample)) {
        Grabber &g = *m_grabber;
        std::lock_guard<std::mutex> guard(g.convertLock);
        // The frame path already decoded this sample: scale from it without decoding.
        if (g.takenSerial == serial && !g.taken.isNull()) {
            MjpegPreviewFromFrame(g.taken, box, image);
        } else if (g.aheadSerial == serial || g.FramesKeepUp(serial)) {
            if (g.aheadSerial != serial) {
                ok = withJpegBytes(
                    sample, [&](const guint8 *data, gsize size) { return DecodeMjpegFrameInPlace(data, size, g.ahead); });
                // A failed decode may leave ahead partly written; serial 0 keeps the frame path
                // from taking it.
                g.aheadSerial = ok ? serial : 0;
            }
            if (ok)
                MjpegPreviewFromFrame(g.ahead, box, image);
        } else {
            // Paints between frames: the reduced decode.
            ok = withJpegBytes(sample,
                               [&](const guint8 *data, gsize size) { return DecodeMjpegPreview(data, size, box, image); });
        }
    } else {
        // Example: own 640x480, box 320x320 gives 320x240; box 1280x1280 would give 1280x960,
        // larger, so 640x480 stays; an empty box also falls back to the own size.
        const QSize own = RawConverter::FrameSize(sample);
        QSize size = own.scaled(box, Qt::KeepAspectRatio);
        if (size.width() > own.width() || size.height() > own.height() || size.isEmpty())
            size = own;
        std::lock_guard<std::mutex> g(m_grabber->convertLock);
        // The second converter covers formats the preview converter does not take.
        ok = m_grabber->preview.Convert(sample, size, image) ||
             m_grabber->previewConverter.Convert(sample, size, QImage::Format_RGB32, image);
    }
    gst_sample_unref(sample);
    return ok;
}

quint64 FilterGraph::NewestSerial() const
{
    std::lock_guard<std::mutex> g(m_grabber->lock);
    return m_grabber->serial;
}

// A v4l2src element's device property wins over the path the device reports.
QString FilterGraph::SourceV4l2Path() const
{
    if (m_source) {
        GstElementFactory *f = gst_element_get_factory(m_source);
        if (f && g_str_equal(GST_OBJECT_NAME(f), "v4l2src")) {
            gchar *dev = nullptr;
            g_object_get(m_source, "device", &dev, nullptr);
            QString path = QString::fromUtf8(dev);
            g_free(dev);
            if (!path.isEmpty())
                return path;
        }
    }
    return m_device.v4l2Path();
}

// Tried in order: the V4L2 node, the source's own colour balance, then a colour-balance child
// inside the source bin.
std::unique_ptr<PictureControls> FilterGraph::FindPictureControls() const
{
    if (!m_pipeline)
        throw PlatformError(QStringLiteral("The capture graph is not active."));
    if (!m_source)
        return nullptr;
    const QString node = SourceV4l2Path();
    if (!node.isEmpty())
        return OpenV4l2Controls(node);
    // A bin does not proxy the interface of its children.
    if (GST_IS_COLOR_BALANCE(m_source))
        return ColorBalanceControls(GST_COLOR_BALANCE(m_source));
    if (GST_IS_BIN(m_source)) {
        if (GstElement *e = gst_bin_get_by_interface(GST_BIN(m_source), GST_TYPE_COLOR_BALANCE)) {
            auto controls = ColorBalanceControls(GST_COLOR_BALANCE(e));
            // Releases the reference gst_bin_get_by_interface returned.
            gst_object_unref(e);
            return controls;
        }
    }
    return nullptr;
}

std::unique_ptr<VideoInputs> FilterGraph::FindCrossbar() const
{
    if (!m_pipeline)
        throw PlatformError(QStringLiteral("The capture graph is not active."));
    if (!m_source)
        return nullptr;
    const QString node = SourceV4l2Path();
    // Inputs are looked up only through a V4L2 node.
    return node.isEmpty() ? nullptr : OpenV4l2Inputs(node);
}
