// The player's Open dialog driven with real keys and clicks on an X display (xdotool): its filter,
// a path typed with Return, and the next click on the window acting at once; a second Open gets a
// new dialog.
#include "tests/player/player_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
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
            QSKIP("xdotool is needed");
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
};

QTEST_MAIN(TestX11PlayerDialogs)
#include "tst_x11_player_dialogs.moc"
