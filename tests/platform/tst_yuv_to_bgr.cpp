// Raw frames into 24-bit pictures: the one-pass YUV path against GStreamer's video converter (what
// the frame path used before, and still uses for the formats it leaves alone), its vector path
// against its plain loop, and the preview made from a decoded frame.
#include "platform/capture/mjpeg_decode.h"
#include "platform/capture/raw_convert.h"
#include "platform/capture/yuv_to_bgr.h"

#include "tests/support/converter_reference.h"

#include <QtTest>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <random>

namespace {

// A sample of format at width x height with caps extras (colorimetry, chroma site, ...), its bytes
// a mix of smooth ramps and noise, so that neighbouring chroma differs.
GstSample *makeSample(const char *format, int width, int height, const QByteArray &extra, unsigned seed)
{
    const QByteArray text = QByteArrayLiteral("video/x-raw,format=") + format + ",width=" + QByteArray::number(width) +
                            ",height=" + QByteArray::number(height) + ",framerate=30/1" + extra;
    GstCaps *caps = gst_caps_from_string(text.constData());
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps)) {
        if (caps)
            gst_caps_unref(caps);
        return nullptr;
    }
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::mt19937 random(seed);
    for (gsize i = 0; i < map.size; ++i)
        map.data[i] = random() % 3 == 0 ? guint8(random()) : guint8(i * 7 / 3);
    gst_buffer_unmap(buffer, &map);
    GstSample *sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}

// The largest difference of one channel between two pictures of the same size, and how many
// bytes differ.
int largestDifference(const Picture &a, const Picture &b, int *differing = nullptr)
{
    int largest = 0, count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            largest = std::max(largest, d);
            count += d != 0;
        }
    }
    if (differing)
        *differing = count;
    return largest;
}

} // namespace

