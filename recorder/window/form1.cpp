#include "recorder/window/form1.h"

#include "recorder/window/form2.h"
#include "platform/core/process_signals.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/event_hooks.h"
#include "platform/widgets/password_edit.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace kestrune {

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent, Creation creation) : QMainWindow(parent)
{
    Form1 = this;
    BuildControls();
    m_writeErrorHold = new QTimer(this);
    m_writeErrorHold->setSingleShot(true);
    WireEvents();
    if (creation == Creation::Full) {
        m_created = true;
        GuardedCall([this] { FormCreate(); }, this);
    }
}

TForm1::~TForm1()
{
    if (m_created)
        GuardedCall([this] { FormDestroy(); }, this);
    if (Form1 == this)
        Form1 = nullptr;
}

// Every handler runs guarded: no exception crosses the event loop.
#define HANDLER(call) [this](auto &&...) { GuardedCall([&] { call; }, this); }

void TForm1::WireEvents()
{
    // frame tick
    connect(tmrFrames, &QTimer::timeout, this, HANDLER(tmrFramesTimer()));
    connect(m_writeErrorHold, &QTimer::timeout, this, HANDLER(ApplyFrameTimerRule()));
    connect(spFrames, &ClampSpinBox::valueChanged, this, HANDLER(spFramesChange()));
    connect(btnRecord, &QToolButton::clicked, this, HANDLER(btnRecordClick()));
    connect(btnPause, &QToolButton::clicked, this, HANDLER(btnPauseClick()));
    connect(cbAutorecord, &QCheckBox::toggled, this, HANDLER(cbAutorecordClick()));
    connect(btnSnap, &QToolButton::clicked, this, HANDLER(btnSnapClick()));
    OnKeyPress(edOverlay, [this](QChar &key) { GuardedCall([&] { edOverlayKeyPress(key); }, this); });

    // web settings copy
    for (QCheckBox *box : {cbAuth, cbEnableRemote})
        connect(box, &QCheckBox::toggled, this, HANDLER(PublishWebSettings()));
    for (QLineEdit *edit : {edUsername, static_cast<QLineEdit *>(edPassword), edRoot, edKey})
        connect(edit, &QLineEdit::textChanged, this, HANDLER(PublishWebSettings()));

    // web server control
    connect(btnServerOn, &QToolButton::clicked, this, HANDLER(btnServerOnClick()));
    connect(btnServerOff, &QToolButton::clicked, this, HANDLER(btnServerOffClick()));
    connect(cbServer, &QCheckBox::toggled, this, HANDLER(cbServerClick()));
    connect(btnBrowseRoot, &QPushButton::clicked, this, HANDLER(btnBrowseRootClick()));
    OnFocusOut(btnBrowseRoot, [this] { GuardedCall([&] { btnBrowseRootExit(); }, this); });
    OnMouseMove(edRoot, [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { edRootMouseMove(b, m, x, y); }, this);
    });
    OnFocusOut(edImage, [this] { GuardedCall([&] { edImageExit(); }, this); });
    connect(cbShow, &QCheckBox::toggled, this, HANDLER(cbShowClick()));

    // remote switching
    connect(btnSetPort, &QPushButton::clicked, this, HANDLER(btnSetPortClick()));
    connect(btnOpenPort, &QPushButton::clicked, this, HANDLER(btnOpenPortClick()));
    connect(btnTest, &QPushButton::clicked, this, HANDLER(btnTestClick()));
    connect(cbEnableRemote, &QCheckBox::toggled, this, HANDLER(cbEnableRemoteClick()));
    WireKeyBox();

    // maintenance
    connect(tmrOneMinute, &QTimer::timeout, this, HANDLER(tmrOneMinuteTimer()));
    connect(cbDelete, &QCheckBox::toggled, this, HANDLER(cbDeleteClick()));
    connect(btnDelete, &QPushButton::clicked, this, HANDLER(btnDeleteClick()));

    // capture source
    connect(cbComboBox1, &DropDownComboBox::dropDown, this, HANDLER(cbComboBox1DropDown()));
    connect(cbComboBox1, &DropDownComboBox::closeUp, this, HANDLER(cbComboBox1CloseUp()));
    connect(btnCrossbar, &QPushButton::clicked, this, HANDLER(btnCrossbarClick()));
    connect(btnProperties, &QPushButton::clicked, this, HANDLER(btnPropertiesClick()));

    // overlay preview
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (isVisible())
            RunTabShow(index);
    });
    connect(tmrUpdateOverlay, &QTimer::timeout, this, HANDLER(tmrUpdateOverlayTimer()));
    connect(btnFont, &QPushButton::clicked, this, HANDLER(btnFontClick()));

    // folders, player and help
    connect(btnBrowseMJPEG, &QPushButton::clicked, this, HANDLER(btnBrowseMJPEGClick()));
    connect(btnBrowseSnaps, &QPushButton::clicked, this, HANDLER(btnBrowseSnapsClick()));
    connect(edMovies, &QLineEdit::textChanged, this, HANDLER(edMoviesChange()));
    connect(edSnapshots, &QLineEdit::textChanged, this, HANDLER(edSnapshotsChange()));
    connect(btnFolder, &QToolButton::clicked, this, HANDLER(btnFolderClick()));
    connect(btnFolderMore, &QToolButton::clicked, this, HANDLER(btnFolderMoreClick()));
    connect(mnuSnaps, &QAction::triggered, this, HANDLER(mnuSnapsClick()));
    connect(mnuVideo, &QAction::triggered, this, HANDLER(mnuVideoClick()));
    connect(OpenWebfolder1, &QAction::triggered, this, HANDLER(OpenWebfolder1Click()));
    connect(btnBrowsePlayer, &QPushButton::clicked, this, HANDLER(btnBrowsePlayerClick()));
    connect(btnDefault, &QPushButton::clicked, this, HANDLER(btnDefaultClick()));
    connect(edPlayer, &QLineEdit::textChanged, this, HANDLER(edPlayerChange()));
    connect(btnPlayer, &QToolButton::clicked, this, HANDLER(btnPlayerClick()));
    connect(btmMainHelp, &QToolButton::clicked, this, HANDLER(btmMainHelpClick()));
    connect(btnHelp, &QPushButton::clicked, this, HANDLER(btnHelpClick()));

    // notification area
    connect(cbMinimize, &QCheckBox::toggled, this, HANDLER(cbMinimizeClick()));
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            GuardedCall([&] { TrayIconClick(); }, this);
    });
    connect(RestoreKestrune1, &QAction::triggered, this, HANDLER(RestoreKestrune1Click()));
    connect(CloseKestrune1, &QAction::triggered, this, HANDLER(CloseKestrune1Click()));
    connect(tmrStartMinimized, &QTimer::timeout, this, HANDLER(tmrStartMinimizedTimer()));
}

