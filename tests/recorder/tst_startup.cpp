// Recorder start-up and shut-down in a temporary HOME and executable folder: folders, embedded
// files, the player copy while one runs, the close confirmation and what a close writes.
#include "platform/ini/ini_file.h"
#include "tests/recorder/recorder_fixture.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <QElapsedTimer>
#include <csignal>
#include <sys/resource.h>

using namespace recordertest;
using kestrune::TForm1;

namespace {

// The built recorder copied into a fresh executable folder, started there in its own HOME with
// the settings file given, optionally under a file-size limit.
struct RecorderProcess {
    testsupport::TempHome home;
    QTemporaryDir exeDir;
    QString exe, ini;
    QProcess process;

    bool start(const QByteArray &settings, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        QDir(home.path()).mkpath("Documents");
        exe = exeDir.path() + "/Kestrune";
        ini = exeDir.path() + "/Kestrune.ini";
        if (!QFile::copy(QStringLiteral(KESTRUNE_BIN), exe) || !WriteBytes(ini, settings))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit = {fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start(exe, {});
        return process.waitForStarted();
    }
    // Start-up has made this file or folder (by default the help file, the last one it writes).
    bool waitForStartUp(const QString &name = "KESTRUNE.CHM")
    {
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(exeDir.path() + "/" + name) && process.state() == QProcess::Running
               && clock.elapsed() < 60000)
            process.waitForFinished(20);
        return process.state() == QProcess::Running;
    }
    ~RecorderProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstStart()
    {
        RecorderFolder f;
        testsupport::ModalWatch boxes;
        auto w = f.start();
        QCOMPARE(boxes.texts, QStringList());
        const QString data = f.dataFolder();
        QCOMPARE(w->DataFolder, data);
        for (const char *sub : {"Video", "Snapshots", "Web"})
            QVERIFY2(QFileInfo(data + "/" + sub).isDir(), sub);
        QCOMPARE(w->edMovies->text(), data + "/Video/");
        QCOMPARE(w->edSnapshots->text(), data + "/Snapshots/");
        QCOMPARE(w->edRoot->text(), data + "/Web/");
        QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
        QCOMPARE(w->Label28->text(), QStringLiteral("Kestrune. Version 1.3 - Jan 09 2017"));
        QCOMPARE(QDir::currentPath(), f.exeDir);

        const QByteArray sample = ReadBytes(data + "/Web/sample.htm");
        QCOMPARE(sample.size(), 955);
        QCOMPARE(sample, ReadBytes(testsupport::sourceDir() + "/resources/sample.htm"));
        for (const char *part : {"-//W3C//DTD HTML 4.01 Transitional//EN", "<title>Sample Web File</title>",
                                 "\"EXPIRES\" CONTENT=\"Thu, 1 Jan 1970 00:00:01 GMT\"", "\"CACHE-CONTROL\" CONTENT=\"NO-CACHE\"",
                                 "\"PRAGMA\" CONTENT=\"NO-CACHE\"", "text/html; charset=iso-8859-1", "new Image()",
                                 "\"image1.jpg?\" + now.getTime()", "setInterval('update()', 1000)", "name=\"pic\"",
                                 "width=\"453\" height=\"340\"", "onerror=\"preload(); update();\""})
            QVERIFY2(sample.contains(part), part);

        // The player copy: byte for byte the built player, executable; the player box names it.
        QCOMPARE(w->edPlayer->text(), f.player());
        QVERIFY(ReadBytes(f.player()) == ReadBytes(QStringLiteral(TOVALINE_BIN)));
        QVERIFY(QFileInfo(f.player()).isExecutable());
        QVERIFY(w->btnPlayer->isEnabled());
        QVERIFY(w->btnFolder->isEnabled());
        QVERIFY(w->edMovies->isEnabled() && w->btnBrowseMJPEG->isEnabled() && w->btnBrowseRoot->isEnabled());

        // The help file: a compiled HTML Help file with its page and four pictures.
        const QString chm = f.exeDir + "/KESTRUNE.CHM";
        QVERIFY(ReadBytes(chm).startsWith("ITSF"));
        if (!testsupport::haveProgram("chmls"))
            QFAIL("chmls missing (scripts/install-deps installs every test peer)");
        QByteArray listing;
        QCOMPARE(testsupport::runCommand("chmls", {"list", chm}, &listing), 0);
        for (const char *name : {"/kestrune.htm", "/kestrune.hhc", "/video.png", "/record.png", "/overlay.png", "/web.png"})
            QVERIFY2(listing.contains(name), name);
    }

