// Every caption, hint and menu text that the windows of both programs show, against one table: a text
// missing from a window and a text the table does not know both fail, so no wording drifts unseen.
// Then the messages that the programs' own handlers show, each through the control that leads to it.
#include "platform/core/app_paths.h"
#include "platform/serial/serial_settings.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/password_edit.h"
#include "recorder/window/serial_setup_dialog.h"
#include "tests/support/test_support.h"

#include "player/window/form1.h"
#include "tests/support/player_test_access.h"
#include "player/window/form2.h"
#include "player/window/form3.h"
#include "player/window/form4.h"
#include "recorder/window/form1.h"
#include "recorder/window/form2.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using namespace kestrune;
using namespace tovaline;

namespace {

// One text a window shows: its window, the object's name (empty for an unnamed label or group), what
// kind of text it is, and the text.
struct Caption {
    const char *window;
    // An empty name here matches only objects whose objectName is empty, because key() writes both
    // as "(unnamed)".
    const char *object;
    const char *kind; // "title", "text", "tab", "tip", "menu"
    const char *text;
};

// Window texts and table rows both go through this one format, so comparing is plain string
// equality; for example, "Kestrune", "", "text", "Host" gives Kestrune / (unnamed) / text: "Host".
QString key(const QString &window, const QString &object, const QString &kind, const QString &text)
{
    return window + QLatin1String(" / ") + (object.isEmpty() ? QStringLiteral("(unnamed)") : object)
           + QLatin1String(" / ") + kind + QLatin1String(": \"") + text + QLatin1Char('"');
}

// Qt's own dialogs (font, file) carry Qt's wording, not the program's.
bool insideQtDialog(const QWidget *w)
{
    // Walks up the parent chain, so anything nested at any depth inside a font or file dialog is
    // skipped, not just the dialog itself.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const QFontDialog *>(p) || qobject_cast<const QFileDialog *>(p))
            return true;
    return false;
}

// Appends one key for each non-empty text found on root and every widget below it, root first,
// then the children in findChildren order.
void collect(const QString &window, QWidget *root, QStringList &out)
{
    // Empty texts are dropped, so a widget with no tooltip or no caption adds nothing and needs no
    // row in the table.
    auto add = [&](const QObject *o, const char *kind, const QString &text) {
        if (!text.isEmpty())
            out << key(window, o->objectName(), QLatin1String(kind), text);
    };
    // Root's own title is taken here once; the loop below adds titles only for other top-level
    // widgets.
    if (root->isWindow())
        add(root, "title", root->windowTitle());
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (insideQtDialog(w))
            continue;
        // A QMenu is a window of its own, but its title is filed as "menu" further down rather
        // than as a title.
        if (w != root && w->isWindow() && !qobject_cast<QMenu *>(w))
            add(w, "title", w->windowTitle());
        // Menus give no tooltip entry; every other widget, root included, adds its tooltip when it
        // has one.
        if (!qobject_cast<QMenu *>(w))
            add(w, "tip", w->toolTip());
        // The branches are exclusive, so each widget adds at most one caption besides its title
        // and tooltip. Buttons whose parent is a QTabBar are skipped, and tab captions are filed
        // under the page widget's name, which is why the table lists "TabSheet1" and the like.
        if (auto *l = qobject_cast<QLabel *>(w))
            add(l, "text", l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !w->parentWidget()->inherits("QTabBar"))
            add(b, "text", b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            add(g, "text", g->title());
        else if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                add(t->widget(i), "tab", t->tabText(i));
        else if (auto *m = qobject_cast<QMenu *>(w)) {
            // The menu's own title, then each plain action. Separators are skipped, and so is an
            // action that opens a submenu, whose title is collected when that QMenu itself is
            // visited.
            add(m, "menu", m->title());
            for (QAction *a : m->actions())
                if (!a->isSeparator() && !a->menu())
                    add(a, "menu", a->text());
        }
    }
    // A tray icon is a QObject, not a QWidget, so the widget search above never reaches it.
    for (QSystemTrayIcon *tray : root->findChildren<QSystemTrayIcon *>())
        add(tray, "tip", tray->toolTip());
}

// Lists what the table and the window disagree on.
QString compare(const QStringList &shown, const QList<Caption> &table)
{
    // Table rows are turned into keys exactly as collect() builds them, so a row matches only when
    // window, name, kind and text all agree.
    QStringList expected;
    for (const Caption &c : table)
        expected << key(QLatin1String(c.window), QLatin1String(c.object), QLatin1String(c.kind), QString::fromUtf8(c.text));
    QStringList diff;
    // Membership is tested with contains, so counts are not compared: a text shown twice satisfies
    // a single row.
    for (const QString &e : expected)
        if (!shown.contains(e))
            diff << QLatin1String("missing    ") + e;
    for (const QString &s : shown)
        if (!expected.contains(s))
            diff << QLatin1String("unexpected ") + s;
    // All missing entries come first, then all unexpected ones, one per line; an empty result
    // means the window and the table agree.
    return diff.join(QLatin1Char('\n'));
}

// The texts in the order the windows show them. Captions that the design leaves open (group titles,
// the labels of the Record tab's spin boxes, the server buttons) are marked as our own wording.
// clang-format off
const QList<Caption> kRecorder = {
    // Kestrune
    {"Kestrune", "Form1", "title", "Kestrune"},
    {"Kestrune", "btnRecord", "text", "RECORD"},
    {"Kestrune", "btnPause", "text", "PAUSE"},
    {"Kestrune", "btnSnap", "text", "SNAP"},
    {"Kestrune", "lblServer", "text", "SERVER"},
    {"Kestrune", "btnServerOn", "text", "ON"}, // own wording
    {"Kestrune", "btnServerOff", "text", "OFF"}, // own wording
    {"Kestrune", "Label11", "text", "SERVER ACTIVE"},
    {"Kestrune", "Label20", "text", "RECORDING"},
    {"Kestrune", "btnFolder", "text", "FOLDER"},
    {"Kestrune", "btnPlayer", "text", "PLAYER"},
    {"Kestrune", "btmMainHelp", "text", "HELP"},
    {"Kestrune", "TabSheet1", "tab", "Video"},
    {"Kestrune", "TabSheet2", "tab", "Record"},
    {"Kestrune", "TabSheet3", "tab", "Overlay"},
    {"Kestrune", "TabSheet4", "tab", "Web Server"},
    {"Kestrune", "TabSheet5", "tab", "System"},
    {"Kestrune", "grpPlayer", "text", "Player"},
    {"Kestrune", "", "text", "Full path to Tovaline"},
    {"Kestrune", "btnBrowsePlayer", "text", "Browse"},
    {"Kestrune", "btnDefault", "text", "Default Player"},
    {"Kestrune", "grpWindow", "text", "Window"}, // own wording
    {"Kestrune", "cbMinimize", "text", "Minimize to notification area"},
    {"Kestrune", "cbStartMinimized", "text", "Start minimized"},
    {"Kestrune", "cbPrompt", "text", "Prompt before closing"},
    {"Kestrune", "Label28", "text", "Kestrune. Version 1.3 - Jan 09 2017"},
    {"Kestrune", "grpWebServer", "text", "Web server"}, // own wording
    {"Kestrune", "", "text", "Host"},
    {"Kestrune", "", "text", "Port"},
    {"Kestrune", "cbServer", "text", "Start server automatically"},
    {"Kestrune", "btnBrowseRoot", "text", "Browse"},
    {"Kestrune", "", "text", "Root folder"},
    {"Kestrune", "", "text", "Image name"},
    {"Kestrune", "cbForceImage", "text", "Create image even when server isn't active (For use by an external server)"},
    {"Kestrune", "cbAuth", "text", "Authorisation required"},
    {"Kestrune", "", "text", "Username"},
    {"Kestrune", "", "text", "Password"},
    {"Kestrune", "cbShow", "text", "Show characters"},
    {"Kestrune", "grpRemote", "text", "Remote switching"}, // own wording
    {"Kestrune", "cbEnableRemote", "text", "Enable remote switching"},
    {"Kestrune", "", "text", "Form action (Key):"},
    {"Kestrune", "Label33", "text", "COM"},
    {"Kestrune", "btnSetPort", "text", "Set Port"},
    {"Kestrune", "btnOpenPort", "text", "Open Port"},
    {"Kestrune", "btnTest", "text", "Test"},
    {"Kestrune", "lblDragOverlay", "text", "Drag overlay to required position with left mouse button"},
    {"Kestrune", "cbUseOverlay", "text", "Use overlay"},
    {"Kestrune", "", "text", "Date/time format"},
    {"Kestrune", "btnFont", "text", "Font"},
    {"Kestrune", "btnHelp", "text", "Help"},
    {"Kestrune", "grpFrames", "text", "Frames"}, // own wording
    {"Kestrune", "Label8", "text", "(1.0 fps)"}, // the rate at the design interval
    {"Kestrune", "", "text", "JPEG quality (%)"}, // own wording
    {"Kestrune", "", "text", "Frame interval (ms)"}, // own wording
    {"Kestrune", "rbYMD", "text", "Year/month/day"},
    {"Kestrune", "rbDMY", "text", "Day/month/year"},
    {"Kestrune", "", "text", "Movie file names"}, // own wording
    {"Kestrune", "grpFolders", "text", "Folders"}, // own wording
    {"Kestrune", "", "text", "MJPEG movies folder"},
    {"Kestrune", "btnBrowseMJPEG", "text", "Browse"},
    {"Kestrune", "", "text", "Snapshots folder"},
    {"Kestrune", "btnBrowseSnaps", "text", "Browse"},
    {"Kestrune", "cbAutorecord", "text", "Start recording automatically"},
    {"Kestrune", "grpMaintenance", "text", "Recorded MJPEG Files Maintenance "},
    {"Kestrune", "cbDelete", "text", "Delete files older than"},
    {"Kestrune", "", "text", "days"},
    {"Kestrune", "", "text", "at"},
    {"Kestrune", "", "text", "each day"},
    {"Kestrune", "cbRecycle", "text", "Send files to the Recycle Bin"},
    {"Kestrune", "btnDelete", "text", "Delete Now"},
    {"Kestrune", "", "text", "Video Source"},
    {"Kestrune", "btnCrossbar", "text", "Crossbar"},
    {"Kestrune", "btnProperties", "text", "Properties"},
    {"Kestrune", "RestoreKestrune1", "menu", "Restore Kestrune"},
    {"Kestrune", "CloseKestrune1", "menu", "Close Kestrune"},
    {"Kestrune", "mnuSnaps", "menu", "Open Snapshots folder..."},
    {"Kestrune", "mnuVideo", "menu", "Open Video folder..."},
    {"Kestrune", "OpenWebfolder1", "menu", "Open Web folder..."},
    {"Kestrune", "TrayIcon", "tip", "Kestrune"},
    // Date/time help
    {"Date/time help", "Form2", "title", "Date/Time Formatting"},
    {"Date/time help", "btnClose", "text", "Close"},
    // Port setup
    {"Port setup", "SetupDialog", "title", "Setup"},
    {"Port setup", "", "text", " Settings "},
    {"Port setup", "", "text", "Port"},
    {"Port setup", "", "text", "Baud rate"},
    {"Port setup", "", "text", "Data bits"},
    {"Port setup", "", "text", "Stop bits"},
    {"Port setup", "", "text", "Parity"},
    {"Port setup", "", "text", "Flow control"},
    {"Port setup", "btnOK", "text", "OK"},
    {"Port setup", "btnCancel", "text", "Cancel"},
};

// Texts are compared character for character, so the "\n\r" pairs in these tooltips must match the
// window's own text exactly.
const QList<Caption> kPlayer = {
    // Tovaline
    {"Tovaline", "Form1", "title", "Tovaline"},
    {"Tovaline", "File1", "menu", "File"},
    {"Tovaline", "Open1", "menu", "Open..."},
    {"Tovaline", "mnuSetAssoc", "menu", "Set File Associations..."},
    {"Tovaline", "mnuShowHint", "menu", "Show Tool-tip hints"},
    {"Tovaline", "Exit1", "menu", "Exit"},
    {"Tovaline", "mnuTools", "menu", "Export"},
    {"Tovaline", "mnuExportAsAVI", "menu", "Export file as .AVI"},
    {"Tovaline", "mnuStopExport", "menu", "Stop Export"},
    {"Tovaline", "mnuClear", "menu", "Clear selection markers"},
    {"Tovaline", "mnuRestoreLast", "menu", "Restore last selection markers"},
    {"Tovaline", "mnuBeep", "menu", "Play sound when complete"},
    {"Tovaline", "mnuVidOpts", "menu", "Show AVI file compression options"},
    {"Tovaline", "SetAVIframespersecond1", "menu", "Set AVI frames per second..."},
    {"Tovaline", "Help1", "menu", "Help"},
    {"Tovaline", "Help2", "menu", "Help..."},
    {"Tovaline", "About1", "menu", "About..."},
    {"Tovaline", "mnuOpen", "menu", "Open..."},
    {"Tovaline", "mnuHelp", "menu", "Help..."},
    {"Tovaline", "mnuAbout", "menu", "About..."},
    {"Tovaline", "ProgressBar1", "tip", "Left-click and drag to move slider.\n\rRight-click to set 'avi export' end-marker."},
    {"Tovaline", "btnOpen", "tip", "Open dialogue to select a movie"},
    {"Tovaline", "lblOpen", "text", "OPEN"},
    {"Tovaline", "btnHome", "tip", "Reset movie to beginning"},
    {"Tovaline", "btnHome", "text", "<<"},
    {"Tovaline", "lblHome", "text", "HOME"},
    {"Tovaline", "btnJogBack", "tip", "Jog back one frame.\n\rHold down to fast-reverse."},
    {"Tovaline", "btnJogBack", "text", "<"},
    {"Tovaline", "lblJogBack", "text", "BACK"},
    {"Tovaline", "btnRun", "tip", "Run movie"},
    {"Tovaline", "lblRun", "text", "RUN"},
    {"Tovaline", "btnStop", "tip", "Pause movie"},
    {"Tovaline", "btnStop", "text", "||"},
    {"Tovaline", "lblStop", "text", "PAUSE"},
    {"Tovaline", "btnJogForward", "tip", "Jog forward one frame.\n\rHold down to fast-forward."},
    {"Tovaline", "btnJogForward", "text", ">"},
    {"Tovaline", "lblJogForward", "text", "FWD"},
    {"Tovaline", "btnEnd", "tip", "Fast forward movie to the end"},
    {"Tovaline", "btnEnd", "text", ">>"},
    {"Tovaline", "lblEnd", "text", "END"},
    {"Tovaline", "btnSnap", "tip", "Take a snapshot of a frame"},
    {"Tovaline", "lblSnap", "text", "SNAP"},
    {"Tovaline", "spFrames", "tip", "Set delay between showing each frame"},
    {"Tovaline", "Label10", "text", "(10.0 fps)"}, // the rate at the design interval
    {"Tovaline", "lblFrames", "text", "FRAMES msec"},
    // Help
    {"Help", "Form2", "title", "Tovaline Help"},
    {"Help", "Label1", "text", "YouTube: Tutorial video"},
    {"Help", "Button1", "text", "Close"},
    // Associations
    {"Associations", "Form3", "title", "File Associations"},
    {"Associations", "Label1", "text", "Associate Motion JPEG Video files (*.mjpg and *.mjpeg) with Tovaline to open files by double-clicking or 'Open With'"},
    {"Associations", "Label2", "text", "(Un-check checkbox to remove the association)"},
    {"Associations", "cbSet", "text", "Set Association"},
    {"Associations", "btnOK", "text", "OK"},
    // AVI rate
    {"AVI rate", "Form4", "title", "Set AVI Frames Per Second"},
    {"AVI rate", "Label1", "text", "AVI Frames per second"},
    {"AVI rate", "btnClose", "text", "OK"},
};
// clang-format on

// Answers every modal window while it lives and keeps "title: text" of each (error boxes carry the
// program's name, %app below): a message box by its
// escape (else default) button, an input box by typing a wrong entry.
class CaptionWatch {
public:
    // Filled in the order the modals appear; the tests compare the whole list, so order and count
    // both matter.
    QStringList seen;

private:
    // Returns true in each case, after recording what the modal showed and arranging its answer.
    bool answer(QWidget *modal)
    {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << box->windowTitle() + QLatin1String(": ") + box->text();
            testsupport::ModalWatch::answerUsually(box);
        } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            // The wrong entry makes the form's own check fail, so after this prompt the form goes
            // on to show its "Incorrect Password." box.
            seen << input->windowTitle() + QLatin1String(": ") + input->labelText();
            QLineEdit *edit = input->findChild<QLineEdit *>();
            QTest::keyClicks(edit, QStringLiteral("wrong"));
            // Return is posted to the next turn of the event loop, after the typed text is in the
            // box, rather than sent at once.
            QTimer::singleShot(0, input, [input] { QTest::keyClick(input, Qt::Key_Return); });
        } else {
            // A modal of any other kind is recorded by its class name so the comparison fails
            // visibly, and is closed so the test does not stay blocked on it.
            seen << QLatin1String("unknown modal ") + modal->metaObject()->className();
            QTimer::singleShot(0, modal, &QWidget::close);
        }
        return true;
    }
    // The watch lives exactly as long as this object and calls answer on it for each modal it
    // sees.
    testsupport::ModalWatch m_watch{testsupport::ModalWatch::Answer([this](QWidget *w) { return answer(w); })};
};

} // namespace

