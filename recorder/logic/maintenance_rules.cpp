#include "recorder/logic/maintenance_rules.h"

#include "platform/core/path_text.h"
#include "platform/desktop/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace kestrune {

namespace {

// A folder, or a symbolic link to one: the deletion passes both over.
bool isFolder(const QString &path, const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return true;
    struct stat target;
    return S_ISLNK(st.st_mode) && ::stat(QFile::encodeName(path).constData(), &target) == 0 && S_ISDIR(target.st_mode);
}

} // namespace

int MaintenanceDays(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (ok)
        return int(qBound(qlonglong(1), v, qlonglong(999999)));
    // A whole number too long for any integer still lies beyond one end of the range.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (digits.match(t).hasMatch())
        return t.startsWith(QLatin1Char('-')) ? 1 : 999999;
    return 1;
}

bool IsDeletionMinute(const QTime &now, const QTime &at)
{
    return now.toString(QStringLiteral("HH:mm")) == at.toString(QStringLiteral("HH:mm"));
}

QDateTime GetFileDateTime(const QString &path)
{
    // A symbolic link counts by its own time, as it is the link that gets removed.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || isFolder(path, st))
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000).toLocalTime();
}

void DeleteOldMovies(const QString &folderText, int days, const QDateTime &now, bool recycle)
{
    if (folderText.isEmpty())
        return;
    const QString folder = WithTrailingSeparator(folderText);
    const QDateTime cutoff = now.addDays(-qint64(days));

    QDir dir(folder);
    // Every entry but folders: hidden files, symbolic links (removed themselves) and special files too.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".mjpeg"), Qt::CaseInsensitive))
            continue;
        const QString path = folder + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || isFolder(path, st))
            continue;
        if (!(GetFileDateTime(path) < cutoff))
            continue;
        if (recycle)
            RecycleFile(path);
        else
            QFile::remove(path);
    }
}

} // namespace kestrune
