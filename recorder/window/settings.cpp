#include "recorder/window/form1.h"
#include "recorder/window/settings_table.h"

#include "platform/core/app_paths.h"
#include "platform/core/error.h"
#include "platform/datetime/format_datetime.h"
#include "platform/ini/ini_file.h"
#include "platform/ini/ini_value.h"
#include "platform/protect/protect.h"
#include "platform/widgets/error_box.h"

#include <QFileInfo>
#include <optional>

namespace kestrune {

namespace {

const QString kVideo = QStringLiteral("Video");

IniType storedAs(SettingType type)
{
    switch (type) {
    case SettingType::Integer:
        return IniType::Integer;
    case SettingType::Boolean:
        return IniType::Boolean;
    default:
        return IniType::Text; // a time and a secret are stored as text
    }
}

// The key's value as its type reads it; nullopt when missing or not readable as its type.
std::optional<QVariant> readSetting(const IniFile &ini, const VideoSetting &s)
{
    const std::optional<QVariant> stored = ReadIniValue(ini, kVideo, QLatin1String(s.key), storedAs(s.type));
    if (!stored)
        return std::nullopt;
    switch (s.type) {
    case SettingType::Time:
        if (const auto time = ParseUserTime(stored->toString()))
            return QVariant(*time);
        return std::nullopt;
    case SettingType::Secret:
        return QVariant(Unprotect(stored->toString()));
    default:
        return stored;
    }
}

} // namespace

QString TForm1::SettingsFilePath() { return AppSettingsFilePath(); }

void TForm1::ReadSettings()
{
    IniFileName = SettingsFilePath();
    // The file read once, whole; every key comes from that copy. One that is there but cannot be
    // read is not a missing one: the defaults hold and this run leaves the file as it is.
    QString unreadable;
    const IniFile ini = IniFile::ReadWholeOrNothing(IniFileName, &unreadable);
    m_settingsUnread = !unreadable.isEmpty();
    for (const VideoSetting &setting : VideoSettings()) {
        const std::optional<QVariant> stored = readSetting(ini, setting);
        setting.load(*this, stored ? *stored : setting.defaultFor(*this));
    }

    // The serial labels show what the file holds; then the port reads its own section.
    ReadComPort1Labels(ini);
    LoadComPort1Settings(ini);
    if (m_settingsUnread)
        ShowErrorBox(unreadable, this);
}

QString TForm1::WriteSettingsFile()
{
    IniFileName = SettingsFilePath();
    if (m_settingsUnread)
        return QString();
    StoreComPort1Settings(IniFileName);

    IniFile ini(IniFileName);
    // A secret that cannot be protected keeps the value the file holds: it is never written in clear.
    QString protectFailure;
    for (const VideoSetting &setting : VideoSettings()) {
        QVariant value = setting.store(*this);
        if (setting.type == SettingType::Time) {
            value = LongTimeString(value.toTime());
        } else if (setting.type == SettingType::Secret) {
            try {
                value = Protect(value.toString());
            } catch (const PlatformError &e) {
                if (protectFailure.isEmpty())
                    protectFailure = e.text();
                continue;
            }
        }
        WriteIniValue(ini, kVideo, QLatin1String(setting.key), storedAs(setting.type), value);
    }
    if (protectFailure.isEmpty())
        return QString();
    return protectFailure + QStringLiteral("\n\nThe password and the remote key were left as the settings file holds "
                                           "them; every other setting was saved.");
}

bool TForm1::WriteSettings()
{
    QString secretsFailure;
    try {
        secretsFailure = WriteSettingsFile();
    } catch (const PlatformError &e) {
        ShowErrorBox(e.text(), this);
        return false;
    }
    // The secrets alone never keep the window open.
    if (!secretsFailure.isEmpty())
        ShowErrorBox(secretsFailure, this);
    return true;
}

} // namespace kestrune
