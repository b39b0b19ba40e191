// The fixed-point bilinear resampler against a plain reference computation and its known figures.
#include "recorder/logic/resample.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace kestrune;

namespace {

struct Steps {
    quint32 xs, ys;
};

// Each step is (source size − 1) × 32768 / output size, rounded down, in 64 bits. Example: 640
// wide to 424 gives 639 × 32768 / 424 = 49383. Because it uses size − 1 and rounds down, (w − 1) ×
// step stays below (sw − 1) × 32768. So the left neighbour index is at most sw − 2, and its right
// neighbour is still inside the row.
Steps referenceSteps(int sw, int sh, int w, int h)
{
    return {quint32((quint64(sw - 1) * 32768) / quint64(w)), quint32((quint64(sh - 1) * 32768) / quint64(h))};
}

// The algorithm written out as plainly as possible, one pixel and one colour byte at a time.
Picture referenceResize(const Picture &src, int w, int h)
{
    // Pictures under 10 pixels on either side come back untouched, as smallPicturesUnchanged
    // expects of the resizer.
    if (src.width() < 10 || src.height() < 10)
        return src;
    const Steps st = referenceSteps(src.width(), src.height(), w, h);
    Picture out = MakePicture(w, h);
    quint64 sy = 0;
    for (int r = 0; r < h; ++r) {
        // sy >> 15 is the upper source row and the low 15 bits are its fraction towards the next
        // row. fy1 = 32768 − fy is the upper row's share.
        const quint64 y0 = sy >> 15, fy = sy & 32767, fy1 = 32768 - fy;
        const uchar *row0 = src.constScanLine(int(y0));
        const uchar *row1 = src.constScanLine(int(y0 + 1));
        quint64 sx = 0;
        for (int c = 0; c < w; ++c) {
            const quint64 x0 = sx >> 15, fx = sx & 32767;
            // The four weights split fy1 and fy by the column fraction. w00 + w01 = fy1 and w10 +
            // w11 = fy, so they sum to exactly 32768, and a uniform colour survives the >> 15
            // unchanged. Example: on row 0 (fy = 0) with fx = 15793, w00 = 16975, w01 = 15793, and
            // the other two are 0.
            const quint64 w01 = (fx * fy1) >> 15, w00 = fy1 - w01, w11 = (fx * fy) >> 15, w10 = fy - w11;
            // Three bytes per pixel, blended channel by channel in the picture's own byte order.
            for (int k = 0; k < 3; ++k) {
                const quint64 v = row0[3 * x0 + k] * w00 + row0[3 * (x0 + 1) + k] * w01 +
                                  row1[3 * x0 + k] * w10 + row1[3 * (x0 + 1) + k] * w11;
                // Shifting down by 15 truncates rather than rounds, and the resizer has to match
                // that bit for bit.
                out.scanLine(r)[3 * c + k] = uchar(v >> 15);
            }
            // Positions grow by adding the step each pixel, so output column c sits at c × step
            // from a start of zero.
            sx += st.xs;
        }
        sy += st.ys;
    }
    return out;
}

// Fills only the 3 × w pixel bytes of each row, and the same seed always gives the same picture.
Picture randomPicture(int w, int h, quint32 seed)
{
    Picture p = MakePicture(w, h);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < 3 * w; ++x)
            row[x] = uchar(rng.bounded(256));
    }
    return p;
}

// Compares width × 3 bytes per row, so any padding bytes after the pixels are ignored. Pictures of
// different sizes never match.
bool samePixels(const Picture &a, const Picture &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

// The three colour bytes of pixel (x, y), for comparing exact byte values.
QByteArray pixel(const Picture &p, int x, int y)
{
    return QByteArray(reinterpret_cast<const char *>(p.constScanLine(y)) + 3 * x, 3);
}

} // namespace

