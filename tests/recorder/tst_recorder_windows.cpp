// Kestrune's windows: every named control in its design state, and the pixel facts that frames
// and the window rely on.
#include "recorder/window/form1.h"
#include "recorder/window/form2.h"
#include "platform/core/app_paths.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/led_widget.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/password_edit.h"
#include "platform/widgets/shape_widget.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/recorder_test_access.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace kestrune;

using kestrune::TForm1;
using kestrune::TForm2;

namespace {

// -1: not checked by the row.
struct ControlRow {
    // Rows are filled by aggregate initialisation, so any trailing fields a row leaves out keep -1
    // and their checks are skipped; for example {"btnSnap", "QToolButton", "SNAP", 0} checks only
    // the class, the text and that the button is disabled.
    const char *name;
    const char *kind; // a class the control inherits
    // In a row, {} gives a null string and skips the text check, while "" gives an empty non-null
    // string and requires the control's text to be empty.
    QString caption;  // button, check box, label or edit text; null: not checked
    // The three flags are read as 0 = false and 1 = true through bool(). They must belong to a
    // control type that has them: enabled to a widget or action, checked to a checkable button,
    // hidden to a widget.
    int enabled = -1;
    int checked = -1;
    int hidden = -1;
};

// Tries the types in turn and returns the first match. QAbstractButton covers tool, push and radio
// buttons as well as check boxes. A combo box gives its shown text. Any other object gives a null
// string, which fails against every non-null caption in a row.
QString captionOf(QObject *o)
{
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *a = qobject_cast<QAction *>(o))
        return a->text();
    if (auto *c = qobject_cast<QComboBox *>(o))
        return c->currentText();
    if (auto *s = qobject_cast<ClampSpinBox *>(o))
        return s->text();
    return QString();
}

// Separators are written as "-", so a menu's whole layout, including where the separators fall,
// compares as one list, as in {"Restore Kestrune", "-", "Close Kestrune"}.
QStringList actionTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

// Every test function builds its own TForm1 or TForm2, so no window state carries over from one
// test to the next. Only the RecorderFolder is shared, and it is rebuilt around each call.
class TestRecorderWindows : public QObject {
    Q_OBJECT

private:
    // QtTest calls init and cleanup around every test function and every data row, so each one
    // gets a new folder and drops it afterwards.
    std::unique_ptr<recordertest::RecorderFolder> m_folder;

private slots:
    void init()
    {
        m_folder = std::make_unique<recordertest::RecorderFolder>();
    }
    void cleanup() { m_folder.reset(); }

