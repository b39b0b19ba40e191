#include "platform/core/app_paths.h"

#include <QCoreApplication>
#include <QFileInfo>

static QString g_override;

QString AppExecutablePath()
{
    if (!g_override.isEmpty())
        return g_override;
    return QCoreApplication::applicationFilePath();
}

QString AppExecutableDir() { return QFileInfo(AppExecutablePath()).absolutePath(); }

void SetAppExecutablePathForTests(const QString &path) { g_override = path; }
