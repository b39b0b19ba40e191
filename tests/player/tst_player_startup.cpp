// Start-up and close: the settings file, the tool-tip texts, the command line and the close
// confirmation during an export.
#include "tests/player/player_fixture.h"

#include "platform/core/error.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/panel_status_bar.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <QtTest>

using namespace tovaline;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Each slot builds its own PlayerFixture, so one test's home, settings file and window do not
// carry over into the next. Only m_dir, which holds the movies for the command-line rows, is
// shared by all the slots of the run.
class TestPlayerStartup : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir; // the movies of the command-line rows
private slots:
    void iniFileName();
    void firstStartAndClose();
    void settingsRows_data();
    void settingsRows();
    void userLinesSurviveClose();
    void byteOrderMarkClose();
    void unwritableSettingsKeepWindowOpen();
    void closeDuringExport();
    void commandLine_data();
    void commandLine();
    void toolTipTexts();
};

// The settings file sits beside the executable and takes its name plus ".ini". A dot in a folder
// name is left alone, and a trailing ".exe" is replaced rather than kept.
void TestPlayerStartup::iniFileName()
{
    QCOMPARE(tovaline::TForm1TestAccess::IniFileNameFor("/opt/t/Tovaline"), QStringLiteral("/opt/t/Tovaline.ini"));
    QCOMPARE(tovaline::TForm1TestAccess::IniFileNameFor("/opt/t.d/Tovaline"), QStringLiteral("/opt/t.d/Tovaline.ini"));
    QCOMPARE(tovaline::TForm1TestAccess::IniFileNameFor("/opt/t/Tovaline.exe"), QStringLiteral("/opt/t/Tovaline.ini"));
}

// With no settings file, the window starts on its defaults. These are 100 ms between frames (which
// the label shows as 10.0 fps), compression options on, no beep, 1 AVI frame per second and
// tool-tips on. Nothing is written before the close.
void TestPlayerStartup::firstStartAndClose()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QCOMPARE(w.IniFileName, f.iniPath());
    QCOMPARE(w.spFrames->value(), 100);
    QCOMPARE(w.tmrFrames->interval(), 100);
    QCOMPARE(w.Label10->text(), QStringLiteral("(10.0 fps)"));
    QVERIFY(w.mnuVidOpts->isChecked());
    QVERIFY(!w.mnuBeep->isChecked());
    QCOMPARE(w.AviFramesPerSecond, 1);
    QVERIFY(w.TutorialLink.startsWith("https://"));
    QVERIFY(w.mnuShowHint->isChecked());
    QVERIFY(!QFileInfo::exists(f.iniPath()));

    // The close query is called directly, so no window has to be shown. It closes the movie and
    // writes the four settings.
    w.OpenMovie(f.movie("AB"));
    bool canClose = true;
    w.FormCloseQuery(canClose);
    QVERIFY(canClose);
    QVERIFY(!w.MovieStream);
    const QByteArray ini = ReadBytes(f.iniPath());
    for (const char *line : {"Frames=100", "VidOpts=1", "Beep=0", "FPS=1"})
        QVERIFY2(ini.contains(line), ini.constData());
    // The tutorial link is not written back when the file never held it. The keys come in a fixed
    // order with LF line ends.
    QVERIFY(!ini.toLower().contains("youtube"));
    QCOMPARE(ini, QByteArray("[Player]\nFrames=100\nVidOpts=1\nBeep=0\nFPS=1\n")); // in this order
}

// Each row is a settings file and the state the window shows after reading it. A delay below the
// spin box's range lands on 33 and one above it lands on 999999. The label follows the stored
// delay: 150 ms reads 6.7 fps.
void TestPlayerStartup::settingsRows_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("vidOpts");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<int>("fps");
    QTest::newRow("Frames=10") << QByteArray("[Player]\nFrames=10\n") << 33 << "(30.0 fps)" << true << false << 1;
    QTest::newRow("Frames=5000000") << QByteArray("[Player]\nFrames=5000000\n") << 999999 << "(0.0 fps)" << true
                                    << false << 1;
    // Section and key names match in any case. Numbers may be written in hex with "$" or "0x": $96
    // is 150 and 0x0A is 10.
    QTest::newRow("hex and case") << QByteArray("[player]\nframes=$96\nfps=0x0A\n") << 150 << "(6.7 fps)" << true
                                  << false << 10;
    // Any non-zero VidOpts or Beep counts as on.
    QTest::newRow("VidOpts=7 Beep=1") << QByteArray("[Player]\nVidOpts=7\nBeep=1\n") << 100 << "(10.0 fps)" << true
                                      << true << 1;
    QTest::newRow("VidOpts=0") << QByteArray("[Player]\nVidOpts=0\n") << 100 << "(10.0 fps)" << false << false << 1;
    // A value that is no number leaves the default in place, for the switches and the delay alike.
    QTest::newRow("yes is no number") << QByteArray("[Player]\nVidOpts=yes\nBeep=yes\nFrames=fast\n") << 100
                                      << "(10.0 fps)" << true << false << 1;
    // A UTF-8 byte-order mark before the first section is skipped.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Player]\nFrames=150\n") << 150 << "(6.7 fps)" << true
                                     << false << 1;
    // FPS is held to the dialog's maximum, so 99 reads as 30.
    QTest::newRow("FPS past the dialog's range") << QByteArray("[Player]\nFPS=99\n") << 100 << "(10.0 fps)" << true
                                                 << false << 30;
    // Keys outside the [Player] section are ignored.
    QTest::newRow("other section") << QByteArray("[Recorder]\nFrames=500\n") << 100 << "(10.0 fps)" << true << false
                                   << 1;
}

