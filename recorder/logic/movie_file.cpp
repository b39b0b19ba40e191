#include "recorder/logic/movie_file.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr qsizetype kChunk = 1024;

// Writes all of bytes; false on any error or short write.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// A fresh hidden name beside path that no request is likely to ask for.
QByteArray temporaryPathBeside(const QString &path)
{
    const QFileInfo info(path);
    const QString name = QStringLiteral(".%1.%2.tmp")
                             .arg(info.fileName())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    return QFile::encodeName(info.dir().filePath(name));
}

// Writes bytes into a new temporary file beside path; its name in *temp. 0, or the error number of
// the failure (and nothing left).
int writeTemporary(const QString &path, QByteArrayView bytes, QByteArray *temp, unsigned mode = 0666, bool sync = false)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        *temp = temporaryPathBeside(path);
        const int fd = ::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int error = writeAll(fd, bytes.data(), bytes.size()) ? 0 : (errno ? errno : EIO);
        if (!error && sync && ::fsync(fd) != 0)
            error = errno;
        if (::close(fd) != 0 && !error)
            error = errno;
        if (!error)
            return 0;
        ::unlink(temp->constData());
        return error;
    }
    return EEXIST;
}

bool isLeftTemporary(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"));
    return pattern.match(name).hasMatch();
}

} // namespace

QString WithTrailingSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString MovieFileName(const QDate &date, bool dayFirst)
{
    const QString year = QString::number(date.year());
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString stem = dayFirst ? day + QLatin1Char('-') + month + QLatin1Char('-') + year
                                  : year + QLatin1Char('-') + month + QLatin1Char('-') + day;
    return stem + QStringLiteral("-movie.mjpeg");
}

QString SnapshotPattern(const QString &overlayFormat)
{
    QString pattern = overlayFormat;
    pattern.replace(QLatin1Char('/'), QLatin1Char('-'));
    pattern.replace(QLatin1Char(':'), QLatin1Char('-'));
    pattern.replace(QLatin1Char(' '), QLatin1Char('-'));
    return pattern;
}

std::optional<QString> RateLabelText(int intervalMs, const QLocale &locale)
{
    if (intervalMs <= 0)
        return std::nullopt;
    const double rate = 1000.0 / intervalMs;
    // Two significant digits, but never more than the one decimal place shown.
    const int magnitude = int(std::floor(std::log10(rate)));
    const int decimals = std::min(1, 1 - magnitude);
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(rate * scale) / scale;
    return QStringLiteral("(") + locale.toString(rounded, 'f', 1) + QStringLiteral(" fps)");
}

bool CreateNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    if (::access(target.constData(), F_OK) == 0)
        return false;
    QByteArray temp;
    if (writeTemporary(path, bytes, &temp) != 0)
        return false;
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    bool done = false;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system without a no-replace rename: a hard link fails just the same when the
        // name exists.
        done = ::link(temp.constData(), target.constData()) == 0;
    }
    ::unlink(temp.constData());
    return done;
}

namespace {

int replace(const QString &path, QByteArrayView bytes, unsigned mode, bool exactMode, bool sync)
{
    QByteArray temp;
    if (const int error = writeTemporary(path, bytes, &temp, mode, sync))
        return error;
    if ((exactMode && ::chmod(temp.constData(), mode) != 0)
        || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return error;
    }
    return 0;
}

} // namespace

bool ReplaceFile(const QString &path, const QByteArray &bytes) { return replace(path, bytes, 0666, false, false) == 0; }

int ReplaceFileSynced(const QString &path, QByteArrayView bytes, unsigned mode, bool sync)
{
    return replace(path, bytes, mode, true, sync);
}

void RemoveLeftTemporaries(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isLeftTemporary(name))
            ::unlink(QFile::encodeName(dir.filePath(name)).constData());
}

MovieAppender::~MovieAppender() { close(); }

bool MovieAppender::open(const QString &path)
{
    close();
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || ::lseek(m_fd, 0, SEEK_END) < 0) {
        close();
        return false;
    }
    return true;
}

bool MovieAppender::cutToLastCompleteImage()
{
    if (m_fd < 0)
        return false;
    const off_t size = ::lseek(m_fd, 0, SEEK_END);
    if (size < 0)
        return false;
    // Backwards from the end, block by block, to the last end-of-image marker; entropy-coded data
    // never holds FF D9, so the bytes up to it are whole images.
    constexpr off_t kBlock = 64 * 1024;
    QByteArray block;
    off_t end = size;
    off_t keep = 0;
    bool found = false;
    while (end > 0 && !found) {
        const off_t from = std::max<off_t>(0, end - kBlock);
        // One byte of overlap, so a marker split across two blocks is seen.
        const off_t length = std::min<off_t>(size, end + 1) - from;
        block.resize(qsizetype(length));
        if (::pread(m_fd, block.data(), size_t(length), from) != ssize_t(length))
            return false;
        const qsizetype at = block.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
        if (at >= 0) {
            keep = from + at + 2;
            found = true;
        }
        end = from;
    }
    if (keep == size)
        return true;
    if (::ftruncate(m_fd, keep) != 0)
        return false;
    ::lseek(m_fd, keep, SEEK_SET);
    return true;
}

void MovieAppender::append(const QByteArray &bytes, const std::function<void()> &betweenChunks)
{
    if (m_fd < 0)
        throw PlatformError(QStringLiteral("Stream write error"));
    const off_t start = ::lseek(m_fd, 0, SEEK_END);
    bool ok = start >= 0;
    for (qsizetype pos = 0; ok && pos < bytes.size(); pos += kChunk) {
        ok = writeAll(m_fd, bytes.constData() + pos, std::min(kChunk, bytes.size() - pos));
        if (ok && betweenChunks)
            betweenChunks();
    }
    if (!ok) {
        if (start >= 0 && ::ftruncate(m_fd, start) == 0)
            ::lseek(m_fd, start, SEEK_SET);
        throw PlatformError(QStringLiteral("Stream write error"));
    }
}

void MovieAppender::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace kestrune
