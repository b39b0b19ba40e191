/*
 * Builds the main recorder window, connects its widgets, timers, tray icon, web server and serial
 * port to their TForm1 handlers, and runs the application. The constructor builds the controls,
 * centres the window, creates the write-error hold timer and wires the events, all before the
 * form-create step, so that step finds every connection in place. Tab pages run their show handler
 * only while the window is visible, and a first show runs FormShow and the current tab's handler.
 * RecorderMain checks for the needed files, creates both forms, routes termination signals and
 * logout to SaveAtShutdown, shows the window and runs the event loop until FormClosed queues a
 * quit.
 */
#include "recorder/window/form1.h"

#include "recorder/window/form2.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/event_hooks.h"
#include "platform/widgets/password_edit.h"
#include "platform/widgets/program_start.h"
#include "platform/widgets/window_frame.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSessionManager>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace kestrune {

// Starts out null and is handed to RunFormCreate together with the creation mode.
TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent, Creation creation) : WindowShell(parent)
{
    BuildControls();
    // The window opens centred on the screen; the boxes of start-up are placed over it there.
    MoveToScreenCentre(this);
    // The hold timer has to exist before WireEvents, which connects its timeout.
    m_writeErrorHold = new QTimer(this);
    m_writeErrorHold->setSingleShot(true);
    WireEvents();
    // The form-create step runs last, once every signal is connected.
    RunFormCreate(creation, Form1);
}

void TForm1::WireEvents()
{
    // frame tick
    connect(tmrFrames, &QTimer::timeout, this, Handler(&TForm1::tmrFramesTimer));
    // When the write-error hold ends, the frame timer rule is applied again.
    connect(m_writeErrorHold, &QTimer::timeout, this, Handler(&TForm1::ApplyFrameTimerRule));
    connect(spFrames, &ClampSpinBox::valueChanged, this, Handler(&TForm1::spFramesChange));
    connect(btnRecord, &QToolButton::clicked, this, Handler(&TForm1::btnRecordClick));
    connect(btnPause, &QToolButton::clicked, this, Handler(&TForm1::btnPauseClick));
    connect(cbAutorecord, &QCheckBox::toggled, this, Handler(&TForm1::cbAutorecordClick));
    connect(btnSnap, &QToolButton::clicked, this, Handler(&TForm1::btnSnapClick));
    OnKeyPress(edOverlay, Handler(&TForm1::edOverlayKeyPress));

    // web server
    HTTPServer1.setHandler([this](const http::HttpRequest &rq, http::HttpResponse &rs) { HTTPServer1CommandGet(rq, rs); });
    // A stop sends the key writes still waiting for the port away, so the connection threads end
    // within the stop's wait.
    HTTPServer1.setStoppingHook([this] { ComPort1.callOffQueue(); });

    // web settings copy
    for (QCheckBox *box : {cbAuth, cbEnableRemote})
        connect(box, &QCheckBox::toggled, this, Handler(&TForm1::PublishWebSettings));
    // edPassword is cast so the braced list has a single element type.
    for (QLineEdit *edit : {edUsername, static_cast<QLineEdit *>(edPassword), edRoot, edKey})
        connect(edit, &QLineEdit::textChanged, this, Handler(&TForm1::PublishWebSettings));

    // web server control
    connect(btnServerOn, &QToolButton::clicked, this, Handler(&TForm1::btnServerOnClick));
    connect(btnServerOff, &QToolButton::clicked, this, Handler(&TForm1::btnServerOffClick));
    connect(cbServer, &QCheckBox::toggled, this, Handler(&TForm1::cbServerClick));
    connect(btnBrowseRoot, &QPushButton::clicked, this, Handler(&TForm1::btnBrowseRootClick));
    OnFocusOut(btnBrowseRoot, Handler(&TForm1::btnBrowseRootExit));
    OnMouseMove(edRoot, Handler(&TForm1::edRootMouseMove));
    OnFocusOut(edImage, Handler(&TForm1::edImageExit));
    connect(cbShow, &QCheckBox::toggled, this, Handler(&TForm1::cbShowClick));

    // remote switching
    ComPort1.setEvents([this] { ComPort1AfterOpen(); }, [this] { ComPort1AfterClose(); });
    connect(btnSetPort, &QPushButton::clicked, this, Handler(&TForm1::btnSetPortClick));
    connect(btnOpenPort, &QPushButton::clicked, this, Handler(&TForm1::btnOpenPortClick));
    connect(btnTest, &QPushButton::clicked, this, Handler(&TForm1::btnTestClick));
    connect(cbEnableRemote, &QCheckBox::toggled, this, Handler(&TForm1::cbEnableRemoteClick));
    WireKeyBox();

    // maintenance
    connect(tmrOneMinute, &QTimer::timeout, this, Handler(&TForm1::tmrOneMinuteTimer));
    connect(cbDelete, &QCheckBox::toggled, this, Handler(&TForm1::cbDeleteClick));
    connect(btnDelete, &QPushButton::clicked, this, Handler(&TForm1::btnDeleteClick));

    // capture source
    connect(cbComboBox1, &DropDownComboBox::dropDown, this, Handler(&TForm1::cbComboBox1DropDown));
    connect(cbComboBox1, &DropDownComboBox::closeUp, this, Handler(&TForm1::cbComboBox1CloseUp));
    connect(btnCrossbar, &QPushButton::clicked, this, Handler(&TForm1::btnCrossbarClick));
    connect(btnProperties, &QPushButton::clicked, this, Handler(&TForm1::btnPropertiesClick));

    // overlay preview
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (isVisible())
            RunTabShow(index);
    });
    connect(tmrUpdateOverlay, &QTimer::timeout, this, Handler(&TForm1::tmrUpdateOverlayTimer));
    connect(btnFont, &QPushButton::clicked, this, Handler(&TForm1::btnFontClick));

    // folders, player and help
    connect(btnBrowseMJPEG, &QPushButton::clicked, this, Handler(&TForm1::btnBrowseMJPEGClick));
    connect(btnBrowseSnaps, &QPushButton::clicked, this, Handler(&TForm1::btnBrowseSnapsClick));
    connect(edMovies, &QLineEdit::textChanged, this, Handler(&TForm1::edMoviesChange));
    connect(edSnapshots, &QLineEdit::textChanged, this, Handler(&TForm1::edSnapshotsChange));
    connect(btnFolder, &QToolButton::clicked, this, Handler(&TForm1::btnFolderClick));
    connect(btnFolderMore, &QToolButton::clicked, this, Handler(&TForm1::btnFolderMoreClick));
    connect(mnuSnaps, &QAction::triggered, this, Handler(&TForm1::mnuSnapsClick));
    connect(mnuVideo, &QAction::triggered, this, Handler(&TForm1::mnuVideoClick));
    connect(OpenWebfolder1, &QAction::triggered, this, Handler(&TForm1::OpenWebfolder1Click));
    connect(btnBrowsePlayer, &QPushButton::clicked, this, Handler(&TForm1::btnBrowsePlayerClick));
    connect(btnDefault, &QPushButton::clicked, this, Handler(&TForm1::btnDefaultClick));
    connect(edPlayer, &QLineEdit::textChanged, this, Handler(&TForm1::edPlayerChange));
    connect(btnPlayer, &QToolButton::clicked, this, Handler(&TForm1::btnPlayerClick));
    connect(btmMainHelp, &QToolButton::clicked, this, Handler(&TForm1::btmMainHelpClick));
    connect(btnHelp, &QPushButton::clicked, this, Handler(&TForm1::btnHelpClick));

    // notification area
    connect(cbMinimize, &QCheckBox::toggled, this, Handler(&TForm1::cbMinimizeClick));
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Only the plain click restores the window; double clicks and context-menu requests are
        // ignored here.
        if (r == QSystemTrayIcon::Trigger)
            Guarded([&] { TrayIconClick(); });
    });
    connect(RestoreKestrune1, &QAction::triggered, this, Handler(&TForm1::RestoreKestrune1Click));
    connect(CloseKestrune1, &QAction::triggered, this, Handler(&TForm1::CloseKestrune1Click));
    connect(tmrStartMinimized, &QTimer::timeout, this, Handler(&TForm1::tmrStartMinimizedTimer));
}

