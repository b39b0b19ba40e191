// The navigator's frame and the export pass's write, as values: what the forward step holds after
// a good, a rejected and an incomplete frame, and what the write puts into the AVI file.
#include "player/logic/avi_export_session.h"
#include "player/logic/frame_navigator.h"
#include "platform/avi/encoder_list.h"

#include "tests/support/avi_probe.h"
#include "tests/support/movie_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovaline;
using testsupport::CentreColour;
using testsupport::SameColour;
using testsupport::SolidJpeg;

namespace {

// A movie of the given bytes, opened for reading.
struct Movie {
    // Members are initialised in declaration order, so dir exists before path is built from it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("m.mjpeg"));
    MovieFile file;
    // The file stays open for as long as the Movie lives, which is what the navigator's Forward
    // calls read from.
    explicit Movie(const QByteArray &bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        f.close();
        file.open(path);
    }
};

} // namespace

class TestFrameNavigator : public QObject {
    Q_OBJECT
private slots:
    void forwardStepHoldsWhatDecodes()
    {
        const QByteArray red = SolidJpeg(Qt::red), green = SolidJpeg(Qt::green);
        QByteArray corrupt = SolidJpeg(Qt::blue);
        // Overwrites everything but the first two and last two bytes with 0x11, keeping the start
        // and end markers, so the scan still finds a frame that the decoder rejects.
        corrupt.replace(2, corrupt.size() - 4, QByteArray(corrupt.size() - 4, '\x11'));
        // Dropping the last two bytes removes green's end-of-image marker, leaving an image that
        // looks as if it is still being written.
        const QByteArray cut = green.left(green.size() - 2);
        Movie m(red + corrupt + green + cut);
        const qint64 afterRed = red.size(), afterCorrupt = afterRed + corrupt.size(),
                     afterGreen = afterCorrupt + green.size(), size = afterGreen + cut.size();

        FrameNavigator nav;
        QVERIFY(!nav.holdsFrame());
        FrameNavigator::Step s = nav.Forward(m.file, 0);
        QVERIFY(s.found && s.decoded);
        QCOMPARE(s.nextFramePos, afterRed);
        // movieSize counts the whole file, the cut tail included, although no frame there is
        // complete.
        QCOMPARE(s.movieSize, size);
        QVERIFY(SameColour(CentreColour(nav.picture()), Qt::red));
        QCOMPARE(nav.encoded(), red);

        // A rejected frame: the position moves past it, the frame held stays.
        s = nav.Forward(m.file, afterRed);
        QVERIFY(s.found && !s.decoded);
        QCOMPARE(s.nextFramePos, afterCorrupt);
        QCOMPARE(nav.encoded(), red);
        QVERIFY(SameColour(CentreColour(nav.picture()), Qt::red));

        s = nav.Forward(m.file, afterCorrupt);
        QVERIFY(s.found && s.decoded);
        QCOMPARE(nav.encoded(), green);
        // The green picture's buffer address, kept to show that a step which takes no frame leaves
        // the same buffer on screen.
        const uchar *greenBits = nav.picture().constBits();

        // An image still being written: no progress, nothing changes.
        s = nav.Forward(m.file, afterGreen);
        QVERIFY(!s.found && !s.decoded);
        QCOMPARE(s.nextFramePos, afterGreen);
        QCOMPARE(nav.encoded(), green);
        QCOMPARE(nav.picture().constBits(), greenBits);

        // With nothing else sharing them, the frames take turns in the same two buffers.
        const uchar *redBits = nullptr;
        {
            // Decoding red, green and red again shows two buffers used in turn: green lands in the
            // buffer it used before and the second red in the first red's.
            QVERIFY(nav.Decode(red));
            redBits = nav.picture().constBits();
            QVERIFY(nav.Decode(green));
            QCOMPARE(nav.picture().constBits(), greenBits);
            QVERIFY(nav.Decode(red));
            QCOMPARE(nav.picture().constBits(), redBits);
        }
        QString error;
        // A failed decode fills the error text and keeps the last good encoded frame, red here.
        QVERIFY(!nav.Decode(corrupt, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(nav.encoded(), red);

        nav.Clear();
        QVERIFY(!nav.holdsFrame() && nav.encoded().isEmpty());
    }

    void writeHeldFrame()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.avi"));
        FrameNavigator nav;
        AviExportSession st;
        st.Start();
        // index counts the frames written; it starts at 1 and grows only on Written.
        qint64 index = 1;

        // No stream: the export is broken, nothing counted.
        QVERIFY(nav.Decode(SolidJpeg(Qt::red)));
        // With no AVI file or stream open, writing fails as FormatError, counts nothing and breaks
        // the session; End resets it so Start can begin a new export.
        QCOMPARE(st.WriteHeldFrame(nav, index), AviExportSession::FrameWrite::FormatError);
        QCOMPARE(index, 1);
        QCOMPARE(st.state(), AviExportSession::State::Broken);
        st.End();

        st.Start();
        // PrepareFrames runs on the held picture before the writer is handed st.FrameFormat at
        // setFormat.
        st.PrepareFrames(nav.picture());
        st.ExportFile = std::make_unique<AviWriter>();
        QString error;
        QVERIFY2(st.ExportFile->open(path, &error), qPrintable(error));
        st.ExportStreamInfo.framesPerSecond = 5;
        // 424 by 318 is also the size handed to the ffmpeg decode and the centre lambda below.
        st.ExportStreamInfo.width = 424;
        st.ExportStreamInfo.height = 318;
        QVERIFY2(st.ExportFile->createStream(st.ExportStreamInfo, &error), qPrintable(error));
        st.CompressOptions.fccHandler = kFourCCUncompressed;
        QVERIFY2(st.ExportFile->setCompressor(st.CompressOptions, &error), qPrintable(error));
        QVERIFY2(st.ExportFile->setFormat(st.FrameFormat, &error), qPrintable(error));

        QCOMPARE(st.WriteHeldFrame(nav, index), AviExportSession::FrameWrite::Written);
        QCOMPARE(index, 2);
        QVERIFY(nav.Decode(SolidJpeg(Qt::green)));
        QCOMPARE(st.WriteHeldFrame(nav, index), AviExportSession::FrameWrite::Written);
        QCOMPARE(index, 3);
        // Nothing held: nothing written, the export goes on.
        nav.Clear();
        // An empty navigator makes NoPicture: nothing is written, index stays 3 and the session
        // stays Open.
        QCOMPARE(st.WriteHeldFrame(nav, index), AviExportSession::FrameWrite::NoPicture);
        QCOMPARE(index, 3);
        QCOMPARE(st.state(), AviExportSession::State::Open);
        st.End();
        // End closes the AVI file; FinishFailed reports whether that close failed.
        QVERIFY(!st.FinishFailed());

        const QList<QByteArray> frames = testsupport::FfmpegDecodeFrames(path, 424, 318);
        // Two frames, red then green, because the NoPicture call added none.
        QCOMPARE(frames.size(), 2);
        const auto centre = [](const QByteArray &f) {
            // Each decoded frame is raw BGR with 424 * 3 bytes per row.
            return CentreColour(QImage(reinterpret_cast<const uchar *>(f.constData()), 424, 318, 424 * 3,
                                       QImage::Format_BGR888));
        };
        QVERIFY(SameColour(centre(frames[0]), Qt::red));
        QVERIFY(SameColour(centre(frames[1]), Qt::green));
    }
};

QTEST_GUILESS_MAIN(TestFrameNavigator)
#include "tst_frame_navigator.moc"