#undef HANDLER

void TForm1::RunTabShow(int index)
{
    GuardedCall(
        [&] {
            switch (index) {
            case 0: TabSheet1Show(); break;
            case 1: TabSheet2Show(); break;
            case 2: TabSheet3Show(); break;
            case 3: TabSheet4Show(); break;
            case 4: TabSheet5Show(); break;
            default: break;
            }
        },
        this);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    GuardedCall([this] { FormShow(); }, this);
    RunTabShow(PageControl1->currentIndex());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    bool CanClose = true;
    try {
        FormCloseQuery(CanClose);
    } catch (...) {
        CanClose = false; // a failing close query keeps the window open
        ShowErrorBoxForCurrentException(this);
    }
    if (!CanClose) {
        event->ignore();
        return;
    }
    event->accept();
    emit FormClosed();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        GuardedCall([this] { WindowMinimized(); }, this);
        return;
    }
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        // Activation counts when the user comes from another window of the program, not back from
        // a modal dialog or message box, nor from another program.
        const bool fire = m_activationFromOwnWindow;
        m_activationFromOwnWindow = false;
        if (fire)
            GuardedCall([this] { FormActivate(); }, this);
    } else {
        QWidget *next = QApplication::activeWindow();
        m_activationFromOwnWindow = next && next != this && !next->isModal()
                                    && next->windowModality() == Qt::NonModal;
        if (!next)
            m_activationFromOwnWindow = false;
    }
}

} // namespace kestrune

int RecorderMain(int argc, char **argv)
{
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // A termination signal or a logout saves the settings as a close does, without the question; a
    // signal that comes while start-up still runs is carried out once the window exists.
    kestrune::TForm1 *ready = nullptr;
    bool terminate = false;
    // Boxes that open after such a signal (a start-up error, a write error of the last frame) are
    // closed at once.
    QTimer dismiss;
    dismiss.setInterval(10);
    QObject::connect(&dismiss, &QTimer::timeout, &app, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&](int) {
        terminate = true;
        dismiss.start();
        if (ready)
            ready->SaveAtShutdown();
        QCoreApplication::exit(0); // ends every event loop, those of open boxes included
    });
    int rc = 0;
    {
        kestrune::TForm1 form;
        kestrune::TForm2 form2;
        QObject::connect(&form, &kestrune::TForm1::FormClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
#if QT_CONFIG(sessionmanager)
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager &) {
            form.SaveAtShutdown();
        });
#endif
        if (terminate) {
            form.SaveAtShutdown();
            return 0;
        }
        ready = &form;
        form.show();
        rc = app.exec();
        ready = nullptr;
    }
    return rc;
}
