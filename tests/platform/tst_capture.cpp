// The capture layer against the GStreamer test camera: device list, graph, grabber, driver controls.
#include "platform/capture/device_enum.h"
#include "platform/capture/device_mode.h"
#include "platform/capture/filter_graph.h"
#include "platform/capture/mjpeg_decode.h"
#include "platform/capture/raw_convert.h"
#include "platform/capture/raw_preview.h"
#include "platform/core/error.h"
#include "platform/jpeg/jpeg_codec.h"
#include "tests/support/test_camera.h"

#include <QFile>
#include <QtTest>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime: bytes the program holds allocated now (freed memory in
// quarantine not counted).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Names of the test cameras in the enumeration, in its order.
QStringList testCameraNames(const DeviceEnum &e)
{
    // Keeps only entries whose friendly name begins with "Test Camera", so other devices on the
    // machine do not disturb the comparisons; the names come back in the enumeration's index
    // order.
    QStringList names;
    for (int i = 0; i < e.Count(); ++i)
        if (e.FriendlyName(i).startsWith(QLatin1String("Test Camera")))
            names << e.FriendlyName(i);
    return names;
}

// Linear search by exact friendly name. It returns the first matching position, or -1 when no
// entry matches, so callers must check the result before passing it to DeviceAt.
int positionOf(const DeviceEnum &e, const QString &name)
{
    for (int i = 0; i < e.Count(); ++i)
        if (e.FriendlyName(i) == name)
            return i;
    return -1;
}

// Connects the named test camera: SetSource, Activate, RenderStream, Run.
void connectCamera(FilterGraph &graph, const QString &name)
{
    // A fresh enumeration, so the position reflects the cameras offered right now rather than a
    // list built earlier.
    DeviceEnum e;
    const int pos = positionOf(e, name);
    // On failure QVERIFY2 records it and returns from this helper only, skipping the connection
    // steps; the message names the camera sought.
    QVERIFY2(pos >= 0, qPrintable(name));
    // The steps run in a fixed order: set the source, activate, render the stream, then run.
    // failuresKeepGraphActive shows RenderStream and Run throwing PlatformError when their step
    // cannot be done.
    graph.SetSource(e.DeviceAt(pos));
    graph.Activate();
    graph.RenderStream();
    graph.Run();
}

// Waits (without sleeping blindly) until the grabber hands out a picture matching pred.
template <typename Pred> bool grabUntil(const FilterGraph &graph, Picture &pic, Pred pred, int timeoutMs = 10000)
{
    // qWaitFor keeps calling the lambda, processing events between calls, until it returns true or
    // timeoutMs passes. pred is tried only after a successful copy, so on a timeout pic still
    // holds the last picture copied, if any.
    return QTest::qWaitFor([&] { return graph.CopyNewestSample(pic) && pred(pic); }, timeoutMs);
}

// A 200x120 picture with a colour gradient.
Picture gradientPicture()
{
    // Red follows x, green is twice y, and blue is (x + y) masked to a byte. For example, pixel
    // (150,100) gets (150,200,250), while (199,119) gets blue 318 & 0xff = 62. Neighbouring areas
    // differ, so decode errors show up.
    Picture source = MakePicture(200, 120);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixelColor(x, y, QColor(x, y * 2, (x + y) & 0xff));
    return source;
}

double meanBrightness(const Picture &pic)
{
    // The sum is 64-bit and covers width * 3 bytes per row, so it assumes three bytes per pixel
    // and skips row padding. A black frame averages near 0 and a white one near 255.
    quint64 sum = 0;
    for (int y = 0; y < pic.height(); ++y) {
        const uchar *row = pic.constScanLine(y);
        for (int x = 0; x < pic.width() * 3; ++x)
            sum += row[x];
    }
    return double(sum) / (double(pic.width()) * pic.height() * 3);
}

// Whether the pixel at p of a 24-bit picture is colour within tolerance.
bool near(const Picture &pic, QPoint p, const QColor &colour, int tolerance)
{
    // Each channel is compared on its own; with tolerance 2, for example, a red byte of 253 still
    // passes for 255.
    const uchar *px = pic.constScanLine(p.y()) + p.x() * 3; // blue, green, red
    return qAbs(px[0] - colour.blue()) <= tolerance && qAbs(px[1] - colour.green()) <= tolerance &&
           qAbs(px[2] - colour.red()) <= tolerance;
}

// Parses the caps text, lets ChooseDeviceMode pick a mode and returns that mode as caps text, or
// an empty string when it picks none. Both caps are unreferenced here. The null check covers text
// that gst_caps_from_string cannot parse.
QString modeText(const char *caps)
{
    GstCaps *offered = gst_caps_from_string(caps);
    GstCaps *mode = ChooseDeviceMode(offered);
    QString text;
    if (mode) {
        // gst_caps_to_string returns newly allocated text, which must be released with g_free
        // after being copied into the QString.
        gchar *t = gst_caps_to_string(mode);
        text = QString::fromUtf8(t);
        g_free(t);
        gst_caps_unref(mode);
    }
    if (offered)
        gst_caps_unref(offered);
    return text;
}

// A raw frame of format and size whose bytes run through every value, as the device delivers it.
GstSample *rawSample(const char *format, int w, int h)
{
    // gst_video_info_set_format fills in plane offsets, strides and the total size for the format.
    // The buffer therefore holds exactly the bytes of one frame of that format and size, row
    // padding included.
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(format), guint(w), guint(h));
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Byte i gets (i*7 + i/13) mod 256, so neighbours differ. For example, byte 13 is 91 + 1 = 92
    // and byte 40 is (280 + 3) & 0xff = 27.
    for (gsize i = 0; i < map.size; ++i)
        map.data[i] = guint8((i * 7 + i / 13) & 0xff);
    gst_buffer_unmap(buffer, &map);
    GstCaps *caps = gst_video_info_to_caps(&info);
    // gst_sample_new takes its own references on buffer and caps, so the local references are
    // dropped at once and the sample alone keeps them alive.
    GstSample *sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
    return sample;
}