// Registering both std::function types lets QTest::addColumn and QFETCH carry the driving lambdas
// as row data.
Q_DECLARE_METATYPE(std::function<void(kestrune::TForm1 &)>)
Q_DECLARE_METATYPE(std::function<void(tovaline::TForm1 &)>)

class TestCaptions : public QObject {
    Q_OBJECT
    testsupport::TempHome *m_home = nullptr;
    // Rebuilt for each test function by init and removed by cleanup, so no files or settings pass
    // from one test to the next.
    QTemporaryDir *m_exeDir = nullptr;

private slots:
    // Each test gets a fresh home folder that already has a Documents folder, and an empty folder
    // to stand as the program's location.
    void init()
    {
        m_home = new testsupport::TempHome;
        QDir(m_home->path()).mkpath(QStringLiteral("Documents"));
        m_exeDir = new QTemporaryDir;
    }
    void cleanup()
    {
        // The executable path is reset before the folder it points into is deleted.
        SetAppExecutablePathForTests(QString());
        delete m_exeDir;
        delete m_home;
    }

    void recorderWindows()
    {
        // The program is made to believe it lives in the temporary folder under the recorder's
        // name.
        SetAppExecutablePathForTests(m_exeDir->filePath(QStringLiteral("Kestrune")));
        kestrune::TForm1 form(nullptr, kestrune::TForm1::Creation::DesignOnly);
        kestrune::TForm2 form2;
        kestrune::SerialSetupDialog setup(SerialSettings{});
        QStringList shown;
        collect(QStringLiteral("Kestrune"), &form, shown);
        collect(QStringLiteral("Date/time help"), &form2, shown);
        collect(QStringLiteral("Port setup"), &setup, shown);
        // The list of differences is printed before the check, because the QVERIFY2 message only
        // refers to it.
        const QString diff = compare(shown, kRecorder);
        if (!diff.isEmpty())
            qWarning().noquote() << diff;
        QVERIFY2(diff.isEmpty(), "the texts differ from the table (listed above)");
    }

