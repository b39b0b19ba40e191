// The player's Open dialog driven with real keys and clicks on an X display (xdotool): its filter,
// a path typed with Return, and the next click on the window acting at once; a second Open gets a
// new dialog. An export chosen from the menu while playing.
#include "tests/player/player_fixture.h"

#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/shape_widget.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

void xdotool(const QStringList &args)
{
    QByteArray out;
    QVERIFY2(testsupport::runCommand("xdotool", args, &out, 20000) == 0, out.constData());
}

// A real click at the centre of the widget.
void click(QWidget *w)
{
    const QPoint p = w->mapToGlobal(w->rect().center());
    xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    xdotool({"click", "1"});
}

void clickAt(const QPoint &p, int button = 1)
{
    xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    xdotool({"click", QString::number(button)});
}

// A real click on the menu bar's entry, then on the item of the menu it opens.
void clickMenuItem(QMenuBar *bar, QMenu *menu, QAction *item)
{
    clickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center()));
    QTRY_VERIFY(menu->isVisible());
    clickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
}

// Types the text into the focused window, then Return.
void typeAndReturn(const QString &text)
{
    xdotool({"type", "--delay", "15", text});
    xdotool({"key", "Return"});
}

} // namespace

class TestX11PlayerDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram("xdotool"))
            QFAIL("xdotool is needed (scripts/install-deps installs every test peer)");
    }

    void typedPathThenOneClick()
    {
        PlayerFixture f;
        const QString movie = f.movie("ABCD", "day one.mjpg");
        f.movie("DCBA", "other.mjpeg");
        testsupport::WriteBytes(f.dir.filePath("notes.txt"), "x");
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        f.form->activateWindow();

        QPointer<QFileDialog> first;
        QStringList filters, listed;
        testsupport::answerNextModal([&](QWidget *dlg) {
            first = qobject_cast<QFileDialog *>(dlg);
            QVERIFY(first);
            filters = first->nameFilters();
            first->setDirectory(f.dir.path());
            // Both extensions listed, other files not.
            auto *view = first->findChild<QAbstractItemView *>("treeView");
            QTRY_VERIFY(view && view->model()->rowCount(view->rootIndex()) == 2);
            for (int r = 0; r < 2; ++r)
                listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
            // Typed as a user types it: the completer's list pops up while typing.
            first->findChild<QLineEdit *>("fileNameEdit")->setFocus();
            first->activateWindow();
            typeAndReturn(movie);
        });
        QTest::mouseClick(f.form->btnOpen, Qt::LeftButton);
        QCOMPARE(filters, QStringList{"Movie JPEG Files (*.mjpg, *.mjpeg)"});
        listed.sort();
        QCOMPARE(listed, QStringList({"day one.mjpg", "other.mjpeg"}));
        QCOMPARE(f.form->MovieFileName, movie);
        QCOMPARE(f.shown(), 'A');
        QTRY_VERIFY(!first); // the dialog is gone with its completer

        // One real click on FWD steps at once.
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        click(f.form->btnJogForward);
        QTRY_COMPARE(f.shown(), 'B');

        // A second Open: a new dialog, which opens in the folder used last.
        QPointer<QFileDialog> second;
        testsupport::answerNextModal([&](QWidget *dlg) {
            second = qobject_cast<QFileDialog *>(dlg);
            QVERIFY(second);
            second->findChild<QLineEdit *>("fileNameEdit")->setFocus();
            second->activateWindow();
            typeAndReturn("other.mjpeg");
        });
        click(f.form->btnOpen);
        QTRY_COMPARE(f.form->MovieFileName, f.dir.filePath("other.mjpeg"));
        QCOMPARE(f.shown(), 'D');
        QTRY_VERIFY(!second);
        click(f.form->btnJogForward);
        QTRY_COMPARE(f.shown(), 'C');
    }

    // Export chosen from the menu while playing: playback pauses, as PAUSE does, before the Save
    // dialog opens, so the stretch starts where it stood; a cancelled dialog leaves it paused.
    void exportWhilePlayingPausesFirst()
    {
        PlayerFixture f;
        tovaline::TForm1 &w = *f.form;
        w.OpenMovie(f.movie(QString("ABCD").repeated(100)));
        w.mnuVidOpts->setChecked(false);
        w.spFrames->setValue(50);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();

        // The end marker near the movie's end, by a right click on the bar.
        clickAt(w.ProgressBar1->mapToGlobal(QPoint(w.ProgressBar1->width() * 95 / 100, w.ProgressBar1->height() / 2)), 3);
        QTRY_VERIFY(!w.ShapeEnd->isHidden());

        const QString avi = f.dir.filePath("out.avi");
        for (const bool cancel : {true, false}) {
            click(w.btnRun);
            QTRY_VERIFY(w.tmrFrames->isActive());
            const qint64 from = w.NextFramePos;
            QTRY_VERIFY(w.NextFramePos > from);

            bool paused = false;
            qint64 atDialog = -1;
            QPointer<QFileDialog> dialog;
            testsupport::answerNextModal([&](QWidget *dlg) {
                dialog = qobject_cast<QFileDialog *>(dlg);
                QVERIFY(dialog);
                paused = !w.tmrFrames->isActive() && w.btnStop->isChecked() && !w.btnRun->isChecked();
                atDialog = w.NextFramePos;
                dialog->activateWindow();
                QTRY_VERIFY(dialog->isActiveWindow());
                if (cancel) {
                    xdotool({"key", "Escape"});
                } else {
                    dialog->findChild<QLineEdit *>("fileNameEdit")->setFocus();
                    typeAndReturn(avi);
                }
            });
            testsupport::ModalWatch boxes; // the completion message
            clickMenuItem(w.menuBar(), w.mnuTools, w.mnuExportAsAVI);
            if (cancel)
                QTRY_VERIFY_WITH_TIMEOUT(atDialog >= 0 && !dialog, 20000);
            else
                QTRY_VERIFY_WITH_TIMEOUT(boxes.texts.size() == 1, 30000);
            QVERIFY(paused);
            QVERIFY(w.btnStop->isChecked() && !w.tmrFrames->isActive());
            if (cancel) {
                QCOMPARE(w.NextFramePos, atDialog);
                QVERIFY(!w.ShapeStart->isHidden() && !w.ShapeEnd->isHidden());
                QVERIFY(boxes.texts.isEmpty());
            } else {
                QCOMPARE(w.SavedStartPos, atDialog);
                QCOMPARE(boxes.texts, QStringList{"The AVI Export " + avi + " is complete."});
                QVERIFY(QFileInfo(avi).size() > 0);
            }
        }
    }
};

QTEST_MAIN(TestX11PlayerDialogs)
#include "tst_x11_player_dialogs.moc"