// The JPEG image without its Huffman tables, as many cameras send their frames.
QByteArray withoutHuffmanTables(const QByteArray &jpeg)
{
    // Keeps the two-byte start-of-image marker, then walks the header segments. Each segment is
    // 0xFF, a marker byte and a big-endian length that counts itself but not the marker, hence the
    // step of 2 + length.
    QByteArray out = jpeg.left(2);
    int i = 2;
    // The walk ends at the start-of-scan marker 0xDA, at a byte that does not start a marker, or
    // when fewer than four bytes remain. Everything from there on, scan data included, is appended
    // unchanged.
    while (i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xff && uchar(jpeg[i + 1]) != 0xda) {
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        // Segments with marker 0xC4 (Huffman tables) are dropped and all others are copied whole.
        // For example, a segment FF C4 00 1F spans 2 + 31 = 33 bytes and is skipped.
        if (uchar(jpeg[i + 1]) != 0xc4)
            out += jpeg.mid(i, 2 + length);
        i += 2 + length;
    }
    return out + jpeg.mid(i);
}

int threadCount()
{
    // Reads the Linux per-process status file and returns -1 when it cannot be opened or has no
    // "Threads:" line.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Only the difference between two readings is used. Under AddressSanitizer the sanitizer's own
// allocator counter is read, since malloc statistics do not describe its heap. Otherwise glibc's
// mallinfo2 uordblks gives the bytes held in allocated chunks.
qint64 liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

} // namespace

