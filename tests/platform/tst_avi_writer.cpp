// The AVI layer over the FFmpeg muxer and encoders, read back with our own chunk walk, ffprobe and
// ffmpeg.
#include "platform/avi/avi_writer.h"
#include "platform/avi/encoder_list.h"
#include "tests/support/avi_probe.h"
#include "tests/support/test_support_core.h"

#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <vector>

using namespace testsupport;

namespace {

// A picture that shows whether it is upside down or mirrored: smooth gradients with a block in
// the top-left corner that moves with the frame number, and a black border on the right and at the
// bottom, beside which a lossy encoder's padding stays dark. Noisy: random pixels (hard to compress).
Picture TestPicture(int w, int h, int n, bool noisy = false)
{
    // Each pixel takes three bytes, written blue, green, red. The seed starts from n, so every
    // frame's noise differs but comes out the same on every run.
    Picture p = MakePicture(w, h);
    uint32_t seed = 12345u + uint32_t(n);
    for (int y = 0; y < h; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The 50x50 block moves 8 pixels right per frame: for n = 1 it covers x 18 to 67, for
            // n = 5 it covers x 50 to 99, always at y 10 to 59.
            const bool block = x >= 10 + 8 * n && x < 60 + 8 * n && y >= 10 && y < 60;
            // The last 16 columns and rows are zero. At 424x318 that is x from 408 and y from 302,
            // so a coded size a few pixels larger pads next to black.
            const bool border = x >= w - 16 || y >= h - 16;
            // The seed steps for every pixel even when noisy is false, so a pixel's noise depends
            // only on n and its position.
            seed = seed * 1103515245u + 12345u;
            const uchar noise = noisy ? uchar(seed >> 24) : 0;
            // The gradients run from 0 at the left or top towards 255. The noise is XORed in, so a
            // noisy picture keeps no smooth area.
            row[3 * x] = border ? 0 : uchar(x * 255 / w) ^ noise;     // blue
            row[3 * x + 1] = border ? 0 : uchar(y * 255 / h) ^ noise; // green
            // Red carries no noise: 250 inside the block, 40 elsewhere.
            row[3 * x + 2] = border ? 0 : block ? 250 : uchar(40);    // red
        }
    }
    return p;
}

// The picture's top-down rows without padding, as ffmpeg hands decoded frames out.
QByteArray PackedRows(const Picture &p)
{
    QByteArray out;
    // Only width * 3 bytes per row are copied, so scanline padding is dropped. A 3x2 picture gives
    // 18 bytes.
    for (int y = 0; y < p.height(); ++y)
        out.append(reinterpret_cast<const char *>(p.constScanLine(y)), p.width() * 3);
    return out;
}

// Mean absolute difference over the picture's area of a decoded frame of width dw.
double MeanDiff(const QByteArray &decoded, int dw, const Picture &p)
{
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        // Decoded rows are packed at the decoded width, so the stride is dw * 3. Only the
        // picture's own w by h area is compared, and columns beyond it are skipped.
        const uchar *a = reinterpret_cast<const uchar *>(decoded.constData()) + qsizetype(y) * dw * 3;
        const uchar *b = p.constScanLine(y);
        for (int i = 0; i < p.width() * 3; ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
    }
    // Dividing by every channel byte gives the average error per byte: 0 for identical frames, 255
    // at most.
    return sum / (double(p.width()) * p.height() * 3);
}

// ok is false, with error set, when any step of WriteMovie fails. The coded size is filled only
// when every frame was written. pictures keeps each picture handed to the writer, so decoded
// frames can be compared against it.
struct Written {
    bool ok = false;
    QString error;
    int codedWidth = 0;
    int codedHeight = 0;
    QList<Picture> pictures;
};

