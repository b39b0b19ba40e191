// The main window's controls in their design state.
#include "recorder/window/form1.h"

#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/led_widget.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/password_edit.h"
#include "platform/widgets/shape_widget.h"
#include "platform/widgets/speed_buttons.h"
#include "platform/widgets/file_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Sets the object name so each control can be found by name, and returns the same pointer with its
// own type so that a call like named(new QFrame(...), "Panel1") can be assigned straight to a
// typed member.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Builds one toolbar button with bold, text-only caption at a fixed position in its parent. Panel1
// has no layout, so place is the button's final rectangle within the panel.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &caption, QRect place)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With auto-raise off, the button's frame is drawn at all times, not only while the mouse is
    // over it.
    b->setAutoRaise(false);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    b->setGeometry(place);
    return b;
}

// Builds a named push button whose position is left to the layout that receives it.
QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = named(new QPushButton(caption, parent), name);
    // Sets auto-default off explicitly, so a focused button never becomes the default button that
    // Return presses.
    b->setAutoDefault(false);
    return b;
}

// Builds a named check box in the given state; it starts unchecked unless the caller passes true.
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, bool checked = false)
{
    auto *c = named(new QCheckBox(caption, parent), name);
    c->setChecked(checked);
    return c;
}

// Builds a named line edit holding text, or empty when no text is passed.
QLineEdit *edit(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *e = named(new QLineEdit(text, parent), name);
    return e;
}

// Sets only the interval. The timer is not started here, so it stays off until a handler starts
// it.
QTimer *timer(QObject *parent, const char *name, int interval)
{
    auto *t = named(new QTimer(parent), name);
    t->setInterval(interval);
    return t;
}

// Builds the sunken panel with a black background used behind the video preview and the overlay
// preview.
QFrame *blackPanel(QWidget *parent, const char *name)
{
    auto *p = named(new QFrame(parent), name);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without auto-fill the frame would not paint its Window palette role, and the black set below
    // would never show.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, Qt::black);
    p->setPalette(pal);
    return p;
}