    void foldersFromTheFile()
    {
        RecorderFolder f;
        QTemporaryDir elsewhere;
        const QString keptRoot = elsewhere.path() + "/kept";
        const QString emptyRoot = elsewhere.path() + "/empty";
        const QString snaps = elsewhere.path() + "/snaps";
        for (const QString &d : {keptRoot, emptyRoot, snaps})
            QVERIFY(QDir().mkpath(d));
        QVERIFY(WriteBytes(keptRoot + "/sample.htm", "mine"));
        const QString otherPlayer = elsewhere.path() + "/player";
        QVERIFY(WriteBytes(otherPlayer, "other program"));

        // A removed movies folder, a snapshots folder without its trailing separator, a web root
        // without the page and without the separator, and another player program.
        QVERIFY(WriteBytes(f.ini, "[Video]\nMoviesFolder=/nonexistent/drive/Video/\nSnapshots=" + snaps.toUtf8() +
                                    "\nRoot=" + emptyRoot.toUtf8() + "\nPlayer=" + otherPlayer.toUtf8() +
                                    "\nPrompt=0\n"));
        {
            testsupport::ModalWatch boxes;
            auto w = f.start();
            QCOMPARE(boxes.texts, QStringList());
            QCOMPARE(w->edMovies->text(), f.dataFolder() + "/Video/");
            QCOMPARE(w->edSnapshots->text(), snaps);
            QCOMPARE(w->edRoot->text(), emptyRoot);
            QCOMPARE(ReadBytes(emptyRoot + "/sample.htm"), ReadBytes(testsupport::sourceDir() + "/resources/sample.htm"));
            QVERIFY(!QFileInfo::exists(f.dataFolder() + "/Snapshots")); // only the folders needed
            QCOMPARE(w->edPlayer->text(), f.player());
            QCOMPARE(ReadBytes(otherPlayer), QByteArray("other program"));
            QVERIFY(w->close());
        }
        const IniFile ini(f.ini);
        QCOMPARE(*ini.readString("Video", "MoviesFolder"), f.dataFolder() + "/Video/");
        QCOMPARE(*ini.readString("Video", "Player"), f.player());

        // A web root that has its page keeps it.
        IniFile(f.ini).writeString("Video", "Root", keptRoot + "/");
        {
            auto w = f.start();
            QCOMPARE(ReadBytes(keptRoot + "/sample.htm"), QByteArray("mine"));
            QVERIFY(w->close());
        }
        // A documents folder that cannot hold folders and a web root that does not exist: the
        // default web root cannot be made, so the page cannot be written there; start-up goes on
        // without other messages.
        IniFile(f.ini).writeString("Video", "Root", elsewhere.path() + "/gone/");
        QVERIFY(QDir(f.docs).removeRecursively());
        QVERIFY(WriteBytes(f.docs, "not a folder"));
        {
            testsupport::ModalWatch boxes;
            auto w = f.start();
            QCOMPARE(w->edRoot->text(), f.dataFolder() + "/Web/");
            QCOMPARE(boxes.texts, QStringList() << QStringLiteral("Cannot create file \"%1/Web/sample.htm\". "
                                                                  "Not a directory.")
                                                       .arg(f.dataFolder()));
            QVERIFY(QFileInfo::exists(f.exeDir + "/KESTRUNE.CHM"));
            QVERIFY(w->close());
        }
    }

