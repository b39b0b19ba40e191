// The folder boxes and the launchers of the recorder's window: the recording-controls rule, the
// Browse buttons, and exactly what xdg-open, the player and the help viewer are given.
#include "recorder/window/form1.h"
#include "recorder/window/form2.h"
#include "platform/core/app_paths.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace kestrune;

using kestrune::TForm1;
using kestrune::TForm2;

// Each test gets a temporary directory whose bin folder is put first on PATH, so programs started
// by name run the small scripts written there, and each script appends its arguments to one log.
class TestFolders : public QObject {
    Q_OBJECT

private:
    // Recreated for every test by init and dropped by cleanup.
    std::unique_ptr<recordertest::RecorderFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_dir;
    // PATH as it was before init, restored by cleanup.
    QByteArray m_oldPath;
    // Path of the log file, exported as STANDIN_LOG so the scripts know where to write.
    QString m_log;

    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }

    // A stand-in program that writes each argument on a line of the log, then "--end".
    QString standIn(const QString &name)
    {
        // The script goes into bin/, which is on PATH; an empty result means it could not be
        // written, and init checks for that.
        const QString file = path(QStringLiteral("bin/") + name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        // Each argument gets its own line, so a path with blanks stays one line; "--end" closes
        // the record of one start, and printf -- keeps the dashes from being read as an option.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STANDIN_LOG\"; done\n"
                "printf -- '--end\\n' >> \"$STANDIN_LOG\"\n");
        f.close();
        // The owner's execute bit lets the shell run the file.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return file;
    }

    // Returns an empty list while no log exists; SkipEmptyParts drops the empty piece after the
    // last newline, so one start with one argument gives two items.
    QStringList logged() const
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<recordertest::RecorderFolder>();
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkpath(QStringLiteral("bin"));
        m_log = path(QStringLiteral("launch.log"));
        // Set before any script runs, since each script reads it at start.
        qputenv("STANDIN_LOG", m_log.toLocal8Bit());
        m_oldPath = qgetenv("PATH");
        // Prepending the bin folder makes its xdg-open come before any other on the system.
        qputenv("PATH", (path(QStringLiteral("bin")) + QLatin1Char(':')).toLocal8Bit() + m_oldPath);
        // Every test gets an xdg-open script, so no launcher reaches a real program.
        QVERIFY(!standIn(QStringLiteral("xdg-open")).isEmpty());
    }

    void cleanup()
    {
        qputenv("PATH", m_oldPath);
        qunsetenv("STANDIN_LOG");
        m_dir.reset();
        m_folder.reset();
    }

    void recordingControlsRule_data()
    {
        // The first three columns are inputs (movies folder present, snapshots folder present, a
        // source chosen); the last three are the expected enabled states of FOLDER, Record and
        // Snap.
        QTest::addColumn<bool>("movies");
        QTest::addColumn<bool>("snapshots");
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("snap");
        QTest::newRow("movies folder, no source") << true << true << false << true << false << false;
        QTest::newRow("all there") << true << true << true << true << true << true;
        QTest::newRow("no snapshots folder") << true << false << true << true << true << false;
        // Without the movies folder, FOLDER and Record are off while Snap still follows the
        // snapshots folder.
        QTest::newRow("no movies folder") << false << true << true << false << false << true;
    }

    void recordingControlsRule()
    {
        QFETCH(bool, movies);
        QFETCH(bool, snapshots);
        QFETCH(bool, source);
        QFETCH(bool, folder);
        QFETCH(bool, record);
        QFETCH(bool, snap);
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // Both folders exist; each row picks an existing or a missing one through the text it
        // sets.
        QDir().mkpath(path(QStringLiteral("movies")));
        QDir().mkpath(path(QStringLiteral("snaps")));
        if (source) {
            form.cbComboBox1->addItem(QStringLiteral("Test camera"));
            form.cbComboBox1->setCurrentIndex(0);
        }
        // Texts are tested as they stand, with or without the trailing separator.
        const QString moviesText = movies ? path(QStringLiteral("movies")) : path(QStringLiteral("gone/"));
        const QString snapsText = snapshots ? path(QStringLiteral("snaps/")) : path(QStringLiteral("missing"));
        // Snapshots is set first and movies last, so the checks see the state after both changes.
        form.edSnapshots->setText(snapsText);
        form.edMovies->setText(moviesText);
        QCOMPARE(form.btnFolder->isEnabled(), folder);
        QCOMPARE(form.btnRecord->isEnabled(), record);
        QCOMPARE(form.btnSnap->isEnabled(), snap);
        // Autorecord follows Record's enabled state.
        QCOMPARE(form.cbAutorecord->isEnabled(), record);
        QCOMPARE(form.edMovies->toolTip(), moviesText);
        QCOMPARE(form.edSnapshots->toolTip(), snapsText);
        // The rule leaves a Record that is down down.
        form.btnRecord->setChecked(true);
        // A missing movies folder disables Record, but Record stays down.
        form.edMovies->setText(path(QStringLiteral("nowhere")));
        QVERIFY(!form.btnRecord->isEnabled());
        QVERIFY(form.btnRecord->isChecked());
    }

    // A cancelled chooser keeps the text and adds the separator; a chosen folder gets one too.
    void browseFolders_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("choose"); // empty: cancel
        QTest::addColumn<QString>("after");
        // The separator is added once: "/var/movies" becomes "/var/movies/", and an empty box
        // becomes "/".
        QTest::newRow("cancel keeps text") << "/var/movies" << "" << "/var/movies/";
        QTest::newRow("cancel on empty box") << "" << "" << "/";
        QTest::newRow("cancel with separator") << "/var/movies/" << "" << "/var/movies/";
        QTest::newRow("choose folder") << "" << "chosen dir" << "chosen dir/";
        QTest::newRow("choose root") << "/x" << "/" << "/";
    }

    void browseFolders()
    {
        QFETCH(QString, before);
        QFETCH(QString, choose);
        QFETCH(QString, after);
        // A relative name is created inside the temporary directory, and choose and after are made
        // absolute, so "chosen dir" becomes "<tmp>/chosen dir" and "<tmp>/chosen dir/".
        if (!choose.isEmpty() && !choose.startsWith(QLatin1Char('/'))) {
            QDir().mkpath(path(choose));
            choose = path(choose);
            after = path(after);
        }
        // Both boxes must behave the same way, each with a fresh form.
        for (int box = 0; box < 2; ++box) {
            TForm1 form(nullptr, TForm1::Creation::DesignOnly);
            QLineEdit *edit = box == 0 ? form.edMovies : form.edSnapshots;
            edit->setText(before);
            QString title;
            testsupport::answerNextModal([&](QWidget *w) {
                auto *chooser = qobject_cast<QFileDialog *>(w);
                QVERIFY(chooser);
                title = chooser->windowTitle();
                QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
                if (choose.isEmpty()) {
                    chooser->reject();
                } else {
                    // The directory is set and then selected, so accepting returns that folder.
                    chooser->setDirectory(choose);
                    chooser->selectFile(choose);
                    static_cast<QDialog *>(chooser)->accept();
                }
            });
            if (box == 0)
                form.btnBrowseMJPEGClick();
            else
                form.btnBrowseSnapsClick();
            // Both Browse buttons use the same title and directory mode.
            QCOMPARE(title, QStringLiteral("Select folder"));
            QCOMPARE(edit->text(), after);
        }
    }

    // Each folder launcher starts xdg-open with the box's text as its one argument, folder or not.
    void folderLaunchers_data()
    {
        QTest::addColumn<int>("launcher");
        QTest::addColumn<QString>("expected");
        // Paths with blanks show that each launcher passes the text as one argument.
        QTest::newRow("FOLDER") << 0 << "/m o v i e s/";
        QTest::newRow("Open Video folder") << 1 << "/m o v i e s/";
        QTest::newRow("Open Snapshots folder (missing)") << 2 << "/no such/snaps";
        QTest::newRow("Open Web folder") << 3 << "/web root";
    }

    void folderLaunchers()
    {
        QFETCH(int, launcher);
        QFETCH(QString, expected);
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.edMovies->setText(QStringLiteral("/m o v i e s/"));
        form.edSnapshots->setText(QStringLiteral("/no such/snaps"));
        form.edRoot->setText(QStringLiteral("/web root"));
        // Case 0 calls the click handler directly, because the button itself is disabled.
        switch (launcher) {
        case 0: form.btnFolderClick(); break; // the button itself is off: no such folder
        case 1: form.mnuVideo->trigger(); break;
        case 2: form.mnuSnaps->trigger(); break;
        default: form.OpenWebfolder1->trigger(); break;
        }
        // xdg-open runs as a separate process, so the log is polled until the whole record, ending
        // with "--end", is there.
        QTRY_COMPARE(logged(), QStringList({expected, "--end"}));
    }

    void playerLaunch()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // A program name with a blank checks that the path is started as one piece.
        const QString player = standIn(QStringLiteral("player with blank"));
        form.edPlayer->setText(player);
        QVERIFY(form.btnPlayer->isEnabled());
        QCOMPARE(form.edPlayer->toolTip(), player);
        // The whole movie path, blanks included, must arrive as one argument.
        form.MoviePath = QStringLiteral("/home/me/My Movies/2016-12-14-movie.mjpeg");
        form.btnPlayerClick();
        QTRY_COMPARE(logged(), QStringList({"/home/me/My Movies/2016-12-14-movie.mjpeg", "--end"}));

        // Before the first tick the player still starts, with an empty movie path.
        QFile::remove(m_log);
        form.MoviePath.clear();
        form.btnPlayerClick();
        QTRY_COMPARE(logged(), QStringList({"--end"}));

        // A path to a file that does not exist disables PLAYER.
        form.edPlayer->setText(path(QStringLiteral("no player")));
        QVERIFY(!form.btnPlayer->isEnabled());
    }

    void playerPath()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // Default fills in the fixture's player path, where no file exists yet.
        form.btnDefaultClick();
        QCOMPARE(form.edPlayer->text(), m_folder->player());
        QVERIFY(!form.btnPlayer->isEnabled()); // no file there yet

        const QString picked = standIn(QStringLiteral("other player"));
        testsupport::answerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(dialog);
            dialog->selectFile(picked);
            static_cast<QDialog *>(dialog)->accept();
        });
        form.btnBrowsePlayerClick();
        QCOMPARE(form.edPlayer->text(), picked);
        QVERIFY(form.btnPlayer->isEnabled());

        // Cancel leaves the path; PLAYER follows whether the file is there.
        QFile::remove(picked);
        // The handler assumes the next modal window is a QDialog and rejects it.
        testsupport::answerNextModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        form.btnBrowsePlayerClick();
        QCOMPARE(form.edPlayer->text(), picked);
        QVERIFY(!form.btnPlayer->isEnabled());
    }

    // HELP does nothing without the help file, and opens it when it is there.
    void helpFile()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // The first click comes before the help file exists; the comparison below proves it
        // started nothing.
        form.btmMainHelp->click();
        const QString help = m_folder->exeDir + QStringLiteral("/KESTRUNE.CHM");
        QFile f(help);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        form.btmMainHelp->click();
        QTRY_COMPARE(logged(), QStringList({help, "--end"})); // one start only: the one with the file
    }

    void dateTimeWindowAndFolderMenu()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // The form's button must show this instance, because the checks use form2 directly.
        TForm2 form2;
        form.move(120, 80);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.btnHelp->click();
        QVERIFY(form2.isVisible());
        form.btnHelpClick(); // a second press moves the same window to the front
        // Only one top-level entry is form2, so the second press did not open another window.
        QCOMPARE(QApplication::topLevelWidgets().count(&form2), 1);
        // The window is placed 50 pixels right of the form's frame; QTRY allows for the window
        // system moving it late.
        QTRY_COMPARE(form2.frameGeometry().topLeft(), form.frameGeometry().topLeft() + QPoint(50, 0));
        form2.btnClose->click();
        QVERIFY(!form2.isVisible());

        form.btnFolderMore->click();
        QTRY_VERIFY(form.PopupMenu2->isVisible());
        // The menu opens at the form's frame top-left plus the FOLDER button's position plus (5,
        // 63).
        const QPoint expected = form.frameGeometry().topLeft() + form.btnFolder->pos() + QPoint(5, 63);
        QCOMPARE(form.PopupMenu2->pos(), expected);
        form.PopupMenu2->hide();
    }
};

QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
