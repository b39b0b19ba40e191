// The boxes that open while either program starts, under a real X display with a window manager:
// where they and the main window after them appear, and that one SIGTERM or SIGHUP while such a
// box is open ends the program with its settings written. Also a start with too few open files
// allowed: refused with a message and a box, and a clean exit.
#include "platform/ini/ini_file.h"
#include "tests/support/test_camera.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

QString xdotool(const QStringList &args)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("xdotool"), args, &out, 10000);
    return QString::fromLocal8Bit(out).trimmed();
}

QStringList windowsOf(qint64 pid)
{
    const QString out = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")});
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool isDialog(const QString &id)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                            &out, 10000);
    return out.contains("_NET_WM_WINDOW_TYPE_DIALOG");
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// How one start goes wrong, or is asked a question, before the main loop runs.
enum class Setup {
    CameraInUse,      // recorder: the stored camera is in use
    CannotCreateFile, // recorder: a file-size limit keeps the player copy from being written
    MovieUnreadable,  // player: the movie on the command line is none
    FirstRunQuestion, // player: no settings file yet, no association
};

// A built program copied into a fresh executable folder and started there in its own HOME.
struct Program {
    testsupport::TempHome home;
    QTemporaryDir exeDir;
    QString title, ini;
    QProcess process;
    rlim_t fileSize = RLIM_INFINITY;
    rlim_t openFilesSoft = RLIM_INFINITY, openFilesHard = RLIM_INFINITY; // infinity: as inherited
    bool leakCheck = true;
    QByteArray err; // the standard error so far

    QString errText()
    {
        err += process.readAllStandardError();
        return QString::fromLocal8Bit(err);
    }

    bool start(bool recorder, const QByteArray &settings, const QStringList &args = {},
               const QString &cameras = QStringLiteral("640x480"))
    {
        title = recorder ? QStringLiteral("Kestrune") : QStringLiteral("Tovaline");
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        const QString exe = exeDir.path() + QLatin1Char('/') + title;
        ini = exe + QStringLiteral(".ini");
        if (!QFile::copy(recorder ? QStringLiteral(KESTRUNE_BIN) : QStringLiteral(TOVALINE_BIN), exe))
            return false;
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
        if (!settings.isEmpty() && !testsupport::WriteBytes(ini, settings))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GST_PLUGIN_PATH"), testsupport::TestCamera::pluginDir());
        env.insert(QStringLiteral("KESTRUNE_TEST_CAMERAS"), cameras);
        if (!leakCheck) // the sanitizer's check at exit takes seconds of its own
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setChildProcessModifier([this] {
            const rlimit size = {fileSize, fileSize};
            if (fileSize != RLIM_INFINITY)
                ::setrlimit(RLIMIT_FSIZE, &size);
            const rlimit files = {openFilesSoft, openFilesHard};
            if (openFilesHard != RLIM_INFINITY)
                ::setrlimit(RLIMIT_NOFILE, &files);
        });
        process.start(exe, args);
        return process.waitForStarted();
    }

    // The first visible dialog of the program, once the window manager has framed it.
    QString waitForBox()
    {
        QString box;
        (void)QTest::qWaitFor([&] {
            if (process.state() != QProcess::Running)
                return true;
            for (const QString &id : windowsOf(process.processId()))
                if (isDialog(id) && !testsupport::OuterFrameOf(id).isEmpty()) {
                    box = id;
                    return true;
                }
            return false;
        }, 60000);
        return box;
    }

    // The main window: the program's visible window that is no dialog.
    QString waitForMainWindow()
    {
        QString main;
        (void)QTest::qWaitFor([&] {
            if (process.state() != QProcess::Running)
                return true;
            for (const QString &id : windowsOf(process.processId()))
                if (!isDialog(id) && xdotool({QStringLiteral("getwindowname"), id}) == title) {
                    main = id;
                    return true;
                }
            return false;
        }, 60000);
        return main;
    }

