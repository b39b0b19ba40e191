/*
 * Starts xdg-open or a given program detached, without a shell; an empty program name is refused
 * before QProcess is called.
 */
#include "platform/desktop/launch.h"

#include <QProcess>

bool StartProgram(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

bool OpenFolder(const QString &path)
{
    return StartProgram(QStringLiteral("xdg-open"), {path});
}

bool OpenDocument(const QString &path)
{
    return StartProgram(QStringLiteral("xdg-open"), {path});
}
