#include "platform/desktop/trash.h"

#include "platform/core/app_paths.h"
#include "platform/core/unique_fd.h"
#include "platform/core/write_all.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The topmost folder above `folder` that is still on its device: where a top-directory trash lives.
QString mountTop(const QString &folder)
{
    struct stat st;
    if (!lstatOf(folder, st))
        return QString();
    QString top = folder;
    while (top != QLatin1String("/")) {
        const QString up = QFileInfo(top).path();
        struct stat upSt;
        if (!lstatOf(up, upSt) || upSt.st_dev != st.st_dev)
            break;
        top = up;
    }
    return top;
}

bool makeDir(const QString &path, mode_t mode)
{
    if (::mkdir(QFile::encodeName(path).constData(), mode) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && lstatOf(path, st) && S_ISDIR(st.st_mode);
}

// A trash folder with its files and info folders, made when missing.
bool prepareTrash(const QString &trash)
{
    return makeDir(trash, 0700) && makeDir(trash + QStringLiteral("/files"), 0700)
           && makeDir(trash + QStringLiteral("/info"), 0700);
}

// The trash for a file on the device `dev` below `top`: $top/.Trash/$uid when the administrator
// made a sticky, non-linked $top/.Trash, else $top/.Trash-$uid.
QString topTrash(const QString &top)
{
    const QString base = top == QLatin1String("/") ? QString() : top;
    const QString uid = QString::number(::getuid());
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat st;
    if (lstatOf(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (prepareTrash(own))
            return own;
    }
    const QString own = base + QStringLiteral("/.Trash-") + uid;
    return prepareTrash(own) ? own : QString();
}

QByteArray escapedPath(const QString &path)
{
    // The freedesktop Trash format encodes the path as a URL path: every byte but the unreserved ones
    // and the separators is written as %XX.
    return QFile::encodeName(path).toPercentEncoding("/");
}

} // namespace

bool RecycleFile(const QString &path)
{
    const QFileInfo info(path);
    const QString source = QDir::cleanPath(info.absoluteFilePath());
    struct stat srcSt;
    if (!lstatOf(source, srcSt))
        return false;
    const QString folder = QFileInfo(source).path();

    // The home trash when the file shares its device; else the trash at the top of the file's device.
    QString trash;
    QString recordedPath = source;
    const QString dataHome = XdgDataHome();
    if (!dataHome.isEmpty() && QDir().mkpath(dataHome)) {
        struct stat homeSt;
        const QString home = dataHome + QStringLiteral("/Trash");
        if (lstatOf(dataHome, homeSt) && homeSt.st_dev == srcSt.st_dev && prepareTrash(home))
            trash = home;
    }
    if (trash.isEmpty()) {
        const QString top = mountTop(folder);
        if (top.isEmpty())
            return false;
        trash = topTrash(top);
        if (trash.isEmpty())
            return false;
        if (top != QLatin1String("/"))
            recordedPath = source.mid(top.size() + 1); // relative to the top folder, as the Trash format allows
    }

    // Claim a free name in info/ first (O_EXCL), then move the file to the same name in files/.
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    const QByteArray body = "[Trash Info]\nPath=" + escapedPath(recordedPath) + "\nDeletionDate="
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8()
                            + "\n";
    for (int n = 1; n < 10000; ++n) {
        const QString trashed = n == 1 ? name : stem + QLatin1Char('.') + QString::number(n) + suffix;
        const QString infoPath = trash + QStringLiteral("/info/") + trashed + QStringLiteral(".trashinfo");
        const QString filesPath = trash + QStringLiteral("/files/") + trashed;
        UniqueFd fd(::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        struct stat taken;
        if (lstatOf(filesPath, taken)) { // a stray file without its info: leave it, take another name
            fd.reset();
            ::unlink(QFile::encodeName(infoPath).constData());
            continue;
        }
        const bool written = WriteAll(fd.get(), body.constData(), size_t(body.size()));
        const bool closed = fd.close();
        // rename() moves a symbolic link itself, never what it points to.
        if (written && closed
            && ::rename(QFile::encodeName(source).constData(), QFile::encodeName(filesPath).constData()) == 0)
            return true;
        ::unlink(QFile::encodeName(infoPath).constData());
        return false;
    }
    return false;
}