    // Each row carries only an index into rows() and is tagged with the control's object name, so
    // a failure names the control.
    void controlsInDesignState_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(rows().size()); ++i)
            QTest::newRow(rows()[i].name) << i;
    }

    // Builds a fresh DesignOnly form for every row and checks in this order: that the control
    // exists, its class, its caption, then the enabled, checked and hidden flags the row sets.
    void controlsInDesignState()
    {
        QFETCH(int, row);
        const ControlRow &r = rows()[row];
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // findChild searches the whole object tree, so it finds actions, menus, timers and the
        // tray icon as well as widgets. If two objects shared a name, only the first one found
        // would be checked.
        QObject *o = form.findChild<QObject *>(QString::fromLatin1(r.name));
        QVERIFY2(o, r.name);
        // inherits() also accepts base classes, so "QFrame" matches any frame subclass. The
        // failure message gives the actual class name.
        QVERIFY2(o->inherits(r.kind), qPrintable(QStringLiteral("%1 is a %2").arg(r.name, o->metaObject()->className())));
        if (!r.caption.isNull())
            QCOMPARE(captionOf(o), r.caption);
        auto *w = qobject_cast<QWidget *>(o);
        auto *a = qobject_cast<QAction *>(o);
        // Reads isEnabled from the widget, or from the QAction when the control is not a widget.
        if (r.enabled >= 0)
            QCOMPARE(w ? w->isEnabled() : a->isEnabled(), bool(r.enabled));
        if (r.checked >= 0) {
            // Requires the button to be checkable, so a row expecting "unchecked" fails on a
            // button that simply cannot be checked.
            auto *b = qobject_cast<QAbstractButton *>(o);
            QVERIFY(b && b->isCheckable());
            QCOMPARE(b->isChecked(), bool(r.checked));
        }
        // The form is never shown here, so isVisible would be false for every control. isHidden
        // reports only controls hidden explicitly.
        if (r.hidden >= 0)
            QCOMPARE(w->isHidden(), bool(r.hidden));
    }

    // Covers what the control table cannot: tab order and labels, which page each control sits on,
    // spin box ranges, timer intervals, menu contents and the tray icon's starting state.
    void tabsSpinBoxesTimersAndMenus()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        QCOMPARE(form.windowTitle(), QStringLiteral("Kestrune"));

        const QStringList tabs = {"Video", "Record", "Overlay", "Web Server", "System"};
        QCOMPARE(form.PageControl1->count(), 5);
        QWidget *sheets[] = {form.TabSheet1, form.TabSheet2, form.TabSheet3, form.TabSheet4, form.TabSheet5};
        // Comparing both the page widget and its tab text at each index catches pages that are
        // reordered as well as tabs that are renamed.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(form.PageControl1->widget(i), sheets[i]);
            QCOMPARE(form.PageControl1->tabText(i), tabs[i]);
        }
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        // These checks catch a control that exists but sits on the wrong page, which the name
        // lookup alone would miss.
        QVERIFY(form.TabSheet1->isAncestorOf(form.Panel2));
        QVERIFY(form.Panel2->isAncestorOf(form.cbComboBox1));
        QVERIFY(form.TabSheet3->isAncestorOf(form.Panel4));
        QVERIFY(form.Panel4->isAncestorOf(form.Image1));
        QVERIFY(form.TabSheet5->isAncestorOf(form.Label28));
        QVERIFY(!form.cbComboBox1->isEditable());
        QVERIFY(form.cbLocalHost->isEditable());

        // Each entry gives minimum, maximum and starting value; spFrames, for example, must run
        // from 33 to 10000 and start at 1000.
        struct Spin { ClampSpinBox *box; int min, max, value; };
        for (const Spin &s : {Spin{form.spFrames, 33, 10000, 1000}, Spin{form.spQuality, 40, 100, 50},
                              Spin{form.spDays, 1, 999999, 5}}) {
            QCOMPARE(s.box->minimum(), s.min);
            QCOMPARE(s.box->maximum(), s.max);
            QCOMPARE(s.box->value(), s.value);
        }
        QCOMPARE(form.DateTimePicker1->displayFormat(), QStringLiteral("HH:mm"));

        // The interval is in milliseconds. None of the timers may be running in a DesignOnly form,
        // and the name check ties each member to its objectName.
        struct Tmr { QTimer *t; const char *name; int interval; };
        for (const Tmr &t : {Tmr{form.tmrFrames, "tmrFrames", 1000}, Tmr{form.tmrUpdateOverlay, "tmrUpdateOverlay", 1000},
                             Tmr{form.tmrOneMinute, "tmrOneMinute", 60000},
                             Tmr{form.tmrStartMinimized, "tmrStartMinimized", 5}}) {
            QCOMPARE(t.t->objectName(), QString::fromLatin1(t.name));
            QCOMPARE(t.t->interval(), t.interval);
            QVERIFY2(!t.t->isActive(), t.name);
        }

        QCOMPARE(actionTexts(form.PopupMenu1), QStringList({"Restore Kestrune", "-", "Close Kestrune"}));
        // No entry in the tray menu is marked as the default.
        QCOMPARE(form.PopupMenu1->defaultAction(), nullptr);
        QCOMPARE(actionTexts(form.PopupMenu2),
                 QStringList({"Open Snapshots folder...", "Open Video folder...", "Open Web folder..."}));
        // Compares by identity, so the mnuSnaps and OpenWebfolder1 members must be the very
        // actions in PopupMenu2, not copies with the same text.
        QCOMPARE(form.PopupMenu2->actions().at(0), form.mnuSnaps);
        QCOMPARE(form.PopupMenu2->actions().at(2), form.OpenWebfolder1);

        QCOMPARE(form.TrayIcon->toolTip(), QStringLiteral("Kestrune"));
        QCOMPARE(form.TrayIcon->contextMenu(), form.PopupMenu1);
        QVERIFY(!form.TrayIcon->icon().isNull());
        // The tray icon has a context menu and an icon but is not shown, and the minimise-to-tray
        // and first-show flags start cleared.
        QVERIFY(!form.IconVisible());
        QVERIFY(!form.MinimizeToTray);
        QVERIFY(!form.FirstShowDone);
        QVERIFY(form.MoviePath.isEmpty() && form.MoviesDir.isEmpty());
    }

    // Checks the exclusive button pairs, including the server pair switching over, then fixed
    // geometry, the indicator colours and the password box masking.
    void speedButtonPairsAndIndicators()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // Each exclusive group starts with one button checked: Pause in the record pair and Off in
        // the server pair.
        QVERIFY(form.RecordGroup->exclusive());
        QCOMPARE(form.RecordGroup->buttons().size(), 2);
        QCOMPARE(form.RecordGroup->checkedButton(), form.btnPause);
        QVERIFY(form.ServerGroup->exclusive());
        QCOMPARE(form.ServerGroup->checkedButton(), form.btnServerOff);
        // The server starts on loopback at a free port, not on this machine's own name at port 80.
        TForm1TestAccess::LocalAddressSource(form) = [] { return QStringList{QStringLiteral("127.0.0.1")}; };
        form.edPort->setText(QString::number(testsupport::freeLoopbackPort()));
        // Clicking On checks it and clears Off, because the group is exclusive.
        form.btnServerOn->click();
        QVERIFY(form.btnServerOn->isChecked() && !form.btnServerOff->isChecked());

        // Sizes and positions are in pixels relative to the parent, so they depend on the 96 dpi
        // that overlayPreviewSize asserts.
        QCOMPARE(form.btnFolderMore->size(), QSize(15, 33));
        QCOMPARE(form.btnFolder->pos(), QPoint(416, 8));
        QVERIFY(form.Panel1->isAncestorOf(form.btnFolder));

        QCOMPARE(form.Shape2->size(), QSize(5, 5));
        QCOMPARE(form.Shape2->brushColor(), QColor(Qt::green));
        // When the LED is not lit, its current colour reads as red.
        QVERIFY(!form.ComLed1->isLit());
        QCOMPARE(form.ComLed1->currentColor(), QColor(Qt::red));
        QCOMPARE(form.Label20->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(form.Label20->font().bold() && form.Label11->font().bold());

        // The password box masks with "+".
        QCOMPARE(form.edPassword->passwordChar(), QLatin1Char('+'));
        // displayText gives one mask character for each character typed, while text() keeps the
        // real value.
        form.edPassword->setText(QStringLiteral("abc"));
        QCOMPARE(form.edPassword->displayText(), QStringLiteral("+++"));
        QCOMPARE(form.edPassword->text(), QStringLiteral("abc"));
    }

    // The output size: Image1 is 424 x 318 at 96 dpi and stays so, centred, when the window grows.
    void overlayPreviewSize()
    {
        // Default construction, not DesignOnly, because this test shows the window and resizes it.
        // Checking the dpi first ensures the pixel sizes below mean what they say.
        TForm1 form;
        QCOMPARE(form.logicalDpiX(), 96);
        QCOMPARE(form.Image1->size(), QSize(424, 318));
        form.show();
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Growing the window by 200 by 120 only takes effect through layout after the resize. The
        // QTRY waits until Panel4 is well wider than the image, so the size check below proves the
        // image did not stretch.
        form.resize(form.width() + 200, form.height() + 120);
        QTRY_VERIFY(form.Panel4->width() > 424 + 150);
        QCOMPARE(form.Image1->size(), QSize(424, 318));
        // geometry() is in the parent's coordinates and rect() in Panel4's own, so this comparison
        // assumes Image1 sits directly in Panel4. The 1 pixel tolerance allows for integer
        // centring when the spare space is odd.
        const QPoint centre = form.Image1->geometry().center();
        const QPoint panelCentre = form.Panel4->rect().center();
        QVERIFY(qAbs(centre.x() - panelCentre.x()) <= 1);
        QVERIFY(qAbs(centre.y() - panelCentre.y()) <= 1);
        form.hide();
    }

    // Constructing TForm2 must set the global kestrune::Form2 to it. The window must have a fixed
    // size, since the minimum equals the maximum, stay on top, have no minimise or maximise
    // button, and start hidden.
    void dateTimeFormatWindow()
    {
        TForm2 form2;
        QCOMPARE(kestrune::Form2, &form2);
        QCOMPARE(form2.windowTitle(), QStringLiteral("Date/Time Formatting"));
        QCOMPARE(form2.size(), QSize(343, 495));
        QCOMPARE(form2.minimumSize(), form2.maximumSize());
        QVERIFY(form2.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(form2.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form2.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form2.isHidden());

        QCOMPARE(form2.Memo1->geometry(), QRect(4, 4, 329, 421));
        QVERIFY(form2.Memo1->isReadOnly());
        QCOMPARE(form2.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form2.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(QFontInfo(form2.Memo1->font()).fixedPitch());
        QCOMPARE(form2.Memo1->font().pixelSize(), 12);
        QCOMPARE(form2.font().pixelSize(), 11);

        // Each text block is one line, 24 in all. The list of empty lines is numbered from 1,
        // hence empty - 1 when indexing.
        QTextDocument *doc = form2.Memo1->document();
        QCOMPARE(doc->blockCount(), 24);
        QStringList lines;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            lines << b.text();
        QCOMPARE(lines.at(0), QStringLiteral("   Date/Time Formatting"));
        QCOMPARE(lines.at(1), QStringLiteral("   ") + QString(20, QLatin1Char('=')));
        for (int empty : {3, 6, 10, 14, 16, 18, 20})
            QVERIFY2(lines.at(empty - 1).isEmpty(), qPrintable(QString::number(empty)));
        QCOMPARE(lines.at(3), QStringLiteral("   yy           Two digit year"));
        QCOMPARE(lines.at(16), QStringLiteral("   nn (or MM)   Two digit minutes"));
        QCOMPARE(lines.at(18), QStringLiteral("   ss           Two digit seconds."));
        QCOMPARE(lines.at(22), QStringLiteral("   in text, enclose it in quotes."));
        QCOMPARE(lines.at(23), QStringLiteral("   (for example \"dd\") "));
        // Tokens from column 4, descriptions from column 17, examples from column 34.
        for (int n : {4, 5, 7, 8, 9, 11, 12, 13, 15, 17, 19}) {
            const QString &l = lines.at(n - 1);
            QVERIFY2(l.startsWith(QStringLiteral("   ")) && l.at(3) != QLatin1Char(' '), qPrintable(l));
            QVERIFY2(l.at(15) == QLatin1Char(' ') && l.at(16) != QLatin1Char(' '), qPrintable(l));
            if (l.contains(QLatin1Char('(')) && n != 17)
                QCOMPARE(l.indexOf(QLatin1Char('(')), 33);
        }

        QCOMPARE(form2.btnClose->text(), QStringLiteral("Close"));
        QCOMPARE(form2.btnClose->geometry(), QRect(136, 444, 75, 25));
        // Close only hides the window; form2 still exists afterwards, so it can be checked with
        // isHidden.
        form2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form2));
        form2.btnClose->click();
        QVERIFY(form2.isHidden());
    }

