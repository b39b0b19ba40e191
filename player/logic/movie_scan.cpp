/*
 * Reads a movie of JPEG images through a read-only descriptor and finds frames by scanning one
 * window of bytes for FF D8 start and FF D9 end markers. MovieFile opens, sizes and reads the file
 * with pread, so reads take an explicit offset instead of moving a file position. Each scan
 * combines a read and a size with FindFirstEoi and FindLastSoi into a MovieScan. ScanBack and
 * ScanEnd catch every exception and report not found, while ScanFirstFrame, ScanForward and
 * ScanSeekStart let read errors through. The bar helpers convert between positions and
 * percentages.
 */
#include "player/logic/movie_scan.h"

#include "platform/core/error.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovaline {

namespace {

// Half to even, as the default floating-point rounding mode rounds.
qint64 RoundHalfEven(double v)
{
    // Under the default mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<qint64>(std::nearbyint(v));
}

} // namespace

void MovieFile::open(const QString &path)
{
    // Any descriptor held before is closed first, so a failed open leaves the object closed.
    close();
    const QByteArray name = QFile::encodeName(path);
    UniqueFd fd;
    do {
        // O_NONBLOCK keeps the open from waiting on a FIFO; the loop repeats only when a signal
        // interrupted the call.
        fd.reset(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    } while (!fd && errno == EINTR);
    // errno is saved at once, since the later fstat could overwrite it.
    int err = errno;
    if (fd) {
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) {
            err = errno;
        } else if (!S_ISREG(st.st_mode)) {
            // A directory reports EISDIR and any other non-regular file EINVAL; fd is then closed
            // when it leaves scope.
            err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        } else {
            // m_fd and m_owned name the same descriptor while this object owns it.
            m_fd = fd.get();
            m_owned = std::move(fd);
            return;
        }
    }
    throw PlatformError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, SystemErrorText(err)));
}

void MovieFile::close()
{
    m_owned.reset();
    m_fd = -1;
}

int MovieFile::release()
{
    (void)m_owned.release();
    // The caller gets the descriptor, and this object is left closed with m_fd at -1.
    return std::exchange(m_fd, -1);
}

qint64 MovieFile::size() const
{
    // A closed file reports size 0 instead of throwing.
    if (m_fd < 0)
        return 0;
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw PlatformError(QStringLiteral("Stream read error: %1").arg(SystemErrorText(errno)));
    return st.st_size;
}

QByteArray MovieFile::read(qint64 pos, qint64 maxBytes) const
{
    QByteArray buf;
    if (m_fd < 0 || pos < 0 || maxBytes <= 0)
        return buf;
    // Sized to the maximum first, then cut down to what pread delivered.
    buf.resize(maxBytes);
    qint64 got = 0;
    while (got < maxBytes) {
        // pread may return fewer bytes than asked, so it repeats at the advanced offset; EINTR
        // retries the same call.
        const ssize_t r = ::pread(m_fd, buf.data() + got, size_t(maxBytes - got), off_t(pos + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError(QStringLiteral("Stream read error: %1").arg(SystemErrorText(errno)));
        }
        // Zero means end of file, so a file that shrank gives a short result.
        if (r == 0)
            break;
        got += r;
    }
    buf.truncate(got);
    return buf;
}

qint64 FindFirstEoi(const char *data, qint64 n, qint64 from)
{
    // A negative start is treated as 0.
    if (from < 0)
        from = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qint64 j = from;
    // The FF needs a following byte, so memchr scans only indexes from j up to n - 2.
    while (j + 1 < n) {
        const void *ff = std::memchr(p + j, 0xFF, size_t(n - 1 - j));
        if (!ff)
            return -1;
        j = static_cast<const unsigned char *>(ff) - p;
        // The D9's index is returned so the frame includes it; FF at 10 and D9 at 11 give 11.
        if (p[j + 1] == 0xD9)
            return j + 1;
        // Stepping past only this FF lets FF FF D9 still match at the second FF.
        ++j;
    }
    return -1;
}

qint64 FindLastSoi(const char *data, qint64 n, qint64 limit)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    // A negative limit or one beyond n means the whole buffer.
    const qint64 end = (limit < 0 || limit > n) ? n : limit; // the D8 lies below end
    // Every FF from the back: the candidates for j lie in 0 .. end - 2, the first `below` bytes.
    qint64 below = end - 1;
    while (below > 0) {
        // memrchr scans the first below bytes from the back, so every FF found has its next byte
        // before end.
        const void *ff = memrchr(p, 0xFF, size_t(below));
        if (!ff)
            return -1;
        const qint64 j = static_cast<const unsigned char *>(ff) - p;
        if (p[j + 1] == 0xD8)
            return j;
        // The next search covers only the bytes before this FF.
        below = j;
    }
    return -1;
}

