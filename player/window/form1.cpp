/*
 * Creates the main window by building its controls, connecting their signals and mouse hooks to
 * the area handlers, then running form creation, and keeps the anchored controls placed as the
 * client area resizes. Connections go through the Handler and Guarded wrappers instead of calling
 * the handlers directly. PlayerMain checks the open-file allowance, creates the four windows with
 * the main one as parent, and runs the event loop until the main window reports it closed, while a
 * termination signal saves the settings instead.
 */
#include "player/window/form1.h"

#include "player/window/form2.h"
#include "player/window/form3.h"
#include "player/window/form4.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/event_hooks.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/program_start.h"
#include "platform/widgets/shape_widget.h"
#include "platform/widgets/window_frame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace tovaline {

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent, Creation creation) : WindowShell(parent)
{
    // The order matters: WireEvents connects to controls that BuildControls creates, and form
    // creation runs only once the handlers are wired, so events it raises reach them.
    BuildControls();
    WireEvents();
    RunFormCreate(creation, Form1);
}

void TForm1::WireEvents()
{
    // navigator
    connect(btnOpen, &QToolButton::clicked, this, Handler(&TForm1::btnOpenClick));
    // Tool button, File menu and picture pop-up share one open handler.
    connect(Open1, &QAction::triggered, this, Handler(&TForm1::btnOpenClick));
    connect(mnuOpen, &QAction::triggered, this, Handler(&TForm1::btnOpenClick));
    connect(btnHome, &QToolButton::clicked, this, Handler(&TForm1::btnHomeClick));
    connect(btnJogForward, &QToolButton::clicked, this, Handler(&TForm1::btnJogForwardClick));
    connect(btnJogBack, &QToolButton::clicked, this, Handler(&TForm1::btnJogBackClick));
    connect(btnEnd, &QToolButton::clicked, this, Handler(&TForm1::btnEndClick));
    // The hooks pass button, modifiers and position, which these handlers take as parameters.
    OnMouseDown(ProgressBar1, Handler(&TForm1::ProgressBar1MouseDown));
    OnMouseMove(ProgressBar1, Handler(&TForm1::ProgressBar1MouseMove));

    // playback
    connect(btnRun, &QToolButton::clicked, this, Handler(&TForm1::btnRunClick));
    connect(btnStop, &QToolButton::clicked, this, Handler(&TForm1::btnStopClick));
    connect(tmrFrames, &QTimer::timeout, this, Handler(&TForm1::tmrFramesTimer));
    connect(spFrames, &ClampSpinBox::valueChanged, this, Handler(&TForm1::spFramesChange));
    // A click steps once; the press and release hooks drive the hold-to-repeat timers connected
    // just below.
    OnMouseDown(btnJogForward, Handler(&TForm1::btnJogForwardMouseDown));
    OnMouseUp(btnJogForward, Handler(&TForm1::btnJogForwardMouseUp));
    OnMouseDown(btnJogBack, Handler(&TForm1::btnJogBackMouseDown));
    OnMouseUp(btnJogBack, Handler(&TForm1::btnJogBackMouseUp));
    connect(tmrJogF, &QTimer::timeout, this, Handler(&TForm1::tmrJogFTimer));
    connect(tmrJogB, &QTimer::timeout, this, Handler(&TForm1::tmrJogBTimer));

    // window
    connect(btnSnap, &QToolButton::clicked, this, Handler(&TForm1::btnSnapClick));
    connect(Help2, &QAction::triggered, this, Handler(&TForm1::Help2Click));
    connect(mnuHelp, &QAction::triggered, this, Handler(&TForm1::Help2Click));
    connect(About1, &QAction::triggered, this, Handler(&TForm1::mnuAboutClick));
    connect(mnuAbout, &QAction::triggered, this, Handler(&TForm1::mnuAboutClick));
    connect(StatusBar1, &PanelStatusBar::mouseDown, this, Handler(&TForm1::StatusBar1MouseDown));
    connect(Exit1, &QAction::triggered, this, Handler(&TForm1::Exit1Click));
    // With CustomContextMenu the widget emits a widget-local point, mapped to global coordinates
    // for the popup.
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(Image1->mapToGlobal(p)); });

    // Check-mark items: the click does not toggle the mark itself, the handler inverts it.
    auto checkItem = [this](QAction *item, void (TForm1::*handler)()) {
        connect(item, &QAction::triggered, this, [this, item, handler] {
            {
                const QSignalBlocker block(item);
                // If the action is checkable, Qt has already flipped the mark before triggered, so
                // this restores it and the handler's own inversion makes the single change:
                // unchecked, Qt checks, back to unchecked, mnuBeepClick checks. Blocking signals
                // keeps this intermediate state from being reported.
                item->setChecked(!item->isChecked());
            }
            Guarded([&] { (this->*handler)(); });
        });
    };
    checkItem(mnuShowHint, &TForm1::mnuShowHintClick);
    checkItem(mnuBeep, &TForm1::mnuBeepClick);
    checkItem(mnuVidOpts, &TForm1::mnuVidOptsClick);

    // association
    connect(mnuSetAssoc, &QAction::triggered, this, Handler(&TForm1::mnuSetAssocClick));

    // markers
    OnMouseUp(ProgressBar1, Handler(&TForm1::ProgressBar1MouseUp));
    connect(mnuTools, &QMenu::aboutToShow, this, Handler(&TForm1::mnuToolsClick));
    connect(mnuClear, &QAction::triggered, this, Handler(&TForm1::mnuClearClick));
    connect(mnuRestoreLast, &QAction::triggered, this, Handler(&TForm1::mnuRestoreLastClick));

    // export
    connect(mnuExportAsAVI, &QAction::triggered, this, Handler(&TForm1::mnuExportAsAVIClick));
    connect(mnuStopExport, &QAction::triggered, this, Handler(&TForm1::mnuStopExportClick));
    connect(SetAVIframespersecond1, &QAction::triggered, this, Handler(&TForm1::SetAVIframespersecond1Click));

    // The client area is a child widget, so its resizes are caught here by eventFilter.
    ClientArea->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ClientArea && event->type() == QEvent::Resize) {
        // Layout runs first, so FormResize sees the controls already at their new places.
        LayoutClient();
        Guarded([this] { FormResize(); });
    }
    // The event is passed on, not consumed, so the client area still handles its own resize.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::LayoutClient()
{
    // Distances at the design size 476 x 472.
    const int w = ClientArea->width();
    const int h = ClientArea->height();
    // At 476 x 472 this gives Panel1 471 x 350, the bar at y 360 and 465 wide, Panel2 at y 384 and
    // the status bar at y 453; qMax keeps sizes from going negative in a smaller window.
    Panel1->setGeometry(1, 1, qMax(0, w - 5), qMax(0, h - 122));
    ProgressBar1->setGeometry(4, h - 112, qMax(0, w - 11), 14);
    // The markers keep their x, placed by the marker code, and only follow the bar vertically, 8
    // px above it.
    ShapeStart->move(ShapeStart->x(), ProgressBar1->y() - 8);
    ShapeEnd->move(ShapeEnd->x(), ProgressBar1->y() - 8);
    Panel2->setGeometry(0, h - 88, w, 66);
    StatusBar1->setGeometry(0, h - 19, w, 19);
}

} // namespace tovaline