// Calls the writer in the order the tests expect: open, createStream, setCompressor, setFormat,
// then writeFrame for samples 1 to frames, then close. Sample 0 is left empty.
Written WriteMovie(const QString &path, int w, int h, int fps, const AviCompressOptions &options, int frames,
                   bool noisy = false)
{
    Written r;
    AviWriter avi;
    if (!avi.open(path, &r.error) || !avi.createStream({fps, w, h}, &r.error) ||
        !avi.setCompressor(options, &r.error) || !avi.setFormat(AviBitmapInfoHeader(w, h), &r.error))
        return r;
    // One buffer, sized for padded bottom-up rows, is reused for every frame.
    std::vector<uint8_t> bits(size_t(AviFrameBytes(w, h)));
    for (int i = 1; i <= frames; ++i) {
        r.pictures.append(TestPicture(w, h, i, noisy));
        AviFrameFromPicture(r.pictures.last(), bits.data());
        if (!avi.writeFrame(i, bits.data(), qint64(bits.size()), &r.error))
            return r;
    }
    // The coded size is read before close, while the writer is still open.
    r.codedWidth = avi.codedWidth();
    r.codedHeight = avi.codedHeight();
    r.ok = avi.close(&r.error);
    return r;
}

AviCompressOptions Uncompressed()
{
    AviCompressOptions o;
    o.fccHandler = kFourCCUncompressed;
    return o;
}

// These four fourccs must decode bit-exact. Every other encoder is only held to an average error
// bound.
bool IsLossless(uint32_t fourcc)
{
    return fourcc == kFourCCUncompressed || fourcc == MakeFourCC('F', 'F', 'V', '1') ||
           fourcc == MakeFourCC('H', 'F', 'Y', 'U') || fourcc == MakeFourCC('F', 'F', 'V', 'H');
}

} // namespace

class TestAviWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // Fails the whole run instead of skipping it, so a missing tool cannot pass silently.
        if (!haveProgram(QStringLiteral("ffprobe")) || !haveProgram(QStringLiteral("ffmpeg")))
            QFAIL("ffprobe and ffmpeg are needed (scripts/install-deps installs every test peer)");
    }

    void frameLayout()
    {
        // 424 * 3 = 1272 is already a multiple of 4, and 1272 * 318 = 404496. For 423, 1269 bytes
        // round up to 1272.
        QCOMPARE(AviRowBytes(424), 1272);
        QCOMPARE(AviFrameBytes(424, 318), qint64(404496));
        QCOMPARE(AviRowBytes(423), 1272);
        // Bottom-up rows, padding bytes zero.
        const Picture p = TestPicture(3, 2, 0);
        // A 3x2 frame has 9-byte rows padded to 12, 24 bytes in all. Prefilling with 0xEE shows
        // whether the padding was really written as zero.
        std::vector<uint8_t> bits(size_t(AviFrameBytes(3, 2)), 0xEE);
        AviFrameFromPicture(p, bits.data());
        // The first stored row must be the picture's bottom row, bytes 9 to 17 of the packed rows,
        // and bytes 12 to 20 its top row.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(bits.data()), 9), PackedRows(p).mid(9, 9));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(bits.data()) + 12, 9), PackedRows(p).left(9));
        // The OR is zero only if each of the six padding bytes is zero.
        QCOMPARE(int(bits[9]) | bits[10] | bits[11] | bits[21] | bits[22] | bits[23], 0);
    }

    void streamDescription_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<uint>("frameBytes"); // rows padded to 4 bytes
        QTest::newRow("424 x 318") << 424 << 318 << 404496u;
        // 425 * 3 = 1275 pads to 1276, and 1276 * 317 = 404492.
        QTest::newRow("425 x 317, padded rows") << 425 << 317 << 404492u;
    }
    void streamDescription()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(uint, frameBytes);
        // Named by width so each data row writes its own file.
        const QString file = path(QStringLiteral("desc-%1.avi").arg(width));
        const Written w = WriteMovie(file, width, height, 5, Uncompressed(), 3);
        QVERIFY2(w.ok, qPrintable(w.error));

        const AviLayout a = ReadAviLayout(file);
        QVERIFY2(a.ok, qPrintable(a.problem));
        QCOMPARE(a.fccType, QByteArray("vids"));
        // An uncompressed stream stores 0 as its handler. scale 1 with rate 5 gives 5 frames per
        // second.
        QCOMPARE(a.fccHandler, 0u);
        QCOMPARE(a.scale, 1u);
        QCOMPARE(a.rate, 5u);
        QCOMPARE(a.suggestedBufferSize, frameBytes);
        QCOMPARE(QList<int>({a.rcLeft, a.rcTop, a.rcRight, a.rcBottom}), QList<int>({0, 0, width, height}));
        // Every other field of the stream header is 0, the quality too (the muxer's own is -1).
        QCOMPARE(QList<uint32_t>({a.flags, a.priority, a.language, a.initialFrames, a.start, a.quality,
                                  a.sampleSize}),
                 QList<uint32_t>({0, 0, 0, 0, 0, 0, 0}));
        // The 40-byte info header, height positive (bottom-up rows), the image size of the padded rows.
        QCOMPARE(a.format, AviBitmapInfoHeader(width, height));
        // Offset 20 of the bitmap info header is the image size, which must match the padded frame
        // size.
        QCOMPARE(Le32(a.format, 20), frameBytes);
        // Sample 0 is empty; the first frame is sample 1.
        QCOMPARE(a.frames.size(), 4);
        QCOMPARE(a.frames[0].size, qint64(0));
        for (int i = 1; i < 4; ++i)
            QCOMPARE(a.frames[i].size, qint64(frameBytes));
        QCOMPARE(a.length, 4u);

        QByteArray out;
        QCOMPARE(runCommand(QStringLiteral("ffprobe"),
                            {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of",
                             "csv=p=0", file},
                            &out),
                 0);
        // ffprobe reports no packet for the empty sample 0, and the frames keep their sample
        // numbers 1, 2, 3 as timestamps.
        QCOMPARE(out.simplified(), QByteArray("1 2 3"));
        QCOMPARE(FfprobeStreamEntry(file, QStringLiteral("r_frame_rate")), QStringLiteral("5/1"));
    }

    void framesReadBackUpright_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("424x318") << 424 << 318;
        QTest::newRow("odd 423x317, rows padded") << 423 << 317;
    }
    void framesReadBackUpright()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString file = path(QStringLiteral("upright.avi"));
        const Written w = WriteMovie(file, width, height, 25, Uncompressed(), 3);
        QVERIFY2(w.ok, qPrintable(w.error));
        // Decoding at the picture size and comparing byte for byte with the top-down packed rows
        // fails on any flip, mirror or leftover row padding.
        const QList<QByteArray> frames = FfmpegDecodeFrames(file, width, height);
        QCOMPARE(frames.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(frames[i] == PackedRows(w.pictures[i]), qPrintable(QStringLiteral("frame %1").arg(i)));
    }

    void everyEncoder_data()
    {
        QTest::addColumn<uint32_t>("fourcc");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // One row per encoder the list reports at 424x318, plus two rows at odd sizes that force
        // padding to the encoder's size multiple.
        for (const AviEncoderInfo &e : AviEncoders())
            QTest::newRow(qPrintable(e.name)) << e.fourcc << 424 << 318;
        QTest::newRow("MPEG-4 at an odd size") << MakeFourCC('F', 'M', 'P', '4') << 423 << 317;
        QTest::newRow("Microsoft Video 1 at an odd size") << MakeFourCC('m', 's', 'v', 'c') << 421 << 317;
    }
    void everyEncoder()
    {
        QFETCH(uint32_t, fourcc);
        QFETCH(int, width);
        QFETCH(int, height);
        const AviEncoderInfo *e = FindAviEncoder(fourcc);
        if (!e)
            QSKIP("this libavcodec has no such encoder");
        AviCompressOptions o;
        o.fccHandler = fourcc;
        const QString file = path(QStringLiteral("enc-%1.avi").arg(FourCCText(fourcc).trimmed()));
        const int n = 5;
        const Written w = WriteMovie(file, width, height, 5, o, n);
        QVERIFY2(w.ok, qPrintable(w.error));
        // The coded size must be a multiple of the encoder's sizeMultiple and less than 4 pixels
        // larger. For example, with a multiple of 4, 421x317 would code as 424x320.
        QVERIFY(w.codedWidth % e->sizeMultiple == 0 && w.codedHeight % e->sizeMultiple == 0);
        QVERIFY(w.codedWidth - width < 4 && w.codedHeight - height < 4);

        QCOMPARE(FfprobeFrameCount(file), n);
        const AviLayout a = ReadAviLayout(file);
        QVERIFY2(a.ok, qPrintable(a.problem));
        // An uncompressed stream stores handler 0; any other stream stores its own fourcc.
        QCOMPARE(a.fccHandler, fourcc == kFourCCUncompressed ? 0u : fourcc);
        QCOMPARE(a.rate, 5u);
        QCOMPARE(a.quality, 0u);
        QCOMPARE(a.frames.value(0).size, qint64(0));

        // Decoding at the coded size keeps the padding visible, so it can be checked below.
        const QList<QByteArray> frames = FfmpegDecodeFrames(file, w.codedWidth, w.codedHeight);
        QCOMPARE(frames.size(), n);
        for (int i = 0; i < n; ++i) {
            const double diff = MeanDiff(frames[i], w.codedWidth, w.pictures[i]);
            if (IsLossless(fourcc))
                QCOMPARE(diff, 0.0);
            else
                QVERIFY2(diff < 12, qPrintable(QStringLiteral("frame %1 differs by %2 on average").arg(i).arg(diff)));
            // The padding is black.
            const QByteArray &f = frames[i];
            // Every channel of every pixel outside the original width and height must stay below
            // 24. The test picture's black border keeps lossy smearing into the padding dark.
            for (int y = 0; y < w.codedHeight; ++y)
                for (int x = 0; x < w.codedWidth; ++x)
                    if (x >= width || y >= height)
                        for (int c = 0; c < 3; ++c)
                            QVERIFY2(uchar(f[(qsizetype(y) * w.codedWidth + x) * 3 + c]) < 24,
                                     qPrintable(QStringLiteral("padding at %1,%2: %3").arg(x).arg(y).arg(uchar(f[(qsizetype(y) * w.codedWidth + x) * 3 + c]))));
        }
    }

    void optionsTakeEffect()
    {
        const auto size = [](const QString &f) { return QFileInfo(f).size(); };
        AviCompressOptions o;
        // Quality on a fixed quantiser.
        o.fccHandler = MakeFourCC('M', 'J', 'P', 'G');
        if (!FindAviEncoder(o.fccHandler))
            QSKIP("no MJPEG encoder");
        // MJPEG over noisy frames: quality 100 must give more than twice the bytes of quality 0.
        o.quality = 0;
        QVERIFY(WriteMovie(path("q0.avi"), 424, 318, 5, o, 3, true).ok);
        o.quality = 100;
        QVERIFY(WriteMovie(path("q100.avi"), 424, 318, 5, o, 3, true).ok);
        QVERIFY2(size(path("q100.avi")) > 2 * size(path("q0.avi")),
                 qPrintable(QStringLiteral("%1 vs %2").arg(size(path("q100.avi"))).arg(size(path("q0.avi")))));

        // Key-frame interval.
        o = AviCompressOptions();
        o.fccHandler = MakeFourCC('F', 'M', 'P', '4');
        // With a key frame every 3 over 7 frames, frames 1, 4 and 7 are keys, which ffprobe shows
        // as K_ among the __ flags.
        o.keyFrameEvery = 3;
        QVERIFY(WriteMovie(path("gop.avi"), 424, 318, 5, o, 7).ok);
        QByteArray out;
        QCOMPARE(runCommand(QStringLiteral("ffprobe"),
                            {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags", "-of",
                             "csv=p=0", path("gop.avi")},
                            &out),
                 0);
        QCOMPARE(out.simplified(), QByteArray("K_ __ __ K_ __ __ K_"));

        // Data rate.
        o = AviCompressOptions();
        o.fccHandler = MakeFourCC('m', 'p', '4', '2');
        // Over 10 noisy frames, the 400 KB/s file must be more than 1.5 times the 2 KB/s file.
        o.dataRateKBps = 2;
        QVERIFY(WriteMovie(path("low.avi"), 424, 318, 5, o, 10, true).ok);
        o.dataRateKBps = 400;
        QVERIFY(WriteMovie(path("high.avi"), 424, 318, 5, o, 10, true).ok);
        QVERIFY2(size(path("high.avi")) > size(path("low.avi")) * 3 / 2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(size(path("high.avi"))).arg(size(path("low.avi")))));
    }

    void closedEarlyFilesPlay()
    {
        // Given up after two frames by dropping the writer: the destructor completes the file, and
        // an encoder that holds frames back hands them over first.
        for (uint32_t fourcc : {kFourCCUncompressed, MakeFourCC('H', '2', '6', '4')}) {
            // A missing H.264 encoder skips only that pass, so the uncompressed case still runs.
            if (!FindAviEncoder(fourcc))
                continue;
            const QString file = path(QStringLiteral("early-%1.avi").arg(fourcc));
            {
                AviWriter avi;
                QString error;
                AviCompressOptions o;
                o.fccHandler = fourcc;
                QVERIFY(avi.open(file, &error) && avi.createStream({5, 424, 318}, &error) &&
                        avi.setCompressor(o, &error) && avi.setFormat(AviBitmapInfoHeader(424, 318), &error));
                std::vector<uint8_t> bits(size_t(AviFrameBytes(424, 318)));
                AviFrameFromPicture(TestPicture(424, 318, 1), bits.data());
                QVERIFY(avi.writeFrame(1, bits.data(), qint64(bits.size()), &error));
                QVERIFY(avi.writeFrame(2, bits.data(), qint64(bits.size()), &error));
            }
            // Both frames must be present, including any the H.264 encoder held back before
            // destruction.
            QCOMPARE(FfprobeFrameCount(file), 2);
            QVERIFY(ReadAviLayout(file).ok);
        }
    }

    void withoutFormatHoldsNoFrames()
    {
        // A file made and given up before its format was set, over an older file of that name.
        const QString file = path(QStringLiteral("abandoned.avi"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // 3,000,000 bytes of older content. open must truncate it, which the size check after
            // open shows.
            old.write(QByteArray(3000000, 'x'));
        }
        AviWriter avi;
        QString error;
        QVERIFY(avi.open(file, &error));
        QVERIFY(QFileInfo(file).size() < 3000000);
        QVERIFY(avi.createStream({5, 424, 318}, &error));
        // Closing with a stream but no format still gives a readable file. A second close returns
        // true because nothing is left to do.
        QVERIFY(avi.close(&error));
        QVERIFY(!avi.isOpen());
        QVERIFY(avi.close()); // again: nothing left to do
        const AviLayout a = ReadAviLayout(file);
        QVERIFY2(a.ok, qPrintable(a.problem));
        // The index has no entries at all, not even the empty sample 0, and ffprobe counts no
        // frames.
        QVERIFY(a.frames.isEmpty());
        QCOMPARE(FfprobeFrameCount(file), 0);
    }

    void refusals()
    {
        AviWriter avi;
        QString error;
        // Opening inside a missing folder fails with a message, and createStream is then refused
        // because nothing is open.
        QVERIFY(!avi.open(path("no/such/folder/x.avi"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!avi.createStream({5, 424, 318}, &error));

        QVERIFY(avi.open(path("refusals.avi"), &error));
        // A zero frame rate is refused, yet the same writer then accepts a valid stream.
        QVERIFY(!avi.createStream({0, 424, 318}, &error));
        QVERIFY(avi.createStream({5, 424, 318}, &error));
        AviCompressOptions o;
        o.fccHandler = MakeFourCC('x', 'x', 'x', 'x');
        QVERIFY(!avi.setCompressor(o, &error));
        QVERIFY(avi.setCompressor(Uncompressed(), &error));
        std::vector<uint8_t> bits(size_t(AviFrameBytes(424, 318)));
        // writeFrame is refused until a format is set.
        QVERIFY(!avi.writeFrame(1, bits.data(), qint64(bits.size()), &error)); // no format yet
        QByteArray format32 = AviBitmapInfoHeader(424, 318);
        // Byte 14 of the info header is the bit count. Changing it to 32 makes setFormat refuse
        // the header.
        format32[14] = 32;
        QVERIFY(!avi.setFormat(format32, &error));
        QVERIFY(avi.setFormat(AviBitmapInfoHeader(424, 318), &error));
        // A buffer one byte short of the padded frame size is refused.
        QVERIFY(!avi.writeFrame(1, bits.data(), qint64(bits.size()) - 1, &error));
        QVERIFY(avi.writeFrame(1, bits.data(), qint64(bits.size()), &error));
        // Writing the same sample number twice is refused, while the next number is accepted,
        // leaving two frames.
        QVERIFY(!avi.writeFrame(1, bits.data(), qint64(bits.size()), &error)); // sample already written
        QVERIFY(avi.writeFrame(2, bits.data(), qint64(bits.size()), &error));
        QVERIFY(avi.close(&error));
        QCOMPARE(FfprobeFrameCount(path("refusals.avi")), 2);
    }

    void writeFailureIsReported()
    {
        // Every write to /dev/full fails for lack of space.
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        AviWriter avi;
        QString error;
        QVERIFY(avi.open(QStringLiteral("/dev/full"), &error));
        QVERIFY(avi.createStream({5, 424, 318}, &error));
        QVERIFY(avi.setCompressor(Uncompressed(), &error));
        std::vector<uint8_t> bits(size_t(AviFrameBytes(424, 318)));
        // setFormat may already fail when it writes, so writeFrame is tried only after it
        // succeeds. Either way no frame may count as written.
        const bool formatted = avi.setFormat(AviBitmapInfoHeader(424, 318), &error);
        const bool wrote = formatted && avi.writeFrame(1, bits.data(), qint64(bits.size()), &error);
        QVERIFY(!wrote);
        QVERIFY(!error.isEmpty());
        // After a failed write, the writer reports itself unwritable and close returns false.
        QVERIFY(!avi.isWritable());
        QVERIFY(!avi.close());
    }

    void openDmlPastOneGiB()
    {
        // 2700 * 404496 = 1,092,139,200 bytes, just past 1,073,741,824.
        const qint64 frames = 2700; // 404,496 bytes each: past 1 GiB
        // Asks for 3 GiB free, well above the roughly 1.1 GB the file needs.
        if (QStorageInfo(m_dir.path()).bytesAvailable() < 3LL * 1024 * 1024 * 1024)
            QSKIP("not enough free space");
        const QString file = path(QStringLiteral("big.avi"));
        {
            AviWriter avi;
            QString error;
            QVERIFY(avi.open(file, &error) && avi.createStream({5, 424, 318}, &error) &&
                    avi.setCompressor(Uncompressed(), &error) &&
                    avi.setFormat(AviBitmapInfoHeader(424, 318), &error));
            std::vector<uint8_t> bits(size_t(AviFrameBytes(424, 318)));
            AviFrameFromPicture(TestPicture(424, 318, 0), bits.data());
            for (qint64 i = 1; i <= frames; ++i) {
                // Changing the first byte, i truncated to 8 bits, makes consecutive frames differ.
                bits[0] = uint8_t(i);
                QVERIFY2(avi.writeFrame(i, bits.data(), qint64(bits.size()), &error), qPrintable(error));
            }
            QVERIFY2(avi.close(&error), qPrintable(error));
        }
        QVERIFY(QFileInfo(file).size() > 1024LL * 1024 * 1024);
        const AviLayout a = ReadAviLayout(file);
        QVERIFY2(a.ok, qPrintable(a.problem));
        // A file past 1 GiB must continue in a second RIFF form named AVIX.
        QVERIFY(a.riffForms.size() >= 2);
        QCOMPARE(a.riffForms[1], QByteArray("AVIX"));
        // The index spans every RIFF form: 2700 frames plus the empty sample 0, while ffprobe
        // counts only the 2700 real packets.
        QCOMPARE(a.frames.size(), qsizetype(frames + 1));
        QCOMPARE(FfprobePacketCount(file), int(frames));
        // Removed at once to give the disk space back.
        QFile::remove(file);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestAviWriter)
#include "tst_avi_writer.moc"