MovieScan ScanFirstFrame(const MovieFile &movie)
{
    MovieScan r;
    // Only the first window is searched, so a first image longer than 150000 bytes is not found.
    const QByteArray w = movie.read(0);
    r.movieSize = movie.size();
    const qint64 k = FindFirstEoi(w.constData(), w.size());
    if (k >= 0) {
        r.found = true;
        // The frame runs from offset 0 through the D9; no start marker is checked.
        r.frame = w.left(k + 1);
        r.nextFramePos = k + 1;
    }
    return r;
}

MovieScan ScanForward(const MovieFile &movie, qint64 pos)
{
    MovieScan r;
    r.nextFramePos = pos;
    QByteArray w = movie.read(pos);
    r.movieSize = movie.size();
    const qint64 k = FindFirstEoi(w.constData(), w.size());
    if (k >= 0) {
        r.found = true;
        w.truncate(k + 1);
        r.frame = std::move(w);
        // For example, pos 1000 with the D9 at index 499 gives 1500.
        r.nextFramePos = pos + k + 1;
    }
    return r;
}

MovieScan ScanBack(const MovieFile &movie, qint64 pos)
{
    MovieScan r;
    r.nextFramePos = pos;
    r.movieSize = -1;
    try {
        // The window holds up to 150000 bytes ending at pos, and starts at 0 near the beginning of
        // the file.
        const qint64 start = std::max<qint64>(0, pos - kMovieWindowSize);
        const QByteArray w = movie.read(start, pos - start);
        const qint64 n = w.size();
        // s1 starts the image that ends at pos; s2 is the start before it, whose D8 lies below s1.
        const qint64 s1 = FindLastSoi(w.constData(), n);
        if (s1 < 0)
            return r;
        qint64 s2 = FindLastSoi(w.constData(), n, s1);
        // With a single start in the window, that image is returned again.
        if (s2 < 0)
            s2 = s1;
        // The search begins three bytes past the start marker's FF, so the first FF D9 after it
        // ends the frame.
        const qint64 e = FindFirstEoi(w.constData(), n, s2 + 3);
        if (e < 0)
            return r;
        const qint64 size = movie.size();
        r.found = true;
        r.frame = w.mid(s2, e - s2 + 1);
        // The absolute position just past that D9.
        r.nextFramePos = start + e + 1;
        r.movieSize = size;
    } catch (...) {
        // Any failure, of the read or the size, discards partial results: not found at pos, size
        // -1.
        r = MovieScan{};
        r.nextFramePos = pos;
        r.movieSize = -1;
    }
    return r;
}

MovieScan ScanEnd(const MovieFile &movie, qint64 pos)
{
    MovieScan r;
    r.nextFramePos = pos;
    r.movieSize = -1;
    try {
        const qint64 sizeNow = movie.size();
        r.movieSize = sizeNow;
        // The window is the last 150000 bytes of the size as it stood before the read.
        const qint64 start = std::max<qint64>(0, sizeNow - kMovieWindowSize);
        QByteArray w = movie.read(start);
        const qint64 n = w.size();
        const qint64 s = FindLastSoi(w.constData(), n);
        if (s < 0)
            return r;
        const qint64 size = movie.size();
        r.found = true;
        // From the last start marker to the end of what was read, complete or not.
        r.frame = w.mid(s);
        // The end of the bytes read, which may pass sizeNow when the file has grown since.
        r.nextFramePos = start + n;
        r.movieSize = size;
    } catch (...) {
        // The size taken before the failure is kept; it stays -1 only when the first size() call
        // threw.
        const qint64 size = r.movieSize;
        r = MovieScan{};
        r.nextFramePos = pos;
        r.movieSize = size;
    }
    return r;
}

qint64 ScanSeekStart(const MovieFile &movie, qint64 target)
{
    const QByteArray w = movie.read(target);
    const qint64 k = FindFirstEoi(w.constData(), w.size());
    // With no end marker after target, the forward step starts at target itself.
    return k >= 0 ? target + k + 1 : target;
}

int BarPosition(qint64 pos, qint64 size)
{
    if (size <= 0)
        return 0;
    // For example, pos 125 of 1000 gives 12.5, which rounds to 12.
    const double v = double(pos) / double(size) * 100.0;
    // A pos past a file that shrank would give more than 100 without the clamp.
    return int(std::clamp<qint64>(RoundHalfEven(v), 0, 100));
}

int BarPositionAt(int x, int width)
{
    // A zero or negative width maps any positive x to 100 and the rest to 0.
    if (width <= 0)
        return x > 0 ? 100 : 0;
    const double v = 100.0 * double(x) / double(width);
    // Left of the bar gives 0, beyond it 100.
    if (v <= 0)
        return 0;
    if (v >= 100)
        return 100;
    return int(RoundHalfEven(v));
}

qint64 SeekTarget(int percent, qint64 size)
{
    // Nothing is clamped: a percent outside 0..100 gives a position outside the file, and size 0
    // always gives 0.
    return RoundHalfEven(double(percent) / 100.0 * double(size));
}

} // namespace tovaline