class TestResample : public QObject {
    Q_OBJECT
private slots:
    // The reference's steps are the known figures, so the comparison below checks the real thing.
    void referenceStepsMatchFigures()
    {
        // 639 × 32768 / 424 = 49383 remainder 360, and 479 × 32768 / 318 = 49358 remainder 28.
        QCOMPARE(referenceSteps(640, 480, 424, 318).xs, 49383u);
        QCOMPARE(referenceSteps(640, 480, 424, 318).ys, 49358u);
        QCOMPARE(referenceSteps(320, 240, 424, 318).xs, 24653u);
        QCOMPARE(referenceSteps(320, 240, 424, 318).ys, 24627u);
        // Even at equal sizes the step is below 32768 (423 × 32768 / 424 = 32690), so a same-size
        // resize still blends and is not a copy.
        QCOMPARE(referenceSteps(424, 318, 424, 318).xs, 32690u);
        QCOMPARE(referenceSteps(424, 318, 424, 318).ys, 32664u);
    }

    void matchesReference_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("output");
        const QSize frame(424, 318);
        QTest::newRow("640x480") << QSize(640, 480) << frame;
        QTest::newRow("320x240") << QSize(320, 240) << frame;
        QTest::newRow("424x318") << QSize(424, 318) << frame;
        QTest::newRow("1280x720") << QSize(1280, 720) << frame;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << frame;
        // 10x10 is the smallest size that gets resized, and here it scales up.
        QTest::newRow("10x10 up") << QSize(10, 10) << frame;
        QTest::newRow("odd sizes") << QSize(333, 77) << QSize(29, 301);
        QTest::newRow("to 1x1") << QSize(50, 40) << QSize(1, 1);
        // The largest sources here, where (size − 1) × 32768 = 2147450880 sits just under the
        // signed 32-bit limit.
        QTest::newRow("65536 wide") << QSize(65536, 12) << frame;
        QTest::newRow("65536 high") << QSize(11, 65536) << frame;
    }

    void matchesReference()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, output);
        // The seed depends only on the source size, so each table row gets a different but
        // repeatable picture.
        const Picture src = randomPicture(source.width(), source.height(), quint32(source.width() * 7 + source.height()));
        Picture p = src.copy();
        ImgResize(p, output.width(), output.height());
        QCOMPARE(p.size(), output);
        QCOMPARE(p.format(), QImage::Format_BGR888);
        QVERIFY(samePixels(p, referenceResize(src, output.width(), output.height())));
    }

    // Random pictures at many sizes, up and down, through the vector loop and the plain one: the
    // same bits as the reference. Widths that are multiples of 4 give rows without padding, so a
    // read or write past a row's pixels lands in the next row or outside the picture.
    void randomSizesMatchReference_data()
    {
        QTest::addColumn<bool>("vectorised");
        QTest::newRow("vector") << true;
        QTest::newRow("plain") << false;
    }

    void randomSizesMatchReference()
    {
        QFETCH(bool, vectorised);
        // The switch chooses the path inside ImgResize for every later call until it is set again.
        SetImgResizeVectorised(vectorised);
        // A fixed seed makes the 120 size pairs the same on every run.
        QRandomGenerator rng(20);
        for (int i = 0; i < 120; ++i) {
            const QSize source(10 + int(rng.bounded(700)), 10 + int(rng.bounded(400)));
            const QSize output = i % 4 == 0 ? QSize(4 * (1 + int(rng.bounded(150))), 1 + int(rng.bounded(300)))
                                            : QSize(1 + int(rng.bounded(600)), 1 + int(rng.bounded(300)));
            const Picture src = randomPicture(source.width(), source.height(), rng.generate());
            // src is read again by the reference below, which relies on the resize leaving the
            // caller's other copies as they were.
            Picture p = src;
            ImgResize(p, output.width(), output.height());
            if (!samePixels(p, referenceResize(src, output.width(), output.height()))) {
                // QFAIL returns from the test, so the vectorised path is switched back first;
                // otherwise later tests would run on the plain one.
                SetImgResizeVectorised(true);
                QFAIL(qPrintable(QStringLiteral("%1x%2 -> %3x%4").arg(source.width()).arg(source.height())
                                     .arg(output.width()).arg(output.height())));
            }
        }
        SetImgResizeVectorised(true);
    }

    // 640x480: column 423 comes from source columns 637/638 with fraction 15793, row 317 from
    // source rows 477/478; pixel (0, 0) is source pixel (0, 0).
    void knownSourcePositions()
    {
        Picture src = randomPicture(640, 480, 1);
        for (int y = 0; y < 480; ++y) {
            uchar *row = src.scanLine(y);
            memset(row + 3 * 637, 255, 3); // 255 at column 637, 0 at 638, every row
            memset(row + 3 * 638, 0, 3);
        }
        Picture p = src;
        ImgResize(p, 424, 318);
        QCOMPARE(pixel(p, 0, 0), pixel(src, 0, 0));
        // Row 0 lies on source row 0: (255 x (32768 - 15793)) >> 15.
        QCOMPARE(pixel(p, 423, 0), QByteArray(3, char(132)));

        // Rows 477 and 478 are made flat so the blend at output row 317 is a known number,
        // whatever the random columns hold.
        Picture rows = randomPicture(640, 480, 2);
        memset(rows.scanLine(477), 200, 640 * 3);
        memset(rows.scanLine(478), 100, 640 * 3);
        p = rows;
        ImgResize(p, 424, 318);
        // Column 0 lies on source column 0; row 317 has fraction 16150 between rows 477 and 478.
        const int expect = (200 * (32768 - 16150) + 100 * 16150) >> 15;
        // expect is 4938600 >> 15 = 150. Column 0 has fx = 0, so only the two rows mix.
        QCOMPARE(pixel(p, 0, 317), QByteArray(3, char(expect)));
    }

    void uniformPictureKeepsItsColour_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::newRow("640x480") << QSize(640, 480);
        QTest::newRow("10x10") << QSize(10, 10);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void uniformPictureKeepsItsColour()
    {
        QFETCH(QSize, source);
        // White checks that the top value stays 255. The mixed colour checks each channel on its
        // own, with nothing lost, since the weights sum to exactly 32768.
        for (const QColor colour : {QColor(255, 255, 255), QColor(1, 254, 128)}) {
            Picture p = MakePicture(source.width(), source.height());
            p.fill(colour);
            ImgResize(p, 424, 318);
            Picture want = MakePicture(424, 318);
            want.fill(colour);
            QVERIFY(samePixels(p, want));
        }
    }

    void smallPicturesUnchanged_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::newRow("empty") << QSize(0, 0);
        QTest::newRow("9 wide") << QSize(9, 300);
        QTest::newRow("9 high") << QSize(300, 9);
        QTest::newRow("1x1") << QSize(1, 1);
    }

    void smallPicturesUnchanged()
    {
        QFETCH(QSize, source);
        // An empty size uses a null Picture, because randomPicture needs a real size.
        const Picture src = source.isEmpty() ? Picture() : randomPicture(source.width(), source.height(), 3);
        Picture p = src.copy();
        int rowsRun = 0;
        // The row hook is never called when the picture is returned unchanged.
        ImgResize(p, 424, 318, [&] { ++rowsRun; });
        QCOMPARE(p.size(), src.size());
        QVERIFY(samePixels(p, src));
        QCOMPARE(rowsRun, 0);
    }

    // The hook runs before every output row; the caller's other copies of the source stay as they were.
    void rowHookAndSourceKept()
    {
        const Picture src = randomPicture(640, 480, 4);
        const Picture before = src.copy();
        // Assigning rather than calling copy() is what makes the later checks on src meaningful.
        Picture p = src;
        int rowsRun = 0;
        ImgResize(p, 424, 318, [&] { ++rowsRun; });
        // One call per output row, so 318.
        QCOMPARE(rowsRun, 318);
        QCOMPARE(src.size(), QSize(640, 480));
        QVERIFY(samePixels(src, before));
    }

    // A picture in another format is taken as its 24-bit conversion.
    void otherFormatConverted()
    {
        const Picture src = randomPicture(64, 48, 5);
        // RGB32 holds the same 8-bit channels, so converting back to 24 bits gives src again, and
        // the reference on src is the expected result.
        Picture p = src.convertToFormat(QImage::Format_RGB32);
        ImgResize(p, 40, 30);
        QCOMPARE(p.format(), QImage::Format_BGR888);
        QVERIFY(samePixels(p, referenceResize(src, 40, 30)));
    }
};

QTEST_GUILESS_MAIN(TestResample)
#include "tst_resample.moc"