void TForm1::RunTabShow(int index)
{
    // Indexes 0 to 4 map to the five tab sheets; any other index does nothing.
    Guarded([&] {
        switch (index) {
        case 0: TabSheet1Show(); break;
        case 1: TabSheet2Show(); break;
        case 2: TabSheet3Show(); break;
        case 3: TabSheet4Show(); break;
        case 4: TabSheet5Show(); break;
        default: break;
        }
    });
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shows coming from the window system, such as a restore after minimising, do not run FormShow
    // again.
    if (event->spontaneous())
        return;
    Guarded([this] { FormShow(); });
    RunTabShow(PageControl1->currentIndex());
}

} // namespace kestrune

int RecorderMain(int argc, char **argv)
{
    IgnoreFileSizeSignal();
    // A missing file ends the program with code 1 before any window or QApplication exists.
    if (!EnoughFilesToRun(argc, argv, QStringLiteral("Kestrune"), kestrune::kFilesNeeded))
        return 1;
    QApplication app(argc, argv);
    // Hiding to the tray closes the last visible window, so quitting is left to FormClosed.
    app.setQuitOnLastWindowClosed(false);
    // A termination signal or a logout saves the settings as a close does, without the question; a
    // signal that comes while start-up still runs is carried out once the window exists.
    SignalShutdown shutdown;
    int rc = 0;
    {
        kestrune::TForm1 form;
        kestrune::TForm2 form2;
        // Queued, so the quit runs after the close handling has fully returned.
        QObject::connect(&form, &kestrune::TForm1::FormClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
#if QT_CONFIG(sessionmanager)
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager &) {
            form.SaveAtShutdown();
        });
#endif
        // A signal that arrived while the forms were being built saves at once and exits with 0,
        // without showing the window.
        if (shutdown.requested()) {
            form.SaveAtShutdown();
            return 0;
        }
        // From here on a signal saves through this form; the hook is cleared before the form is
        // destroyed so it can never reach a dead form.
        shutdown.setSave([&form] { form.SaveAtShutdown(); });
        CentreOnScreen(&form);
        form.show();
        // A signal during a box of the first show (a camera in use) has ended that box's loop only.
        if (!shutdown.requested())
            rc = app.exec();
        shutdown.setSave({});
    }
    // rc stays 0 when a shutdown request ended the first show before the event loop started.
    return rc;
}
