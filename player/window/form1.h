#pragma once
// Tovaline's main window. Controls carry their names as object names; handler bodies live in one
// source file per area (navigator.cpp, playback.cpp, ...), each area's private state in its marked
// block below. The window's own events reach the Form* handlers through WindowShell
// (platform/widgets/window_shell.h); form1.cpp wires the controls' events in WireEvents.
#include "player/logic/avi_export_session.h"
#include "player/logic/frame_navigator.h"
#include "platform/picture.h"
#include "platform/widgets/window_shell.h"

#include <QFile>
#include <QString>
#include <memory>

class QAction;
class QButtonGroup;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;

class ClampSpinBox;
class ImageBox;
class PanelStatusBar;
class ShapeWidget;

namespace tovaline {

class TForm1 : public WindowShell {
    Q_OBJECT
public:
    // Builds the controls in their design state, wires their events, then runs FormCreate.
    // DesignOnly (for tests of the design state) skips FormCreate and FormDestroy.
    explicit TForm1(QWidget *parent = nullptr, Creation creation = Creation::Full);
    ~TForm1() override { RunFormDestroy(); }

    // The program's title: the window's caption and the title of its message boxes.
    static QString ProgramTitle() { return QStringLiteral("Tovaline"); }

    // ---- controls (places at the design client size 476 x 472) ----
    QWidget *ClientArea = nullptr; // the area below the menu bar
    QFrame *Panel1 = nullptr;      // (1, 1) 471 x 350, black video panel, follows four sides
    ImageBox *Image1 = nullptr;    // inside Panel1, placed by the picture fit; pop-up PopupMenu1
    ShapeWidget *ShapeStart = nullptr, *ShapeEnd = nullptr; // 6 x 6 circles 8 px above the bar
    QProgressBar *ProgressBar1 = nullptr; // (4, 360) 465 x 14, 0..100, follows left, right, bottom
    QFrame *Panel2 = nullptr;             // (0, 384) 476 x 66, transport strip
    QToolButton *btnOpen = nullptr, *btnHome = nullptr, *btnJogBack = nullptr, *btnRun = nullptr,
                *btnStop = nullptr, *btnJogForward = nullptr, *btnEnd = nullptr, *btnSnap = nullptr;
    QButtonGroup *PlayGroup = nullptr; // btnRun and btnStop, btnStop down
    ClampSpinBox *spFrames = nullptr;  // 33..999999, 100
    QLabel *Label10 = nullptr;         // the rate above spFrames
    PanelStatusBar *StatusBar1 = nullptr; // panels of 300 and 50 pixels

    QMenu *File1 = nullptr; // "File"
    QAction *Open1 = nullptr, *mnuSetAssoc = nullptr, *mnuShowHint = nullptr, *Exit1 = nullptr;
    QMenu *mnuTools = nullptr; // "Export"
    QAction *mnuExportAsAVI = nullptr, *mnuStopExport = nullptr, *mnuClear = nullptr,
            *mnuRestoreLast = nullptr, *mnuBeep = nullptr, *mnuVidOpts = nullptr,
            *SetAVIframespersecond1 = nullptr;
    QMenu *Help1 = nullptr; // "Help"
    QAction *Help2 = nullptr, *About1 = nullptr;
    QMenu *PopupMenu1 = nullptr; // the picture's menu
    QAction *mnuOpen = nullptr, *mnuHelp = nullptr, *mnuAbout = nullptr;
    // Check-mark items (mnuShowHint, mnuBeep, mnuVidOpts) do not toggle by themselves: their
    // handlers invert the check mark.

    QTimer *tmrFrames = nullptr; // playback, off
    QTimer *tmrJogF = nullptr, *tmrJogB = nullptr; // hold-to-repeat, 200 ms, off

    // ---- module variables ----
    QString MovieFileName;
    std::unique_ptr<QFile> MovieStream; // the open movie; empty while none is open
    qint64 NextFramePos = 0;
    qint64 MovieSize = 0;
    bool WasPlaying = false;
    QString IniFileName;
    QString TutorialLink;
    qint64 ExportEndPos = 0, SavedStartPos = 0, SavedEndPos = 0;
    int SavedStartLeft = 0, SavedEndLeft = 0, SavedProgress = 0;
    QString AviFileName;
    int AviFramesPerSecond = 1;
    qint64 AviFrameIndex = 0;
    // The export's state (Exporting(), AviOpen(), StopRequested(), ExportAborted()) and its file.
    AviExportSession AviExport;

    // ---- handlers and routines, by area ----
    // navigator.cpp
    void btnOpenClick();
    void OpenMovie(const QString &Path);
    void btnHomeClick();
    void btnJogForwardClick();
    void btnJogBackClick();
    void btnEndClick();
    void ProgressBar1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ProgressBar1MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void SeekMovie(int X);