// Each private slot is a QtTest case, and a slot with a _data twin runs once per row added there.
// Most slots first build a testsupport::TestCamera whose description string decides which cameras
// the enumeration lists.
class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void deviceListInOrder()
    {
        // Three comma-separated entries give three cameras. The one described as fail is listed as
        // "Test Camera 3 (in use)".
        testsupport::TestCamera cam(QStringLiteral("320x240,640x480:red,fail"));
        DeviceEnum e;
        QCOMPARE(testCameraNames(e), QStringList({QStringLiteral("Test Camera 1"), QStringLiteral("Test Camera 2"),
                                                  QStringLiteral("Test Camera 3 (in use)")}));
        // Positions are taken relative to the first test camera, because other devices may be
        // listed before it; the checks need the test cameras to be adjacent.
        const int first = positionOf(e, QStringLiteral("Test Camera 1"));
        QCOMPARE(positionOf(e, QStringLiteral("Test Camera 3 (in use)")), first + 2);
        QCOMPARE(e.DeviceAt(first + 1).displayName(), QStringLiteral("Test Camera 2"));
        // Positions past either end give a null device and an empty name rather than an exception.
        QVERIFY(e.DeviceAt(e.Count()).isNull());
        QVERIFY(e.DeviceAt(-1).isNull());
        QCOMPARE(e.FriendlyName(e.Count()), QString());

        // The enumeration is kept until refreshed; a position is looked up in a fresh one.
        cam.setCameras(QStringLiteral("320x240"));
        QCOMPARE(testCameraNames(e).size(), 3);
        QVERIFY(e.DeviceAt(e.Count() - 1).isNull() || !e.DeviceAt(e.Count() - 1).displayName().startsWith("Test"));
        // Refresh rebuilds the list from the cameras offered now, so only the single camera
        // remains.
        e.Refresh();
        QCOMPARE(testCameraNames(e), QStringList({QStringLiteral("Test Camera 1")}));

        cam.setCameras(QString());
        e.Refresh();
        QVERIFY(testCameraNames(e).isEmpty());
        // Only runs when nothing else is attached. The list is refreshed while one camera exists,
        // then that camera is removed, and DeviceAt(0) on this stale list must throw
        // PlatformError. This differs from an out-of-range position, which gives a null device.
        if (DeviceEnum::Enumerate().isEmpty()) {
            DeviceEnum stale;
            cam.setCameras(QStringLiteral("320x240"));
            stale.Refresh();
            cam.setCameras(QString());
            QVERIFY_THROWS_EXCEPTION(PlatformError, stale.DeviceAt(0));
        }
    }

    // Each row gives the camera description, the expected picture size, the solid colour it shows,
    // a prefix of the mode text the graph must choose, and a per-channel tolerance.
    void grabsBgrAtDeviceSize_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("tolerance");
        // 322 x 3 bytes is no multiple of 4: rows are padded in the sample, not in the picture.
        QTest::newRow("red 322x240") << "322x240:red" << QSize(322, 240) << QColor(255, 0, 0) << "video/x-raw, format=(string)BGR" << 2;
        QTest::newRow("green 640x480") << "640x480:green" << QSize(640, 480) << QColor(0, 255, 0) << "video/x-raw" << 2;
        QTest::newRow("blue 175x97") << "175x97:blue" << QSize(175, 97) << QColor(0, 0, 255) << "video/x-raw" << 2;
        // Cameras that deliver nothing but YUY2 or nothing but JPEG.
        QTest::newRow("yuy2 640x480") << "640x480/yuy2:red" << QSize(640, 480) << QColor(255, 0, 0)
                                      << "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480" << 6;
        QTest::newRow("jpeg 1280x720") << "1280x720@30/jpeg:blue" << QSize(1280, 720) << QColor(0, 0, 255)
                                       << "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1" << 8;
        QTest::newRow("jpeg odd 175x97") << "175x97/jpeg:green" << QSize(175, 97) << QColor(0, 255, 0) << "image/jpeg" << 8;
        // The smallest mode of at least 424 x 318 at its highest rate.
        QTest::newRow("yuy2 modes") << "1280x720@10+640x480@15+640x480@30+320x240@30/yuy2:white" << QSize(640, 480)
                                    << QColor(255, 255, 255)
                                    << "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction)30/1" << 6;
        // 800x600 is the smallest of the three that still covers 424x318. These modes name no
        // rate, so the expected text ends after the height.
        QTest::newRow("jpeg modes") << "1920x1080+1280x720+800x600/jpeg:black" << QSize(800, 600) << QColor(0, 0, 0)
                                    << "image/jpeg, width=(int)800, height=(int)600" << 8;
    }

    void grabsBgrAtDeviceSize()
    {
        QFETCH(QString, camera);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        QFETCH(QString, mode);
        QFETCH(int, tolerance);
        testsupport::TestCamera cam(camera);
        FilterGraph graph;
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        QVERIFY(graph.Running());
        // Compared by prefix, so a row can give only the leading fields it checks, such as just
        // "video/x-raw".
        QVERIFY2(graph.Mode().startsWith(mode), qPrintable(graph.Mode()));
        Picture pic;
        // Any picture is accepted, so this waits only for the first successful copy.
        QVERIFY(grabUntil(graph, pic, [](const Picture &) { return true; }));
        QCOMPARE(pic.size(), size);
        QCOMPARE(pic.format(), QImage::Format_BGR888);
        // Probes the top-left corner, the bottom-right corner and the middle of row 7, which
        // covers both ends of each row. This matters where sample rows carry padding.
        for (QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(size.width() / 2, 7)})
            QVERIFY2(near(pic, p, colour, tolerance), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));

        // The preview's picture: fitted into its box, a JPEG frame at a reduced decode.
        QImage preview;
        QVERIFY(graph.CopyNewestPreview(preview, QSize(400, 300)));
        QCOMPARE(preview.format(), QImage::Format_RGB32);
        // Frames that already fit the box are shown at their own size, never enlarged. Larger ones
        // are scaled with their aspect kept, so 1280x720 fits 400x300 as 400x225.
        const bool small = size.width() <= 400 && size.height() <= 300;
        const QSize fit = small ? size : size.scaled(QSize(400, 300), Qt::KeepAspectRatio);
        if (mode.startsWith(QLatin1String("image/jpeg"))) {
            // A JPEG preview comes from a decode reduced by r, whose size rounds up. It must keep
            // at least 4/5 of the fit in each direction and, unless r is 1, stay below twice the
            // fit. For example, r = 4 turns 1280x720 into 320x180, which is exactly 4/5 of
            // 400x225.
            const int r = MjpegPreviewReduction(size, QSize(400, 300));
            QCOMPARE(preview.size(), QSize((size.width() + r - 1) / r, (size.height() + r - 1) / r));
            QVERIFY(5 * preview.width() >= 4 * fit.width() && 5 * preview.height() >= 4 * fit.height());
            QVERIFY(preview.width() < 2 * fit.width() || r == 1);
        } else {
            QCOMPARE(preview.size(), fit);
        }
        // The centre pixel of the RGB32 preview must still carry the camera's colour within the
        // row's tolerance.
        const QColor mid = preview.pixelColor(preview.width() / 2, preview.height() / 2);
        QVERIFY2(qAbs(mid.red() - colour.red()) <= tolerance && qAbs(mid.green() - colour.green()) <= tolerance &&
                     qAbs(mid.blue() - colour.blue()) <= tolerance,
                 qPrintable(mid.name()));
    }

    // Each row gives the caps text a device offers and the exact caps text expected back. An empty
    // expected string means no mode is chosen.
    void choosesTheDeviceMode_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("chosen");
        const QString vga = QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction)30/1");
        // 640x480 is the smallest mode covering 424x318. Its 30/1 rate beats 15/1, and YUY2 wins
        // over JPEG at the same size and rate, as the next row checks on its own.
        QTest::newRow("webcam") << "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
                                   "video/x-raw,format=YUY2,width=640,height=480,framerate={15/1,30/1};"
                                   "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1;"
                                   "image/jpeg,width=1280,height=720,framerate=30/1;"
                                   "image/jpeg,width=640,height=480,framerate=30/1"
                                << vga;
        QTest::newRow("raw before jpeg at the same size and rate")
            << "image/jpeg,width=640,height=480,framerate=30/1;video/x-raw,format=YUY2,width=640,height=480,framerate=30/1" << vga;
        // At equal size, a higher rate outranks the preference for raw over JPEG.
        QTest::newRow("jpeg at a higher rate") << "video/x-raw,format=YUY2,width=640,height=480,framerate=15/1;"
                                                  "image/jpeg,width=640,height=480,framerate=30/1"
                                               << "image/jpeg, width=(int)640, height=(int)480, framerate=(fraction)30/1";
        // Size decides before rate: 640x480 at 5/1 wins over 800x600 at 30/1 because it is the
        // smaller size still covering 424x318.
        QTest::newRow("size before rate") << "video/x-raw,format=YUY2,width=800,height=600,framerate=30/1;"
                                             "video/x-raw,format=YUY2,width=640,height=480,framerate=5/1"
                                          << "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction)5/1";
        // A rate range resolves to its maximum, 60/1, and 1280x720 is chosen as the smaller of two
        // sizes that both cover 424x318.
        QTest::newRow("mjpeg dongle") << "image/jpeg,width=1920,height=1080,framerate=30/1;"
                                         "image/jpeg,width=1280,height=720,framerate=[1/1,60/1]"
                                      << "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)60/1";
        // Only 424x318 covers both dimensions, since 424x240 is too short and 423x480 is one pixel
        // too narrow. A mode offering no rate gives text without one.
        QTest::newRow("exactly the output size") << "video/x-raw,format=NV12,width=424,height=318;"
                                                    "video/x-raw,format=NV12,width=424,height=240;"
                                                    "video/x-raw,format=NV12,width=423,height=480"
                                                 << "video/x-raw, format=(string)NV12, width=(int)424, height=(int)318";
        // When no mode reaches 424x318, the largest is taken even though its rate is lower.
        QTest::newRow("all too small: the largest") << "video/x-raw,format=I420,width=160,height=120,framerate=60/1;"
                                                       "video/x-raw,format=I420,width=320,height=240,framerate=30/1"
                                                    << "video/x-raw, format=(string)I420, width=(int)320, height=(int)240, framerate=(fraction)30/1";
        // With width steps of 16, 432 (27 x 16) is the smallest width of at least 424, because 416
        // falls short. Height 318 fits exactly, the rate range gives 60/1, and BGR is picked from
        // the format list.
        QTest::newRow("ranges") << "video/x-raw,format={NV12,YUY2,BGR},width=[16,4096,16],height=[16,4096],framerate=[1/1,60/1]"
                                << "video/x-raw, format=(string)BGR, width=(int)432, height=(int)318, framerate=(fraction)60/1";
        // From a format list without BGR, YUY2 is chosen over NV12.
        QTest::newRow("format list") << "video/x-raw,format={NV12,YUY2},width=640,height=480"
                                     << "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480";
        // Neither H.264 nor raw caps with the DMABuf memory feature are chosen, so the one plain
        // raw entry wins despite being 1920x1080.
        QTest::newRow("unreadable formats skipped") << "video/x-h264,width=640,height=480;"
                                                       "video/x-raw(memory:DMABuf),format=NV12,width=640,height=480;"
                                                       "video/x-raw,format=I420,width=1920,height=1080"
                                                    << "video/x-raw, format=(string)I420, width=(int)1920, height=(int)1080";
        // No raw or JPEG entry, ANY caps and EMPTY caps all lead to no choice, that is, empty
        // text.
        QTest::newRow("nothing readable") << "video/x-h264,width=640,height=480;video/x-bayer,width=640,height=480" << "";
        // Plain raw caps without size or format come back fixed to BGR only.
        QTest::newRow("no size given") << "video/x-raw" << "video/x-raw, format=(string)BGR";
        QTest::newRow("any") << "ANY" << "";
        QTest::newRow("empty") << "EMPTY" << "";
    }

    void choosesTheDeviceMode()
    {
        QFETCH(QString, offered);
        QFETCH(QString, chosen);
        // gst_init returns at once when GStreamer is already initialised, so each slot that uses
        // GStreamer directly calls it first.
        gst_init(nullptr, nullptr);
        QCOMPARE(modeText(offered.toUtf8().constData()), chosen);
    }

    // Sizes include odd dimensions and widths whose rows are not a multiple of four bytes, which
    // exercises strides and chroma rounding.
    void rawFramesConvertAsVideoconvertDoes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("YUY2") << "YUY2" << QSize(322, 240);
        QTest::newRow("I420") << "I420" << QSize(175, 97);
        QTest::newRow("NV12") << "NV12" << QSize(640, 480);
        QTest::newRow("BGRx") << "BGRx" << QSize(33, 17);
    }

    void rawFramesConvertAsVideoconvertDoes()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        gst_init(nullptr, nullptr);
        GstSample *sample = rawSample(format.toLatin1().constData(), size.width(), size.height());
        RawConverter converter(RawConverter::Quality::Exact);
        Picture pic;
        // An empty QSize asks for the frame at its own size; Exact quality must match videoconvert
        // byte for byte.
        QVERIFY(converter.Convert(sample, QSize(), QImage::Format_BGR888, pic));
        QCOMPARE(pic.size(), size);
        QVERIFY(converter.Convert(sample, QSize(), QImage::Format_BGR888, pic)); // the converter kept

        // The same frame through GStreamer's own videoconvert pipeline.
        GstCaps *bgr = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
        GError *error = nullptr;
        GstSample *expected = gst_video_convert_sample(sample, bgr, 10 * GST_SECOND, &error);
        gst_caps_unref(bgr);
        QVERIFY2(expected, error ? error->message : "");
        GstVideoInfo info;
        QVERIFY(gst_video_info_from_caps(&info, gst_sample_get_caps(expected)));
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(expected);
        QVERIFY(gst_buffer_map(buffer, &map, GST_MAP_READ));
        int differing = 0;
        // Rows are compared one at a time because the reference buffer pads each row to its plane
        // stride. For example, a 175-pixel row is 525 bytes but starts every 528 bytes, while only
        // width * 3 bytes per row are compared.
        for (int y = 0; y < size.height(); ++y)
            differing += std::memcmp(pic.constScanLine(y), map.data + y * GST_VIDEO_INFO_PLANE_STRIDE(&info, 0),
                                     size_t(size.width()) * 3) != 0;
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(expected);

        // Scaled for the preview into 32-bit pixels, the format of a QImage::Format_RGB32.
        QImage small;
        // Fast quality with a target size scales while converting; only the size and format of the
        // result are checked here.
        QVERIFY(RawConverter(RawConverter::Quality::Fast).Convert(sample, QSize(20, 10), QImage::Format_RGB32, small));
        QCOMPARE(small.size(), QSize(20, 10));
        QCOMPARE(small.format(), QImage::Format_RGB32);
        gst_sample_unref(sample);
        // Checked only after every GStreamer object is released, because a failing QCOMPARE
        // returns from the slot at once.
        QCOMPARE(differing, 0);

        // Anything but a raw frame is refused and leaves the picture as it was.
        const Picture before = pic.copy();
        QVERIFY(!converter.Convert(nullptr, QSize(), QImage::Format_BGR888, pic));
        GstCaps *jpeg = gst_caps_new_empty_simple("image/jpeg");
        GstBuffer *bytes = gst_buffer_new_allocate(nullptr, 16, nullptr);
        // A sample with image/jpeg caps and 16 arbitrary bytes, which must be refused just as a
        // null sample is.
        GstSample *notRaw = gst_sample_new(bytes, jpeg, nullptr, nullptr);
        QVERIFY(!converter.Convert(notRaw, QSize(), QImage::Format_BGR888, pic));
        gst_sample_unref(notRaw);
        gst_buffer_unref(bytes);
        gst_caps_unref(jpeg);
        QCOMPARE(pic, before);
    }

    // Shown sizes reduce each axis by a different factor (322x240 to 161x75) or keep the frame's
    // size (NV21). RGB-family formats must give exact colours, while YUV ones allow 6 per channel.
    void previewSamplesRawFramesInTheirColours_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("YUY2") << "YUY2" << QSize(322, 240) << QSize(161, 75) << 6;
        QTest::newRow("UYVY") << "UYVY" << QSize(320, 240) << QSize(200, 150) << 6;
        QTest::newRow("VYUY") << "VYUY" << QSize(320, 240) << QSize(200, 150) << 6;
        QTest::newRow("I420 HD") << "I420" << QSize(1280, 720) << QSize(698, 392) << 6;
        QTest::newRow("NV12 odd") << "NV12" << QSize(175, 97) << QSize(101, 57) << 6;
        QTest::newRow("NV21") << "NV21" << QSize(640, 480) << QSize(640, 480) << 6;
        QTest::newRow("BGRx") << "BGRx" << QSize(322, 240) << QSize(97, 73) << 0;
        QTest::newRow("RGB") << "RGB" << QSize(320, 240) << QSize(160, 120) << 0;
    }

    // The preview's picture against the frame it was made from: each pixel shown has the colour of
    // the frame where it lies (bars of eight colours over two rows; pixels near a bar's edge skipped).
    void previewSamplesRawFramesInTheirColours()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        QFETCH(int, tolerance);
        gst_init(nullptr, nullptr);
        // Columns 0 to 7 run across the width and the lower half adds 2 to the index, reaching the
        // last two colours. For example, in a 320-wide frame x = 100 is column 2, so it is cyan
        // above and magenta below.
        const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black,
                               QColor(40, 90, 160), QColor(200, 120, 30)};
        auto colourAt = [&](int x, int y) { return bars[(8 * x / size.width() + (y < size.height() / 2 ? 0 : 2)) % 10]; };
        Picture source = MakePicture(size.width(), size.height());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                source.setPixelColor(x, y, colourAt(x, y));
        // The bars are first laid into a BGR frame, copied row by row at the frame's plane stride,
        // and then converted to the format under test.
        GstVideoInfo info;
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, guint(size.width()), guint(size.height()));
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
        GstVideoFrame frame;
        QVERIFY(gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE));
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) + y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                        source.constScanLine(y), size_t(size.width()) * 3);
        gst_video_frame_unmap(&frame);
        GstCaps *bgrCaps = gst_video_info_to_caps(&info);
        GstSample *bgr = gst_sample_new(buffer, bgrCaps, nullptr, nullptr);
        gst_caps_unref(bgrCaps);
        gst_buffer_unref(buffer);
        GstCaps *target = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.toLatin1().constData(), nullptr);
        GError *error = nullptr;
        // Going through GStreamer's converter yields the YUV or RGB layout that a device of this
        // format would deliver.
        GstSample *sample = gst_video_convert_sample(bgr, target, 10 * GST_SECOND, &error);
        gst_caps_unref(target);
        gst_sample_unref(bgr);
        QVERIFY2(sample, error ? error->message : "");

        RawPreviewConverter converter;
        QImage preview;
        QVERIFY(converter.Convert(sample, shown, preview));
        QCOMPARE(preview.size(), shown);
        QCOMPARE(preview.format(), QImage::Format_RGB32);
        const uchar *const memory = preview.constBits();
        QVERIFY(converter.Convert(sample, shown, preview)); // the picture reused
        QCOMPARE(preview.constBits(), memory);
        const QImage made = preview.copy();
        QVERIFY(!converter.Convert(sample, QSize(), preview)); // no size: refused, the picture untouched
        QCOMPARE(preview, made);
        gst_sample_unref(sample);
        int checked = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // Each preview pixel is compared with the source point under its centre, (x + 0.5)
                // * width / shown width. For example, going from 322 to 161, x = 10 maps to 21.0.
                const double sx = (x + 0.5) * size.width() / shown.width(), sy = (y + 0.5) * size.height() / shown.height();
                const QColor want = colourAt(int(sx), int(sy));
                // Skips pixels whose probes three source pixels left, right, up or down land on
                // another colour, since filtering near a bar edge mixes colours. qMin keeps the
                // right and bottom probes inside the frame.
                if (colourAt(int(sx - 3), int(sy)) != want || colourAt(qMin(int(sx + 3), size.width() - 1), int(sy)) != want ||
                    colourAt(int(sx), int(sy - 3)) != want || colourAt(int(sx), qMin(int(sy + 3), size.height() - 1)) != want)
                    continue;
                const QColor got = preview.pixelColor(x, y);
                QVERIFY2(qAbs(got.red() - want.red()) <= tolerance && qAbs(got.green() - want.green()) <= tolerance &&
                             qAbs(got.blue() - want.blue()) <= tolerance,
                         qPrintable(QStringLiteral("%1,%2: %3 for %4").arg(x).arg(y).arg(got.name(), want.name())));
                ++checked;
            }
        }
        // More than half of the shown pixels must have been checked, so a picture cannot pass by
        // having almost everything skipped.
        QVERIFY(checked > shown.width() * shown.height() / 2);

        // Frames of other formats, or none: refused, the picture untouched.
        GstSample *other = rawSample("v210", 48, 16);
        QVERIFY(!converter.Convert(other, shown, preview));
        QVERIFY(!converter.Convert(nullptr, shown, preview));
        gst_sample_unref(other);
        QCOMPARE(preview, made);
    }

    // Rows cover the block sizes of the vector path: narrower than one block, enlarged, unscaled,
    // and reductions spanning more than 64 and more than 128 source bytes per block.
    void widePreviewPathMatchesThePortableOne_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("YUY2 HD in the window") << "YUY2" << QSize(1280, 720) << QSize(698, 392);
        QTest::newRow("UYVY halved and more") << "UYVY" << QSize(322, 240) << QSize(161, 75);
        QTest::newRow("YVYU odd sizes") << "YVYU" << QSize(175, 97) << QSize(101, 57);
        QTest::newRow("VYUY as it is") << "VYUY" << QSize(64, 8) << QSize(64, 8);
        QTest::newRow("narrower than one block") << "YUY2" << QSize(33, 5) << QSize(7, 3);
        QTest::newRow("enlarged") << "YUY2" << QSize(100, 10) << QSize(300, 30);
        QTest::newRow("reduced beyond 64 bytes a block") << "YUY2" << QSize(1920, 1080) << QSize(480, 270);
        QTest::newRow("reduced beyond 128 bytes a block") << "YUY2" << QSize(1920, 1080) << QSize(240, 135);
    }

    // Packed 4:2:2 frames through the AVX-512 path give the portable path's picture pixel for
    // pixel, reading nothing past the frame's last byte (an unreadable page follows it).
    void widePreviewPathMatchesThePortableOne()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