    void playerWindows()
    {
        SetAppExecutablePathForTests(m_exeDir->filePath(QStringLiteral("Tovaline")));
        // The fake argument list holds only the program name and is in force only while the four
        // windows are built; real arguments come back right after.
        tovaline::TForm1TestAccess::UseArguments({QStringLiteral("Tovaline")});
        tovaline::TForm1 form;
        tovaline::TForm2 form2;
        tovaline::TForm3 form3;
        tovaline::TForm4 form4;
        tovaline::TForm1TestAccess::UseRealArguments();
        QStringList shown;
        collect(QStringLiteral("Tovaline"), &form, shown);
        collect(QStringLiteral("Help"), &form2, shown);
        collect(QStringLiteral("Associations"), &form3, shown);
        collect(QStringLiteral("AVI rate"), &form4, shown);
        const QString diff = compare(shown, kPlayer);
        if (!diff.isEmpty())
            qWarning().noquote() << diff;
        QVERIFY2(diff.isEmpty(), "the texts differ from the table (listed above)");
    }

    // The recorder's messages, each reached through the control a user works.
    void recorderMessages_data()
    {
        using Drive = std::function<void(kestrune::TForm1 &)>;
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<QStringList>("messages");
        // Each entry is title, ": ", text, so a box titled "Confirm" whose text is "Confirm: close
        // Kestrune?" reads "Confirm: Confirm: close Kestrune?".
        QTest::newRow("close with the prompt on")
            << Drive([](kestrune::TForm1 &w) { w.close(); }) << QStringList{"Confirm: Confirm: close Kestrune?"};
        QTest::newRow("Crossbar with no source")
            << Drive([](kestrune::TForm1 &w) { QTest::mouseClick(w.btnCrossbar, Qt::LeftButton); })
            << QStringList{"%app: Error reading device driver crossbar properties."};
        QTest::newRow("Properties with no source")
            << Drive([](kestrune::TForm1 &w) { QTest::mouseClick(w.btnProperties, Qt::LeftButton); })
            << QStringList{"%app: Error reading device driver display properties."};
        // The password is "secret", so ticking Show characters asks for it. The watch types
        // "wrong", the two differ, and the form shows its message, which gives the two entries
        // expected.
        QTest::newRow("Show characters, a wrong password")
            << Drive([](kestrune::TForm1 &w) {
                   // The Web Server tab is made current before the password box is set and the
                   // checkbox is focused and ticked with Space.
                   w.PageControl1->setCurrentWidget(w.TabSheet4);
                   w.edPassword->setText(QStringLiteral("secret"));
                   w.cbShow->setFocus();
                   QTest::keyClick(w.cbShow, Qt::Key_Space);
               })
            << QStringList{"Password...: Type Password", "%app: Incorrect Password."};
        // Port 99999 is above 65535, so FormActivate binds nothing, reports the failure and names
        // the host then selected.
        QTest::newRow("Server On with a host that is no address")
            << Drive([](kestrune::TForm1 &w) {
                   w.edPort->setText(QStringLiteral("99999")); // no port: nothing is bound
                   QTest::mouseClick(w.btnServerOn, Qt::LeftButton);
               })
            << QStringList{"%app: Unable to assign address %host"};
    }
    // Each row builds a new form, shows it and waits for it to be exposed, so handlers that do
    // nothing while the form is hidden still run.
    void recorderMessages()
    {
        QFETCH(std::function<void(kestrune::TForm1 &)>, drive);
        QFETCH(QStringList, messages);
        SetAppExecutablePathForTests(m_exeDir->filePath(QStringLiteral("Kestrune")));
        kestrune::TForm1 form(nullptr, kestrune::TForm1::Creation::DesignOnly);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The watch is made only after the form is up, so only modals caused by the drive are
        // recorded.
        CaptionWatch watch;
        drive(form);
        // The placeholders are filled in after the drive, when the host list holds whatever
        // FormActivate chose.
        messages.replaceInStrings(QStringLiteral("%host"), form.cbLocalHost->currentText());
        messages.replaceInStrings(QStringLiteral("%app"), QCoreApplication::applicationName());
        // Keeps processing events until the lists match or the timeout passes, since the input
        // dialog's Return and the boxes after it arrive on later turns of the event loop.
        QTRY_COMPARE(watch.seen, messages);
    }

