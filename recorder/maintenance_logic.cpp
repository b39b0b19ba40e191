/*
 * Deletes old movie files by age: the day count is read from text, the deletion time is matched to
 * the minute, and each file's modification time is compared with a cutoff.
 */
#include "maintenance_logic.h"

#include "platform/desktop/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

int MaintenanceDays(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // Examples: "0" gives 1, " 7 " gives 7, "2000000" gives 999999.
    if (ok)
        return int(qBound(qlonglong(1), v, qlonglong(999999)));
    // A whole number too long for any integer still lies beyond one end of the range.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (digits.match(t).hasMatch())
        return t.startsWith(QLatin1Char('-')) ? 1 : 999999;
    // Text that is no whole number, such as "abc" or an empty box, gives 1.
    return 1;
}

bool IsDeletionMinute(const QTime &now, const QTime &at)
{
    // Comparing only hours and minutes makes every tick within that minute match, whatever its
    // seconds.
    return now.toString(QStringLiteral("HH:mm")) == at.toString(QStringLiteral("HH:mm"));
}

QDateTime GetFileDateTime(const QString &path)
{
    const QFileInfo info(path);
    const QDateTime t = info.isFile() ? info.lastModified() : QDateTime();
    if (!t.isValid())
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return t.toLocalTime();
}

void DeleteOldMovies(const QString &folderText, int days, const QDateTime &now, bool recycle)
{
    if (folderText.isEmpty())
        return;
    QString folder = folderText;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // With 7 days, a file is deleted only if it was last modified strictly more than 7 days before
    // now.
    const QDateTime cutoff = now.addDays(-qint64(days));

    QDir dir(folder);
    // Symbolic links are skipped, so only plain files in the folder itself are considered; hidden
    // ones count.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        // Only ".mjpeg" files, in any letter case, are candidates.
        if (!name.endsWith(QLatin1String(".mjpeg"), Qt::CaseInsensitive))
            continue;
        const QString path = folder + name;
        if (!(GetFileDateTime(path) < cutoff))
            continue;
        if (recycle)
            RecycleFile(path);
        else
            QFile::remove(path);
    }
}
