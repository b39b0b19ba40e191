#pragma once
// Kestrune's main window. Controls carry their names as object names; handler bodies live in one
// source file per area (frame_tick.cpp, settings.cpp, ...), each area's private state in its
// marked private block below (tests reach it through TForm1TestAccess). The window's own events
// reach the Form* handlers through WindowShell (platform/widgets/window_shell.h); form1.cpp wires
// the controls' events in WireEvents.
#include <QDateTime>
#include <QString>

#include "platform/core/swallowed.h"
#include "platform/picture.h"
#include "platform/serial/remote_switch_port.h"
#include "platform/serial/serial_port.h"
#include "platform/widgets/window_shell.h"
#include "recorder/logic/frame_road.h"
#include "recorder/logic/web_request.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QSystemTrayIcon;
class QTabWidget;
class QTimeEdit;
class QTimer;
class QToolButton;

class ClampSpinBox;
class IniFile;
class DropDownComboBox;
class ImageBox;
class LedWidget;
class PanelStatusBar;
class PasswordEdit;
class ShapeWidget;

namespace kestrune {

class TForm2;

class TForm1 : public WindowShell {
    Q_OBJECT
public:
    // Builds the controls in their design state, wires their events, then runs FormCreate.
    // DesignOnly (for tests of the design state) skips FormCreate and FormDestroy.
    explicit TForm1(QWidget *parent = nullptr, Creation creation = Creation::Full);
    ~TForm1() override { RunFormDestroy(); }

    // ---- controls ----
    // Toolbar
    QFrame *Panel1 = nullptr; // the toolbar panel, top left of the client area
    QToolButton *btnRecord = nullptr, *btnPause = nullptr; // one group, btnPause down
    QButtonGroup *RecordGroup = nullptr;
    QToolButton *btnSnap = nullptr;
    QToolButton *btnServerOn = nullptr, *btnServerOff = nullptr; // one group, btnServerOff down
    QButtonGroup *ServerGroup = nullptr;
    QLabel *Label11 = nullptr;  // "SERVER ACTIVE"
    ShapeWidget *Shape2 = nullptr; // serial port open dot
    QLabel *Label20 = nullptr;  // "RECORDING"
    QToolButton *btnFolder = nullptr, *btnFolderMore = nullptr, *btnPlayer = nullptr, *btmMainHelp = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet5 = nullptr;

    // "Video"
    QFrame *VideoWindow = nullptr; // the preview area; has an empty layout for the renderer's widget
    QFrame *Panel2 = nullptr;      // side panel
    DropDownComboBox *cbComboBox1 = nullptr;
    QPushButton *btnCrossbar = nullptr, *btnProperties = nullptr;

    // "Record"
    ClampSpinBox *spQuality = nullptr, *spFrames = nullptr;
    QLabel *Label8 = nullptr; // frame rate
    QRadioButton *rbYMD = nullptr, *rbDMY = nullptr;
    QLineEdit *edMovies = nullptr;
    QPushButton *btnBrowseMJPEG = nullptr;
    QLineEdit *edSnapshots = nullptr;
    QPushButton *btnBrowseSnaps = nullptr;
    QCheckBox *cbAutorecord = nullptr;
    QCheckBox *cbDelete = nullptr;
    ClampSpinBox *spDays = nullptr;
    QTimeEdit *DateTimePicker1 = nullptr;
    QCheckBox *cbRecycle = nullptr;
    QPushButton *btnDelete = nullptr;

    // "Overlay"
    QFrame *Panel4 = nullptr;
    ImageBox *Image1 = nullptr; // 424 x 318 at 96 dpi: the output size of every frame
    QCheckBox *cbUseOverlay = nullptr;
    QLineEdit *edOverlay = nullptr;
    QPushButton *btnFont = nullptr, *btnHelp = nullptr;
    QFontDialog *FontDialog1 = nullptr;

    // "Web Server"
    QComboBox *cbLocalHost = nullptr;
    QLineEdit *edPort = nullptr;
    QCheckBox *cbServer = nullptr;
    QLineEdit *edRoot = nullptr;
    QPushButton *btnBrowseRoot = nullptr;
    QLineEdit *edImage = nullptr;
    QCheckBox *cbForceImage = nullptr;
    QCheckBox *cbAuth = nullptr;
    QLineEdit *edUsername = nullptr;
    PasswordEdit *edPassword = nullptr;
    QCheckBox *cbShow = nullptr;
    QCheckBox *cbEnableRemote = nullptr;
    QLineEdit *edKey = nullptr;
    QPushButton *btnSetPort = nullptr, *btnOpenPort = nullptr, *btnTest = nullptr;
    LedWidget *ComLed1 = nullptr;
    QLabel *Label33 = nullptr, *Label34 = nullptr; // stored port name and baud rate