// The fixture is made without windows so the settings file can be written first. createWindows
// then reads that file at start-up.
void TestPlayerStartup::settingsRows()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, frames);
    QFETCH(QString, label);
    QFETCH(bool, vidOpts);
    QFETCH(bool, beep);
    QFETCH(int, fps);
    PlayerFixture f({"Tovaline"}, false);
    QVERIFY(WriteBytes(f.iniPath(), ini));
    f.createWindows();
    TForm1 &w = *f.form;
    QCOMPARE(w.spFrames->value(), frames);
    // The frame timer takes the spin box's value as its interval in milliseconds.
    QCOMPARE(w.tmrFrames->interval(), frames);
    QCOMPARE(w.Label10->text(), label);
    QCOMPARE(w.mnuVidOpts->isChecked(), vidOpts);
    QCOMPARE(w.mnuBeep->isChecked(), beep);
    QCOMPARE(w.AviFramesPerSecond, fps);
}

// The close rewrites only the keys it owns. The comment line, unknown keys, other sections and the
// tutorial link stay. Frames is replaced rather than added a second time, and the keys that were
// missing are added.
void TestPlayerStartup::userLinesSurviveClose()
{
    PlayerFixture f({"Tovaline"}, false);
    const QByteArray before = "; my notes\n[Player]\nYouTube=https://example.invalid/tour\nFrames=250\nMine=keep\n"
                              "\n[Other]\nk=v\n";
    QVERIFY(WriteBytes(f.iniPath(), before));
    f.createWindows();
    TForm1 &w = *f.form;
    QCOMPARE(w.TutorialLink, QStringLiteral("https://example.invalid/tour"));
    w.spFrames->setValue(400);
    bool canClose = true;
    w.FormCloseQuery(canClose);
    const QByteArray after = ReadBytes(f.iniPath());
    for (const char *line : {"; my notes", "YouTube=https://example.invalid/tour", "Frames=400", "Mine=keep",
                             "[Other]", "k=v", "VidOpts=1", "FPS=1"})
        QVERIFY2(after.contains(line), after.constData());
    QVERIFY(!after.contains("Frames=250"));
}

void TestPlayerStartup::byteOrderMarkClose()
{
    // The close changes the section where it stands instead of appending a second one.
    PlayerFixture f({"Tovaline"}, false);
    QVERIFY(WriteBytes(f.iniPath(), "\xEF\xBB\xBF[Player]\r\nFrames=250\r\n"));
    f.createWindows();
    TForm1 &w = *f.form;
    QCOMPARE(w.spFrames->value(), 250);
    w.spFrames->setValue(400);
    bool canClose = true;
    w.FormCloseQuery(canClose);
    QVERIFY(canClose);
    const QByteArray after = ReadBytes(f.iniPath());
    // The file still begins with the mark, and the changed line keeps its CR LF end.
    QVERIFY2(after.startsWith("\xEF\xBB\xBF[Player]\r\nFrames=400\r\n"), after.constData());
    QCOMPARE(after.count("[Player]"), 1);
}

// A folder at the settings path makes the write fail. Called directly, the close query throws a
// PlatformError naming the path. Through close(), the same text is shown in a box and the close is
// refused.
void TestPlayerStartup::unwritableSettingsKeepWindowOpen()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QVERIFY(QDir().mkpath(f.iniPath())); // a folder where the file should go
    bool canClose = true;
    try {
        w.FormCloseQuery(canClose);
        QFAIL("written");
    } catch (const PlatformError &e) {
        QCOMPARE(e.text(), QStringLiteral("Unable to write to %1").arg(f.iniPath()));
    }
    // Through the window's close: the error box, and the window stays.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString text;
    testsupport::answerNextModal([&](QWidget *box) {
        if (auto *mb = qobject_cast<QMessageBox *>(box))
            text = mb->text();
        box->hide();
    });
    // close() returns false because the close query reported that the window cannot close.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(text, QStringLiteral("Unable to write to %1").arg(f.iniPath()));
}