int PlayerMain(int argc, char **argv)
{
    // A file-size limit fails the write (EFBIG), which the export reports, instead of ending the player.
    IgnoreFileSizeSignal();
    if (!EnoughFilesToRun(argc, argv, QStringLiteral("Tovaline"), tovaline::kFilesNeeded))
        return 1;
    QApplication app(argc, argv);
    // Quitting is left to the queued FormClosed connection below, which runs after the close
    // handler returns.
    app.setQuitOnLastWindowClosed(false);
    // A termination signal saves the settings as a close does, without the question.
    SignalShutdown shutdown;
    int rc = 0;
    {
        tovaline::TForm1 form;
        tovaline::TForm2 form2(&form);
        tovaline::TForm3 form3(&form);
        tovaline::TForm4 form4(&form);
        QObject::connect(&form, &tovaline::TForm1::FormClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // A signal that arrived while the windows were created saves and ends the run without
        // showing the window.
        if (shutdown.requested()) {
            form.SaveAtShutdown();
            return 0;
        }
        // Until the loop ends a termination signal saves through the live window; the callback is
        // cleared before the block ends, so it is not left pointing at a destroyed window.
        shutdown.setSave([&form] { form.SaveAtShutdown(); });
        CentreOnScreen(&form);
        form.show();
        // A signal received since the previous check skips the event loop, leaving rc at 0.
        if (!shutdown.requested())
            rc = app.exec();
        shutdown.setSave({});
    }
    return rc;
}