    void answer(const QString &box)
    {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Starts the program so that the box of setup opens as it starts.
bool StartWithBox(Program &p, Setup setup, const QByteArray &settings)
{
    switch (setup) {
    case Setup::CameraInUse:
        return p.start(true, "[Video]\nSource=0\n" + settings, {}, QStringLiteral("fail,640x480"));
    case Setup::CannotCreateFile:
        p.fileSize = 1024 * 1024; // the player copy is larger
        return p.start(true, "[Video]\n" + settings);
    case Setup::MovieUnreadable: {
        const QString movie = p.exeDir.path() + QStringLiteral("/broken.mjpeg");
        return testsupport::WriteBytes(movie, QByteArray("\xff\xd8 no picture \xff\xd9", 16))
               && p.start(false, "[Player]\n" + settings, {movie});
    }
    case Setup::FirstRunQuestion:
        return p.start(false, QByteArray());
    }
    return false;
}

bool Centred(const QRect &frame, const QPoint &centre)
{
    return qAbs(frame.center().x() - centre.x()) <= 1 && qAbs(frame.center().y() - centre.y()) <= 1;
}

} // namespace

class TestX11StartupBoxes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xdotool", "xprop", "xwininfo"})
            if (!testsupport::haveProgram(QLatin1String(tool)))
                QFAIL("xdotool, xprop and xwininfo are needed (scripts/install-deps installs every test peer)");
    }

    void signalDuringStartupBox_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("camera in use, SIGTERM") << int(Setup::CameraInUse) << int(SIGTERM);
        QTest::newRow("camera in use, SIGHUP") << int(Setup::CameraInUse) << int(SIGHUP);
        QTest::newRow("cannot create file") << int(Setup::CannotCreateFile) << int(SIGTERM);
        QTest::newRow("player, movie unreadable") << int(Setup::MovieUnreadable) << int(SIGTERM);
        QTest::newRow("player, first-run question") << int(Setup::FirstRunQuestion) << int(SIGHUP);
    }
    void signalDuringStartupBox()
    {
        QFETCH(int, setup);
        QFETCH(int, signalNumber);
        const Setup s = Setup(setup);
        const bool recorder = s == Setup::CameraInUse || s == Setup::CannotCreateFile;
        Program p;
        p.leakCheck = false; // the time printed is the program's
        QVERIFY(StartWithBox(p, s, recorder ? "Frames=500\nPrompt=1\n" : "Frames=500\n"));
        const QString box = p.waitForBox();
        QVERIFY2(!box.isEmpty(), "no box opened");

        // One signal, and no second one: the program ends by itself (alone on an idle machine in
        // well under 2 s; the figure is printed, not tested).
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(p.process.processId()), signalNumber);
        const bool ended = p.process.waitForFinished(30000);
        const qint64 took = clock.elapsed();
        QVERIFY2(ended, "the program lives on after the signal");
        qInfo("ended %lld ms after the signal", took);
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);

        const IniFile ini(p.ini);
        if (recorder) {
            QCOMPARE(ini.readString("Video", "Frames", ""), QStringLiteral("500"));
            QCOMPARE(ini.readString("Video", "Quality", ""), QStringLiteral("50"));
            QCOMPARE(ini.readString("ComPort1", "BaudRate", ""), QStringLiteral("9600"));
        } else {
            QCOMPARE(ini.readString("Player", "Frames", ""), s == Setup::FirstRunQuestion ? QStringLiteral("100")
                                                                                         : QStringLiteral("500"));
            QCOMPARE(ini.readString("Player", "FPS", ""), QStringLiteral("1"));
        }
    }

    // A box of the recorder's start-up is placed over the window where it will open, the screen's
    // centre; once it is answered the window opens there, its frame centred on the screen.
    void recorderWindowCentredAfterABox_data()
    {
        QTest::addColumn<int>("setup");
        QTest::newRow("camera in use") << int(Setup::CameraInUse);
        QTest::newRow("cannot create file") << int(Setup::CannotCreateFile);
    }
    void recorderWindowCentredAfterABox()
    {
        QFETCH(int, setup);
        Program p;
        QVERIFY(StartWithBox(p, Setup(setup), "Prompt=0\n"));
        QString box = p.waitForBox();
        QVERIFY2(!box.isEmpty(), "no box opened");
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QRect boxFrame;
        (void)QTest::qWaitFor([&] { return Centred(boxFrame = testsupport::OuterFrameOf(box), centre); }, 10000);
        QVERIFY2(Centred(boxFrame, centre), qPrintable(describe(boxFrame)));

        // Every box answered (the help file may follow the player copy), the main window opens.
        QString main;
        QElapsedTimer clock;
        clock.start();
        while (main.isEmpty() && p.process.state() == QProcess::Running && clock.elapsed() < 60000) {
            QString open, shown;
            for (const QString &id : windowsOf(p.process.processId())) {
                if (isDialog(id))
                    open = id;
                else if (xdotool({QStringLiteral("getwindowname"), id}) == p.title && testsupport::OuterFrameOf(id).isValid())
                    shown = id;
            }
            if (!open.isEmpty())
                p.answer(open);
            else if (!shown.isEmpty())
                main = shown;
            else
                p.process.waitForFinished(100);
        }
        QVERIFY2(!main.isEmpty(), "the main window did not open");
        QRect frame;
        (void)QTest::qWaitFor([&] { return Centred(frame = testsupport::OuterFrameOf(main), centre); }, 10000);
        QVERIFY2(Centred(frame, centre), qPrintable(describe(frame)));
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(frame));
        ::kill(pid_t(p.process.processId()), SIGTERM);
        QVERIFY(p.process.waitForFinished(10000));
    }

    // Too few open files even at the hard limit: a message on the standard error and in a box, and
    // a clean exit with a failure status. A low soft limit below a sufficient hard one is raised.
    void tooFewOpenFiles_data()
    {
        QTest::addColumn<bool>("recorder");
        QTest::newRow("Kestrune") << true;
        QTest::newRow("Tovaline") << false;
    }
    void tooFewOpenFiles()
    {
        QFETCH(bool, recorder);
        {
            Program p;
            p.openFilesSoft = p.openFilesHard = 24;
            QVERIFY(p.start(recorder, QByteArray()));
            const QString box = p.waitForBox();
            QVERIFY2(!box.isEmpty(), qPrintable(p.errText()));
            QCOMPARE(xdotool({QStringLiteral("getwindowname"), box}), p.title);
            p.answer(box);
            QVERIFY(p.process.waitForFinished(10000));
            QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.process.exitCode(), 1);
            const QString err = p.errText();
            QVERIFY2(err.contains(p.title + QStringLiteral(" cannot start: it may open only 24 files at once")),
                     qPrintable(err));
            QVERIFY(!QFileInfo::exists(p.ini));
        }
        {
            // Too few even for a box: the message alone.
            Program p;
            p.openFilesSoft = p.openFilesHard = 10;
            QVERIFY(p.start(recorder, QByteArray()));
            QVERIFY(p.process.waitForFinished(10000));
            QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.process.exitCode(), 1);
            QVERIFY2(p.errText().contains(QStringLiteral("cannot start: it may open only 10 files at once")),
                     qPrintable(p.errText()));
        }
        {
            Program p;
            p.openFilesSoft = 20;
            p.openFilesHard = 4096;
            QVERIFY(p.start(recorder, recorder ? "[Video]\nPrompt=0\n" : "[Player]\nFrames=100\n"));
            QVERIFY2(!p.waitForMainWindow().isEmpty(), qPrintable(p.errText()));
            ::kill(pid_t(p.process.processId()), SIGTERM);
            QVERIFY(p.process.waitForFinished(10000));
            QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.process.exitCode(), 0);
        }
    }
};

QTEST_MAIN(TestX11StartupBoxes)
#include "tst_x11_startup_boxes.moc"
