// Playback, the frame delay with its rate label, and hold-to-repeat, driven by handler calls and
// real mouse events; repeat ticks are counted, never waited for.
#include "tests/player/player_fixture.h"

#include "platform/widgets/clamp_spin_box.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace tovaline;

namespace {
bool g_shift = false;
bool ShiftForTest() { return g_shift; }

// The window on screen with the movie open and Shift up, as a hold starts.
bool ShowForHold(PlayerFixture &f, const char *frames)
{
    TForm1 &w = *f.form;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    w.OpenMovie(f.movie(frames));
    tovaline::TForm1TestAccess::SetShiftKeyDown(w, &ShiftForTest);
    g_shift = false;
    return true;
}
} // namespace

class TestPlayerPlayback : public QObject {
    Q_OBJECT
private slots:
    void runAndPause();
    void frameDelay();
    void shortClickWhilePlaying();
    void holdWhilePaused();
    void holdAfterDoubleClick();
    void holdBackWithShift();
    void holdWithRightButton();
};

void TestPlayerPlayback::runAndPause()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    // No movie: RUN goes down but nothing plays.
    w.btnRunClick();
    QVERIFY(w.btnRun->isChecked());
    QVERIFY(!w.tmrFrames->isActive());

    w.OpenMovie(f.movie("ABCD"));
    w.btnRunClick();
    QCOMPARE(w.tmrFrames->interval(), 100);
    QVERIFY(w.tmrFrames->isActive());
    // RUN again: no restart of the count (only the passing of time shows it).
    // A coarse timer may fire up to 5 % late, so a restart would leave more than 1900 ms.
    w.spFrames->setValue(2000);
    QTRY_VERIFY(w.tmrFrames->remainingTime() < 1800);
    w.btnRunClick();
    QVERIFY2(w.tmrFrames->remainingTime() < 1900, qPrintable(QString::number(w.tmrFrames->remainingTime())));
    w.spFrames->setValue(100);
    QVERIFY(w.btnRun->isChecked());
    // A slow machine may have let a real tick run during the wait: start again after frame A.
    w.NextFramePos = f.end("A");
    // Each tick one frame; at the end the ticks go on without a change.
    for (char expected : {'B', 'C', 'D', 'D'}) {
        w.tmrFramesTimer();
        QCOMPARE(f.shown(), expected);
    }
    QVERIFY(w.tmrFrames->isActive());
    w.btnStopClick();
    QVERIFY(w.btnStop->isChecked());
    QVERIFY(!w.tmrFrames->isActive());
}

void TestPlayerPlayback::frameDelay()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QCOMPARE(w.Label10->text(), QStringLiteral("(10.0 fps)"));
    w.OpenMovie(f.movie("AB"));
    w.btnRunClick();
    // A change while playing restarts the count at the new delay.
    w.spFrames->setText("150");
    QCOMPARE(w.tmrFrames->interval(), 150);
    QVERIFY(w.tmrFrames->isActive());
    QVERIFY(w.tmrFrames->remainingTime() > 100);
    QCOMPARE(w.Label10->text(), QStringLiteral("(6.7 fps)"));
    // Text that is no number counts as 33.
    w.spFrames->setText("abc");
    QCOMPARE(w.tmrFrames->interval(), 33);
    QCOMPARE(w.Label10->text(), QStringLiteral("(30.0 fps)"));
    // A typed number applies as typed until the box loses the focus; 0 leaves the label.
    w.spFrames->setText("35");
    QCOMPARE(w.Label10->text(), QStringLiteral("(29.0 fps)"));
    w.spFrames->setText("0");
    QCOMPARE(w.Label10->text(), QStringLiteral("(29.0 fps)"));
    QVERIFY(w.tmrFrames->interval() > 0);
}

