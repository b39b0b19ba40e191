// End to end under a real X display: Kestrune with the test camera (delivering any raw format, only
// YUY2 or only JPEG), autorecord and a 100 ms frame interval records a movie that ffmpeg decodes
// frame by frame, each 424 x 318 with the stamp in its top-left corner.
#include "platform/capture/device_enum.h"
#include "tests/support/test_camera.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

namespace {

QString windowOf(qint64 pid)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                             QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Kestrune$")},
                            &out, 10000);
    return QString::fromLocal8Bit(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
}

} // namespace

class TestCaptureRecord : public QObject {
    Q_OBJECT
private slots:
    void recordsADecodableMovie_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::newRow("raw") << "640x480@30:red";
        QTest::newRow("only YUY2") << "640x480@30/yuy2:red";
        QTest::newRow("only JPEG") << "1280x720@30/jpeg:red";
    }

    void recordsADecodableMovie()
    {
        QFETCH(QString, camera);
        for (const char *tool : {"ffmpeg", "xdotool", "wmctrl"})
            if (!testsupport::haveProgram(QString::fromLatin1(tool)))
                QFAIL("ffmpeg, xdotool and wmctrl are needed (scripts/install-deps installs every test peer)");
        testsupport::TempHome home;
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        testsupport::TestCamera cam(camera);
        int source = -1;
        {
            DeviceEnum e;
            for (int i = 0; i < e.Count(); ++i)
                if (e.FriendlyName(i) == QLatin1String("Test Camera 1"))
                    source = i;
        }
        QVERIFY(source >= 0);

        QTemporaryDir exeDir;
        const QString exe = exeDir.path() + QStringLiteral("/Kestrune");
        QVERIFY(QFile::copy(QStringLiteral(KESTRUNE_BIN), exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
        const QString movies = home.path() + QStringLiteral("/movies/");
        QVERIFY(QDir().mkpath(movies));
        QFile ini(exeDir.path() + QStringLiteral("/Kestrune.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Video]\nSource=%1\nAutorecord=1\nFrames=100\nMoviesFolder=%2\nSnapshots=%2\n"
                                 "Prompt=0\nServer=0\nOvX=0\nOvY=0\n")
                      .arg(source)
                      .arg(movies)
                      .toUtf8());
        ini.close();

        QProcess program;
        program.setProcessEnvironment(cam.processEnvironment());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());

        // Record until the day's movie holds a good number of frames (about 2 s at 100 ms).
        QString movie;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && program.state() == QProcess::Running) {
            const QStringList files = QDir(movies).entryList({QStringLiteral("*-movie.mjpeg")}, QDir::Files);
            if (!files.isEmpty()) {
                movie = movies + files.first();
                if (QFileInfo(movie).size() > 20 * 4000)
                    break;
            }
            program.waitForFinished(200);
        }
        QVERIFY2(!movie.isEmpty(), "no movie file was created");
        QString window;
        clock.restart();
        while (program.state() == QProcess::Running && clock.elapsed() < 30000) {
            window = windowOf(program.processId());
            if (!window.isEmpty())
                testsupport::runCommand(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
            program.waitForFinished(700);
        }
        if (program.state() == QProcess::Running) {
            program.kill();
            program.waitForFinished();
            QFAIL("Kestrune did not end after its window was closed");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);

        // Every frame decodes (-xerror stops at the first broken one) to 424 x 318 pixels.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"), QStringLiteral("-f"),
                      QStringLiteral("mjpeg"), QStringLiteral("-i"), movie, QStringLiteral("-f"), QStringLiteral("rawvideo"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
        QVERIFY(ffmpeg.waitForFinished(60000));
        const QByteArray errors = ffmpeg.readAllStandardError();
        QVERIFY2(ffmpeg.exitCode() == 0, errors.constData());
        const QByteArray raw = ffmpeg.readAllStandardOutput();
        const int w = 424, h = 318, frameBytes = w * h * 3;
        QCOMPARE(raw.size() % frameBytes, 0);
        const int frames = raw.size() / frameBytes;
        QVERIFY2(frames >= 10, qPrintable(QString::number(frames)));

        // Each frame: the stamp (white text on black) at the top left, the red picture elsewhere.
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                QStringLiteral("mjpeg"), QStringLiteral("-show_entries"),
                                                QStringLiteral("frame=width,height"), QStringLiteral("-of"),
                                                QStringLiteral("csv=p=0"), movie});
        QVERIFY(probe.waitForFinished(60000));
        const QList<QByteArray> sizes = probe.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(sizes.size(), frames);
        for (const QByteArray &s : sizes)
            QCOMPARE(s.trimmed(), QByteArray("424,318"));
        for (int f = 0; f < frames; ++f) {
            const auto *px = reinterpret_cast<const uchar *>(raw.constData()) + qsizetype(f) * frameBytes;
            auto at = [&](int x, int y) { return px + (y * w + x) * 3; };
            int white = 0, dark = 0;
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 100; ++x) {
                    const uchar *p = at(x, y);
                    white += p[0] > 180 && p[1] > 180 && p[2] > 180;
                    dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
                }
            QVERIFY2(white > 20 && dark > 200, qPrintable(QStringLiteral("frame %1: %2 white, %3 dark").arg(f).arg(white).arg(dark)));
            const uchar *mid = at(300, 200);
            QVERIFY2(mid[0] > 200 && mid[1] < 50 && mid[2] < 50, qPrintable(QStringLiteral("frame %1 is not red").arg(f)));
        }
    }
};

QTEST_MAIN(TestCaptureRecord)
#include "tst_x11_capture_record.moc"