    void runningPlayerCopy()
    {
        RecorderFolder f;
        f.start().reset(); // first start writes the copy
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        player.setProcessEnvironment(env);
        player.start(f.player(), {});
        QVERIFY(player.waitForStarted());
        const QByteArray before = ReadBytes(f.player());
        QFile::remove(f.exeDir + "/KESTRUNE.CHM");
        QVERIFY(WriteBytes(f.ini, "[ComPort1]\nPort=/nonexistent/ttyX\n[Video]\nRemote=1\nDelete=1\n"));

        testsupport::ModalWatch boxes;
        auto w = f.start();
        player.kill();
        player.waitForFinished();
        QCOMPARE(boxes.texts, QStringList() << QStringLiteral("Cannot create file \"%1\". Text file busy.").arg(f.player()));
        QCOMPARE(ReadBytes(f.player()), before);
        // The rest of start-up happened.
        QCOMPARE(w->edPlayer->text(), f.player());
        QVERIFY(QFileInfo::exists(f.exeDir + "/KESTRUNE.CHM"));
        QVERIFY(w->tmrOneMinute->isActive());
        QVERIFY(w->btnOpenPort->isEnabled());
        QVERIFY(!w->btnTest->isEnabled());
        QCOMPARE(QDir::currentPath(), f.exeDir);
    }

    void confirmation_data()
    {
        QTest::addColumn<QPoint>("windowAt");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("expectX"); // -1: centred on the screen
        QTest::addColumn<int>("expectY");
        QTest::newRow("beside the window") << QPoint(300, 100) << false << 550 << 300;
        QTest::newRow("window far left") << QPoint(-400, 100) << false << -1 << 300;
        QTest::newRow("from the notification area") << QPoint(300, 100) << true << -2 << -2;
    }
    void confirmation()
    {
        QFETCH(QPoint, windowAt);
        QFETCH(bool, tray);
        QFETCH(int, expectX);
        QFETCH(int, expectY);
        RecorderFolder f;
        const QByteArray before = "[Video]\nFrames=500\n";
        QVERIFY(WriteBytes(f.ini, before));
        auto w = f.start();
        w->move(windowAt);
        w->show();
        if (tray)
            w->SetIconVisible(true);
        QTemporaryDir movies;
        w->MoviesDir = movies.path() + "/";
        const QString tmp = movies.path() + "/tmp.mjpeg";
        QVERIFY(WriteBytes(tmp, "x"));

        // Cancel (the escape button): nothing deleted, nothing written, the window stays.
        QStringList buttons;
        QString defaultButton;
        QSize boxSize;
        bool questionIcon = false;
        QString escapeText;
        QStringList titles, texts;
        QList<QPoint> positions;
        {
        // Ends before the second close, so that only the Yes watcher answers that one.
        testsupport::ModalWatch cancel([&](QMessageBox *box) -> QAbstractButton * {
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            boxSize = box->size();
            questionIcon = box->icon() == QMessageBox::Question;
            escapeText = box->escapeButton() ? box->escapeButton()->text() : QString();
            return box->escapeButton();
        });
        QVERIFY(!w->close());
        titles = cancel.titles;
        texts = cancel.texts;
        positions = cancel.positions;
        }
        QCOMPARE(titles, QStringList() << QStringLiteral("Confirm"));
        QCOMPARE(texts, QStringList() << QStringLiteral("Confirm: close Kestrune?"));
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains("&Yes") && buttons.contains("Cancel"));
        QCOMPARE(defaultButton, QStringLiteral("&Yes"));
        QVERIFY(questionIcon);
        QCOMPARE(escapeText, QStringLiteral("Cancel"));
        QVERIFY(w->isVisible());
        QVERIFY(QFileInfo::exists(tmp));
        QCOMPARE(ReadBytes(f.ini), before);

