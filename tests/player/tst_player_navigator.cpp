// The navigator's handlers on real JPEG movies: open, the steps, END, HOME, the bar, playback ticks
// in a growing movie, and the failures.
#include "tests/player/player_fixture.h"

#include "player/logic/movie_scan.h"
#include "platform/core/error.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/shape_widget.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <QtTest>

using namespace tovaline;
using testsupport::answerNextModal;

class TestPlayerNavigator : public QObject {
    Q_OBJECT
private slots:
    void sequenceOfSteps();
    void oneFrameAndEmptyMovies();
    void openFailuresLeaveNoMovie();
    void rejectedImages();
    void barPressAndDrag();
    void openDialog();
    void playbackFollowsGrowingMovie();
    void endOnImageStillBeingWritten();
};

void TestPlayerNavigator::sequenceOfSteps()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    const QString path = f.movie("ABCD");
    w.OpenMovie(path);
    QCOMPARE(w.StatusBar1->panelText(0), path);
    for (QWidget *c : QList<QWidget *>{w.btnRun, w.btnStop, w.btnHome, w.btnEnd, w.btnJogBack, w.btnJogForward,
                                       w.btnSnap, w.ProgressBar1})
        QVERIFY(c->isEnabled());
    QCOMPARE(w.ProgressBar1->value(), 0);

    struct Step {
        void (TForm1::*op)();
        char shown;
        QString through; // frames up to NextFramePos
    };
    const QList<Step> steps = {
        {nullptr, 'A', "A"},
        {&TForm1::btnJogForwardClick, 'B', "AB"},
        {&TForm1::btnJogForwardClick, 'C', "ABC"},
        {&TForm1::btnJogBackClick, 'B', "AB"},
        {&TForm1::btnJogBackClick, 'A', "A"},
        {&TForm1::btnJogBackClick, 'A', "A"},
        {&TForm1::btnJogForwardClick, 'B', "AB"},
        {&TForm1::btnEndClick, 'D', "ABCD"},
        {&TForm1::btnJogBackClick, 'C', "ABC"},
        {&TForm1::btnHomeClick, 'A', "A"},
    };
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i].op)
            (w.*steps[i].op)();
        QVERIFY2(f.shown() == steps[i].shown, qPrintable(QStringLiteral("step %1 shows %2").arg(i).arg(f.shown())));
        QCOMPARE(w.NextFramePos, f.end(steps[i].through));
        // The picture area keeps the frame's bytes exactly as decoded.
        QCOMPARE(w.Image1->encoded(), f.frames.at(steps[i].shown - 'A'));
        QCOMPARE(w.MovieSize, f.end("ABCD"));
        if (i > 0)
            QCOMPARE(w.ProgressBar1->value(), BarPosition(w.NextFramePos, w.MovieSize));
    }

    // HOME and END pause; FWD and BACK leave playback as it was.
    w.btnRunClick();
    QVERIFY(w.tmrFrames->isActive());
    w.btnJogForwardClick();
    w.btnJogBackClick();
    QVERIFY(w.tmrFrames->isActive());
    w.btnEndClick();
    QVERIFY(!w.tmrFrames->isActive());
    QVERIFY(w.btnStop->isChecked());
    w.btnRunClick();
    w.btnHomeClick();
    QVERIFY(!w.tmrFrames->isActive());
    QVERIFY(w.btnStop->isChecked());
}

