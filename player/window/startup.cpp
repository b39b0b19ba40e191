// The main window's start-up (settings, tool-tips, command line) and close (confirmation during an
// export, settings written back, movie closed).
#include "player/window/form1.h"

#include "platform/core/app_paths.h"
#include "platform/core/error.h"
#include "platform/ini/ini_file.h"
#include "platform/ini/ini_value.h"
#include "platform/ini/setting_rows.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/frame_place.h"
#include "platform/widgets/message_box.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QToolButton>
#include <optional>
#include <span>

namespace tovaline {

namespace {

const QString kSection = QStringLiteral("Player");
const QString kDefaultTutorial = QStringLiteral("https://www.youtube.com/results?search_query=Tovaline+MJPEG+player+tutorial");

// Section Player as data: one row a key, in the order start-up reads and the close writes them.
using PlayerSetting = SettingRow<TForm1, IniType>;
using Rows = SettingRows<PlayerSetting>;

std::span<const PlayerSetting> PlayerSettings()
{
    static const PlayerSetting rows[] = {
        Rows::spinBox<&TForm1::spFrames>("Frames", 100),
        Rows::checkBox<&TForm1::mnuVidOpts>("VidOpts", true),
        Rows::checkBox<&TForm1::mnuBeep>("Beep", false),
        // The rate dialog offers 1..30; a stored rate outside it would reach the AVI stream as read.
        Rows::integerVariable<&TForm1::AviFramesPerSecond, 1, 30>("FPS", 1),
        {"YouTube", IniType::Text, kDefaultTutorial, nullptr,
         [](TForm1 &f, const QVariant &v) { f.TutorialLink = v.toString(); }, nullptr},
    };
    return rows;
}

} // namespace

QString TForm1::IniFileNameFor(const QString &executable) { return SettingsFilePathFor(executable); }

void TForm1::FormCreate()
{
    IniFileName = IniFileNameFor(AppExecutablePath());

    // The file read once, whole. One that is there but cannot be read is not a missing one: the
    // defaults hold and the close leaves the file as it is.
    QString unreadable;
    const IniFile ini = IniFile::ReadWholeOrNothing(IniFileName, &unreadable);
    m_settingsUnread = !unreadable.isEmpty();
    for (const PlayerSetting &setting : PlayerSettings()) {
        const std::optional<QVariant> stored = ReadIniValue(ini, kSection, QLatin1String(setting.key), setting.type);
        setting.load(*this, stored ? *stored : setting.defaultFor(*this));
    }
    if (m_settingsUnread)
        ShowErrorBox(unreadable, this);

    spFramesChange();

    InstallHintPause(20000);
    btnJogForward->setToolTip(QStringLiteral("Jog forward one frame.\n\rHold down to fast-forward."));
    btnJogBack->setToolTip(QStringLiteral("Jog back one frame.\n\rHold down to fast-reverse."));
    ProgressBar1->setToolTip(
        QStringLiteral("Left-click and drag to move slider.\n\rRight-click to set 'avi export' end-marker."));
    SetHintsShown(mnuShowHint->isChecked());

    const QStringList args = UseArgumentsForTests ? ArgumentsForTests : QCoreApplication::arguments();
    if (args.size() > 1 && QFileInfo(args.at(1)).isFile())
        OpenMovie(args.at(1));
}

void TForm1::FormCloseQuery(bool &CanClose)
{
    if (AviExport.Exporting()) {
        Question q;
        q.title = ProgramTitle();
        q.text = QStringLiteral("A file is being exported as AVI.\n\rDo you really want to close Tovaline?");
        q.place = [this](QMessageBox &box) { MoveFrameTo(&box, QPoint(x() + 50, y() + 100), this); };
        if (!AskQuestion(this, q)) {
            CanClose = false;
            return;
        }
        AviExport.RequestClose(); // the next pass ends the export, without the sound
    }

    WriteSettings();

    if (!AviExport.Exporting() && MovieStream)
        MovieStream.reset();
}

void TForm1::WriteSettings()
{
    if (m_settingsUnread)
        return;
    IniFile ini(IniFileNameFor(AppExecutablePath()));
    for (const PlayerSetting &setting : PlayerSettings())
        if (setting.store)
            WriteIniValue(ini, kSection, QLatin1String(setting.key), setting.type, setting.store(*this));
}

void TForm1::SaveAtShutdown()
{
    if (AviExport.Exporting())
        AviExport.RequestClose();
    try {
        WriteSettings();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    } catch (...) {
    }
}

void TForm1::FormDestroy() {}

} // namespace tovaline