// Builds a bold label in the given text colour, used for the toolbar's status captions.
QLabel *boldLabel(QWidget *parent, const char *name, const QString &caption, const QColor &colour)
{
    auto *l = named(new QLabel(caption, parent), name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    // Sets the colour through the WindowText role so that it applies to the label's text only.
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// The program's icon: a small camera.
QIcon appIcon()
{
    // Draws a 32 by 32 picture on a transparent background: a rounded body, a top hump, a light
    // lens centred at (16, 18) and a small red dot at the upper right. Each call draws the picture
    // afresh, and both the window and the tray icon call it.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.setBrush(QColor(70, 90, 130));
    p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
    p.drawRect(QRectF(10, 5, 10, 5));
    p.setBrush(QColor(200, 220, 255));
    p.drawEllipse(QPointF(16, 18), 6, 6);
    p.setBrush(QColor(220, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(25, 12), 2, 2);
    return QIcon(pm);
}

} // namespace

// Creates every control in its design state and stores it in its member. Until this runs, each of
// those members is null. The constructor builds the controls before it wires their events, so
// every control WireEvents connects must already exist here.
void TForm1::BuildControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrune"));
    setWindowIcon(appIcon());
    // A font set on the window is inherited by each child that sets no font of its own, so this
    // sets the base font for the whole client area.
    setFont(QFont(QStringLiteral("Arial"), 8));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    auto *clientLayout = new QVBoxLayout(client);
    // With zero margins and spacing, the toolbar and the tab widget fill the client area edge to
    // edge.
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // ---- toolbar ----
    Panel1 = named(new QFrame(client), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The toolbar's children are placed by absolute geometry at y 8 with height 33, ending at 41.
    // The fixed height of 50 leaves room below them and stops the layout from stretching the
    // panel.
    Panel1->setFixedHeight(50);
    clientLayout->addWidget(Panel1);

    btnRecord = toolButton(Panel1, "btnRecord", QStringLiteral("RECORD"), QRect(8, 8, 60, 33));
    btnPause = toolButton(Panel1, "btnPause", QStringLiteral("PAUSE"), QRect(70, 8, 56, 33));
    // Joins RECORD and PAUSE into one button group and passes btnPause as the second argument,
    // which the header describes as the button that starts down.
    RecordGroup = MakeSpeedButtonGroup({btnRecord, btnPause}, btnPause, this);
    RecordGroup->setObjectName(QStringLiteral("RecordGroup"));
    // RECORD and SNAP start disabled in the design state.
    btnRecord->setEnabled(false);
    btnSnap = toolButton(Panel1, "btnSnap", QStringLiteral("SNAP"), QRect(134, 8, 48, 33));
    btnSnap->setEnabled(false);

    // The caption sits right-aligned at x 186 to 232, so it ends just before the ON button at 236.
    auto *serverLabel = named(new QLabel(QStringLiteral("SERVER"), Panel1), "lblServer");
    serverLabel->setGeometry(186, 8, 46, 33);
    serverLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = serverLabel->font();
    bold.setBold(true);
    serverLabel->setFont(bold);
    btnServerOn = toolButton(Panel1, "btnServerOn", QStringLiteral("ON"), QRect(236, 8, 34, 33));
    btnServerOff = toolButton(Panel1, "btnServerOff", QStringLiteral("OFF"), QRect(270, 8, 38, 33));
    // Forms the ON/OFF pair the same way, with btnServerOff as the second argument.
    ServerGroup = MakeSpeedButtonGroup({btnServerOn, btnServerOff}, btnServerOff, this);
    ServerGroup->setObjectName(QStringLiteral("ServerGroup"));

    // Places a 5 by 5 dot at (314, 13), hidden at design, level with the SERVER ACTIVE caption
    // placed just after it.
    Shape2 = named(new ShapeWidget(ShapeWidget::Rectangle, Qt::green, Qt::green, Panel1), "Shape2");
    Shape2->setGeometry(314, 13, 5, 5);
    Shape2->hide();
    // SERVER ACTIVE at y 7 and RECORDING at y 25 are each 16 high, so they stack in the toolbar's
    // 50-pixel height. Both start hidden.
    Label11 = boldLabel(Panel1, "Label11", QStringLiteral("SERVER ACTIVE"), QColor(0, 128, 0));
    Label11->setGeometry(322, 7, 92, 16);
    Label11->hide();
    Label20 = boldLabel(Panel1, "Label20", QStringLiteral("RECORDING"), Qt::red);
    Label20->setGeometry(322, 25, 92, 16);
    Label20->hide();

    btnFolder = toolButton(Panel1, "btnFolder", QStringLiteral("FOLDER"), QRect(416, 8, 56, 33));
    // The 15-wide arrow button starts at 472, which is 416 + 56, so it touches the right edge of
    // FOLDER.
    btnFolderMore = toolButton(Panel1, "btnFolderMore", QString(), QRect(472, 8, 15, 33));
    btnFolderMore->setArrowType(Qt::DownArrow);
    btnFolderMore->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnPlayer = toolButton(Panel1, "btnPlayer", QStringLiteral("PLAYER"), QRect(495, 8, 56, 33));
    // The PLAYER button starts disabled at design.
    btnPlayer->setEnabled(false);
    btmMainHelp = toolButton(Panel1, "btmMainHelp", QStringLiteral("HELP"), QRect(555, 8, 48, 33));

    // ---- page control ----
    PageControl1 = named(new QTabWidget(client), "PageControl1");
    // Stretch 1 gives the tab widget all the height the fixed toolbar does not use.
    clientLayout->addWidget(PageControl1, 1);
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet3 = named(new QWidget, "TabSheet3");
    TabSheet4 = named(new QWidget, "TabSheet4");
    TabSheet5 = named(new QWidget, "TabSheet5");
    // The order of adding sets the tab indexes: Video is 0 through System at 4. Any index-based
    // code such as RunTabShow relies on this order.
    PageControl1->addTab(TabSheet1, QStringLiteral("Video"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Record"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Overlay"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Web Server"));
    PageControl1->addTab(TabSheet5, QStringLiteral("System"));

    // "Video": the preview on the left, the source panel on the right.
    {
        // On the Video page, the preview takes the stretch and the side panel keeps a fixed width
        // of 176.
        auto *row = new QHBoxLayout(TabSheet1);
        row->setContentsMargins(6, 6, 6, 6);
        VideoWindow = blackPanel(TabSheet1, "VideoWindow");
        VideoWindow->setMinimumSize(320, 240);
        // This layout is left empty inside the preview panel. Its 1-pixel margins keep whatever is
        // later added to it from covering the panel's sunken frame.
        auto *inner = new QVBoxLayout(VideoWindow);
        inner->setContentsMargins(1, 1, 1, 1);
        row->addWidget(VideoWindow, 1);

        Panel2 = named(new QFrame(TabSheet1), "Panel2");
        Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
        Panel2->setFixedWidth(176);
        auto *side = new QVBoxLayout(Panel2);
        side->addWidget(new QLabel(QStringLiteral("Video Source"), Panel2));
        cbComboBox1 = named(new DropDownComboBox(Panel2), "cbComboBox1");
        cbComboBox1->setEditable(false);
        side->addWidget(cbComboBox1);
        side->addSpacing(8);
        btnCrossbar = button(Panel2, "btnCrossbar", QStringLiteral("Crossbar"));
        btnProperties = button(Panel2, "btnProperties", QStringLiteral("Properties"));
        side->addWidget(btnCrossbar);
        side->addWidget(btnProperties);
        side->addStretch(1);
        row->addWidget(Panel2);
    }

    // "Record"
    {
        auto *page = new QVBoxLayout(TabSheet2);
        page->setContentsMargins(10, 8, 10, 8);

        auto *frames = named(new QGroupBox(QStringLiteral("Frames"), TabSheet2), "grpFrames");
        auto *fg = new QGridLayout(frames);
        spQuality = named(new ClampSpinBox(frames), "spQuality");
        // The quality is clamped to the range 40 to 100, with 50 as the design value.
        spQuality->setRange(40, 100);
        spQuality->setValue(50);
        spFrames = named(new ClampSpinBox(frames), "spFrames");
        // The frame interval ranges from 33 to 10000 ms. The design value of 1000 ms is one frame
        // per second, which matches Label8's "(1.0 fps)". At the 33 ms minimum the rate would be
        // about 30.3 fps.
        spFrames->setRange(33, 10000);
        spFrames->setValue(1000);
        Label8 = named(new QLabel(QStringLiteral("(1.0 fps)"), frames), "Label8");
        fg->addWidget(new QLabel(QStringLiteral("JPEG quality (%)"), frames), 0, 0);
        fg->addWidget(spQuality, 0, 1);
        fg->addWidget(new QLabel(QStringLiteral("Frame interval (ms)"), frames), 1, 0);
        fg->addWidget(spFrames, 1, 1);
        fg->addWidget(Label8, 1, 2);
        rbYMD = named(new QRadioButton(QStringLiteral("Year/month/day"), frames), "rbYMD");
        rbDMY = named(new QRadioButton(QStringLiteral("Day/month/year"), frames), "rbDMY");
        // Both radio buttons share the frames group box as parent, so they are exclusive
        // automatically; checking rbYMD makes it the design choice.
        rbYMD->setChecked(true);
        fg->addWidget(new QLabel(QStringLiteral("Movie file names"), frames), 0, 3);
        fg->addWidget(rbYMD, 0, 4);
        fg->addWidget(rbDMY, 1, 4);
        fg->setColumnMinimumWidth(2, 70);
        fg->setColumnStretch(5, 1);
        page->addWidget(frames);

        auto *folders = named(new QGroupBox(QStringLiteral("Folders"), TabSheet2), "grpFolders");
        auto *dg = new QGridLayout(folders);
        dg->addWidget(new QLabel(QStringLiteral("MJPEG movies folder"), folders), 0, 0, 1, 2);
        edMovies = edit(folders, "edMovies");
        btnBrowseMJPEG = button(folders, "btnBrowseMJPEG", QStringLiteral("Browse"));
        dg->addWidget(edMovies, 1, 0);
        dg->addWidget(btnBrowseMJPEG, 1, 1);
        dg->addWidget(new QLabel(QStringLiteral("Snapshots folder"), folders), 2, 0, 1, 2);
        edSnapshots = edit(folders, "edSnapshots");
        btnBrowseSnaps = button(folders, "btnBrowseSnaps", QStringLiteral("Browse"));
        dg->addWidget(edSnapshots, 3, 0);
        dg->addWidget(btnBrowseSnaps, 3, 1);
        // Automatic recording is checked by default.
        cbAutorecord = checkBox(folders, "cbAutorecord", QStringLiteral("Start recording automatically"), true);
        dg->addWidget(cbAutorecord, 4, 0, 1, 2);
        page->addWidget(folders);

        auto *maint = named(new QGroupBox(QStringLiteral("Recorded MJPEG Files Maintenance "), TabSheet2), "grpMaintenance");
        auto *mg = new QGridLayout(maint);
        auto *line = new QHBoxLayout;
        cbDelete = checkBox(maint, "cbDelete", QStringLiteral("Delete files older than"));
        spDays = named(new ClampSpinBox(maint), "spDays");
        // The day count runs from 1 to 999999 with a default of 5, so it can never be zero or
        // negative.
        spDays->setRange(1, 999999);
        spDays->setValue(5);
        DateTimePicker1 = named(new QTimeEdit(maint), "DateTimePicker1");
        // The picker shows only hours and minutes. Its design time is the editor's default,
        // midnight.
        DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm"));
        line->addWidget(cbDelete);
        line->addWidget(spDays);
        line->addWidget(new QLabel(QStringLiteral("days"), maint));
        line->addSpacing(6);
        line->addWidget(new QLabel(QStringLiteral("at"), maint));
        line->addWidget(DateTimePicker1);
        line->addWidget(new QLabel(QStringLiteral("each day"), maint));
        line->addStretch(1);
        mg->addLayout(line, 0, 0, 1, 2);
        // Recycling is checked by default.
        cbRecycle = checkBox(maint, "cbRecycle", QStringLiteral("Send files to the Recycle Bin"), true);
        btnDelete = button(maint, "btnDelete", QStringLiteral("Delete Now"));
        mg->addWidget(cbRecycle, 1, 0);
        mg->addWidget(btnDelete, 1, 1, Qt::AlignRight);
        page->addWidget(maint);
        page->addStretch(1);
    }

    // "Overlay": the preview at the output size in a black panel, the stamp settings beside it.
    {
        auto *grid = new QGridLayout(TabSheet3);
        grid->setContentsMargins(6, 6, 6, 6);
        Panel4 = blackPanel(TabSheet3, "Panel4");
        // Scales the 424 by 318 frame size by the screen's logical DPI over 96. At 144 dpi the
        // scale is 1.5, giving 636 by 477; at 96 dpi the size stays 424 by 318.
        const qreal scale = logicalDpiX() / 96.0;
        const QSize outSize(qRound(424 * scale), qRound(318 * scale));
        // The panel's minimum is the image plus 8 in each direction. This leaves room for the
        // 2-pixel layout margins on both sides and the panel's frame around the fixed-size image.
        Panel4->setMinimumSize(outSize + QSize(8, 8));
        auto *centre = new QGridLayout(Panel4);
        centre->setContentsMargins(2, 2, 2, 2);
        Image1 = named(new ImageBox(Panel4), "Image1");
        // A fixed size keeps the preview at the scaled frame size, so layout changes never resize
        // it.
        Image1->setFixedSize(outSize);
        centre->addWidget(Image1, 0, 0, Qt::AlignCenter);
        grid->addWidget(Panel4, 0, 0);
        auto *hint = named(new QLabel(QStringLiteral("Drag overlay to required position with left mouse button"),
                                      TabSheet3),
                           "lblDragOverlay");
        grid->addWidget(hint, 1, 0);

        auto *side = new QVBoxLayout;
        cbUseOverlay = checkBox(TabSheet3, "cbUseOverlay", QStringLiteral("Use overlay"), true);
        side->addWidget(cbUseOverlay);
        side->addSpacing(6);
        side->addWidget(new QLabel(QStringLiteral("Date/time format"), TabSheet3));
        // The stamp's default format text is stored exactly as written.
        edOverlay = edit(TabSheet3, "edOverlay", QStringLiteral("dd/mm/YYYY HH:MM:SS"));
        side->addWidget(edOverlay);
        side->addSpacing(6);
        btnFont = button(TabSheet3, "btnFont", QStringLiteral("Font"));
        btnHelp = button(TabSheet3, "btnHelp", QStringLiteral("Help"));
        side->addWidget(btnFont);
        side->addWidget(btnHelp);
        side->addStretch(1);
        grid->addLayout(side, 0, 1, 2, 1);
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(0, 1);

        FontDialog1 = named(new QFontDialog(this), "FontDialog1");
        // Uses the non-native dialog and keeps it hidden until a handler opens it.
        FontDialog1->setOption(QFontDialog::DontUseNativeDialog);
        FontDialog1->hide();
    }

    // "Web Server"
    {
        auto *row = new QHBoxLayout(TabSheet4);
        row->setContentsMargins(8, 8, 8, 8);

        auto *web = named(new QGroupBox(QStringLiteral("Web server"), TabSheet4), "grpWebServer");
        auto *wf = new QGridLayout(web);
        // r counts the grid rows. Each label is placed at r, and the widget beside it at r++, so
        // both share a row before the counter moves on.
        int r = 0;
        cbLocalHost = named(new QComboBox(web), "cbLocalHost");
        cbLocalHost->setEditable(true);
        wf->addWidget(new QLabel(QStringLiteral("Host"), web), r, 0);
        wf->addWidget(cbLocalHost, r++, 1, 1, 2);
        // The port starts as the text "80". Nothing here restricts the edit to digits.
        edPort = edit(web, "edPort", QStringLiteral("80"));
        wf->addWidget(new QLabel(QStringLiteral("Port"), web), r, 0);
        wf->addWidget(edPort, r++, 1, 1, 2);
        cbServer = checkBox(web, "cbServer", QStringLiteral("Start server automatically"));
        wf->addWidget(cbServer, r++, 1, 1, 2);
        edRoot = edit(web, "edRoot");
        ShowPathStart(edRoot);
        btnBrowseRoot = button(web, "btnBrowseRoot", QStringLiteral("Browse"));
        wf->addWidget(new QLabel(QStringLiteral("Root folder"), web), r, 0);
        wf->addWidget(edRoot, r, 1);
        wf->addWidget(btnBrowseRoot, r++, 2);
        edImage = edit(web, "edImage", QStringLiteral("image1.jpg"));
        wf->addWidget(new QLabel(QStringLiteral("Image name"), web), r, 0);
        wf->addWidget(edImage, r++, 1, 1, 2);
        cbForceImage = checkBox(
            web, "cbForceImage",
            QStringLiteral("Create image even when server isn't active (For use by an external server)"));
        wf->addWidget(cbForceImage, r++, 0, 1, 3);
        cbAuth = checkBox(web, "cbAuth", QStringLiteral("Authorisation required"));
        wf->addWidget(cbAuth, r++, 0, 1, 3);
        edUsername = edit(web, "edUsername");
        wf->addWidget(new QLabel(QStringLiteral("Username"), web), r, 0);
        wf->addWidget(edUsername, r++, 1, 1, 2);
        edPassword = named(new PasswordEdit(web), "edPassword");
        // The edit masks the typed characters with '+'.
        edPassword->setPasswordChar(QLatin1Char('+'));
        wf->addWidget(new QLabel(QStringLiteral("Password"), web), r, 0);
        wf->addWidget(edPassword, r++, 1, 1, 2);
        cbShow = checkBox(web, "cbShow", QStringLiteral("Show characters"));
        wf->addWidget(cbShow, r++, 1, 1, 2);
        wf->setRowStretch(r, 1);
        wf->setColumnStretch(1, 1);
        // The web group and the remote group share the page's width in a 3 to 2 ratio.
        row->addWidget(web, 3);

        auto *remote = named(new QGroupBox(QStringLiteral("Remote switching"), TabSheet4), "grpRemote");
        auto *rg = new QGridLayout(remote);
        // Resets the row counter for the remote group's own grid.
        r = 0;
        cbEnableRemote = checkBox(remote, "cbEnableRemote", QStringLiteral("Enable remote switching"));
        rg->addWidget(cbEnableRemote, r++, 0, 1, 2);
        rg->addWidget(new QLabel(QStringLiteral("Form action (Key):"), remote), r++, 0, 1, 2);
        edKey = edit(remote, "edKey", QStringLiteral("9695"));
        rg->addWidget(edKey, r++, 0, 1, 2);
        Label33 = named(new QLabel(QStringLiteral("COM"), remote), "Label33");
        // Starts empty; according to the header, ReadComPort1Labels fills it from the settings
        // file.
        Label34 = named(new QLabel(QString(), remote), "Label34");
        rg->addWidget(Label33, r, 0);
        rg->addWidget(Label34, r++, 1);
        btnSetPort = button(remote, "btnSetPort", QStringLiteral("Set Port"));
        rg->addWidget(btnSetPort, r++, 0, 1, 2);
        btnOpenPort = button(remote, "btnOpenPort", QStringLiteral("Open Port"));
        ComLed1 = named(new LedWidget(remote), "ComLed1");
        ComLed1->setColors(Qt::green, Qt::red);
        // The LED starts unlit, matching a port that is not yet open.
        ComLed1->setLit(false);
        ComLed1->setFixedSize(18, 18);
        rg->addWidget(btnOpenPort, r, 0);
        rg->addWidget(ComLed1, r++, 1, Qt::AlignLeft | Qt::AlignVCenter);
        btnTest = button(remote, "btnTest", QStringLiteral("Test"));
        // Test starts disabled. The header's UpdateComPortIndicators sets it from the port's
        // state.
        btnTest->setEnabled(false);
        rg->addWidget(btnTest, r++, 0);
        rg->setRowStretch(r, 1);
        row->addWidget(remote, 2);
    }

    // "System"
    {
        auto *page = new QVBoxLayout(TabSheet5);
        page->setContentsMargins(10, 8, 10, 8);
        auto *player = named(new QGroupBox(QStringLiteral("Player"), TabSheet5), "grpPlayer");
        auto *pg = new QGridLayout(player);
        pg->addWidget(new QLabel(QStringLiteral("Full path to Tovaline"), player), 0, 0, 1, 3);
        edPlayer = edit(player, "edPlayer");
        btnBrowsePlayer = button(player, "btnBrowsePlayer", QStringLiteral("Browse"));
        btnDefault = button(player, "btnDefault", QStringLiteral("Default Player"));
        pg->addWidget(edPlayer, 1, 0);
        pg->addWidget(btnBrowsePlayer, 1, 1);
        pg->addWidget(btnDefault, 1, 2);
        pg->setColumnStretch(0, 1);
        page->addWidget(player);

        auto *window = named(new QGroupBox(QStringLiteral("Window"), TabSheet5), "grpWindow");
        auto *wg = new QVBoxLayout(window);
        cbMinimize = checkBox(window, "cbMinimize", QStringLiteral("Minimize to notification area"));
        cbStartMinimized = checkBox(window, "cbStartMinimized", QStringLiteral("Start minimized"));
        cbPrompt = checkBox(window, "cbPrompt", QStringLiteral("Prompt before closing"), true);
        wg->addWidget(cbMinimize);
        wg->addWidget(cbStartMinimized);
        wg->addWidget(cbPrompt);
        page->addWidget(window);
        page->addStretch(1);
        // The version caption is a fixed text set at design.
        Label28 = named(new QLabel(QStringLiteral("Kestrune. Version 1.3 - Jan 09 2017"), TabSheet5), "Label28");
        page->addWidget(Label28);
        // The player's file dialog (OpenDialog1) is made fresh at each use (folders.cpp).
    }

    // Installs the status bar as the window's own bar, below the central client area.
    StatusBar1 = named(new PanelStatusBar({0}, this), "StatusBar1");
    setStatusBar(StatusBar1);

    // ---- menus, tray icon, timers ----
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    RestoreKestrune1 = named(PopupMenu1->addAction(QStringLiteral("Restore Kestrune")), "RestoreKestrune1");
    // The separator is stored and named like the other actions, so it can be found by name as
    // well.
    N1 = named(PopupMenu1->addSeparator(), "N1");
    CloseKestrune1 = named(PopupMenu1->addAction(QStringLiteral("Close Kestrune")), "CloseKestrune1");

    PopupMenu2 = named(new QMenu(this), "PopupMenu2");
    mnuSnaps = named(PopupMenu2->addAction(QStringLiteral("Open Snapshots folder...")), "mnuSnaps");
    mnuVideo = named(PopupMenu2->addAction(QStringLiteral("Open Video folder...")), "mnuVideo");
    OpenWebfolder1 = named(PopupMenu2->addAction(QStringLiteral("Open Web folder...")), "OpenWebfolder1");

    TrayIcon = named(new QSystemTrayIcon(appIcon(), this), "TrayIcon");
    TrayIcon->setToolTip(QStringLiteral("Kestrune"));
    // The tray icon gets the restore/close menu as its context menu. A tray icon stays hidden
    // until it is shown, so this line does not display it.
    TrayIcon->setContextMenu(PopupMenu1);

    // All four timers are created stopped, and each interval is the value noted on its member. The
    // 5 ms start-minimized timer is not single-shot here.
    tmrFrames = timer(this, "tmrFrames", 1000);
    tmrUpdateOverlay = timer(this, "tmrUpdateOverlay", 1000);
    tmrOneMinute = timer(this, "tmrOneMinute", 60000);
    tmrStartMinimized = timer(this, "tmrStartMinimized", 5);

    // The window opens on the Video tab.
    PageControl1->setCurrentIndex(0);
    // Sizes the window to its layout's preferred size, but never smaller than 640 by 480 in either
    // direction.
    resize(sizeHint().expandedTo(QSize(640, 480)));
}

} // namespace kestrune