    // playback.cpp
    void btnRunClick();
    void btnStopClick();
    void tmrFramesTimer();
    void spFramesChange();
    void btnJogForwardMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void btnJogBackMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void tmrJogFTimer();
    void tmrJogBTimer();
    void btnJogForwardMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void btnJogBackMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // startup.cpp
    void FormCreate() override;
    void FormCloseQuery(bool &CanClose) override;
    void FormDestroy() override;
    void WriteSettings(); // section Player; a failure throws "Unable to write to %s"
    // The close's work without a question or a box, for a termination signal: a running export is
    // told to stop, the settings are written (a failure goes to the standard error).
    void SaveAtShutdown();

    // window.cpp
    void FormResize();
    void btnSnapClick();
    void Help2Click();
    void mnuAboutClick();
    void StatusBar1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Exit1Click();
    void mnuShowHintClick();
    QString GetDocumentsFolder();

    // association.cpp
    void mnuSetAssocClick();
    void FormActivate() override;

    // markers.cpp
    void ProgressBar1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void mnuToolsClick();
    void mnuClearClick();
    void mnuRestoreLastClick();
    void EndMarkerClick(int X); // the end-marker branch of ProgressBar1MouseDown

    // avi_export.cpp
    void mnuExportAsAVIClick();
    void CreateAVI(const QString &FileName, int FramesPerSecond);
    void BuildAvi();
    void StopVideo();
    void mnuStopExportClick();
    void mnuVidOptsClick();
    void mnuBeepClick();
    void SetAVIframespersecond1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Tests reach the areas' state through it (tests/support/player_test_access.h).
    friend struct TForm1TestAccess;

    void BuildControls(); // form1_layout.cpp
    void WireEvents();    // every control's and timer's events to their handlers
    void LayoutClient();  // keeps the anchored controls at their distances when the window resizes

private:
    // ---- area: navigator ----
    bool MovieFileExists() const; // a file (not a folder) exists at MovieFileName
    int MovieHandle() const;      // MovieStream's descriptor, -1 while no movie is open
    // The frame on screen: the navigator decodes it, the window shows it, the export writes it.
    FrameNavigator Navigator;
    // Decodes a frame and shows it with its bytes kept; false with *error when the decoder rejects it.
    bool ShowFrame(const QByteArray &frame, QString *error = nullptr);
    void ShowHeldFrame(); // the navigator's frame into the picture area
    void SetBarPosition(int position);
    // ---- end area: navigator ----

private:
    // ---- area: playback ----
    // The Shift key's state when a repeat timer ticks; tests may replace it.
    bool (*ShiftKeyDown)() = nullptr;
    void ApplyFrameDelay(int delay);
    void RepeatPress(QTimer *timer, Qt::KeyboardModifiers shift);
    void RepeatTick(QTimer *timer, void (TForm1::*step)());
    void RepeatRelease(QTimer *timer);
    // ---- end area: playback ----

private:
    // ---- area: startup ----
    // The process arguments that start-up reads; tests may set others before creating the window.
    static inline QStringList ArgumentsForTests;
    static inline bool UseArgumentsForTests = false;
    static QString IniFileNameFor(const QString &executable);
    // The settings file was there but could not be read at start: the run took the defaults and
    // writes nothing to it.
    bool m_settingsUnread = false;
    // ---- end area: startup ----

private:
    // ---- area: window ----
    // Tool-tips stay for the hint pause; the switchable ones show only while switched on.
    void InstallHintPause(int ms);
    void SetHintsShown(bool on);
    QList<QWidget *> HintControls() const;
    // ---- end area: window ----

private:
    // ---- area: association ----
    bool FirstActivationDone = false; // the first-run prompt is considered once per run
    void ShowAssociationDialog();
    // ---- end area: association ----

private:
    // ---- area: markers ----
    // A message box titled with the program's name, with an OK button.
    void ShowExportMessage(const QString &text);
    void ShowExportError(const QString &text); // shown during an export: no "complete" after it
    // ---- end area: markers ----

private:
    // ---- area: avi_export ----
    // Abandons the export before its first frame: the file is completed without frames.
    void AbandonExport();
    // ---- end area: avi_export ----
};

// The window objects of the running program (each set while it exists).
extern TForm1 *Form1;

// Open files the player needs at most: the display, the event loop, the movie, the AVI file and the
// dialogs' folder watches, with room to spare.
constexpr int kFilesNeeded = 64;

} // namespace tovaline

// The program entry: creates the windows and runs the message loop.
int PlayerMain(int argc, char **argv);