        const QSize screen = QGuiApplication::primaryScreen()->size();
        const QPoint at = positions.first();
        if (expectX == -2) {
            QCOMPARE(at, QPoint(screen.width() - 350, screen.height() - 200));
        } else {
            QCOMPARE(at.x(), expectX == -1 ? (screen.width() - boxSize.width()) / 2 : expectX);
            QCOMPARE(at.y(), expectY);
        }

        // Yes: the temporary movie goes, the settings are written, the window closes.
        testsupport::ModalWatch yes([](QMessageBox *box) { return box->defaultButton(); });
        QVERIFY(w->close());
        QVERIFY(!QFileInfo::exists(tmp));
        QVERIFY(ReadBytes(f.ini).contains("[ComPort1]"));
        if (tray)
            w->SetIconVisible(false);
    }

    void failedWritesLeaveOldFilesWhole()
    {
        // A file-size limit stands in for a full disk: the player copy (3.5 MB) and the help file
        // cannot be written whole. Each shows its error, the old file stays as it was, and no
        // temporary is left; the sample page is small enough and is written.
        RecorderFolder f;
        QVERIFY(QDir().mkpath(f.exeDir + "/Tovaline"));
        QVERIFY(WriteBytes(f.player(), "old player"));
        QVERIFY(WriteBytes(f.exeDir + "/KESTRUNE.CHM", "old help"));
        rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QStringList texts;
        {
            testsupport::ModalWatch boxes;
            auto w = f.start();
            texts = boxes.texts;
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
            QVERIFY(w->btnPlayer->isEnabled());
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(texts, QStringList() << QStringLiteral("Cannot create file \"%1\". File too large.").arg(f.player())
                                      << QStringLiteral("Cannot create file \"%1/KESTRUNE.CHM\". File too large.").arg(f.exeDir));
        QCOMPARE(ReadBytes(f.player()), QByteArray("old player"));
        QCOMPARE(ReadBytes(f.exeDir + "/KESTRUNE.CHM"), QByteArray("old help"));
        QCOMPARE(ReadBytes(f.dataFolder() + "/Web/sample.htm"), ReadBytes(testsupport::sourceDir() + "/resources/sample.htm"));
        for (const QString &dir : {f.exeDir, f.exeDir + "/Tovaline", f.dataFolder() + "/Web"})
            for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                QVERIFY2(!name.endsWith(".tmp"), qPrintable(name));

        // The next start with room writes both whole, the player executable.
        auto w = f.start();
        QVERIFY(ReadBytes(f.player()) == ReadBytes(QStringLiteral(TOVALINE_BIN)));
        QVERIFY(QFileInfo(f.player()).isExecutable());
        QVERIFY(ReadBytes(f.exeDir + "/KESTRUNE.CHM").startsWith("ITSF"));
    }

    void startRemovesLeftTemporaries()
    {
        // What a kill during a replace leaves: hidden temporaries beside the web image, a new movie,
        // a snapshot, the settings file and the player copy. Other hidden files stay.
        RecorderFolder f;
        const QString web = f.dataFolder() + "/Web", video = f.dataFolder() + "/Video", snaps = f.dataFolder() + "/Snapshots";
        for (const QString &d : {web, video, snaps, f.exeDir + "/Tovaline"})
            QVERIFY(QDir().mkpath(d));
        const QStringList left = {web + "/.image1.jpg.0123456789abcdef.tmp",
                                  video + "/.2016-12-14-movie.mjpeg.00000000000000ff.tmp",
                                  snaps + "/.14-12-2016-13-05-09-snapshot.jpg.fedcba9876543210.tmp",
                                  f.exeDir + "/.Kestrune.ini.1111111111111111.tmp",
                                  f.exeDir + "/Tovaline/.Tovaline.2222222222222222.tmp"};
        const QStringList kept = {web + "/.notes.tmp", web + "/.image1.jpg.xyz.tmp", video + "/2016-12-13-movie.mjpeg"};
        for (const QString &p : left + kept)
            QVERIFY(WriteBytes(p, "x"));
        auto w = f.start();
        for (const QString &p : left)
            QVERIFY2(!QFileInfo::exists(p), qPrintable(p));
        for (const QString &p : kept)
            QVERIFY2(QFileInfo::exists(p), qPrintable(p));
    }

    // A logout or shutdown ends the program with SIGTERM or SIGHUP: the settings are saved as a
    // close saves them, without the confirmation, and the program ends normally.
    void terminationSignalsSaveTheSettings_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationSignalsSaveTheSettings()
    {
        QFETCH(int, signalNumber);
        RecorderProcess r;
        QVERIFY(r.start("[Video]\nFrames=500\nPrompt=1\n"));
        QVERIFY(r.waitForStartUp());
        ::kill(pid_t(r.process.processId()), signalNumber);
        QVERIFY(r.process.waitForFinished(60000));
        QCOMPARE(r.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(r.process.exitCode(), 0);
        const IniFile ini(r.ini);
        QCOMPARE(ini.readString("ComPort1", "BaudRate", ""), QStringLiteral("9600"));
        QCOMPARE(ini.readString("Video", "Frames", ""), QStringLiteral("500"));
        QCOMPARE(ini.readString("Video", "Quality", ""), QStringLiteral("50"));
        QCOMPARE(ini.readString("Video", "Player", ""), r.exeDir.path() + "/Tovaline/Tovaline");
    }

    void fileSizeLimitAtStartUp()
    {
        // Under a 1 MB file-size limit the player copy cannot be written: the program is not ended
        // by the limit, shows its error, leaves no cut player and no temporary, and still ends
        // normally (and saves) on SIGTERM.
        RecorderProcess r;
        QVERIFY(r.start("[Video]\nPrompt=0\n", 1024 * 1024));
        // The player's folder is made just before the copy is written; the error box that follows
        // stays open until the signal ends the program.
        QVERIFY(r.waitForStartUp("Tovaline"));
        const QString playerDir = r.exeDir.path() + "/Tovaline";
        ::kill(pid_t(r.process.processId()), SIGTERM);
        QVERIFY(r.process.waitForFinished(60000));
        QCOMPARE(r.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(r.process.exitCode(), 0);
        QCOMPARE(QDir(playerDir).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(ReadBytes(r.exeDir.path() + "/KESTRUNE.CHM").startsWith("ITSF")); // small enough: written
        QVERIFY(ReadBytes(r.ini).contains("[ComPort1]"));
    }

    void promptOffClosesAtOnce()
    {
        RecorderFolder f;
        QVERIFY(WriteBytes(f.ini, "[Video]\nPrompt=0\n"));
        auto w = f.start();
        w->show();
        w->edPort->setText("8080");
        testsupport::ModalWatch boxes;
        QVERIFY(w->close());
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(IniFile(f.ini).readString("Video", "Port", ""), QStringLiteral("8080"));
    }

    void firstShowArmsStartMinimizedOnce()
    {
        RecorderFolder f;
        QVERIFY(WriteBytes(f.ini, "[Video]\nStartMinimized=1\nPrompt=0\n"));
        auto w = f.start();
        QVERIFY(!w->FirstShowDone);
        w->FormShow();
        QVERIFY(w->FirstShowDone);
        QVERIFY(w->tmrStartMinimized->isActive());
        w->tmrStartMinimized->stop();
        w->FormShow();
        QVERIFY(!w->tmrStartMinimized->isActive());
    }

    void documentsFolder()
    {
        RecorderFolder f;
        QVERIFY(QDir(f.docs).removeRecursively());
        auto w = f.start(); // a fresh account: the documents folder is made with the data folder
        QCOMPARE(w->GetDocumentsFolder(), f.docs);
        QVERIFY(QFileInfo(f.dataFolder() + "/Web/sample.htm").isFile());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