#if (defined(__x86_64__) || defined(__i386__)) && !defined(KESTRUNE_PORTABLE_ONLY)
        // The CPU features are checked at run time, and QSKIP ends the slot as skipped when either
        // is missing or the build lacks the x86 paths.
        if (!__builtin_cpu_supports("avx512bw") || !__builtin_cpu_supports("avx512vbmi"))
            QSKIP("the processor has no AVX-512 VBMI");
#else
        QSKIP("built without the x86 vector paths");
#endif
        gst_init(nullptr, nullptr);
        GstVideoInfo info;
        gst_video_info_set_format(&info, gst_video_format_from_string(format.toLatin1().constData()), guint(size.width()),
                                  guint(size.height()));
        // The frame ends exactly where a page with no access begins, so any read past its last
        // byte faults. For example, with 4096-byte pages and a 340-byte frame, span is 4096 and
        // data starts 340 bytes before the protected page.
        const size_t page = size_t(sysconf(_SC_PAGESIZE)), bytes = info.size, span = (bytes + page - 1) / page * page;
        auto *region = static_cast<guint8 *>(mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        QVERIFY(region != MAP_FAILED);
        QCOMPARE(mprotect(region + span, page, PROT_NONE), 0);
        guint8 *data = region + span - bytes;
        // Shift-and-xor steps from a fixed seed fill the frame with the same pseudo-random bytes
        // on every run, so any pixel the two paths handle differently shows up.
        quint32 seed = 2463534242u;
        for (size_t i = 0; i < bytes; ++i) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            data[i] = guint8(seed);
        }
        // Wraps the mapped bytes as a read-only buffer with no free function, so munmap below is
        // the only release, and it comes only after the sample is unreferenced.
        GstBuffer *buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, data, bytes, 0, bytes, nullptr, nullptr);
        GstCaps *caps = gst_video_info_to_caps(&info);
        GstSample *sample = gst_sample_new(buffer, caps, nullptr, nullptr);
        gst_caps_unref(caps);
        gst_buffer_unref(buffer);

        QImage portable, wide;
        // SetWideVectors is a static switch. The portable picture is made with it off, and the
        // compared converter is created and used with it on.
        RawPreviewConverter::SetWideVectors(false);
        const bool portableOk = RawPreviewConverter().Convert(sample, shown, portable);
        RawPreviewConverter::SetWideVectors(true);
        RawPreviewConverter converter;
        const bool wideOk = converter.Convert(sample, shown, wide);
        QImage again = wide.copy();
        const bool againOk = converter.Convert(sample, shown, again); // the prepared blocks reused
        gst_sample_unref(sample);
        // Unmapped before any QVERIFY, because a failing check returns from the slot and would
        // otherwise leave the region mapped.
        munmap(region, span + page);
        QVERIFY(portableOk && wideOk && againOk);
        QCOMPARE(wide.size(), shown);
        // The first wide conversion and the repeated one must both equal the portable picture
        // pixel for pixel.
        QCOMPARE(wide, portable);
        QCOMPARE(again, portable);
    }

    // Reduced for a preview box: the largest reduction keeping 4/5 of the fit.
    // A JPEG sample that a frame and the preview both want is decoded once: the preview is made
    // from the frame's picture, whichever asks first, while frames are taken at every sample.
    void jpegPreviewFromTheFramesPicture()
    {
        testsupport::TestCamera cam(QStringLiteral("1280x720@30/jpeg:ball"));
        FilterGraph graph;
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        // 1280x720 fits 424x318 as 424x238. 640x360 (reduction 2) keeps more than 4/5 of that,
        // while 320x180 does not, since 5 x 320 = 1600 < 4 x 424 = 1696. Hence 640x360 is
        // expected.
        const QSize box(424, 318);
        Picture pic;
        QImage preview, derived;
        // Run twice: first the frame is copied before the preview, then the preview before the
        // frame.
        for (const bool frameFirst : {true, false}) {
            int same = 0;
            quint64 taken = 0;
            // Frames for every new sample; counted once a frame and a preview got the same one.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Waits for a sample newer than the last one handled, so each sample is taken
                    // once.
                    const quint64 serial = graph.NewestSerial();
                    if (serial == taken)
                        return false;
                    bool ok = frameFirst ? graph.CopyNewestSample(pic) && graph.CopyNewestPreview(preview, box)
                                         : graph.CopyNewestPreview(preview, box) && graph.CopyNewestSample(pic);
                    taken = serial;
                    // If a newer sample arrived between the two copies, the frame and preview may
                    // come from different samples, so the pair does not count.
                    if (!ok || graph.NewestSerial() != serial)
                        return false;
                    // The preview made directly from the frame's picture must equal the one the
                    // graph returned, and three such matches are needed.
                    MjpegPreviewFromFrame(pic, box, derived);
                    same += preview == derived;
                    return same >= 3;
                },
                20000));
            QCOMPARE(preview.size(), QSize(640, 360));
        }
        // No more frames: the preview decodes reduced again, at the same size.
        const quint64 last = graph.NewestSerial();
        QVERIFY(QTest::qWaitFor([&] { return graph.NewestSerial() >= last + 4; }, 10000));
        QVERIFY(graph.CopyNewestPreview(preview, box));
        QCOMPARE(preview.size(), QSize(640, 360));
    }

    void decodesPreviewReduced_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("reduction");
        // Cases for the 200x120 gradient. 120x72 takes 2 (100x60 keeps 4/5 of 120x72). 130x78
        // takes 1, since 100x60 is under 4/5 of 130 in width. 50x30 takes 4 and 25x15 takes 8.
        // 10x10 still takes 8, the largest reduction. Boxes the picture already fits take 1.
        const struct {
            QSize box;
            int reduction;
        } cases[] = {{QSize(400, 300), 1}, {QSize(100, 100), 2}, {QSize(120, 72), 2}, {QSize(130, 78), 1},
                     {QSize(50, 30), 4},   {QSize(25, 15), 8},   {QSize(10, 10), 8},  {QSize(1000, 1000), 1}};
        for (const auto &c : cases)
            QTest::addRow("%dx%d", c.box.width(), c.box.height()) << c.box << c.reduction;
    }
    void decodesPreviewReduced()
    {
        QFETCH(QSize, box);
        QFETCH(int, reduction);
        const Picture source = gradientPicture();
        const QByteArray jpeg = EncodeJpeg(source, 90);
        QCOMPARE(MjpegPreviewReduction(source.size(), box), reduction);
        QImage small;
        QVERIFY(DecodeMjpegPreview(reinterpret_cast<const uchar *>(jpeg.constData()), size_t(jpeg.size()), box, small));
        // (n + r - 1) / r is n / r rounded up; with r = 8, 200x120 gives 25x15.
        QCOMPARE(small.size(), QSize((200 + reduction - 1) / reduction, (120 + reduction - 1) / reduction));
        QCOMPARE(small.format(), QImage::Format_RGB32);
    }

    void decodesCameraJpegFrames()
    {
        const Picture source = gradientPicture();
        const QByteArray jpeg = EncodeJpeg(source, 90);
        Picture full;
        QVERIFY(DecodeMjpegFrame(reinterpret_cast<const uchar *>(jpeg.constData()), size_t(jpeg.size()), full));
        QCOMPARE(full.size(), source.size());
        QCOMPARE(full.format(), QImage::Format_BGR888);
        qint64 error = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width() * 3; ++x)
                error += qAbs(int(full.constScanLine(y)[x]) - int(source.constScanLine(y)[x]));
        // Mean absolute difference below 3 per byte at quality 90.
        QVERIFY2(error < 3 * source.width() * source.height() * 3, qPrintable(QString::number(error)));

        // A frame without Huffman tables decodes with the standard ones.
        const QByteArray bare = withoutHuffmanTables(jpeg);
        QVERIFY(bare.size() < jpeg.size());
        Picture fromBare;
        QVERIFY(DecodeMjpegFrame(reinterpret_cast<const uchar *>(bare.constData()), size_t(bare.size()), fromBare));
        QCOMPARE(fromBare, full);

        // Bytes that are no image, or a cut header: refused, the picture untouched.
        const Picture kept = full.copy();
        // Three bad inputs: text that is no JPEG, the first 20 bytes of a real header, and an
        // empty array.
        for (const QByteArray &bad : {QByteArray("not a jpeg at all"), jpeg.left(20), QByteArray()}) {
            QVERIFY(!DecodeMjpegFrame(reinterpret_cast<const uchar *>(bad.constData()), size_t(bad.size()), full));
            QCOMPARE(full, kept);
        }
    }

    void noSampleLeavesPictureAsItWas()
    {
        testsupport::TestCamera cam(QStringLiteral("320x240"));
        FilterGraph graph;
        Picture empty;
        // A graph never activated has no sample to give, so the picture stays null.
        QVERIFY(!graph.CopyNewestSample(empty));
        QVERIFY(empty.isNull());

        Picture kept = MakePicture(4, 4);
        kept.fill(Qt::yellow);
        const Picture before = kept.copy();
        graph.Activate(); // active, not connected
        QVERIFY(graph.Active());
        QVERIFY(!graph.CopyNewestSample(kept));
        QCOMPARE(kept, before);

        // Deactivation releases the last sample.
        graph.Deactivate();
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        QVERIFY(grabUntil(graph, kept, [](const Picture &) { return true; }));
        // After a real picture was grabbed, deactivating must drop that sample, so no stale copy
        // is handed out.
        graph.Deactivate();
        QVERIFY(!graph.Active());
        QVERIFY(!graph.CopyNewestSample(empty));
    }

    void failuresKeepGraphActive()
    {
        // The fail entry comes first, so it is listed as "Test Camera 1 (in use)".
        testsupport::TestCamera cam(QStringLiteral("fail,320x240"));
        DeviceEnum e;
        const int busy = positionOf(e, QStringLiteral("Test Camera 1 (in use)"));
        QVERIFY(busy >= 0);
        FilterGraph graph;

        // A device that is in use: links, but cannot start.
        graph.SetSource(e.DeviceAt(busy));
        graph.Activate();
        graph.RenderStream();
        // Run throws, but the graph stays active and not running, with no sample to copy.
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.Run());
        QVERIFY(graph.Active());
        QVERIFY(!graph.Running());
        Picture pic;
        QVERIFY(!graph.CopyNewestSample(pic));

        // No source at all: rendering fails, the graph stays active.
        graph.SetSource(CaptureDevice());
        graph.Activate();
        QVERIFY(graph.Active());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.RenderStream());
        QVERIFY(graph.Active());
        // While active but without a stream, the control lookups return empty; once deactivated
        // they throw PlatformError, as RenderStream does.
        QVERIFY(!graph.FindPictureControls());
        QVERIFY(!graph.FindCrossbar());
        graph.Deactivate();
        QVERIFY(!graph.Active());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.RenderStream());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.FindPictureControls());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.FindCrossbar());
    }

    void deviceErrorStopsSamplesUntilReconnected()
    {
        // The slot grabs a picture first and then waits up to ten seconds for the graph to report
        // failure from this camera.
        testsupport::TestCamera cam(QStringLiteral("160x120@30:white!15"));
        FilterGraph graph;
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        Picture pic;
        QVERIFY(grabUntil(graph, pic, [](const Picture &) { return true; }));
        QTRY_VERIFY_WITH_TIMEOUT(graph.Failed(), 10000);
        QVERIFY(!graph.Running());
        QVERIFY(!graph.ErrorText().isEmpty());
        Picture after;
        // After a failure no sample is handed out, not even the last one grabbed, and the target
        // picture stays null.
        QVERIFY(!graph.CopyNewestSample(after));
        QVERIFY(after.isNull());

        // Connecting again clears the failed state, and samples arrive once more.
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        QVERIFY(!graph.Failed());
        QVERIFY(grabUntil(graph, after, [](const Picture &) { return true; }));
    }

    void pictureControlsChangeTheNextFrame()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120:black"));
        FilterGraph graph;
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        // This camera offers no inputs to switch, so no crossbar is found.
        QVERIFY(!graph.FindCrossbar()); // no inputs
        auto controls = graph.FindPictureControls();
        QVERIFY(controls);
        const QList<PictureControl> list = controls->List();
        auto it = std::find_if(list.begin(), list.end(), [](const PictureControl &c) { return c.name == "Brightness"; });
        QVERIFY(it != list.end());
        // Brightness must start strictly inside its range, so that setting the maximum is a real
        // change.
        QVERIFY(it->minimum < it->value && it->value < it->maximum);

        Picture pic;
        // A black camera first gives frames averaging under 20; after brightness is set to its
        // maximum, later frames must average over 200.
        QVERIFY(grabUntil(graph, pic, [](const Picture &p) { return meanBrightness(p) < 20; }));
        controls->Set(it->id, it->maximum);
        QVERIFY(grabUntil(graph, pic, [](const Picture &p) { return meanBrightness(p) > 200; }));
        // A fresh lookup must read back the value that was set.
        auto again = graph.FindPictureControls()->List();
        QCOMPARE(std::find_if(again.begin(), again.end(), [](const PictureControl &c) { return c.name == "Brightness"; })->value,
                 it->maximum);
    }

    void repeatedConnectionsDoNotGrow()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120@30"));
        DeviceEnum e;
        const CaptureDevice dev = e.DeviceAt(positionOf(e, QStringLiteral("Test Camera 1")));
        QVERIFY(!dev.isNull());
        FilterGraph graph;
        graph.SetSource(dev);
        // One full connect sequence, a grab attempt and deactivation; the picture's result is not
        // checked here.
        auto cycle = [&] {
            graph.Activate();
            graph.RenderStream();
            graph.Run();
            Picture pic;
            graph.CopyNewestSample(pic);
            graph.Deactivate();
        };
        // Twenty warm-up cycles first, so one-time threads and allocations are already part of the
        // baseline.
        for (int i = 0; i < 20; ++i)
            cycle();
        const int threads = threadCount();
        const qint64 heap = liveHeapBytes();
        for (int i = 0; i < 200; ++i)
            cycle();
        // After 200 more cycles, at most two extra threads and less than 2 MiB of heap growth are
        // allowed.
        QVERIFY2(threadCount() <= threads + 2, qPrintable(QStringLiteral("%1 -> %2").arg(threads).arg(threadCount())));
        const qint64 growth = liveHeapBytes() - heap;
        QVERIFY2(growth < 2 * 1024 * 1024, qPrintable(QStringLiteral("heap grew by %1 bytes").arg(growth)));
    }
};

// Creates a QCoreApplication rather than a GUI application and runs every slot.
QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