    // "System"
    QLineEdit *edPlayer = nullptr;
    QPushButton *btnBrowsePlayer = nullptr, *btnDefault = nullptr;
    QCheckBox *cbMinimize = nullptr, *cbStartMinimized = nullptr, *cbPrompt = nullptr;
    QLabel *Label28 = nullptr; // version text

    PanelStatusBar *StatusBar1 = nullptr;

    QMenu *PopupMenu1 = nullptr; // the tray icon's menu
    QAction *RestoreKestrune1 = nullptr, *N1 = nullptr, *CloseKestrune1 = nullptr;
    QMenu *PopupMenu2 = nullptr; // the folder menu
    QAction *mnuSnaps = nullptr, *mnuVideo = nullptr, *OpenWebfolder1 = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;

    QTimer *tmrFrames = nullptr;         // 1000 ms, off
    QTimer *tmrUpdateOverlay = nullptr;  // 1000 ms, off
    QTimer *tmrOneMinute = nullptr;      // 60000 ms, off
    QTimer *tmrStartMinimized = nullptr; // 5 ms, off, single shot handled by its handler

    // ---- module variables ----
    QString MoviesDir, WebDir, MoviePath, WebImage;
    int OverlayX = 0, OverlayY = 0;
    QString OverlayFontName = QStringLiteral("Tahoma");
    int OverlayFontSize = 10;
    int OverlayFontStyle = 1; // 1 bold, 2 italic, 4 underline, 8 strike-out
    int OverlayFontCharSet = 0;
    QString IniFileName;
    QString DataFolder;
    bool FirstShowDone = false;
    bool MinimizeToTray = false; // the tray icon's minimise-to-tray switch
    int SourceFromSettings = -1; // the stored source index, selected once the device list is built

    // ---- handlers and routines, by area ----
    // frame_tick.cpp (with the resampler and stamp entry points)
    void tmrFramesTimer();
    // Produces one frame and writes it as FileName as write says (the tick's plan; a snapshot
    // replaces its file).
    void CreateJPEG(const QString &FileName, FrameFile write = FrameFile::Replace);
    void spFramesChange();
    void btnRecordClick();
    void btnPauseClick();
    void cbAutorecordClick();
    void btnSnapClick();
    void ApplyFrameTimerRule(); // tmrFrames on exactly when the server runs or btnRecord is down
    void ImgResize(Picture &Bmp, int Width, int Height);
    void edOverlayKeyPress(QChar &Key); // Key may be changed or cleared (QChar()) to drop it

    // settings.cpp
    // Section Video, the serial labels, section ComPort1, all from one reading of the file; a file
    // that is there but cannot be read gives the defaults and a box with the reason.
    void ReadSettings();
    bool WriteSettings(); // false (after showing the error) when the file cannot be written
    // The close's work without a question or a box, for a logout, shutdown or termination signal:
    // the settings are written (a failure goes to the standard error), the serial port closed.
    void SaveAtShutdown();

    // startup.cpp
    void FormCreate() override;
    void FormShow();
    void FormCloseQuery(bool &CanClose) override;
    void FormDestroy() override;
    QString GetDocumentsFolder();

    // web_server.cpp
    QString GetMIMEType(const QString &Path) const;
    void PublishWebSettings(); // runs whenever one of the six web settings changes

    // web_control.cpp
    void GetLocalIP();
    void FormActivate() override;
    void btnServerOnClick();
    void btnServerOffClick();
    void cbServerClick();
    void btnBrowseRootClick();
    void btnBrowseRootExit();
    void edRootMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void edImageExit();
    void cbShowClick();
    bool ServerActive() const; // whether the web server runs

    // remote_switch.cpp
    void btnSetPortClick();
    void btnOpenPortClick();
    void ComPort1AfterOpen();
    void ComPort1AfterClose();
    void btnTestClick();
    void cbEnableRemoteClick();

    // maintenance.cpp
    void tmrOneMinuteTimer();
    void cbDeleteClick();
    void btnDeleteClick();
    void DeleteFiles();
    QDateTime GetFileDateTime(const QString &Path); // 1899-12-30 00:00 when it cannot be read or names a folder
    void RecycleFile(const QString &Path);

    // capture_source.cpp
    void cbComboBox1DropDown();
    void cbComboBox1CloseUp();
    void btnCrossbarClick();
    void btnPropertiesClick();

    // pages.cpp
    void TabSheet1Show();
    void TabSheet2Show();
    void TabSheet3Show();
    void TabSheet4Show();
    void TabSheet5Show();

