// Recorder start-up and shut-down in a temporary HOME and executable folder: folders, embedded
// files, the player copy while one runs, the close confirmation and what a close writes.
#include "platform/ini/ini_file.h"
#include "recorder/recorder_fixture.h"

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

using namespace recordertest;
using kestrune::TForm1;

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstStart()
    {
        RecorderFolder f;
        MessageBoxWatch boxes;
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

        const QByteArray sample = readAll(data + "/Web/sample.htm");
        QCOMPARE(sample.size(), 955);
        QCOMPARE(sample, readAll(testsupport::sourceDir() + "/resources/sample.htm"));
        for (const char *part : {"-//W3C//DTD HTML 4.01 Transitional//EN", "<title>Sample Web File</title>",
                                 "\"EXPIRES\" CONTENT=\"Thu, 1 Jan 1970 00:00:01 GMT\"", "\"CACHE-CONTROL\" CONTENT=\"NO-CACHE\"",
                                 "\"PRAGMA\" CONTENT=\"NO-CACHE\"", "text/html; charset=iso-8859-1", "new Image()",
                                 "\"image1.jpg?\" + now.getTime()", "setInterval('update()', 1000)", "name=\"pic\"",
                                 "width=\"453\" height=\"340\"", "onerror=\"preload(); update();\""})
            QVERIFY2(sample.contains(part), part);

        // The player copy: byte for byte the built player, executable; the player box names it.
        QCOMPARE(w->edPlayer->text(), f.player());
        QVERIFY(readAll(f.player()) == readAll(QStringLiteral(TOVALINE_BIN)));
        QVERIFY(QFileInfo(f.player()).isExecutable());
        QVERIFY(w->btnPlayer->isEnabled());
        QVERIFY(w->btnFolder->isEnabled());
        QVERIFY(w->edMovies->isEnabled() && w->btnBrowseMJPEG->isEnabled() && w->btnBrowseRoot->isEnabled());

        // The help file: a compiled HTML Help file with its page and four pictures.
        const QString chm = f.exeDir + "/KESTRUNE.CHM";
        QVERIFY(readAll(chm).startsWith("ITSF"));
        if (!testsupport::haveProgram("chmls"))
            QSKIP("chmls missing");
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
        QVERIFY(writeAll(keptRoot + "/sample.htm", "mine"));
        const QString otherPlayer = elsewhere.path() + "/player";
        QVERIFY(writeAll(otherPlayer, "other program"));

        // A removed movies folder, a snapshots folder without its trailing separator, a web root
        // without the page and without the separator, and another player program.
        QVERIFY(writeAll(f.ini, "[Video]\nMoviesFolder=/nonexistent/drive/Video/\nSnapshots=" + snaps.toUtf8() +
                                    "\nRoot=" + emptyRoot.toUtf8() + "\nPlayer=" + otherPlayer.toUtf8() +
                                    "\nPrompt=0\n"));
        {
            MessageBoxWatch boxes;
            auto w = f.start();
            QCOMPARE(boxes.texts, QStringList());
            QCOMPARE(w->edMovies->text(), f.dataFolder() + "/Video/");
            QCOMPARE(w->edSnapshots->text(), snaps);
            QCOMPARE(w->edRoot->text(), emptyRoot);
            QCOMPARE(readAll(emptyRoot + "/sample.htm"), readAll(testsupport::sourceDir() + "/resources/sample.htm"));
            QVERIFY(!QFileInfo::exists(f.dataFolder() + "/Snapshots")); // only the folders needed
            QCOMPARE(w->edPlayer->text(), f.player());
            QCOMPARE(readAll(otherPlayer), QByteArray("other program"));
            QVERIFY(w->close());
        }
        const IniFile ini(f.ini);
        QCOMPARE(*ini.readString("Video", "MoviesFolder"), f.dataFolder() + "/Video/");
        QCOMPARE(*ini.readString("Video", "Player"), f.player());

        // A web root that has its page keeps it.
        IniFile(f.ini).writeString("Video", "Root", keptRoot + "/");
        {
            auto w = f.start();
            QCOMPARE(readAll(keptRoot + "/sample.htm"), QByteArray("mine"));
            QVERIFY(w->close());
        }
        // A documents folder that cannot hold folders and a web root that does not exist: the
        // default web root cannot be made, so the page cannot be written there; start-up goes on
        // without other messages.
        IniFile(f.ini).writeString("Video", "Root", elsewhere.path() + "/gone/");
        QVERIFY(QDir(f.docs).removeRecursively());
        QVERIFY(writeAll(f.docs, "not a folder"));
        {
            MessageBoxWatch boxes;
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
        const QByteArray before = readAll(f.player());
        QFile::remove(f.exeDir + "/KESTRUNE.CHM");
        QVERIFY(writeAll(f.ini, "[ComPort1]\nPort=/nonexistent/ttyX\n[Video]\nRemote=1\nDelete=1\n"));

        MessageBoxWatch boxes;
        auto w = f.start();
        player.kill();
        player.waitForFinished();
        QCOMPARE(boxes.texts, QStringList() << QStringLiteral("Cannot create file \"%1\". Text file busy.").arg(f.player()));
        QCOMPARE(readAll(f.player()), before);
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
        QVERIFY(writeAll(f.ini, before));
        auto w = f.start();
        w->move(windowAt);
        w->show();
        if (tray)
            w->SetIconVisible(true);
        QTemporaryDir movies;
        w->MoviesDir = movies.path() + "/";
        const QString tmp = movies.path() + "/tmp.mjpeg";
        QVERIFY(writeAll(tmp, "x"));

        // Cancel (the escape button): nothing deleted, nothing written, the window stays.
        QStringList buttons;
        QString defaultButton;
        QSize boxSize;
        bool questionIcon = false;
        QString escapeText;
        MessageBoxWatch cancel([&](QMessageBox *box) -> QAbstractButton * {
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            boxSize = box->size();
            questionIcon = box->icon() == QMessageBox::Question;
            escapeText = box->escapeButton() ? box->escapeButton()->text() : QString();
            return box->escapeButton();
        });
        QVERIFY(!w->close());
        QCOMPARE(cancel.titles, QStringList() << QStringLiteral("Confirm"));
        QCOMPARE(cancel.texts, QStringList() << QStringLiteral("Confirm: close Kestrune?"));
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains("&Yes") && buttons.contains("Cancel"));
        QCOMPARE(defaultButton, QStringLiteral("&Yes"));
        QVERIFY(questionIcon);
        QCOMPARE(escapeText, QStringLiteral("Cancel"));
        QVERIFY(w->isVisible());
        QVERIFY(QFileInfo::exists(tmp));
        QCOMPARE(readAll(f.ini), before);

        const QSize screen = QGuiApplication::primaryScreen()->size();
        const QPoint at = cancel.positions.first();
        if (expectX == -2) {
            QCOMPARE(at, QPoint(screen.width() - 350, screen.height() - 200));
        } else {
            QCOMPARE(at.x(), expectX == -1 ? (screen.width() - boxSize.width()) / 2 : expectX);
            QCOMPARE(at.y(), expectY);
        }

        // Yes: the temporary movie goes, the settings are written, the window closes.
        MessageBoxWatch yes([](QMessageBox *box) { return box->defaultButton(); });
        QVERIFY(w->close());
        QVERIFY(!QFileInfo::exists(tmp));
        QVERIFY(readAll(f.ini).contains("[ComPort1]"));
        if (tray)
            w->SetIconVisible(false);
    }

    void promptOffClosesAtOnce()
    {
        RecorderFolder f;
        QVERIFY(writeAll(f.ini, "[Video]\nPrompt=0\n"));
        auto w = f.start();
        w->show();
        w->edPort->setText("8080");
        MessageBoxWatch boxes;
        QVERIFY(w->close());
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(IniFile(f.ini).readString("Video", "Port", ""), QStringLiteral("8080"));
    }

    void firstShowArmsStartMinimizedOnce()
    {
        RecorderFolder f;
        QVERIFY(writeAll(f.ini, "[Video]\nStartMinimized=1\nPrompt=0\n"));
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
