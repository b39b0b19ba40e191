// The JPEG encoder's exact output structure, a real reader's view of it, and decoding of good, cut
// and broken buffers.
#include "platform/core/error.h"
#include "platform/jpeg/jpeg_codec.h"
#include "tests/support/test_support_core.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <jpeglib.h>

namespace {

struct Segment {
    int marker = 0;     // second marker byte (0xD8 for SOI, ...)
    QByteArray payload; // without the length field
};

// Splits a JPEG into its marker segments; the entropy-coded data after SOS is skipped up to the
// next marker that is not a stuffed zero or a restart marker (restart markers are recorded too).
QList<Segment> parseSegments(const QByteArray &jpeg, QString *error)
{
    QList<Segment> out;
    const auto *b = reinterpret_cast<const unsigned char *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    qsizetype i = 0;
    while (i < n) {
        if (i + 1 >= n || b[i] != 0xFF) {
            *error = QStringLiteral("no marker at %1").arg(i);
            return out;
        }
        const int m = b[i + 1];
        i += 2;
        if (m == 0xD8 || m == 0xD9) {
            out.append(Segment{m, {}});
            continue;
        }
        if (i + 2 > n) {
            *error = QStringLiteral("cut segment");
            return out;
        }
        const int len = (b[i] << 8) | b[i + 1];
        if (len < 2 || i + len > n) {
            *error = QStringLiteral("bad length at %1").arg(i);
            return out;
        }
        out.append(Segment{m, jpeg.mid(i + 2, len - 2)});
        i += len;
        if (m == 0xDA) {
            while (i + 1 < n) {
                if (b[i] == 0xFF && b[i + 1] != 0x00) {
                    if (b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7) {
                        out.append(Segment{b[i + 1], {}});
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
        }
    }
    return out;
}

// The standard tables of the JPEG standard (Annex K), natural order.
const int kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural index of each zig-zag position.
QList<int> zigzag()
{
    QList<int> order;
    for (int s = 0; s < 15; ++s) {
        QList<int> diag;
        for (int r = 0; r < 8; ++r) {
            const int c = s - r;
            if (c >= 0 && c < 8)
                diag.append(r * 8 + c);
        }
        if (s % 2 == 0)
            std::reverse(diag.begin(), diag.end());
        order += diag;
    }
    return order;
}

QByteArray expectedTable(const int *base, int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    const QList<int> order = zigzag();
    QByteArray t;
    for (int k = 0; k < 64; ++k) {
        long v = (long(base[order[k]]) * scale + 50) / 100;
        t.append(char(std::clamp(v, 1L, 255L)));
    }
    return t;
}

Picture testPicture(int w, int h)
{
    Picture p = MakePicture(w, h);
    for (int y = 0; y < h; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uchar(x);
            row[3 * x + 1] = uchar(y);
            row[3 * x + 2] = uchar((x * y) >> 4);
        }
    }
    return p;
}

QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

// The library used the plain way: red, green, blue rows handed over one at a time, its defaults,
// the quality and the floating-point DCT. The encoder must give exactly these bytes.
QByteArray libraryEncode(const Picture &bgr, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(bgr.width());
    cinfo.image_height = JDIMENSION(bgr.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);
    QByteArray rgb(bgr.width() * 3, Qt::Uninitialized);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uchar *src = bgr.constScanLine(int(cinfo.next_scanline));
        for (int x = 0; x < bgr.width(); ++x) {
            rgb[3 * x] = char(src[3 * x + 2]);
            rgb[3 * x + 1] = char(src[3 * x + 1]);
            rgb[3 * x + 2] = char(src[3 * x]);
        }
        JSAMPROW row = reinterpret_cast<JSAMPROW>(rgb.data());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

} // namespace

class TestJpegCodec : public QObject {
    Q_OBJECT
private slots:
    void markerSequence_data()
    {
        QTest::addColumn<int>("quality");
        QTest::newRow("q40") << 40;
        QTest::newRow("q50") << 50;
        QTest::newRow("q83") << 83;
        QTest::newRow("q100") << 100;
    }

    void markerSequence()
    {
        QFETCH(int, quality);
        const QByteArray jpeg = EncodeJpeg(testPicture(424, 318), quality);
        QString error;
        const QList<Segment> segs = parseSegments(jpeg, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QList<int> markers;
        for (const Segment &s : segs)
            markers.append(s.marker);
        const QList<int> want = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9};
        QCOMPARE(markers, want);
        QVERIFY(jpeg.endsWith("\xFF\xD9"));

        // APP0: JFIF 1.01, density unit 0, 1 x 1, no thumbnail.
        QCOMPARE(hex(segs[1].payload), hex(QByteArray("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14)));

        // DQT: 8-bit tables 0 and 1, the standard tables at this quality, limited to 1..255.
        QCOMPARE(hex(segs[2].payload), hex(QByteArray(1, '\0') + expectedTable(kLuminance, quality)));
        QCOMPARE(hex(segs[3].payload), hex(QByteArray(1, '\1') + expectedTable(kChrominance, quality)));

        // SOF0: 8 bits, 318 rows, 424 columns, Y 2x2 table 0, Cb and Cr 1x1 table 1.
        QCOMPARE(hex(segs[4].payload),
                 hex(QByteArray("\x08\x01\x3E\x01\xA8\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15)));

        // DHT: class/id DC0, AC0, DC1, AC1, with the standard code counts.
        QList<int> tableIds;
        for (int k = 5; k < 9; ++k)
            tableIds.append(uchar(segs[k].payload.at(0)));
        QCOMPARE(tableIds, (QList<int>{0x00, 0x10, 0x01, 0x11}));
        QCOMPARE(segs[5].payload.size(), 1 + 16 + 12);
        QCOMPARE(segs[6].payload.size(), 1 + 16 + 162);
        QCOMPARE(segs[7].payload.size(), 1 + 16 + 12);
        QCOMPARE(segs[8].payload.size(), 1 + 16 + 162);

        // SOS: three components, full spectral range, sequential.
        QCOMPARE(hex(segs[9].payload), hex(QByteArray("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10)));
    }

    void ffprobeReadsBaseline()
    {
        if (!testsupport::haveProgram(QStringLiteral("ffprobe")))
            QFAIL("ffprobe not installed (scripts/install-deps installs every test peer)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("frame.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(EncodeJpeg(testPicture(424, 318), 50));
        f.close();
        QByteArray out;
        const int rc = testsupport::runCommand(
            QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_name,width,height,profile,pix_fmt"), QStringLiteral("-of"),
             QStringLiteral("default=noprint_wrappers=1"), path},
            &out);
        QCOMPARE(rc, 0);
        const QString text = QString::fromUtf8(out);
        QVERIFY2(text.contains(QLatin1String("codec_name=mjpeg")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("profile=Baseline")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("width=424")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("height=318")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("pix_fmt=yuvj420p")), qPrintable(text));
    }

    // Same bytes as the library's plain use, for noisy pictures of odd and even sizes (partial
    // blocks, padded rows) and the whole quality range.
    void bytesAsTheLibraryWritesThem()
    {
        QRandomGenerator rng(7);
        const QList<QSize> sizes{{424, 318}, {1, 1}, {17, 9}, {640, 480}, {33, 200}};
        for (const QSize size : sizes) {
            Picture p = testPicture(size.width(), size.height());
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < 3 * p.width(); ++x)
                    p.scanLine(y)[x] = uchar(p.scanLine(y)[x] + rng.bounded(24));
            for (const int quality : {40, 50, 75, 100})
                QVERIFY2(EncodeJpeg(p, quality) == libraryEncode(p, quality),
                         qPrintable(QStringLiteral("%1x%2 at %3").arg(size.width()).arg(size.height()).arg(quality)));
        }
    }

    void emptyPictureGivesNoBytes()
    {
        QVERIFY(EncodeJpeg(Picture(), 50).isEmpty());
        QVERIFY(EncodeJpeg(QImage(0, 5, QImage::Format_BGR888), 50).isEmpty());
    }

    // Blue, green and red must land in the right channels: a saturated colour survives the trip.
    void roundTripKeepsColours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("format");
        QTest::newRow("red") << QColor(255, 0, 0) << int(QImage::Format_BGR888);
        QTest::newRow("blue") << QColor(0, 0, 255) << int(QImage::Format_BGR888);
        QTest::newRow("olive") << QColor(120, 200, 30) << int(QImage::Format_BGR888);
        QTest::newRow("rgb32 input") << QColor(200, 40, 90) << int(QImage::Format_RGB32);
    }

    void roundTripKeepsColours()
    {
        QFETCH(QColor, colour);
        QFETCH(int, format);
        QImage src(37, 21, QImage::Format(format)); // odd size: partial blocks
        src.fill(colour);
        Picture out;
        QString error;
        QVERIFY(DecodeJpeg(EncodeJpeg(src, 90), &out, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(out.format(), QImage::Format_BGR888);
        QCOMPARE(out.size(), QSize(37, 21));
        for (const QPoint p : {QPoint(0, 0), QPoint(36, 20), QPoint(18, 10)}) {
            const QColor got = out.pixelColor(p);
            QVERIFY2(qAbs(got.red() - colour.red()) <= 4 && qAbs(got.green() - colour.green()) <= 4 &&
                         qAbs(got.blue() - colour.blue()) <= 4,
                     qPrintable(got.name() + QLatin1String(" vs ") + colour.name()));
        }
    }

    // Decoding frame after frame into one buffer: its memory is used again and the pixels are those
    // of a fresh decode, also after a cut image; a buffer that another picture shares, or one of
    // another size, is replaced and the sharer keeps its pixels.
    void decodeIntoBuffer()
    {
        Picture a = testPicture(424, 318), b = testPicture(424, 318);
        b.invertPixels();
        const QByteArray ja = EncodeJpeg(a, 75), jb = EncodeJpeg(b, 75);
        Picture fa, fb, fcut;
        QVERIFY(DecodeJpeg(ja, &fa));
        QVERIFY(DecodeJpeg(jb, &fb));
        QVERIFY(DecodeJpeg(jb.left(jb.size() / 3), &fcut));

        Picture buffer;
        QVERIFY(DecodeJpegInto(ja.constData(), ja.size(), &buffer));
        QCOMPARE(buffer, fa);
        const uchar *memory = buffer.constBits();
        QVERIFY(DecodeJpegInto(jb.constData(), jb.size(), &buffer));
        QCOMPARE(buffer.constBits(), memory);
        QCOMPARE(buffer, fb);
        QVERIFY(DecodeJpegInto(jb.constData(), jb.size() / 3, &buffer));
        QCOMPARE(buffer.constBits(), memory);
        QCOMPARE(buffer, fcut);

        const Picture shown = buffer;
        QVERIFY(DecodeJpegInto(ja.constData(), ja.size(), &buffer));
        QCOMPARE(buffer, fa);
        QCOMPARE(shown, fcut);
        QVERIFY(shown.constBits() != buffer.constBits());

        Picture small = MakePicture(10, 10);
        QVERIFY(DecodeJpegInto(ja.constData(), ja.size(), &small));
        QCOMPARE(small, fa);
        QString error;
        QVERIFY(!DecodeJpegInto("\xFF\xD8", 2, &small, &error));
        QVERIFY(!error.isEmpty());
    }

    void decodeBuffers_data()
    {
        const QByteArray good = EncodeJpeg(testPicture(424, 318), 50);
        QByteArray garbage(4000, '\0');
        QRandomGenerator rng(7);
        for (char &c : garbage)
            c = char(rng.bounded(256));
        QByteArray zeroHeight = good;
        const qsizetype sof = good.indexOf("\xFF\xC0");
        zeroHeight[sof + 5] = 0;
        zeroHeight[sof + 6] = 0;
        // A header that claims a picture far larger than its bytes: refused before allocating.
        const auto claiming = [&](int w, int h) {
            QByteArray b = good;
            b[sof + 5] = char(h >> 8);
            b[sof + 6] = char(h & 0xFF);
            b[sof + 7] = char(w >> 8);
            b[sof + 8] = char(w & 0xFF);
            return b;
        };

        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("whole") << good << true;
        QTest::newRow("cut in the scan") << good.left(good.size() / 2) << true;
        QTest::newRow("no end marker") << good.chopped(2) << true;
        QTest::newRow("cut in the headers") << good.left(300) << false;
        QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2) << false;
        QTest::newRow("garbage") << garbage << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("zero height") << zeroHeight << false;
        QTest::newRow("claims 7681 x 4320") << claiming(7681, 4320) << false;
        QTest::newRow("claims 16000 x 16000") << claiming(16000, 16000) << false;
        QTest::newRow("claims 65535 x 65535") << claiming(65535, 65535) << false;
    }

    void decodeBuffers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        Picture out = MakePicture(3, 3);
        QString error;
        const bool ok = DecodeJpeg(bytes, &out, &error);
        QCOMPARE(ok, decodes);
        if (decodes) {
            QCOMPARE(out.size(), QSize(424, 318));
            QVERIFY(error.isEmpty());
        } else {
            QVERIFY(!error.isEmpty());
            QCOMPARE(out.size(), QSize(3, 3)); // untouched on failure
        }
    }

    // The top rows of a cut image are the real picture, not filler.
    void cutImageKeepsDecodedRows()
    {
        const Picture src = testPicture(424, 318);
        const QByteArray good = EncodeJpeg(src, 95);
        Picture whole, cut;
        QVERIFY(DecodeJpeg(good, &whole));
        QVERIFY(DecodeJpeg(good.left(good.size() / 2), &cut));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(cut.constScanLine(5)), 424 * 3),
                 QByteArray(reinterpret_cast<const char *>(whole.constScanLine(5)), 424 * 3));
    }
};

QTEST_MAIN(TestJpegCodec)
#include "tst_jpeg_codec.moc"
