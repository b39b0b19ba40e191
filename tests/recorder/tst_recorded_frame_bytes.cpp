// The frames a recording gets from the test camera: converted in one pass, then resampled, stamped
// and encoded, they are the bytes the GStreamer converter's pictures gave.
#include "platform/capture/device_enum.h"
#include "platform/capture/raw_convert.h"
#include "platform/jpeg/jpeg_codec.h"
#include "recorder/logic/resample.h"
#include "recorder/logic/stamp.h"
#include "tests/support/test_camera.h"

#include "tests/support/converter_reference.h"

#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

using namespace kestrune;

namespace {

// One sample of the first test camera, in format (empty: the camera's own).
GstSample *cameraSample(const QByteArray &format)
{
    DeviceEnum devices;
    int source = -1;
    for (int i = 0; i < devices.Count() && source < 0; ++i)
        if (devices.FriendlyName(i) == QLatin1String("Test Camera 1"))
            source = i;
    if (source < 0)
        return nullptr;
    GstElement *pipeline = gst_pipeline_new("frames");
    GstElement *camera = gst_device_create_element(devices.DeviceAt(source).gstDevice(), nullptr);
    GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    GstCaps *caps = gst_caps_from_string(format.isEmpty() ? "video/x-raw" : ("video/x-raw,format=" + format).constData());
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), camera, filter, sink, nullptr);
    GstSample *sample = nullptr;
    if (gst_element_link_many(camera, filter, sink, nullptr) &&
        gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        // A few frames in, so that the moving pattern has moved.
        for (int i = 0; i < 3; ++i) {
            if (sample)
                gst_sample_unref(sample);
            sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return sample;
}

// A frame as the recorder makes it from a picture: resampled to the frame size, stamped, encoded.
QByteArray recordedFrame(Picture pic)
{
    ImgResize(pic, 424, 318);
    DrawOverlayText(pic, QStringLiteral("2026-12-16 07:00:00"), QPoint(10, 10), QFont(QStringLiteral("DejaVu Sans"), 12));
    return EncodeJpeg(pic, 75);
}

} // namespace

class TestRecordedFrameBytes : public QObject {
    Q_OBJECT

private slots:
    void sameFrames_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("YUY2 camera 720p") << QStringLiteral("1280x720@30/yuy2:ball") << QByteArray();
        QTest::newRow("UYVY") << QStringLiteral("640x480@30:smpte") << QByteArray("UYVY");
        QTest::newRow("NV12") << QStringLiteral("1280x720@30:ball") << QByteArray("NV12");
        QTest::newRow("I420") << QStringLiteral("640x480@30:smpte") << QByteArray("I420");
        QTest::newRow("YV12 odd size") << QStringLiteral("641x479@30:smpte") << QByteArray("YV12");
        QTest::newRow("BGRx") << QStringLiteral("640x480@30:smpte") << QByteArray("BGRx");
    }
    // The converted picture is within 1 per channel of the converter's (in fact the same), and so
    // the recorded frame is the same bytes.
    void sameFrames()
    {
        QFETCH(QString, camera);
        QFETCH(QByteArray, format);
        testsupport::TestCamera cam(camera);
        GstSample *sample = cameraSample(format);
        QVERIFY(sample);
        RawConverter converter(RawConverter::Quality::Exact);
        Picture now;
        QVERIFY(converter.Convert(sample, QSize(), QImage::Format_BGR888, now));
        const Picture before = ConverterPicture(sample);
        gst_sample_unref(sample);
        QCOMPARE(now.size(), before.size());
        int largest = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int i = 0; i < 3 * now.width(); ++i)
                largest = std::max(largest, std::abs(int(now.constScanLine(y)[i]) - int(before.constScanLine(y)[i])));
        QVERIFY(largest <= 1);
        QCOMPARE(largest, 0);
        QCOMPARE(recordedFrame(now), recordedFrame(before));
    }
};

QTEST_MAIN(TestRecordedFrameBytes)
#include "tst_recorded_frame_bytes.moc"
