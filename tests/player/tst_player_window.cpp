// The main window: picture fit, snapshot, About, help placement and the tool-tip switch.
#include "tests/player/player_fixture.h"

#include "player/logic/picture_fit.h"
#include "platform/core/error.h"
#include "platform/widgets/image_box.h"

#include <QAction>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using namespace tovaline;
using testsupport::answerNextModal;

namespace {

// Answers the save dialog with a typed name (or cancels with an empty one).
void AnswerSave(const QString &name, QString *startDir = nullptr, QString *suffix = nullptr)
{
    // The callback also checks that the dialog offers only JPEG files and asks before overwriting.
    // An empty name cancels instead of saving.
    answerNextModal([=](QWidget *dlg) {
        auto *fd = qobject_cast<QFileDialog *>(dlg);
        QVERIFY(fd);
        if (startDir)
            *startDir = fd->directory().absolutePath();
        if (suffix)
            *suffix = fd->defaultSuffix();
        QCOMPARE(fd->nameFilters(), QStringList{"JPEG Image File (*.jpg)"});
        QVERIFY(!fd->testOption(QFileDialog::DontConfirmOverwrite));
        if (name.isEmpty()) {
            fd->reject();
            return;
        }
        // The name is typed into the dialog's own line edit, found by its object name, as a user
        // would type it.
        fd->findChild<QLineEdit *>("fileNameEdit")->setText(name);
        static_cast<QDialog *>(fd)->done(QDialog::Accepted);
    });
}

} // namespace

// Each slot makes its own PlayerFixture. Modal dialogs are answered by a callback set before the
// call that opens them.
class TestPlayerWindow : public QObject {
    Q_OBJECT
private slots:
    void pictureFit_data();
    void pictureFit();
    void resizeFitsPicture();
    void snapshot();
    void snapshotFailure();
    void aboutOnRightButtonOnly();
    void helpPlacement();
    void toolTipSwitch();
};

// Each row is a panel size and the place the picture must take in it. The design panel of 471 x
// 350 gives a 467 x 347 picture at 2, 2.
void TestPlayerWindow::pictureFit_data()
{
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QRect>("picture");
    QTest::newRow("design") << QSize(471, 350) << QRect(2, 2, 467, 347);
    QTest::newRow("wide") << QSize(800, 350) << QRect(166, 1, 467, 350);
    QTest::newRow("tall") << QSize(471, 600) << QRect(0, 127, 471, 347);
    QTest::newRow("half rounds up") << QSize(470, 350) << QRect(1, 2, 467, 347);
}

void TestPlayerWindow::pictureFit()
{
    QFETCH(QSize, panel);
    QFETCH(QRect, picture);
    QCOMPARE(PictureFit(panel.width(), panel.height()), picture);
}

// QTRY_COMPARE waits because the picture follows the panel only once the resize has been handled.
void TestPlayerWindow::resizeFitsPicture()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(900, 700);
    QTRY_COMPARE(w.Image1->geometry(), PictureFit(w.Panel1->width(), w.Panel1->height()));
    QVERIFY(w.Panel1->width() > 800);
}

void TestPlayerWindow::snapshot()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    const QString docs = f.home.path() + "/Documents";
    QDir().mkpath(docs);
    w.OpenMovie(f.movie("ABCD"));
    // One jog forward puts a frame on screen before any snapshot is taken.
    w.btnJogForwardClick();

    // While playing: the dialog starts in the documents folder, the name gets ".jpg", the file
    // is the frame's JPEG from its start to its end marker, and playback goes on afterwards.
    w.btnRunClick();
    QString start, suffix;
    bool playingDuring = true;
    AnswerSave(docs + "/snap", &start, &suffix);
    // The zero-delay timer fires inside the save dialog's modal loop, so it records whether
    // playback was paused while the dialog was open.
    QTimer::singleShot(0, &w, [&] { playingDuring = w.tmrFrames->isActive(); });
    w.btnSnapClick();
    QVERIFY(!playingDuring);
    QCOMPARE(start, docs);
    QCOMPARE(suffix, QStringLiteral("jpg"));
    QVERIFY(w.tmrFrames->isActive());
    const QByteArray saved = testsupport::ReadBytes(docs + "/snap.jpg");
    // The file holds the frame's encoded bytes, not a re-encoding of the picture.
    QCOMPARE(saved, w.Image1->encoded());
    QVERIFY(saved.startsWith("\xFF\xD8") && saved.endsWith("\xFF\xD9"));

    // Another extension still gets the JPEG data; paused stays paused.
    w.btnStopClick();
    const QByteArray frame = w.Image1->encoded();
    AnswerSave(docs + "/pic.png");
    w.btnSnapClick();
    QCOMPARE(testsupport::ReadBytes(docs + "/pic.png"), frame);
    QVERIFY(!w.tmrFrames->isActive());

    // Cancel writes nothing and restores playback.
    w.btnRunClick();
    AnswerSave(QString());
    w.btnSnapClick();
    QVERIFY(w.tmrFrames->isActive());
    // Only snap.jpg and pic.png exist, which proves the cancelled dialog wrote nothing.
    QCOMPARE(QDir(docs).entryList(QDir::Files).size(), 2);
}

