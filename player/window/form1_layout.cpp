// The main window's controls in their design state, at the design client size 476 x 472.
#include "player/window/form1.h"

#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/shape_widget.h"
#include "platform/widgets/speed_buttons.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace tovaline {

namespace {

// Sets the Qt object name from a Latin-1 literal and returns the same pointer with its type kept,
// so a control can be created, named and stored in a member in one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Appends an action with the caption to the menu, names it and hands it back; the menu owns the
// action.
QAction *item(QMenu *menu, const char *name, const QString &caption)
{
    return named(menu->addAction(caption), name);
}

// Makes a named timer owned by parent with the interval in milliseconds; nothing starts it here,
// so it runs only once other code calls start.
QTimer *timer(QObject *parent, const char *name, int interval)
{
    auto *t = named(new QTimer(parent), name);
    t->setInterval(interval);
    return t;
}

enum class Glyph { Open, Run, Snap };

// Paints the glyph on a transparent 22 x 22 pixmap, the same size the buttons below set as their
// icon size, so every coordinate in the cases is a pixel inside that square and no image file is
// needed.
QIcon glyph(Glyph g)
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (g) {
    case Glyph::Open: { // a folder
        p.setPen(QPen(QColor(120, 90, 10), 1));
        p.setBrush(QColor(240, 200, 80));
        QPainterPath path;
        path.moveTo(2, 6);
        path.lineTo(8, 6);
        path.lineTo(10, 8);
        path.lineTo(19, 8);
        path.lineTo(19, 18);
        path.lineTo(2, 18);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Run: { // a play triangle
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 130, 0));
        // The triangle points right: its two left corners sit at x 6 and its tip at (18, 11), the
        // middle row of the square.
        const QPointF tri[] = {{6, 4}, {18, 11}, {6, 18}};
        p.drawPolygon(tri, 3);
        break;
    }
    case Glyph::Snap: { // a camera
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(QColor(90, 90, 110));
        p.drawRoundedRect(QRectF(2, 7, 18, 12), 2, 2);
        p.drawRect(QRectF(7, 4, 7, 3));
        p.setBrush(QColor(200, 220, 255));
        // The body spans x 2 to 20 and y 7 to 19, so the lens sits at its centre (11, 13) with
        // radius 4.
        p.drawEllipse(QPointF(11, 13), 4, 4);
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

// Creates the main window's controls at fixed pixel positions with no layouts, so nothing moves
// when the window is resized; controls, menus and timers are kept in members, and no signal is
// connected here.
void TForm1::BuildControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ProgramTitle());
    setWindowIcon(glyph(Glyph::Run));
    setFont(QFont(QStringLiteral("Arial"), 8));

    // ---- menus ----
    QMenuBar *bar = menuBar();
    // The object names match the member names so that each control can be found by name.
    bar->setObjectName(QStringLiteral("MainMenu1"));
    File1 = named(bar->addMenu(QStringLiteral("File")), "File1");
    Open1 = item(File1, "Open1", QStringLiteral("Open..."));
    Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    File1->addSeparator();
    mnuSetAssoc = item(File1, "mnuSetAssoc", QStringLiteral("Set File Associations..."));
    File1->addSeparator();
    mnuShowHint = item(File1, "mnuShowHint", QStringLiteral("Show Tool-tip hints"));
    mnuShowHint->setCheckable(true);
    // Tool-tip hints start switched on; the buttons' tool tips are set further down.
    mnuShowHint->setChecked(true);
    File1->addSeparator();
    Exit1 = item(File1, "Exit1", QStringLiteral("Exit"));

    // The menu named mnuTools carries the caption Export; mnuToolsClick in markers.cpp sets which
    // of its items are enabled.
    mnuTools = named(bar->addMenu(QStringLiteral("Export")), "mnuTools");
    mnuExportAsAVI = item(mnuTools, "mnuExportAsAVI", QStringLiteral("Export file as .AVI"));
    mnuTools->addSeparator();
    mnuStopExport = item(mnuTools, "mnuStopExport", QStringLiteral("Stop Export"));
    mnuTools->addSeparator();
    mnuClear = item(mnuTools, "mnuClear", QStringLiteral("Clear selection markers"));
    mnuRestoreLast = item(mnuTools, "mnuRestoreLast", QStringLiteral("Restore last selection markers"));
    mnuBeep = item(mnuTools, "mnuBeep", QStringLiteral("Play sound when complete"));
    mnuBeep->setCheckable(true);
    mnuTools->addSeparator();
    mnuVidOpts = item(mnuTools, "mnuVidOpts", QStringLiteral("Show AVI file compression options"));
    mnuVidOpts->setCheckable(true);
    SetAVIframespersecond1 = item(mnuTools, "SetAVIframespersecond1", QStringLiteral("Set AVI frames per second..."));

