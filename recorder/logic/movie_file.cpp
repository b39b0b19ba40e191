/*
 * Builds the day's movie and snapshot names and appends JPEG images to a movie file through a raw
 * descriptor. open must succeed before append. append writes in kChunk pieces; on a failed write
 * it cuts the file back to where it started, or, when that cut also fails, sets m_tailUnverified
 * so the next append first trims to the last FF D9 marker. close drops the descriptor and the mark
 * together.
 */
#include "recorder/logic/movie_file.h"

#include "platform/core/error.h"
#include "platform/core/write_all.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr qsizetype kChunk = 1024;

} // namespace

QString MovieFileName(const QDate &date, bool dayFirst)
{
    const QString year = QString::number(date.year());
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    // Month and day are padded to two digits, so month 3 and day 5 become "03" and "05"; the year
    // is not padded.
    const QString stem = dayFirst ? day + QLatin1Char('-') + month + QLatin1Char('-') + year
                                  : year + QLatin1Char('-') + month + QLatin1Char('-') + day;
    return stem + QStringLiteral("-movie.mjpeg");
}

QString SnapshotPattern(const QString &overlayFormat)
{
    QString pattern = overlayFormat;
    // For example "dd/MM/yyyy hh:mm" becomes "dd-MM-yyyy-hh-mm".
    pattern.replace(QLatin1Char('/'), QLatin1Char('-'));
    pattern.replace(QLatin1Char(':'), QLatin1Char('-'));
    pattern.replace(QLatin1Char(' '), QLatin1Char('-'));
    return pattern;
}

bool MovieAppender::open(const QString &path)
{
    // O_RDWR without O_CREAT, so a missing file fails instead of being created.
    m_fd.reset(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    if (!m_fd)
        return false;
    struct stat st;
    // Only a regular file is kept, with the offset moved to its end; any failure closes it, so
    // isOpen() is false.
    if (::fstat(m_fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::lseek(m_fd.get(), 0, SEEK_END) < 0) {
        close();
        return false;
    }
    return true;
}

bool MovieAppender::cutToLastCompleteImage()
{
    if (!m_fd)
        return false;
    const off_t size = ::lseek(m_fd.get(), 0, SEEK_END);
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
        // Size 100000 with 64 KiB blocks: first pass reads 34464..99999 (65536 bytes), the second
        // 0..34464 (34465 bytes), sharing byte 34464.
        const off_t from = std::max<off_t>(0, end - kBlock);
        // One byte of overlap, so a marker split across two blocks is seen.
        const off_t length = std::min<off_t>(size, end + 1) - from;
        block.resize(qsizetype(length));
        if (::pread(m_fd.get(), block.data(), size_t(length), from) != ssize_t(length))
            return false;
        // The latest marker in the block, so keep ends right after the file's last FF D9.
        const qsizetype at = block.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
        if (at >= 0) {
            keep = from + at + 2;
            found = true;
        }
        end = from;
    }
    if (keep == size)
        return true;
    // With no marker found keep stays 0 and the whole file is cut away.
    if (::ftruncate(m_fd.get(), keep) != 0)
        return false;
    ::lseek(m_fd.get(), keep, SEEK_SET);
    return true;
}

void MovieAppender::append(const QByteArray &bytes, const std::function<void()> &betweenChunks)
{
    if (!m_fd)
        throw PlatformError(QStringLiteral("Stream write error"));
    // Bytes of a failed append that could not be cut off go before anything is added after them.
    if (m_tailUnverified) {
        if (!cutToLastCompleteImage())
            throw PlatformError(QStringLiteral("Stream write error"));
        m_tailUnverified = false;
    }
    // The end after any trim; a failed write rolls back to it.
    const off_t start = ::lseek(m_fd.get(), 0, SEEK_END);
    bool ok = start >= 0;
    // 2500 bytes go as 1024, 1024 and 452, with betweenChunks after each; none runs after a failed
    // chunk.
    for (qsizetype pos = 0; ok && pos < bytes.size(); pos += kChunk) {
        ok = WriteAll(m_fd.get(), bytes.constData() + pos, size_t(std::min(kChunk, bytes.size() - pos)));
        if (ok && betweenChunks)
            betweenChunks();
    }
    if (!ok) {
        // When start is unknown or the cut fails, the mark makes the next append trim first.
        if (start >= 0 && ::ftruncate(m_fd.get(), start) == 0)
            ::lseek(m_fd.get(), start, SEEK_SET);
        else
            m_tailUnverified = true;
        throw PlatformError(QStringLiteral("Stream write error"));
    }
}

void MovieAppender::close()
{
    // The mark goes with the descriptor, so a reopened file is not trimmed on its first append.
    m_fd.reset();
    m_tailUnverified = false;
}

} // namespace kestrune