    // overlay_preview.cpp
    void tmrUpdateOverlayTimer();
    void btnFontClick();

    // folders.cpp
    QString GetFolder(QWidget *Owner, const QString &InitialPath);
    void btnBrowseMJPEGClick();
    void btnBrowseSnapsClick();
    void edMoviesChange();
    void edSnapshotsChange();
    void btnFolderClick();
    void btnFolderMoreClick();
    void mnuSnapsClick();
    void mnuVideoClick();
    void OpenWebfolder1Click();
    void btnBrowsePlayerClick();
    void btnDefaultClick();
    void edPlayerChange();
    void btnPlayerClick();
    void ApplyRecordingControlsRule(); // RECORD, SNAP, then the autorecord box
    // The movies and snapshots boxes with their Browse buttons, and the web root's Browse button:
    // editable exactly while RECORD is up.
    void SetPathBoxesEnabled(bool enabled);

    // help.cpp
    void btmMainHelpClick();
    void btnHelpClick();

    // tray.cpp
    void cbMinimizeClick();
    void TrayIconClick();
    void RestoreKestrune1Click();
    void CloseKestrune1Click();
    void tmrStartMinimizedTimer();
    bool IconVisible() const;
    void SetIconVisible(bool visible);

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend struct TForm1TestAccess; // tests/support/recorder_test_access.h
    void BuildControls(); // form1_layout.cpp
    void WireEvents();    // every control's, timer's, server's and port's events to their handlers
    void RunTabShow(int index);

private:
    // ---- area: frame_tick ----
    // The capture graph's sample grabber (frame_source.h), set by the capture source; null: no
    // picture, every frame is empty.
    class FrameSource *SampleSource = nullptr;
    // The encoded bytes of the current frame; only during a tick that appends, else null.
    QByteArray *MemStream = nullptr;
    // After a failed append's error box: no tick until it ends (one interval, at least this long).
    QTimer *m_writeErrorHold = nullptr;
    static constexpr int kWriteErrorHoldMs = 2000;
private:
    bool m_producingFrame = false; // a tick or snapshot runs: another one falling due is skipped
    QString m_wholeMovie;          // the movie file this run has checked for a cut last image
    // A movie whose failed append left bytes that could not be cut off; empty when none. Pause,
    // the close and the window's end cut it back as far as the disk lets them, as does the next
    // append.
    QString m_cutMovie;
    void CutBackFailedAppend();
    struct CutBackAtEnd {
        TForm1 &form;
        ~CutBackAtEnd()
        {
            try {
                form.CutBackFailedAppend();
            } catch (...) {
                LogSwallowed("CutBackAtEnd");
            }
        }
    } m_cutBackAtEnd{*this};
    QByteArray ProduceFrame();     // grab, resample, stamp, encode (frame_road.h)
    Picture m_grabbed;             // the last grab at the device's size, its memory reused by the next
    // ---- end area: frame_tick ----

private:
    // ---- area: settings ----
    // The settings file beside the executable: its path with the extension ".ini".
    static QString SettingsFilePath();
    // Writes section ComPort1, then the Video keys in their order; throws PlatformError
    // ("Failed to store settings", "Unable to write to %s") and stops at the first failure. A
    // secret that cannot be protected (an unusable key file) is left as the file holds it and the
    // rest is written: the result is then the text to show, else empty. Writes nothing when the
    // file could not be read at start.
    QString WriteSettingsFile();
    // The settings file was there but could not be read at start: the run took the defaults and
    // writes nothing to it, neither at the close nor after the port settings dialog.
    bool m_settingsUnread = false;
    // ---- end area: settings ----

private:
    // ---- area: startup ----
    // Writes one embedded file in place, whole; a failure shows "Cannot create file "%s". %s."
    // and leaves the file as it was.
    void WriteEmbeddedFile(const QString &path, QByteArrayView contents, bool executable);
    // The close confirmation's top-left corner: near the notification area while the icon shows,
    // else 250 right of and 200 below the window's top-left corner.
    QPoint ConfirmDialogPosition() const;
    bool ConfirmClose(); // "Confirm: close Kestrune?"; true for "&Yes"
    // ---- end area: startup ----

private:
    // ---- area: web_server ----
    // The content-type table, filled with the window and only read afterwards.
    http::MimeTable IdMimeTable1;
    // The copy of the six web settings that the request threads read; PublishWebSettings
    // replaces it whole.
    SharedWebSettings WebSettings;
    // The built-in HTTP server. Each request runs HTTPServer1CommandGet on its connection's
    // thread, which touches no control and never waits for the main thread.
    http::HttpServer HTTPServer1{"Kestrune"};
    void HTTPServer1CommandGet(const http::HttpRequest &RequestInfo, http::HttpResponse &ResponseInfo);
    // ---- end area: web_server ----

private:
    // ---- area: web_control ----
    // Where GetLocalIP takes the machine's addresses from; tests set a fixed list. Empty: the
    // addresses that resolving the machine's own host name gives.
    std::function<QStringList()> LocalAddressSource;
    void WriteSamplePageIfMissing(); // into the web root that edRoot names
    // ---- end area: web_control ----

private:
    // ---- area: remote_switch ----
    // The remote-switch port with its lock; only the main thread opens, closes or reconfigures it,
    // key writes come from any thread.
    RemoteSwitchPort ComPort1;
    // The key write of the Test button, safe from any thread and never waiting for the main
    // thread: an empty key sends nothing; otherwise PlatformError "Port Not Open", "WriteFile
    // function failed (Error: %d)", or the refusal of a character outside the code page. The web
    // trigger queues its writes instead (HTTPServer1CommandGet).
    void WriteRemoteKey(const QString &Key);
    // Section ComPort1 of the settings file at IniPath. Start-up: LoadComPort1Settings after the
    // Video keys ("Failed to load settings"), then OpenComPort1AtStart. Close: StoreComPort1Settings
    // before the Video keys ("Failed to store settings"), CloseComPort1 once the close goes ahead.
    void LoadComPort1Settings(const QString &IniPath);
    void LoadComPort1Settings(const IniFile &Ini);
    void StoreComPort1Settings(const QString &IniPath);
    // Label33/Label34 from the file's section ComPort1 ("COM" and "9600 Bd" when missing).
    void ReadComPort1Labels(const QString &IniPath);
    void ReadComPort1Labels(const IniFile &Ini);
    void OpenComPort1AtStart(); // when cbEnableRemote is checked; a failure is silent
    void CloseComPort1();
    void UpdateComPortIndicators(); // LED, dot and Test from the port's state
private:
    void WireKeyBox(); // edKey refuses characters that the port cannot send
    // Destroyed before the port and its lock: the web server stops first, so no request thread
    // meets them half gone.
    struct ServerStopper {
        http::HttpServer &server;
        ~ServerStopper()
        {
            try {
                server.stop();
            } catch (...) {
                LogSwallowed("ServerStopper: stop");
            }
        }
    } m_stopServerFirst{HTTPServer1};
    // ---- end area: remote_switch ----

private:
    // ---- area: maintenance ----
    // ---- end area: maintenance ----

private:
    // ---- area: capture_source ----
    // The capture graph (FilterGraph with its sample grabber), DeviceEnum and the preview in
    // VideoWindow; made on first use (capture_area.h).
    struct CaptureArea;
    CaptureArea &Capture();
    // Start-up: chooses the preview's renderer (OpenGL when a context can be made, else plain
    // painting); keeps nothing else.
    void ProbeRenderer();
    // Start-up: DeviceEnum made afresh, its names put into cbComboBox1 in its order, then
    // SourceIndex selected (an index outside the list selects nothing). Connects nothing.
    void CreateDeviceList(int SourceIndex);
    // Shut-down: the graph torn down, DeviceEnum released.
    void FreeCapture();
    bool CaptureGraphActive() const; // FilterGraph.Active
private:
    std::shared_ptr<CaptureArea> m_capture;
    bool m_previewOpenGL = false;
    // ---- end area: capture_source ----

private:
    // ---- area: overlay_preview ----
    // Refreshes Image1 unless a refresh is in progress (the body of TabSheet3Show past its tests).
    void RefreshOverlayPreview();
private:
    bool m_overlayRefreshing = false;
    bool m_overlayDragWired = false;
    bool m_overlayDragging = false;
    QPoint m_overlayDragStart, m_overlayDragOrigin;
    void WireOverlayDrag(); // a left-button drag on Image1 moves the stamp
    // ---- end area: overlay_preview ----

private:
    // ---- area: folders ----
    // ---- end area: folders ----

private:
    // ---- area: tray ----
    void WindowMinimized() override; // the window was minimised: to the tray when MinimizeToTray
    // ---- end area: tray ----
};

// The window object of the running program (set while it exists), as the main block creates it.
extern TForm1 *Form1;

// Open files the recorder needs at most: the display, the event loop, the capture graph's threads,
// the five web connections and the files it writes meanwhile, with room to spare.
constexpr int kFilesNeeded = 64;

} // namespace kestrune

// The program's main block: creates the windows and runs the message loop.
int RecorderMain(int argc, char **argv);