class TestYuvToBgr : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }
    void cleanup() { SetYuvToBgrVectorised(true); }

    void convertedAsGStreamerConverts_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("extra");
        const QList<QByteArray> formats = {"YUY2", "UYVY", "YVYU", "VYUY", "NV12", "NV21", "I420", "YV12"};
        // Even and odd sides, a frame narrower than one vector chunk, a single pixel; the colour
        // matrices, both ranges and the chroma sitings cameras send (none given: GStreamer's
        // choice for the size).
        const QList<QSize> sizes = {{1280, 720}, {641, 479}, {35, 34}, {17, 9}, {1, 1}};
        const QList<QByteArray> extras = {"", ",colorimetry=bt601", ",colorimetry=bt709", ",colorimetry=1:4:0:0",
                                          ",colorimetry=bt601,chroma-site=jpeg", ",colorimetry=bt601,chroma-site=cosited",
                                          ",colorimetry=bt2020"};
        for (const QByteArray &f : formats)
            for (const QSize &s : sizes)
                for (const QByteArray &e : extras)
                    QTest::addRow("%s %dx%d%s", f.constData(), s.width(), s.height(), e.constData()) << f << s << e;
    }
    // Every YUV format the frame path takes itself, against the converter it replaces: within 1 per
    // channel (in fact the same bytes), and the vector path the same bytes as the plain loop.
    void convertedAsGStreamerConverts()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QByteArray, extra);
        GstSample *sample = makeSample(format.constData(), size.width(), size.height(), extra, unsigned(size.width()));
        QVERIFY(sample);
        const Picture reference = kestrune::ConverterPicture(sample);
        RawConverter converter(RawConverter::Quality::Exact);
        Picture vector, plain;
        QVERIFY(converter.Convert(sample, QSize(), QImage::Format_BGR888, vector));
        SetYuvToBgrVectorised(false);
        QVERIFY(converter.Convert(sample, QSize(), QImage::Format_BGR888, plain));
        gst_sample_unref(sample);
        QCOMPARE(vector.size(), size);
        QCOMPARE(vector.format(), QImage::Format_BGR888);
        QVERIFY(vector == plain);
        int differing = 0;
        QVERIFY2(largestDifference(vector, reference, &differing) <= 1, qPrintable(QString::number(differing)));
        QCOMPARE(differing, 0);
    }

    void otherFormatsStillConverted_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("extra");
        QTest::newRow("BGRx") << QByteArray("BGRx") << QSize(640, 480) << QByteArray();
        QTest::newRow("RGB") << QByteArray("RGB") << QSize(321, 240) << QByteArray();
        QTest::newRow("GRAY8") << QByteArray("GRAY8") << QSize(320, 240) << QByteArray();
        QTest::newRow("Y444") << QByteArray("Y444") << QSize(320, 240) << QByteArray();
        QTest::newRow("Y42B") << QByteArray("Y42B") << QSize(320, 240) << QByteArray();
        QTest::newRow("VYUY odd width") << QByteArray("VYUY") << QSize(321, 240) << QByteArray();
        QTest::newRow("interlaced YUY2") << QByteArray("YUY2") << QSize(320, 240)
                                         << QByteArray(",interlace-mode=interleaved");
        QTest::newRow("interlaced NV12") << QByteArray("NV12") << QSize(320, 240)
                                         << QByteArray(",interlace-mode=interleaved");
    }
    // What the one-pass path leaves to GStreamer's converter comes out as before.
    void otherFormatsStillConverted()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QByteArray, extra);
        GstSample *sample = makeSample(format.constData(), size.width(), size.height(), extra, 7);
        QVERIFY(sample);
        RawConverter converter(RawConverter::Quality::Exact);
        Picture pic;
        QVERIFY(converter.Convert(sample, QSize(), QImage::Format_BGR888, pic));
        const Picture reference = kestrune::ConverterPicture(sample);
        gst_sample_unref(sample);
        QCOMPARE(pic.size(), size);
        QCOMPARE(largestDifference(pic, reference), 0);
    }

    // A frame reused from sample to sample is written in place, as the converter did.
    void pictureReused()
    {
        GstSample *sample = makeSample("YUY2", 64, 48, QByteArray(), 3);
        RawConverter converter(RawConverter::Quality::Exact);
        Picture pic = MakePicture(64, 48);
        const uchar *bits = pic.constBits();
        QVERIFY(converter.Convert(sample, QSize(), QImage::Format_BGR888, pic));
        QCOMPARE(pic.constBits(), bits);
        gst_sample_unref(sample);
    }

    // The preview made from a decoded frame: reduced as the decoder would reduce it, each pixel
    // the mean of the block it covers, a block cut by the edge included.
    void previewFromFrame()
    {
        // 2x2 blocks of one colour each, the last column and row one pixel wide.
        Picture frame = MakePicture(65, 49);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixelColor(x, y, QColor((x / 2) * 7 % 256, (y / 2) * 5 % 256, (x / 2 + y / 2) * 3 % 256));
        const QSize box(32, 24);
        QCOMPARE(MjpegPreviewReduction(frame.size(), box), 2);
        QImage preview;
        MjpegPreviewFromFrame(frame, box, preview);
        QCOMPARE(preview.size(), QSize(33, 25));
        QCOMPARE(preview.format(), QImage::Format_RGB32);
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x)
                QCOMPARE(preview.pixel(x, y), frame.pixel(2 * x, 2 * y));
        // Noise: each pixel the rounded mean, at widths on both sides of the vector steps.
        std::mt19937 random(7);
        for (const int w : {1, 2, 3, 17, 18, 19, 33, 34, 35, 50, 51, 66, 67, 1280}) {
            for (const int h : {1, 2, 5}) {
                const QSize half((w + 1) / 2, (h + 1) / 2);
                if (MjpegPreviewReduction(QSize(w, h), half) != 2)
                    continue; // a sliver that reduces further
                Picture noise = MakePicture(w, h);
                for (int y = 0; y < h; ++y)
                    for (int i = 0; i < 3 * w; ++i)
                        noise.scanLine(y)[i] = uchar(random());
                MjpegPreviewFromFrame(noise, half, preview);
                QCOMPARE(preview.size(), half);
                for (int y = 0; y < preview.height(); ++y)
                    for (int x = 0; x < preview.width(); ++x) {
                        const int cols = std::min(2, w - 2 * x), rows = std::min(2, h - 2 * y), n = cols * rows;
                        int sum[3] = {0, 0, 0};
                        for (int dy = 0; dy < rows; ++dy)
                            for (int dx = 0; dx < cols; ++dx)
                                for (int c = 0; c < 3; ++c)
                                    sum[c] += noise.constScanLine(2 * y + dy)[3 * (2 * x + dx) + c];
                        const QRgb want = qRgb((sum[2] + n / 2) / n, (sum[1] + n / 2) / n, (sum[0] + n / 2) / n);
                        if (preview.pixel(x, y) != want)
                            QFAIL(qPrintable(QStringLiteral("%1x%2 at %3,%4: %5 for %6")
                                                 .arg(w).arg(h).arg(x).arg(y)
                                                 .arg(preview.pixel(x, y), 8, 16)
                                                 .arg(want, 8, 16)));
                    }
            }
        }
        // A box the frame fits into whole: the frame itself.
        MjpegPreviewFromFrame(frame, QSize(100, 100), preview);
        QCOMPARE(preview.size(), frame.size());
        QCOMPARE(preview.pixel(64, 48), frame.pixel(64, 48));
    }
};

QTEST_GUILESS_MAIN(TestYuvToBgr)
#include "tst_yuv_to_bgr.moc"