void TestPlayerNavigator::oneFrameAndEmptyMovies()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.OpenMovie(f.movie("B", "one.mjpeg"));
    const qint64 end = f.end("B");
    for (auto op : {&TForm1::btnHomeClick, &TForm1::btnEndClick, &TForm1::btnJogForwardClick, &TForm1::btnJogBackClick}) {
        (w.*op)();
        QCOMPARE(f.shown(), 'B');
        QCOMPARE(w.NextFramePos, end);
    }

    // An empty movie shows nothing; the picture of the last movie stays.
    w.OpenMovie(f.movie("", "empty.mjpeg"));
    QCOMPARE(w.NextFramePos, qint64(0));
    QCOMPARE(f.shown(), 'B');
    w.btnJogForwardClick();
    w.btnJogBackClick();
    w.btnEndClick();
    w.btnHomeClick();
    w.ProgressBar1MouseDown(Qt::LeftButton, Qt::NoModifier, 0, 5);
    w.ProgressBar1MouseDown(Qt::LeftButton, Qt::NoModifier, w.ProgressBar1->width(), 5);
    QCOMPARE(w.NextFramePos, qint64(0));
    QCOMPARE(f.shown(), 'B');
}

void TestPlayerNavigator::openFailuresLeaveNoMovie()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.OpenMovie(f.movie("AB"));
    for (const QString &bad : {f.dir.filePath("missing.mjpeg"), f.dir.path()}) {
        try {
            w.OpenMovie(bad);
            QFAIL("opened");
        } catch (const PlatformError &e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(bad)), qPrintable(e.text()));
        }
        QVERIFY(!w.MovieStream);
        QCOMPARE(w.MovieFileName, bad);
        QVERIFY(!w.btnJogForward->isEnabled());
        QVERIFY(!w.ProgressBar1->isEnabled());
        // Nothing moves until a movie is opened.
        const qint64 pos = w.NextFramePos;
        w.btnJogForwardClick();
        w.btnJogBackClick();
        w.btnEndClick();
        w.btnHomeClick();
        w.ProgressBar1MouseDown(Qt::LeftButton, Qt::NoModifier, 0, 5);
        w.btnRunClick();
        QVERIFY(!w.tmrFrames->isActive());
        QCOMPARE(w.NextFramePos, pos);
    }
    // Through the button's wiring the failure reaches the error box.
    QString boxText;
    answerNextModal([&](QWidget *dlg) {
        auto *fd = qobject_cast<QFileDialog *>(dlg);
        QVERIFY(fd);
        fd->setDirectory(f.dir.path());
        fd->selectFile(f.dir.filePath("gone.mjpeg"));
        answerNextModal([&](QWidget *box) {
            if (auto *mb = qobject_cast<QMessageBox *>(box))
                boxText = mb->text();
            box->hide();
        });
        static_cast<QDialog *>(fd)->done(QDialog::Accepted);
    });
    w.btnOpen->click();
    QVERIFY2(boxText.startsWith("Cannot open file \""), qPrintable(boxText));
}

void TestPlayerNavigator::rejectedImages()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    // A first image that the decoder rejects: the error reaches the caller, the position is past it.
    const QByteArray junk("\xFF\xD8junk that is no JPEG\xFF\xD9");
    const QString path = f.dir.filePath("bad.mjpeg");
    testsupport::WriteBytes(path, junk + f.bytes("B") + junk + f.bytes("C"));
    QVERIFY_THROWS_EXCEPTION(PlatformError, w.OpenMovie(path));
    QVERIFY(w.MovieStream);
    QCOMPARE(w.NextFramePos, qint64(junk.size()));
    QCOMPARE(f.shown(), char(0));

    // HOME reports it too and then ends without pausing.
    w.btnRunClick();
    QVERIFY_THROWS_EXCEPTION(PlatformError, w.btnHomeClick());
    QVERIFY(w.tmrFrames->isActive());
    w.btnStopClick();

    // The steps ignore it: the picture stays, the position moves past the image.
    w.btnJogForwardClick();
    QCOMPARE(f.shown(), 'B');
    w.btnJogForwardClick();
    QCOMPARE(f.shown(), 'B');
    QCOMPARE(w.NextFramePos, qint64(2 * junk.size() + f.end("B")));
    w.btnJogForwardClick();
    QCOMPARE(f.shown(), 'C');
}