void TestPlayerPlayback::shortClickWhilePlaying()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.OpenMovie(f.movie("ABCD"));
    w.btnRunClick();
    QTest::mousePress(w.btnJogForward, Qt::LeftButton);
    QVERIFY(!w.tmrFrames->isActive()); // playback waits during the press
    QVERIFY(w.tmrJogF->isActive());
    QCOMPARE(w.tmrJogF->interval(), 500);
    QVERIFY(w.WasPlaying);
    QTest::mouseRelease(w.btnJogForward, Qt::LeftButton);
    QVERIFY(!w.tmrJogF->isActive());
    QVERIFY(w.tmrFrames->isActive());
    QCOMPARE(f.shown(), 'B'); // exactly the click's step
    QCOMPARE(w.NextFramePos, f.end("AB"));

    // The same on BACK.
    QTest::mousePress(w.btnJogBack, Qt::LeftButton);
    QVERIFY(!w.tmrFrames->isActive());
    QTest::mouseRelease(w.btnJogBack, Qt::LeftButton);
    QVERIFY(w.tmrFrames->isActive());
    QCOMPARE(f.shown(), 'A');
}

void TestPlayerPlayback::holdWhilePaused()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QVERIFY(ShowForHold(f, "ABCDABCD"));
    // 1.2 s: ticks at 0.5 s and 1.0 s, then the release's click: three steps.
    QTest::mousePress(w.btnJogForward, Qt::LeftButton);
    w.tmrJogFTimer();
    w.tmrJogFTimer();
    QTest::mouseRelease(w.btnJogForward, Qt::LeftButton);
    QCOMPARE(w.NextFramePos, f.end("ABCD"));
    QVERIFY(!w.tmrFrames->isActive());
    QVERIFY(!w.tmrJogF->isActive());
}

void TestPlayerPlayback::holdAfterDoubleClick()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QVERIFY(ShowForHold(f, "ABCDABCD"));
    // A click, then a second press that the window system reports as a double-click only, held for
    // 1.2 s: the click's step, two repeated steps and the release's click.
    QTest::mouseClick(w.btnJogForward, Qt::LeftButton);
    QCOMPARE(w.NextFramePos, f.end("AB"));
    QTest::mouseDClick(w.btnJogForward, Qt::LeftButton);
    QVERIFY(w.tmrJogF->isActive());
    QCOMPARE(w.tmrJogF->interval(), 500);
    w.tmrJogFTimer();
    w.tmrJogFTimer();
    QTest::mouseRelease(w.btnJogForward, Qt::LeftButton);
    QCOMPARE(w.NextFramePos, f.end("ABCDA"));
    QVERIFY(!w.tmrJogF->isActive());
    QVERIFY(!w.tmrFrames->isActive());
}

void TestPlayerPlayback::holdBackWithShift()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.OpenMovie(f.movie("ABCD"));
    w.btnEndClick();
    tovaline::TForm1TestAccess::SetShiftKeyDown(w, &ShiftForTest);
    g_shift = true;
    w.btnJogBackMouseDown(Qt::LeftButton, Qt::ShiftModifier, 5, 5);
    QCOMPARE(w.tmrJogB->interval(), 100);
    w.tmrJogBTimer();
    QCOMPARE(w.tmrJogB->interval(), 100);
    QCOMPARE(f.shown(), 'C');
    // Shift released during the hold: the next period is 500 ms.
    g_shift = false;
    w.tmrJogBTimer();
    QCOMPARE(w.tmrJogB->interval(), 500);
    QCOMPARE(f.shown(), 'B');
    g_shift = true;
    w.tmrJogBTimer();
    QCOMPARE(w.tmrJogB->interval(), 100);
    w.btnJogBackMouseUp(Qt::LeftButton, Qt::NoModifier, 5, 5);
    QVERIFY(!w.tmrJogB->isActive());
    QVERIFY(!w.tmrFrames->isActive());
    QCOMPARE(f.shown(), 'A');
}

void TestPlayerPlayback::holdWithRightButton()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QVERIFY(ShowForHold(f, "ABCD"));
    QTest::mousePress(w.btnJogForward, Qt::RightButton);
    QVERIFY(w.tmrJogF->isActive());
    QCOMPARE(w.tmrJogF->interval(), 500);
    w.tmrJogFTimer();
    QTest::mouseRelease(w.btnJogForward, Qt::RightButton);
    QVERIFY(!w.tmrJogF->isActive());
    QCOMPARE(w.NextFramePos, f.end("AB")); // one repeated step, no extra one
}

QTEST_MAIN(TestPlayerPlayback)
#include "tst_player_playback.moc"