private:
    // Built once, on first call, as a function-local static and returned by reference. The data
    // function and the test therefore index the same vector, so a row index always names the same
    // control.
    static const std::vector<ControlRow> &rows()
    {
        static const std::vector<ControlRow> r = {
            // toolbar
            {"Panel1", "QFrame", {}},
            {"btnRecord", "QToolButton", "RECORD", 0, 0},
            {"btnPause", "QToolButton", "PAUSE", 1, 1},
            {"btnSnap", "QToolButton", "SNAP", 0},
            {"btnServerOn", "QToolButton", "ON", 1, 0},
            {"btnServerOff", "QToolButton", "OFF", 1, 1},
            {"Label11", "QLabel", "SERVER ACTIVE", -1, -1, 1},
            {"Shape2", "ShapeWidget", {}, -1, -1, 1},
            {"Label20", "QLabel", "RECORDING", -1, -1, 1},
            {"btnFolder", "QToolButton", "FOLDER", 1},
            {"btnFolderMore", "QToolButton", {}, 1},
            {"btnPlayer", "QToolButton", "PLAYER", 0},
            {"btmMainHelp", "QToolButton", "HELP", 1},
            {"PageControl1", "QTabWidget", {}},
            // Video
            {"TabSheet1", "QWidget", {}},
            {"VideoWindow", "QFrame", {}},
            {"Panel2", "QFrame", {}},
            {"cbComboBox1", "QComboBox", ""},
            {"btnCrossbar", "QPushButton", "Crossbar", 1},
            {"btnProperties", "QPushButton", "Properties", 1},
            // Record
            {"TabSheet2", "QWidget", {}},
            {"spQuality", "ClampSpinBox", "50"},
            {"spFrames", "ClampSpinBox", "1000"},
            {"Label8", "QLabel", {}},
            {"rbYMD", "QRadioButton", "Year/month/day", 1, 1},
            {"rbDMY", "QRadioButton", "Day/month/year", 1, 0},
            {"edMovies", "QLineEdit", "", 1},
            {"btnBrowseMJPEG", "QPushButton", "Browse", 1},
            {"edSnapshots", "QLineEdit", "", 1},
            {"btnBrowseSnaps", "QPushButton", "Browse", 1},
            {"cbAutorecord", "QCheckBox", "Start recording automatically", -1, 1},
            {"cbDelete", "QCheckBox", "Delete files older than", 1, 0},
            {"spDays", "ClampSpinBox", "5"},
            {"DateTimePicker1", "QTimeEdit", {}},
            {"cbRecycle", "QCheckBox", "Send files to the Recycle Bin", 1, 1},
            {"btnDelete", "QPushButton", "Delete Now", 1},
            // Overlay
            {"TabSheet3", "QWidget", {}},
            {"Panel4", "QFrame", {}},
            {"Image1", "ImageBox", {}},
            {"cbUseOverlay", "QCheckBox", "Use overlay", 1, 1},
            {"edOverlay", "QLineEdit", "dd/mm/YYYY HH:MM:SS"},
            {"btnFont", "QPushButton", "Font", 1},
            {"btnHelp", "QPushButton", "Help", 1},
            {"FontDialog1", "QFontDialog", {}, -1, -1, 1},
            // Web Server
            {"TabSheet4", "QWidget", {}},
            {"cbLocalHost", "QComboBox", ""},
            {"edPort", "QLineEdit", "80"},
            {"cbServer", "QCheckBox", "Start server automatically", 1, 0},
            {"edRoot", "QLineEdit", ""},
            {"btnBrowseRoot", "QPushButton", "Browse", 1},
            {"edImage", "QLineEdit", "image1.jpg"},
            {"cbForceImage", "QCheckBox",
             "Create image even when server isn't active (For use by an external server)", 1, 0},
            {"cbAuth", "QCheckBox", "Authorisation required", 1, 0},
            {"edUsername", "QLineEdit", ""},
            {"edPassword", "PasswordEdit", ""},
            {"cbShow", "QCheckBox", "Show characters", 1, 0},
            {"cbEnableRemote", "QCheckBox", "Enable remote switching", 1, 0},
            {"edKey", "QLineEdit", "9695"},
            {"btnSetPort", "QPushButton", "Set Port", 1},
            {"btnOpenPort", "QPushButton", "Open Port"},
            {"ComLed1", "LedWidget", {}},
            {"btnTest", "QPushButton", "Test", 0},
            {"Label33", "QLabel", "COM"},
            {"Label34", "QLabel", {}},
            // System
            {"TabSheet5", "QWidget", {}},
            {"edPlayer", "QLineEdit", ""},
            {"btnBrowsePlayer", "QPushButton", "Browse", 1},
            {"btnDefault", "QPushButton", "Default Player", 1},
            {"cbMinimize", "QCheckBox", "Minimize to notification area", 1, 0},
            {"cbStartMinimized", "QCheckBox", "Start minimized", 1, 0},
            {"cbPrompt", "QCheckBox", "Prompt before closing", 1, 1},
            {"Label28", "QLabel", "Kestrune. Version 1.3 - Jan 09 2017"},
            {"StatusBar1", "PanelStatusBar", {}},
            // menus and tray
            {"PopupMenu1", "QMenu", {}},
            {"RestoreKestrune1", "QAction", "Restore Kestrune", 1},
            {"CloseKestrune1", "QAction", "Close Kestrune", 1},
            {"PopupMenu2", "QMenu", {}},
            {"mnuSnaps", "QAction", "Open Snapshots folder...", 1},
            {"mnuVideo", "QAction", "Open Video folder...", 1},
            {"OpenWebfolder1", "QAction", "Open Web folder...", 1},
            {"TrayIcon", "QSystemTrayIcon", {}},
        };
        return r;
    }
};

QTEST_MAIN(TestRecorderWindows)
#include "tst_recorder_windows.moc"