void TestPlayerNavigator::barPressAndDrag()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString path = f.movie("ABCD");
    w.OpenMovie(path);
    const int width = w.ProgressBar1->width();

    // A real press at the bar's left end shows the second frame, pauses and moves the start marker.
    w.btnRunClick();
    QTest::mousePress(w.ProgressBar1, Qt::LeftButton, Qt::NoModifier, QPoint(0, 5));
    QTest::mouseRelease(w.ProgressBar1, Qt::LeftButton, Qt::NoModifier, QPoint(0, 5));
    QCOMPARE(f.shown(), 'B');
    QCOMPARE(w.NextFramePos, f.end("AB"));
    QVERIFY(!w.tmrFrames->isActive());
    QVERIFY(w.btnStop->isChecked());
    QCOMPARE(w.ShapeStart->x(), 3);
    QCOMPARE(w.ProgressBar1->value(), 50); // the step after the seek puts the bar at B's end

    // The right end: the picture stays, the position is the file's size, the bar 100.
    w.ProgressBar1MouseDown(Qt::LeftButton, Qt::NoModifier, width, 5);
    QCOMPARE(f.shown(), 'B');
    QCOMPARE(w.NextFramePos, f.end("ABCD"));
    QCOMPARE(w.ProgressBar1->value(), 100);

    // Dragging past either end seeks to 0 or 100 percent; the marker follows the mouse.
    w.ProgressBar1MouseMove(Qt::LeftButton, Qt::ShiftModifier, -40, 5);
    QCOMPARE(w.ShapeStart->x(), -37);
    QCOMPARE(f.shown(), 'B');
    QCOMPARE(w.NextFramePos, f.end("AB"));
    w.ProgressBar1MouseMove(Qt::LeftButton, Qt::NoModifier, width + 60, 5);
    QCOMPARE(w.ProgressBar1->value(), 100);
    QCOMPARE(w.NextFramePos, f.end("ABCD"));
    // Half way (each frame is the same size): past the end of B, C is shown.
    w.ProgressBar1MouseMove(Qt::LeftButton, Qt::NoModifier, width / 2, 5);
    QCOMPARE(f.shown(), 'D');

    // A move with the right button only, or with none, does nothing; a right press or a press with
    // Shift or Ctrl is the end marker's, not a seek.
    w.btnHomeClick();
    const qint64 home = w.NextFramePos;
    w.ProgressBar1MouseMove(Qt::RightButton, Qt::NoModifier, width / 2, 5);
    w.ProgressBar1MouseMove(Qt::NoButton, Qt::NoModifier, width / 2, 5);
    QCOMPARE(w.NextFramePos, home);
    for (auto press : QList<QPair<Qt::MouseButton, Qt::KeyboardModifiers>>{
             {Qt::RightButton, Qt::NoModifier}, {Qt::LeftButton, Qt::ShiftModifier}, {Qt::LeftButton, Qt::ControlModifier}}) {
        w.ProgressBar1MouseDown(press.first, press.second, width / 2, 5);
        QCOMPARE(w.NextFramePos, home);
        QCOMPARE(f.shown(), 'A');
    }
    // Middle button and Alt seek.
    w.ProgressBar1MouseDown(Qt::MiddleButton, Qt::AltModifier, 0, 5);
    QCOMPARE(f.shown(), 'B');

    // Without a file at the movie's path the bar does nothing.
    QVERIFY(QFile::remove(path));
    w.ProgressBar1MouseDown(Qt::LeftButton, Qt::NoModifier, width, 5);
    QCOMPARE(w.NextFramePos, f.end("AB"));
}

