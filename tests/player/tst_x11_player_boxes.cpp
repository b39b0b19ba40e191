// Where the player's boxes and dialogs appear relative to its main window, under a real window
// manager, which frames them only once they are shown.
#include "tests/player/player_fixture.h"

#include "platform/avi/encoder_list.h"
#include "player/window/avi_options_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QListWidget>
#include <QProgressBar>
#include <QMessageBox>
#include <QWindow>
#include <QtTest>
#include <functional>

using namespace tovaline;

namespace {

// The window manager's frame as the platform window knows it. QWidget::frameGeometry() can keep
// a frame it read before the window manager reparented the window, so it is not used here.
bool Framed(const QWidget *w) { return w->windowHandle() && !w->windowHandle()->frameMargins().isNull(); }
QPoint FrameTopLeft(const QWidget *w) { return w->windowHandle()->framePosition(); }

// Runs fn; the first (wanted) modal window that opens meanwhile is measured once the window manager has
// framed and placed it (its frame at the expected offset, or 10 s gone), then closed by answer.
// Returns its frame's offset from the main window's frame.
template <class Fn>
QPoint ModalFrameOffset(TForm1 &w, Fn fn, std::function<void(QWidget *)> answer, QString *failure, QPoint expected,
                        std::function<bool(QWidget *)> wanted = {})
{
    QPoint offset(-1000, -1000);
    bool measured = false;
    testsupport::ModalWatch watch(testsupport::ModalWatch::Answer([&](QWidget *modal) {
        if (measured || !modal->windowHandle() || !modal->windowHandle()->isExposed() || (wanted && !wanted(modal)))
            return false;
        measured = true;
        // A frame arrives before the window manager's last move: wait for the place, not the frame.
        const bool placed = QTest::qWaitFor(
            [&] { return Framed(modal) && FrameTopLeft(modal) - FrameTopLeft(&w) == expected; }, 10000);
        Q_UNUSED(placed) // a wrong place shows in the offset returned
        if (!Framed(modal))
            *failure = QStringLiteral("the window got no frame");
        offset = FrameTopLeft(modal) - FrameTopLeft(&w);
        answer(modal);
        return true;
    }));
    fn();
    return offset;
}

} // namespace

class TestPlayerBoxesX11 : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        f = std::make_unique<PlayerFixture>();
        TForm1 &w = *f->form;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.move(230, 170);
        QTRY_VERIFY(Framed(&w));
        QTRY_COMPARE(FrameTopLeft(&w), QPoint(230, 170));
    }
    void cleanup() { f.reset(); }

    void closeQuestionPlace()
    {
        TForm1 &w = *f->form;

        w.AviExport.Start(); // as between two passes of an export
        QString text, failure;
        const QPoint offset = ModalFrameOffset(
            w, [&] { QVERIFY(!w.close()); },
            [&](QWidget *m) {
                auto *box = qobject_cast<QMessageBox *>(m);
                text = box ? box->text() : QString();
                if (box)
                    box->button(QMessageBox::Cancel)->click();
            },
            &failure, QPoint(50, 100));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(text, QStringLiteral("A file is being exported as AVI.\n\rDo you really want to close Tovaline?"));
        QCOMPARE(offset, QPoint(50, 100));
        QVERIFY(w.isVisible());
        w.AviExport.End();

        // The frames-per-second dialog, at left + 50 and top + 40, also the second time.
        for (int i = 0; i < 2; ++i) {
            const QPoint fps = ModalFrameOffset(
                w, [&] { w.SetAVIframespersecond1Click(); },
                [](QWidget *m) { QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection); }, &failure,
                QPoint(50, 40));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(fps, QPoint(50, 40));
        }
    }

    // The warning for a compressor the player does not know, at left + 20 and top + 150.
    void codecWarningPlace()
    {
        const uint32_t mjpg = MakeFourCC('M', 'J', 'P', 'G');
        if (!FindAviEncoder(mjpg))
            QSKIP("no MJPEG encoder");
        TForm1 &w = *f->form;
        w.OpenMovie(f->movie("ABCD"));
        w.mnuVidOpts->setChecked(true);
        w.ProgressBar1MouseDown(Qt::RightButton, Qt::NoModifier, w.ProgressBar1->width() - 1, 5);
        const QString avi = f->dir.filePath(QStringLiteral("out.avi"));
        // The save dialog and the compressor choice come first.
        bool chosen = false;
        testsupport::ModalWatch first(testsupport::ModalWatch::Answer([&](QWidget *m) {
            if (chosen)
                return false;
            if (auto *files = qobject_cast<QFileDialog *>(m)) {
                files->selectFile(avi);
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                return true;
            }
            if (auto *options = qobject_cast<AviOptionsDialog *>(m)) {
                chosen = true;
                for (int i = 0; i < options->compressors()->count(); ++i)
                    if (options->compressors()->item(i)->data(Qt::UserRole).toUInt() == mjpg)
                        options->compressors()->setCurrentRow(i);
                QMetaObject::invokeMethod(options, "accept", Qt::QueuedConnection);
                return true;
            }
            return false;
        }));
        QString text, failure;
        const QPoint offset = ModalFrameOffset(
            w, [&] { w.mnuExportAsAVIClick(); },
            [&](QWidget *m) {
                auto *box = qobject_cast<QMessageBox *>(m);
                text = box ? box->text() : QString();
                QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
            },
            &failure, QPoint(20, 150), [](QWidget *m) { return qobject_cast<QMessageBox *>(m) != nullptr; });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(text.startsWith(QStringLiteral("This compression codec may not work properly.")), qPrintable(text));
        QCOMPARE(offset, QPoint(20, 150));
        QVERIFY(!w.AviExport.Exporting());
    }

private:
    std::unique_ptr<PlayerFixture> f;
};

QTEST_MAIN(TestPlayerBoxesX11)
#include "tst_x11_player_boxes.moc"
