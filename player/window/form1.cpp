#include "player/window/form1.h"

#include "player/window/form2.h"
#include "player/window/form3.h"
#include "player/window/form4.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/event_hooks.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/shape_widget.h"
#include "platform/widgets/window_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace tovaline {

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent, Creation creation) : QMainWindow(parent)
{
    Form1 = this;
    BuildControls();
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
    // navigator
    connect(btnOpen, &QToolButton::clicked, this, HANDLER(btnOpenClick()));
    connect(Open1, &QAction::triggered, this, HANDLER(btnOpenClick()));
    connect(mnuOpen, &QAction::triggered, this, HANDLER(btnOpenClick()));
    connect(btnHome, &QToolButton::clicked, this, HANDLER(btnHomeClick()));
    connect(btnJogForward, &QToolButton::clicked, this, HANDLER(btnJogForwardClick()));
    connect(btnJogBack, &QToolButton::clicked, this, HANDLER(btnJogBackClick()));
    connect(btnEnd, &QToolButton::clicked, this, HANDLER(btnEndClick()));
    OnMouseDown(ProgressBar1, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { ProgressBar1MouseDown(b, m, x, y); }, this);
    });
    OnMouseMove(ProgressBar1, [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { ProgressBar1MouseMove(b, m, x, y); }, this);
    });

    // playback
    connect(btnRun, &QToolButton::clicked, this, HANDLER(btnRunClick()));
    connect(btnStop, &QToolButton::clicked, this, HANDLER(btnStopClick()));
    connect(tmrFrames, &QTimer::timeout, this, HANDLER(tmrFramesTimer()));
    connect(spFrames, &ClampSpinBox::valueChanged, this, HANDLER(spFramesChange()));
    OnMouseDown(btnJogForward, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { btnJogForwardMouseDown(b, m, x, y); }, this);
    });
    OnMouseUp(btnJogForward, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { btnJogForwardMouseUp(b, m, x, y); }, this);
    });
    OnMouseDown(btnJogBack, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { btnJogBackMouseDown(b, m, x, y); }, this);
    });
    OnMouseUp(btnJogBack, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { btnJogBackMouseUp(b, m, x, y); }, this);
    });
    connect(tmrJogF, &QTimer::timeout, this, HANDLER(tmrJogFTimer()));
    connect(tmrJogB, &QTimer::timeout, this, HANDLER(tmrJogBTimer()));

    // window
    connect(btnSnap, &QToolButton::clicked, this, HANDLER(btnSnapClick()));
    connect(Help2, &QAction::triggered, this, HANDLER(Help2Click()));
    connect(mnuHelp, &QAction::triggered, this, HANDLER(Help2Click()));
    connect(About1, &QAction::triggered, this, HANDLER(mnuAboutClick()));
    connect(mnuAbout, &QAction::triggered, this, HANDLER(mnuAboutClick()));
    connect(StatusBar1, &PanelStatusBar::mouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                GuardedCall([&] { StatusBar1MouseDown(b, m, x, y); }, this);
            });
    connect(Exit1, &QAction::triggered, this, HANDLER(Exit1Click()));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(Image1->mapToGlobal(p)); });

    // Check-mark items: the click does not toggle the mark itself, the handler inverts it.
    auto checkItem = [this](QAction *item, void (TForm1::*handler)()) {
        connect(item, &QAction::triggered, this, [this, item, handler] {
            {
                const QSignalBlocker block(item);
                item->setChecked(!item->isChecked());
            }
            GuardedCall([&] { (this->*handler)(); }, this);
        });
    };
    checkItem(mnuShowHint, &TForm1::mnuShowHintClick);
    checkItem(mnuBeep, &TForm1::mnuBeepClick);
    checkItem(mnuVidOpts, &TForm1::mnuVidOptsClick);

    // association
    connect(mnuSetAssoc, &QAction::triggered, this, HANDLER(mnuSetAssocClick()));

    // markers
    OnMouseUp(ProgressBar1, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        GuardedCall([&] { ProgressBar1MouseUp(b, m, x, y); }, this);
    });
    connect(mnuTools, &QMenu::aboutToShow, this, HANDLER(mnuToolsClick()));
    connect(mnuClear, &QAction::triggered, this, HANDLER(mnuClearClick()));
    connect(mnuRestoreLast, &QAction::triggered, this, HANDLER(mnuRestoreLastClick()));

    // export
    connect(mnuExportAsAVI, &QAction::triggered, this, HANDLER(mnuExportAsAVIClick()));
    connect(mnuStopExport, &QAction::triggered, this, HANDLER(mnuStopExportClick()));
    connect(SetAVIframespersecond1, &QAction::triggered, this, HANDLER(SetAVIframespersecond1Click()));

    ClientArea->installEventFilter(this);
}

#undef HANDLER

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ClientArea && event->type() == QEvent::Resize) {
        LayoutClient();
        GuardedCall([this] { FormResize(); }, this);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::LayoutClient()
{
    // Distances at the design size 476 x 472.
    const int w = ClientArea->width();
    const int h = ClientArea->height();
    Panel1->setGeometry(1, 1, qMax(0, w - 5), qMax(0, h - 122));
    ProgressBar1->setGeometry(4, h - 112, qMax(0, w - 11), 14);
    ShapeStart->move(ShapeStart->x(), ProgressBar1->y() - 8);
    ShapeEnd->move(ShapeEnd->x(), ProgressBar1->y() - 8);
    Panel2->setGeometry(0, h - 88, w, 66);
    StatusBar1->setGeometry(0, h - 19, w, 19);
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
    }
}

} // namespace tovaline

int PlayerMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    int rc = 0;
    {
        tovaline::TForm1 form;
        tovaline::TForm2 form2(&form);
        tovaline::TForm3 form3(&form);
        tovaline::TForm4 form4(&form);
        QObject::connect(&form, &tovaline::TForm1::FormClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        CentreOnScreen(&form);
        form.show();
        rc = app.exec();
    }
    return rc;
}
