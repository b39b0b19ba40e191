/*
 * Finds the running executable's path, or the path a test put in the static override, and derives
 * from it the executable's folder and its sibling .ini settings path. It also reads the XDG data
 * and config folders from the environment, falling back to folders under home.
 */
#include "platform/core/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

static QString g_override;

QString AppExecutablePath()
{
    // An empty override means none, so tests clear it by passing empty text.
    if (!g_override.isEmpty())
        return g_override;
    return QCoreApplication::applicationFilePath();
}

QString AppExecutableDir() { return QFileInfo(AppExecutablePath()).absolutePath(); }

void SetAppExecutablePathForTests(const QString &path) { g_override = path; }

QString SettingsFilePathFor(const QString &executable)
{
    const qsizetype slash = executable.lastIndexOf(u'/');
    const qsizetype dot = executable.lastIndexOf(u'.');
    // A dot counts only after the last slash: in "/opt/k.d/Kestrune" the dot is at 6 and the slash
    // at 8, so the whole path is kept, giving "/opt/k.d/Kestrune.ini".
    const QString stem = dot > slash ? executable.left(dot) : executable;
    return stem + QStringLiteral(".ini");
}

QString AppSettingsFilePath() { return SettingsFilePathFor(AppExecutablePath()); }

static QString xdgDir(const char *variable, const char *belowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored and the home-based default is used.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + QLatin1String(belowHome));
}

QString XdgDataHome() { return xdgDir("XDG_DATA_HOME", ".local/share"); }

QString XdgConfigHome() { return xdgDir("XDG_CONFIG_HOME", ".config"); }
