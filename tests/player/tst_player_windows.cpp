// Tovaline's windows: every named control in its design state, and the places and sizes that
// the picture fit, the seek and the markers rely on.
#include "player/window/form1.h"
#include "player/window/form2.h"
#include "player/window/form3.h"
#include "player/window/form4.h"
#include "platform/core/app_paths.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/click_label.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/shape_widget.h"
#include "tests/player/player_fixture.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace tovaline;

using tovaline::TForm1;
using tovaline::TForm2;
using tovaline::TForm3;
using tovaline::TForm4;

namespace {

// Separators read as "-", so a whole menu's layout compares as one list.
QStringList actionTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Geometry of a control in the coordinates of the area below the menu bar.
QRect inClient(TForm1 &form, QWidget *w)
{
    // w must lie inside ClientArea for mapTo to give its place there.
    return QRect(w->mapTo(form.ClientArea, QPoint(0, 0)), w->size());
}

} // namespace

// init and cleanup give every slot a fresh fixture whose home holds a Documents folder. The
// fixture makes no windows, so each slot builds the window it checks.
class TestPlayerWindows : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PlayerFixture> m_fixture; // the home and the executable; the windows are the tests' own

private slots:
    void init()
    {
        m_fixture = std::make_unique<PlayerFixture>(QStringList{QStringLiteral("Tovaline")}, false);
        QDir(m_fixture->home.path()).mkpath(QStringLiteral("Documents"));
    }
    void cleanup() { m_fixture.reset(); }

    // The transport strip: place, face, caption label below, enabled state, tool-tip.
    void transportStrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");
        // Columns: face is the button's text, and picture means it carries an icon. An empty tip
        // is not checked.
        QTest::newRow("btnOpen") << "btnOpen" << 12 << "" << true << "OPEN" << true << "Open dialogue to select a movie";
        QTest::newRow("btnHome") << "btnHome" << 68 << "<<" << false << "HOME" << false << "Reset movie to beginning";
        QTest::newRow("btnJogBack") << "btnJogBack" << 108 << "<" << false << "BACK" << false << "";
        QTest::newRow("btnRun") << "btnRun" << 152 << "" << true << "RUN" << false << "Run movie";
        QTest::newRow("btnStop") << "btnStop" << 188 << "||" << false << "PAUSE" << false << "Pause movie";
        QTest::newRow("btnJogForward") << "btnJogForward" << 236 << ">" << false << "FWD" << false << "";
        QTest::newRow("btnEnd") << "btnEnd" << 272 << ">>" << false << "END" << false << "Fast forward movie to the end";
        QTest::newRow("btnSnap") << "btnSnap" << 420 << "" << true << "SNAP" << false << "Take a snapshot of a frame";
    }

    void transportStrip()
    {
        QFETCH(QString, name);
        QFETCH(int, x);
        QFETCH(QString, face);
        QFETCH(bool, picture);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        auto *b = form.findChild<QToolButton *>(name);
        QVERIFY(b);
        QCOMPARE(b->parentWidget(), form.Panel2);
        // Every button is 33 x 33 at top 12 of Panel2, so only x differs between rows.
        QCOMPARE(b->geometry(), QRect(x, 12, 33, 33));
        QCOMPARE(b->text(), face);
        QCOMPARE(!b->icon().isNull(), picture);
        QCOMPARE(b->isEnabled(), enabled);
        if (!tip.isEmpty())
            QCOMPARE(b->toolTip(), tip);
        // The caption label sits below the button at top 52, centred under it, bold navy.
        QLabel *caption = nullptr;
        // The caption is found by its text among Panel2's labels, keeping the last match.
        for (QLabel *l : form.Panel2->findChildren<QLabel *>())
            if (l->text() == label)
                caption = l;
        QVERIFY2(caption, qPrintable(label));
        QCOMPARE(caption->y(), 52);
        // The centres may differ by one pixel to allow for integer rounding.
        QVERIFY(qAbs(caption->geometry().center().x() - b->geometry().center().x()) <= 1);
        QVERIFY(caption->font().bold());
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    }

    void designState()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        QCOMPARE(form.windowTitle(), QStringLiteral("Tovaline"));
        QCOMPARE(form.font().family(), QStringLiteral("Arial"));
        QCOMPARE(form.font().pointSize(), 8);

        // PlayGroup is exclusive with Stop checked, so the window starts paused.
        QVERIFY(form.PlayGroup->exclusive());
        QCOMPARE(form.PlayGroup->checkedButton(), form.btnStop);
        QVERIFY(form.btnRun->isCheckable() && !form.btnRun->isChecked());

        // The delay spin box runs from 33 to 999999 ms, the range start-up clamps Frames into.
        QCOMPARE(form.spFrames->minimum(), 33);
        QCOMPARE(form.spFrames->maximum(), 999999);
        QCOMPARE(form.spFrames->value(), 100);
        QCOMPARE(form.spFrames->geometry(), QRect(328, 20, 81, 23));
        QCOMPARE(form.spFrames->toolTip(), QStringLiteral("Set delay between showing each frame"));
        QCOMPARE(form.Label10->text(), QStringLiteral("fps"));
        // Label10 lies wholly above the spin box, and the "FRAMES msec" caption lies below it.
        QVERIFY(form.Label10->y() + form.Label10->height() <= form.spFrames->y());
        bool framesLabel = false;
        for (QLabel *l : form.Panel2->findChildren<QLabel *>())
            framesLabel |= l->text() == QStringLiteral("FRAMES msec") && l->y() >= 43;
        QVERIFY(framesLabel);

        QCOMPARE(form.ProgressBar1->minimum(), 0);
        QCOMPARE(form.ProgressBar1->maximum(), 100);
        QVERIFY(form.ProgressBar1->isEnabled());
        // The start and end markers are hidden 6 x 6 circles placed on ClientArea rather than on
        // the progress bar. They differ only in fill: green and red.
        for (ShapeWidget *s : {form.ShapeStart, form.ShapeEnd}) {
            QVERIFY(s->isHidden());
            QCOMPARE(s->shape(), ShapeWidget::Circle);
            QCOMPARE(s->size(), QSize(6, 6));
            QCOMPARE(s->x(), 5);
            QCOMPARE(s->penColor(), QColor(Qt::black));
            QCOMPARE(s->parentWidget(), form.ClientArea);
        }
        QCOMPARE(form.ShapeStart->brushColor(), QColor(Qt::green));
        QCOMPARE(form.ShapeEnd->brushColor(), QColor(Qt::red));
        QCOMPARE(form.StatusBar1->panelCount(), 2);
        QCOMPARE(form.StatusBar1->panel(0)->width(), 300);
        QCOMPARE(form.StatusBar1->panel(1)->width(), 50);
        QCOMPARE(form.Image1->parentWidget(), form.Panel1);
        QCOMPARE(form.Panel1->palette().color(QPalette::Window), QColor(Qt::black));

        // An interval of -1 skips the interval check, which is the case for tmrFrames. All three
        // timers must be stopped.
        struct Tmr { QTimer *t; const char *name; int interval; };
        for (const Tmr &t : {Tmr{form.tmrFrames, "tmrFrames", -1}, Tmr{form.tmrJogF, "tmrJogF", 200},
                             Tmr{form.tmrJogB, "tmrJogB", 200}}) {
            QCOMPARE(t.t->objectName(), QString::fromLatin1(t.name));
            QVERIFY2(!t.t->isActive(), t.name);
            if (t.interval >= 0)
                QCOMPARE(t.t->interval(), t.interval);
        }
        // The file dialogs are made at each use, none kept.
        QVERIFY(form.findChildren<QFileDialog *>().isEmpty());

        // No movie is open, reading starts at position 0, and all four export flags are off.
        QVERIFY(!form.MovieStream);
        QCOMPARE(form.NextFramePos, 0);
        QVERIFY(!form.AviExport.Exporting() && !form.AviExport.StopRequested() && !form.AviExport.ExportAborted() &&
                !form.AviExport.AviOpen());
    }

    void menus()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        const QList<QAction *> top = form.menuBar()->actions();
        // There are three top menus, in order: File, Export and Help.
        QCOMPARE(top.size(), 3);
        QCOMPARE(top.at(0)->menu(), form.File1);
        QCOMPARE(top.at(1)->menu(), form.mnuTools);
        QCOMPARE(top.at(2)->menu(), form.Help1);
        QCOMPARE(form.File1->title(), QStringLiteral("File"));
        QCOMPARE(form.mnuTools->title(), QStringLiteral("Export"));
        QCOMPARE(form.Help1->title(), QStringLiteral("Help"));

        QCOMPARE(actionTexts(form.File1),
                 QStringList({"Open...", "-", "Set File Associations...", "-", "Show Tool-tip hints", "-", "Exit"}));
        QCOMPARE(actionTexts(form.mnuTools),
                 QStringList({"Export file as .AVI", "-", "Stop Export", "-", "Clear selection markers",
                              "Restore last selection markers", "Play sound when complete", "-",
                              "Show AVI file compression options", "Set AVI frames per second..."}));
        QCOMPARE(actionTexts(form.Help1), QStringList({"Help...", "-", "About..."}));
        // The pop-up menu repeats Open, Help and About with separators between them.
        QCOMPARE(actionTexts(form.PopupMenu1), QStringList({"Open...", "-", "Help...", "-", "About..."}));

        struct Item { QAction *a; const char *name; };
        for (const Item &i : {Item{form.Open1, "Open1"}, Item{form.mnuSetAssoc, "mnuSetAssoc"},
                              Item{form.mnuShowHint, "mnuShowHint"}, Item{form.Exit1, "Exit1"},
                              Item{form.mnuExportAsAVI, "mnuExportAsAVI"}, Item{form.mnuStopExport, "mnuStopExport"},
                              Item{form.mnuClear, "mnuClear"}, Item{form.mnuRestoreLast, "mnuRestoreLast"},
                              Item{form.mnuBeep, "mnuBeep"}, Item{form.mnuVidOpts, "mnuVidOpts"},
                              Item{form.SetAVIframespersecond1, "SetAVIframespersecond1"},
                              Item{form.Help2, "Help2"}, Item{form.About1, "About1"}, Item{form.mnuOpen, "mnuOpen"},
                              Item{form.mnuHelp, "mnuHelp"}, Item{form.mnuAbout, "mnuAbout"}})
            QCOMPARE(i.a->objectName(), QString::fromLatin1(i.name));

        // Ctrl+O works from both the File menu and the pop-up, while no Export item has a
        // shortcut.
        QCOMPARE(form.Open1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(form.mnuOpen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        for (QAction *a : form.mnuTools->actions())
            QVERIFY(a->shortcut().isEmpty());
        QVERIFY(form.mnuShowHint->isCheckable() && form.mnuShowHint->isChecked());
        QVERIFY(form.mnuBeep->isCheckable() && form.mnuVidOpts->isCheckable());

        // A check-mark item does not toggle by itself: its handler inverts the mark, once a click.
        form.mnuShowHint->trigger();
        QVERIFY(!form.mnuShowHint->isChecked());
        form.mnuShowHint->trigger();
        QVERIFY(form.mnuShowHint->isChecked());
    }

    // The area below the menu bar is 476 x 472 at start; the anchored controls keep their distances.
    void clientAreaPlaces()
    {
        // The window is made with default creation and shown, so its layout really runs.
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.ClientArea->size(), QSize(476, 472));
        // ClientArea starts right below the menu bar, which is why inClient measures from it.
        QCOMPARE(form.ClientArea->y(), form.menuBar()->height());
        QCOMPARE(inClient(form, form.Panel1), QRect(1, 1, 471, 350));
        QCOMPARE(inClient(form, form.ProgressBar1), QRect(4, 360, 465, 14));
        QCOMPARE(inClient(form, form.Panel2), QRect(0, 384, 476, 66));
        QCOMPARE(inClient(form, form.StatusBar1), QRect(0, 453, 476, 19));
        QCOMPARE(form.ShapeStart->y(), 352);

        // Never smaller than the minimum.
        form.resize(100, 100);
        // The minimum is 474 wide, two pixels less than the start width, and 472 high.
        QTRY_COMPARE(form.ClientArea->size(), QSize(474, 472));

        // Growing by 100 across and 50 down, Panel1 stretches by both amounts. The progress bar
        // widens by 100 and moves down 50, as do the markers. Panel2 and the status bar keep their
        // heights at the bottom, and btnSnap keeps its place in Panel2.
        form.resize(476 + 100, form.menuBar()->height() + 472 + 50);
        QTRY_COMPARE(form.ClientArea->size(), QSize(576, 522));
        QCOMPARE(inClient(form, form.Panel1), QRect(1, 1, 571, 400));
        QCOMPARE(inClient(form, form.ProgressBar1), QRect(4, 410, 565, 14));
        QCOMPARE(inClient(form, form.Panel2), QRect(0, 434, 576, 66));
        QCOMPARE(inClient(form, form.StatusBar1), QRect(0, 503, 576, 19));
        QCOMPARE(form.ShapeStart->y(), 402);
        QCOMPARE(form.ShapeEnd->y(), 402);
        QCOMPARE(form.btnSnap->geometry(), QRect(420, 12, 33, 33));
        form.hide();
    }

    void helpWindow()
    {
        TForm2 form2;
        // Constructing a TForm2 points the global Form2 at it.
        QCOMPARE(tovaline::Form2, &form2);
        QCOMPARE(form2.windowTitle(), QStringLiteral("Tovaline Help"));
        QCOMPARE(form2.size(), QSize(563, 562));
        // Equal minimum and maximum sizes make the help window fixed-size, with only a close
        // button.
        QCOMPARE(form2.minimumSize(), form2.maximumSize());
        QVERIFY(form2.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(form2.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(form2.Memo1->geometry(), QRect(4, 4, 557, 482));
        QVERIFY(form2.Memo1->isReadOnly());
        QCOMPARE(form2.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(QFontInfo(form2.Memo1->font()).fixedPitch());
        QCOMPARE(form2.Memo1->font().pointSize(), 9);
        const QString guide = form2.Memo1->toPlainText();
        // The guide text is checked only for key words, in any case.
        for (const char *word : {"OPEN", "HOME", "BACK", "RUN", "PAUSE", "FWD", "END", "SNAP", "Shift", "100 ms",
                                 "half second", "right-click", "Microsoft Video 1", "frames per second"})
            QVERIFY2(guide.contains(QString::fromLatin1(word), Qt::CaseInsensitive), word);
        QCOMPARE(form2.Label1->text(), QStringLiteral("YouTube: Tutorial video"));
        QCOMPARE(form2.Label1->pos(), QPoint(24, 520));
        QVERIFY(form2.Label1->font().underline());
        QCOMPARE(form2.Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(form2.Label1->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form2.Button1->text(), QStringLiteral("Close"));
        QCOMPARE(form2.Button1->geometry(), QRect(249, 507, 75, 25));
    }

    void associationDialog()
    {
        TForm3 form3;
        QCOMPARE(tovaline::Form3, &form3);
        QCOMPARE(form3.windowTitle(), QStringLiteral("File Associations"));
        QCOMPARE(form3.size(), QSize(330, 245));
        // There is no close button, and btnOK is the only push button, so OK is the one way out.
        QVERIFY(!(form3.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(form3.Panel1->geometry(), QRect(8, 8, 317, 161));
        QCOMPARE(form3.Label1->text(), QStringLiteral("Associate Motion JPEG Video files (*.mjpg and *.mjpeg) with "
                                                      "Tovaline to open files by double-clicking or 'Open With'"));
        QVERIFY(form3.Label1->wordWrap());
        QCOMPARE(form3.Label1->geometry().topLeft(), QPoint(8, 12));
        QCOMPARE(form3.Label1->width(), 288);
        QCOMPARE(form3.Label2->text(), QStringLiteral("(Un-check checkbox to remove the association)"));
        QCOMPARE(form3.Label2->pos(), QPoint(28, 56));
        QCOMPARE(form3.cbSet->text(), QStringLiteral("Set Association"));
        QCOMPARE(form3.cbSet->pos(), QPoint(28, 108));
        QCOMPARE(form3.btnOK->text(), QStringLiteral("OK"));
        QCOMPARE(form3.btnOK->geometry(), QRect(128, 192, 75, 25));
        QCOMPARE(form3.findChildren<QPushButton *>().size(), 1); // no Cancel

        // Escape does not close it; OK does.
        form3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form3));
        QTest::keyClick(&form3, Qt::Key_Escape);
        QVERIFY(form3.isVisible());
        form3.btnOK->click();
        QVERIFY(!form3.isVisible());
    }

    void framesPerSecondDialog()
    {
        TForm4 form4;
        // As with the other windows, constructing TForm4 points the global Form4 at it.
        QCOMPARE(tovaline::Form4, &form4);
        QCOMPARE(form4.windowTitle(), QStringLiteral("Set AVI Frames Per Second"));
        QCOMPARE(form4.minimumSize(), form4.maximumSize());
        QCOMPARE(form4.Label1->text(), QStringLiteral("AVI Frames per second"));
        // spFPS runs from 1 to 30, the range the FPS setting is held to at start-up.
        QCOMPARE(form4.spFPS->minimum(), 1);
        QCOMPARE(form4.spFPS->maximum(), 30);
        QCOMPARE(form4.btnClose->text(), QStringLiteral("OK"));
        QVERIFY(form4.Panel1->isAncestorOf(form4.spFPS));
        QVERIFY(form4.btnClose->y() >= form4.Panel1->geometry().bottom());
        // Everything lies inside the window.
        for (QWidget *w : form4.findChildren<QWidget *>())
            if (w->parentWidget() == &form4)
                QVERIFY2(form4.rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
};

QTEST_MAIN(TestPlayerWindows)
#include "tst_player_windows.moc"