// A path below a plain file cannot be created. The failure comes out as a PlatformError whose text
// starts with the quoted path.
void TestPlayerWindow::snapshotFailure()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.OpenMovie(f.movie("A"));
    testsupport::WriteBytes(f.dir.filePath("plain"), "x");
    const QString bad = f.dir.filePath("plain/snap.jpg"); // below a file: cannot be created
    AnswerSave(bad);
    try {
        w.btnSnapClick();
        QFAIL("written");
    } catch (const PlatformError &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(bad)), qPrintable(e.text()));
    }

    // With no picture on screen nothing is written.
    PlayerFixture g;
    // g.movie("") gives a movie with no frames, so there is no picture to save.
    g.form->OpenMovie(g.movie(""));
    AnswerSave(g.dir.filePath("empty.jpg"));
    g.form->btnSnapClick();
    QVERIFY(!QFileInfo::exists(g.dir.filePath("empty.jpg")));
}

// Only the right button opens the About box. ModalAppeared checks that the left and middle buttons
// open nothing.
void TestPlayerWindow::aboutOnRightButtonOnly()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    QString text, title;
    answerNextModal([&](QWidget *box) {
        auto *mb = qobject_cast<QMessageBox *>(box);
        QVERIFY(mb);
        text = mb->text();
        title = mb->windowTitle();
        QCOMPARE(mb->standardButtons(), QMessageBox::Ok);
        mb->button(QMessageBox::Ok)->click();
    });
    w.StatusBar1MouseDown(Qt::RightButton, Qt::NoModifier, 10, 5);
    QCOMPARE(text, QStringLiteral("Tovaline v1.0.2"));
    QCOMPARE(title, QStringLiteral("Tovaline"));
    QVERIFY(!ModalAppeared([&] { w.StatusBar1MouseDown(Qt::LeftButton, Qt::NoModifier, 10, 5); }));
    QVERIFY(!ModalAppeared([&] { w.StatusBar1MouseDown(Qt::MiddleButton, Qt::NoModifier, 10, 5); }));
}

// For two window places, the help window must be the fixture's Form2 and open 10 right and 30 down
// from the main window. Button1Click ends its modal loop.
void TestPlayerWindow::helpPlacement()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const QPoint at : {QPoint(40, 60), QPoint(300, 120)}) {
        w.move(at);
        QPoint offset;
        answerNextModal([&](QWidget *dlg) {
            offset = dlg->pos() - w.pos();
            QCOMPARE(dlg, static_cast<QWidget *>(f.form2.get()));
            f.form2->Button1Click();
        });
        w.Help2Click();
        QCOMPARE(offset, QPoint(10, 30));
    }
}

// The tool-tip switch must govern every control in HintControls, both when turned off and when
// turned back on.
void TestPlayerWindow::toolTipSwitch()
{
    PlayerFixture f;
    TForm1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto tipShown = [&](QWidget *c) {
        // A different tip is shown first. A tip still up afterwards with the control's own text
        // can therefore only come from the help event.
        QToolTip::showText(c->mapToGlobal(QPoint(2, 2)), QStringLiteral("other"), c);
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), c->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(c, &e);
        // Shown with a line break where the text holds LF CR.
        return QToolTip::isVisible() && QToolTip::text() == QString(c->toolTip()).replace("\n\r", "\n");
    };
    QVERIFY(tipShown(w.btnRun));
    w.mnuShowHintClick();
    QVERIFY(!w.mnuShowHint->isChecked());
    // With hints off, none of the governed controls may show its tip.
    for (QWidget *c : tovaline::TForm1TestAccess::HintControls(w))
        QVERIFY2(!tipShown(c), qPrintable(c->objectName()));
    w.mnuShowHintClick();
    QVERIFY(w.mnuShowHint->isChecked());
    for (QWidget *c : tovaline::TForm1TestAccess::HintControls(w))
        QVERIFY2(tipShown(c), qPrintable(c->objectName()));
    QToolTip::hideText();
}

QTEST_MAIN(TestPlayerWindow)
#include "tst_player_window.moc"
