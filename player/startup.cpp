// The main window's start-up (settings, tool-tips, command line) and close (confirmation during an
// export, settings written back, movie closed).
#include "form1.h"

#include "platform/core/app_paths.h"
#include "platform/ini/ini_file.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/frame_place.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

namespace tovaline {

namespace {

// The INI section every setting below is read from and written to.
const QString kSection = QStringLiteral("Player");
// The default for the YouTube key when the INI holds none.
const QString kDefaultTutorial = QStringLiteral("https://www.youtube.com/results?search_query=Tovaline+MJPEG+player+tutorial");

} // namespace

QString TForm1::IniFileNameFor(const QString &executable)
{
    // The executable's path with its extension, if any, replaced by ".ini".
    const qsizetype slash = executable.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = executable.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash, so /opt/a.b/player gives /opt/a.b/player.ini and
    // /opt/player.bin gives /opt/player.ini.
    const QString stem = dot > slash ? executable.left(dot) : executable;
    return stem + QStringLiteral(".ini");
}

void TForm1::FormCreate()
{
    // Kept so FormActivate can later test whether the INI file exists yet.
    IniFileName = IniFileNameFor(AppExecutablePath());

    const IniFile ini(IniFileName);
    const qint64 frames = ini.readInteger(kSection, QStringLiteral("Frames"), 100);
    // The stored count, 100 by default, is held to the spin box's range before setValue.
    spFrames->setValue(int(std::clamp<qint64>(frames, spFrames->minimum(), spFrames->maximum())));
    mnuVidOpts->setChecked(ini.readBool(kSection, QStringLiteral("VidOpts"), true));
    mnuBeep->setChecked(ini.readBool(kSection, QStringLiteral("Beep"), false));
    // The rate dialog offers 1..30; a stored rate outside it would reach the AVI stream as read.
    AviFramesPerSecond = int(std::clamp<qint64>(ini.readInteger(kSection, QStringLiteral("FPS"), 1), 1, 30));
    TutorialLink = ini.readString(kSection, QStringLiteral("YouTube"), kDefaultTutorial);

    // Called once directly, so the restored value reaches the handler as a change would.
    spFramesChange();

    InstallHintPause(20000);
    btnJogForward->setToolTip(QStringLiteral("Jog forward one frame.\n\rHold down to fast-forward."));
    btnJogBack->setToolTip(QStringLiteral("Jog back one frame.\n\rHold down to fast-reverse."));
    ProgressBar1->setToolTip(
        QStringLiteral("Left-click and drag to move slider.\n\rRight-click to set 'avi export' end-marker."));
    // Tool-tips follow the menu item's check state.
    SetHintsShown(mnuShowHint->isChecked());

    // Tests can supply their own argument list in place of the process's.
    const QStringList args = UseArgumentsForTests ? ArgumentsForTests : QCoreApplication::arguments();
    // Only an existing regular file as the first argument is opened; other arguments are ignored.
    if (args.size() > 1 && QFileInfo(args.at(1)).isFile())
        OpenMovie(args.at(1));
}

void TForm1::FormCloseQuery(bool &CanClose)
{
    // Closing asks only during an export; Cancel or Escape keeps the window open and writes no
    // settings.
    if (AviExport.Exporting()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tovaline"),
                        QStringLiteral("A file is being exported as AVI.\n\rDo you really want to close Tovaline?"),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setEscapeButton(QMessageBox::Cancel);
        // Placed 50 and 100 pixels from the window's corner.
        MoveFrameTo(&box, QPoint(x() + 50, y() + 100), this);
        if (box.exec() != QMessageBox::Yes) {
            CanClose = false;
            return;
        }
        AviExport.RequestClose(); // the next pass ends the export, without the sound
    }

    // The INI name is derived again the same way FormCreate derived IniFileName.
    IniFile ini(IniFileNameFor(AppExecutablePath()));
    ini.writeInteger(kSection, QStringLiteral("Frames"), spFrames->value());
    ini.writeBool(kSection, QStringLiteral("VidOpts"), mnuVidOpts->isChecked());
    ini.writeBool(kSection, QStringLiteral("Beep"), mnuBeep->isChecked());
    // The rate, as clamped at start-up or changed since, is written back.
    ini.writeInteger(kSection, QStringLiteral("FPS"), AviFramesPerSecond);

    // After RequestClose the export still runs, so its stream is kept for the last pass; otherwise
    // the movie is closed here.
    if (!AviExport.Exporting() && MovieStream)
        MovieStream.reset();
}

void TForm1::FormDestroy() {}

} // namespace tovaline