void TestPlayerNavigator::openDialog()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.OpenMovie(f.movie("ABCD"));
    w.btnRunClick();
    const int timerId = w.tmrFrames->timerId();

    // Cancelled while playing: nothing changes, playback goes on undisturbed.
    QStringList filters;
    answerNextModal([&](QWidget *dlg) {
        filters = static_cast<QFileDialog *>(dlg)->nameFilters();
        static_cast<QDialog *>(dlg)->reject();
    });
    w.btnOpenClick();
    QCOMPARE(filters, QStringList{"Movie JPEG Files (*.mjpg, *.mjpeg)"});
    QCOMPARE(w.tmrFrames->timerId(), timerId);
    QVERIFY(w.tmrFrames->isActive());
    QVERIFY(w.MovieStream);
    QCOMPARE(w.MovieFileName, f.dir.filePath("movie.mjpeg"));

    // Choosing a second movie while playing: its first frame; the next tick shows its second.
    const QString second = f.movie("DCBA", "second.mjpg");
    answerNextModal([&](QWidget *dlg) {
        auto *fd = static_cast<QFileDialog *>(dlg);
        fd->setDirectory(f.dir.path());
        // Typed as a user would, then Open: the dialog checks the file and accepts.
        auto *name = fd->findChild<QLineEdit *>("fileNameEdit");
        name->setText(QFileInfo(second).fileName());
        QMetaObject::invokeMethod(fd, "accept");
    });
    w.btnOpenClick();
    QCOMPARE(w.MovieFileName, second);
    QCOMPARE(f.shown(), 'D');
    QVERIFY(w.tmrFrames->isActive());
    w.tmrFramesTimer();
    QCOMPARE(f.shown(), 'C');
}

void TestPlayerNavigator::playbackFollowsGrowingMovie()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    const QString path = f.movie("AB");
    w.OpenMovie(path);
    w.btnRunClick();
    w.tmrFramesTimer();
    QCOMPARE(f.shown(), 'B');
    w.tmrFramesTimer(); // at the end: no change, the ticks go on
    QCOMPARE(f.shown(), 'B');
    QVERIFY(w.tmrFrames->isActive());

    // The recorder appends C in two writes, then D.
    const QByteArray c = f.bytes("C");
    testsupport::WriteBytes(path, c.left(c.size() / 2), true);
    w.tmrFramesTimer();
    QCOMPARE(f.shown(), 'B');
    QCOMPARE(w.NextFramePos, f.end("AB"));
    testsupport::WriteBytes(path, c.mid(c.size() / 2), true);
    w.tmrFramesTimer();
    QCOMPARE(f.shown(), 'C');
    testsupport::WriteBytes(path, f.bytes("D"), true);
    w.tmrFramesTimer();
    QCOMPARE(f.shown(), 'D');
    QCOMPARE(w.MovieSize, f.end("ABCD"));
    QCOMPARE(w.ProgressBar1->value(), 100);

    // The recorder cuts a failed append off: the ticks go on without a change.
    QVERIFY(QFile::resize(path, f.end("AB")));
    w.tmrFramesTimer();
    QCOMPARE(f.shown(), 'D');
    QCOMPARE(w.MovieSize, f.end("AB"));
}

void TestPlayerNavigator::endOnImageStillBeingWritten()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    const QString path = f.movie("AB");
    const QByteArray c = f.bytes("C");
    testsupport::WriteBytes(path, c.left(c.size() - 200), true);
    w.OpenMovie(path);
    w.btnEndClick();
    // The part written so far is handed over (the decoder finishes the cut image) and the
    // position is the end of the file as read.
    QCOMPARE(w.NextFramePos, f.end("AB") + c.size() - 200);
    QCOMPARE(w.Image1->encoded(), c.left(c.size() - 200));
    w.btnJogForwardClick();
    QCOMPARE(w.NextFramePos, f.end("AB") + c.size() - 200);
    // Finished later: the rest is rejected silently, then D follows cleanly.
    testsupport::WriteBytes(path, c.right(200) + f.bytes("D"), true);
    w.btnJogForwardClick();
    QCOMPARE(w.NextFramePos, f.end("ABC"));
    w.btnJogForwardClick();
    QCOMPARE(f.shown(), 'D');
}

QTEST_MAIN(TestPlayerNavigator)
#include "tst_player_navigator.moc"