    Help1 = named(bar->addMenu(QStringLiteral("Help")), "Help1");
    Help2 = item(Help1, "Help2", QStringLiteral("Help..."));
    Help1->addSeparator();
    About1 = item(Help1, "About1", QStringLiteral("About..."));

    // The popup menu is owned by the window but is not attached to any widget here.
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    mnuOpen = item(PopupMenu1, "mnuOpen", QStringLiteral("Open..."));
    mnuOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    PopupMenu1->addSeparator();
    mnuHelp = item(PopupMenu1, "mnuHelp", QStringLiteral("Help..."));
    PopupMenu1->addSeparator();
    mnuAbout = item(PopupMenu1, "mnuAbout", QStringLiteral("About..."));

    // ---- client area ----
    ClientArea = named(new QWidget(this), "ClientArea");
    setCentralWidget(ClientArea);

    Panel1 = named(new QFrame(ClientArea), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The black Window colour is only painted when the frame fills its own background; without
    // this the parent's background would show through.
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
    Panel1->setGeometry(1, 1, 471, 350);

    Image1 = named(new ImageBox(Panel1), "Image1");
    // Image1 is inset 2 px inside Panel1's sunken frame: 2 + 467 = 469, which leaves 2 px to the
    // panel's width of 471.
    Image1->setGeometry(2, 2, 467, 347);

    ProgressBar1 = named(new QProgressBar(ClientArea), "ProgressBar1");
    // The bar counts 0 to 100; OpenMovie sets the same range again, and SetBarPosition clamps
    // every value to it.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(4, 360, 465, 14);

    // Both markers are 6 x 6 circles at y 352, in the gap between the image panel, which ends at
    // 351, and the bar, which starts at 360; they stay hidden until SeekMovie or EndMarkerClick
    // places them.
    ShapeStart = named(new ShapeWidget(ShapeWidget::Circle, Qt::green, Qt::black, ClientArea), "ShapeStart");
    ShapeStart->setGeometry(5, 352, 6, 6);
    ShapeStart->hide();
    ShapeEnd = named(new ShapeWidget(ShapeWidget::Circle, Qt::red, Qt::black, ClientArea), "ShapeEnd");
    ShapeEnd->setGeometry(5, 352, 6, 6);
    ShapeEnd->hide();

    // Panel2 spans the full width 476 and covers y 384 to 450, above the status bar.
    Panel2 = named(new QFrame(ClientArea), "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setGeometry(0, 384, 476, 66);

    QFont captionFont(QStringLiteral("Tahoma"), 8);
    captionFont.setBold(true);
    QPalette navy = Panel2->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    // Each caption is a bold navy label 13 px high at y 52, below the 33 px buttons that end at y
    // 45, and is centred horizontally in its width.
    auto caption = [&](const char *name, const QString &text, int x, int width) {
        auto *l = named(new QLabel(text, Panel2), name);
        l->setFont(captionFont);
        l->setPalette(navy);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setGeometry(x, 52, width, 13);
        return l;
    };
    // Each button is 33 x 33 at y 12, with a 49 px caption starting 8 px to its left; both centres
    // land at x + 16.5, so the caption sits centred under its button.
    auto speed = [&](const char *name, int x, const QString &face, const char *labelName, const QString &label) {
        auto *b = named(new QToolButton(Panel2), name);
        b->setText(face);
        b->setGeometry(x, 12, 33, 33);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        caption(labelName, label, x - 8, 49);
        return b;
    };
    // For example, btnOpen at x 12 covers 12 to 45, and lblOpen covers 4 to 53; both are centred
    // on 28.5.
    btnOpen = speed("btnOpen", 12, QString(), "lblOpen", QStringLiteral("OPEN"));
    btnOpen->setIcon(glyph(Glyph::Open));
    btnOpen->setIconSize(QSize(22, 22));
    btnHome = speed("btnHome", 68, QStringLiteral("<<"), "lblHome", QStringLiteral("HOME"));
    btnJogBack = speed("btnJogBack", 108, QStringLiteral("<"), "lblJogBack", QStringLiteral("BACK"));
    btnRun = speed("btnRun", 152, QString(), "lblRun", QStringLiteral("RUN"));
    btnRun->setIcon(glyph(Glyph::Run));
    btnRun->setIconSize(QSize(22, 22));
    btnStop = speed("btnStop", 188, QStringLiteral("||"), "lblStop", QStringLiteral("PAUSE"));
    btnJogForward = speed("btnJogForward", 236, QStringLiteral(">"), "lblJogForward", QStringLiteral("FWD"));
    btnEnd = speed("btnEnd", 272, QStringLiteral(">>"), "lblEnd", QStringLiteral("END"));
    btnSnap = speed("btnSnap", 420, QString(), "lblSnap", QStringLiteral("SNAP"));
    btnSnap->setIcon(glyph(Glyph::Snap));
    btnSnap->setIconSize(QSize(22, 22));
    // Run and Stop are passed together with btnStop as the second argument; btnRunClick checks
    // btnRun, and btnHomeClick, btnEndClick and SeekMovie check btnStop.
    PlayGroup = MakeSpeedButtonGroup({btnRun, btnStop}, btnStop, this);
    PlayGroup->setObjectName(QStringLiteral("PlayGroup"));
    // Every transport button except Open starts disabled; OpenMovie enables them once the chosen
    // file exists.
    for (QToolButton *b : {btnHome, btnJogBack, btnRun, btnStop, btnJogForward, btnEnd, btnSnap})
        b->setEnabled(false);

    btnOpen->setToolTip(QStringLiteral("Open dialogue to select a movie"));
    btnHome->setToolTip(QStringLiteral("Reset movie to beginning"));
    btnRun->setToolTip(QStringLiteral("Run movie"));
    btnStop->setToolTip(QStringLiteral("Pause movie"));
    btnEnd->setToolTip(QStringLiteral("Fast forward movie to the end"));
    btnSnap->setToolTip(QStringLiteral("Take a snapshot of a frame"));

    // The frame delay in milliseconds runs from 33 to 999999; its default of 100 equals tmrFrames'
    // starting interval, and ApplyFrameDelay copies the value into the timer on Run and on each
    // change.
    spFrames = named(new ClampSpinBox(Panel2), "spFrames");
    spFrames->setRange(33, 999999);
    spFrames->setValue(100);
    spFrames->setGeometry(328, 20, 81, 23);
    spFrames->setToolTip(QStringLiteral("Set delay between showing each frame"));
    // The text "fps" shows until spFramesChange replaces it with the rate worked out from the
    // delay.
    Label10 = named(new QLabel(QStringLiteral("fps"), Panel2), "Label10");
    Label10->setGeometry(328, 3, 81, 15);
    Label10->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // This caption is centred over the spin box: 318 + 101 / 2 = 368.5, which equals 328 + 81 / 2.
    caption("lblFrames", QStringLiteral("FRAMES msec"), 318, 101);

    // The status bar's first panel is 300 wide and gets the movie's path in OpenMovie.
    StatusBar1 = named(new PanelStatusBar({300, 50}, ClientArea), "StatusBar1");
    StatusBar1->setGeometry(0, 453, 476, 19);

    // ---- timers and dialogs ----
    tmrFrames = timer(this, "tmrFrames", 100);
    tmrJogF = timer(this, "tmrJogF", 200);
    tmrJogB = timer(this, "tmrJogB", 200);
    // The file dialogs (OpenDialog1, SavePictureDialog1, SaveDialog1) are made fresh at each use.

    // Initial client area 476 x 472 below the menu bar; never smaller than 474 x 472.
    const int menuHeight = bar->sizeHint().height();
    resize(476, 472 + menuHeight);
    setMinimumSize(474, 472 + menuHeight);
}

} // namespace tovaline