// While AviExport is started, the close query asks first. Its answer decides whether the settings
// are written and the export is told to stop.
void TestPlayerStartup::closeDuringExport()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.move(120, 90);
    w.OpenMovie(f.movie("AB"));
    w.AviExport.Start();

    // Cancel: nothing written, the export goes on.
    QString text;
    QPoint at;
    testsupport::answerNextModal([&](QWidget *box) {
        auto *mb = qobject_cast<QMessageBox *>(box);
        QVERIFY(mb);
        text = mb->text();
        // The box's place is taken relative to the window's position, which must come out as 50
        // right and 100 down.
        at = mb->pos() - QPoint(w.x(), w.y());
        QCOMPARE(mb->icon(), QMessageBox::Question);
        QCOMPARE(mb->standardButtons(), QMessageBox::Yes | QMessageBox::Cancel);
        mb->button(QMessageBox::Cancel)->click();
    });
    bool canClose = true;
    w.FormCloseQuery(canClose);
    QVERIFY(!canClose);
    // The text keeps LF then CR between its two lines, exactly as written.
    QCOMPARE(text.toUtf8(), QByteArray("A file is being exported as AVI.\n\rDo you really want to close Tovaline?"));
    QCOMPARE(at, QPoint(50, 100));
    QVERIFY(!w.AviExport.StopRequested() && !w.AviExport.ExportAborted());
    // Cancel also skips writing the settings.
    QVERIFY(!QFileInfo::exists(f.iniPath()));

    // Yes: the export is told to stop, the settings are written, the movie stays open.
    testsupport::answerNextModal([&](QWidget *box) {
        qobject_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
    });
    canClose = true;
    w.FormCloseQuery(canClose);
    QVERIFY(canClose);
    QVERIFY(w.AviExport.StopRequested() && w.AviExport.ExportAborted());
    QVERIFY(QFileInfo::exists(f.iniPath()));
    QVERIFY(w.MovieStream);
    // End finishes the export state the test started, so the fixture is torn down with no export
    // running.
    w.AviExport.End();
}

// Each row gives the arguments passed at start and whether a movie opens. Only argv[1] is tried,
// taken whole with its spaces. A folder, a missing file or a partial path opens nothing.
void TestPlayerStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("opens");
    const QString spaced = m_dir.filePath("my movies/day one.mjpeg");
    QTest::newRow("spaced path") << QStringList{"Tovaline", spaced} << true;
    // A second argument is ignored even when it names a real file.
    QTest::newRow("two arguments") << QStringList{"Tovaline", spaced, "/etc/passwd"} << true;
    // An unquoted path's first word names nothing.
    QTest::newRow("first word") << QStringList{"Tovaline", m_dir.filePath("my")} << false;
    QTest::newRow("folder") << QStringList{"Tovaline", m_dir.filePath("my movies")} << false;
    // Only the first argument counts.
    QTest::newRow("missing first") << QStringList{"Tovaline", m_dir.filePath("missing.mjpeg"), spaced} << false;
    QTest::newRow("none") << QStringList{"Tovaline"} << false;
}

// The spaced movie is written before every row. A windowless fixture is used only for its bytes
// helper and is gone before the player under test starts.
void TestPlayerStartup::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, opens);
    const QString spaced = m_dir.filePath("my movies/day one.mjpeg");
    QDir().mkpath(m_dir.filePath("my movies"));
    {
        PlayerFixture writer({"Tovaline"}, false);
        QVERIFY(WriteBytes(spaced, writer.bytes("CD")));
    }
    PlayerFixture f(args);
    TForm1 &w = *f.form;
    QCOMPARE(bool(w.MovieStream), opens);
    // Jog forward is enabled only when a movie was opened.
    QCOMPARE(w.btnJogForward->isEnabled(), opens);
    if (opens) {
        // The first status panel shows the full path, and the movie's first frame, C, is on
        // screen.
        QCOMPARE(w.StatusBar1->panelText(0), spaced);
        QCOMPARE(f.shown(), 'C');
    }
}

// The texts hold LF then CR between their lines. The tool-tip switch test expects them shown with
// a single line break.
void TestPlayerStartup::toolTipTexts()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QCOMPARE(w.btnJogForward->toolTip().toUtf8(), QByteArray("Jog forward one frame.\x0A\x0DHold down to fast-forward."));
    QCOMPARE(w.btnJogBack->toolTip().toUtf8(), QByteArray("Jog back one frame.\x0A\x0DHold down to fast-reverse."));
    QCOMPARE(w.ProgressBar1->toolTip().toUtf8(),
             QByteArray("Left-click and drag to move slider.\x0A\x0DRight-click to set 'avi export' end-marker."));
}

QTEST_MAIN(TestPlayerStartup)
#include "tst_player_startup.moc"