    // The player's messages that need no movie.
    void playerMessages_data()
    {
        using Drive = std::function<void(tovaline::TForm1 &)>;
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("About") << Drive([](tovaline::TForm1 &w) { w.About1->trigger(); })
                               << QStringList{"Tovaline: Tovaline v1.0.2"};
        // A right-click on the status bar is expected to give the same About box as the menu.
        QTest::newRow("About from the status bar")
            << Drive([](tovaline::TForm1 &w) { QTest::mouseClick(w.StatusBar1, Qt::RightButton); })
            << QStringList{"Tovaline: Tovaline v1.0.2"};
        // With no start and end markers set, exporting only shows the explanation and exports
        // nothing.
        QTest::newRow("Export without markers")
            << Drive([](tovaline::TForm1 &w) { w.mnuExportAsAVI->trigger(); })
            << QStringList{"Tovaline: Select the Start and End points for the exported avi file."};
    }
    void playerMessages()
    {
        QFETCH(std::function<void(tovaline::TForm1 &)>, drive);
        QFETCH(QStringList, messages);
        // The same steps as the recorder's rows, but with the player's name and the short argument
        // list used only while the window is built.
        SetAppExecutablePathForTests(m_exeDir->filePath(QStringLiteral("Tovaline")));
        tovaline::TForm1TestAccess::UseArguments({QStringLiteral("Tovaline")});
        tovaline::TForm1 form;
        tovaline::TForm1TestAccess::UseRealArguments();
        tovaline::TForm1TestAccess::SetFirstActivationDone(form, true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        CaptionWatch watch;
        drive(form);
        QTRY_COMPARE(watch.seen, messages);
    }
};

// Creates the application object and runs every private slot above as a test function, with init
// and cleanup around each one.
QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
