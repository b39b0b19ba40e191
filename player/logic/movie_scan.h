#pragma once
// Reading a movie: JPEG images stored back to back, found only by their markers inside one read
// window of 150000 bytes. GUI-free, so the scans are tested without a window.
#include "platform/core/rate_label.h"
#include "platform/core/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace tovaline {

// The bytes read per operation.
constexpr qint64 kMovieWindowSize = 150000;

// A movie opened for reading only; other processes may go on writing it. Positions and sizes are
// 64-bit. A file that shrinks or is removed while open is read as it now stands: a read delivers
// what the file still holds (possibly nothing).
class MovieFile {
public:
    MovieFile() = default;
    // A view over a descriptor that its owner keeps open and closes.
    explicit MovieFile(int fd) : m_fd(fd) {}
    MovieFile(const MovieFile &) = delete;
    MovieFile &operator=(const MovieFile &) = delete;

    // Throws PlatformError("Cannot open file \"%s\". %s") when the file cannot be opened.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // Hands the open descriptor to the caller, who closes it from then on.
    int release();

    // The file's size now. Throws PlatformError on a failure of the system call.
    qint64 size() const;
    // Up to maxBytes from pos; the result holds exactly the bytes delivered (none at or past the
    // end, none for a negative position). Throws PlatformError on a read error.
    QByteArray read(qint64 pos, qint64 maxBytes = kMovieWindowSize) const;

private:
    int m_fd = -1;
    UniqueFd m_owned; // m_fd when this object opened it
};

// Marker searches in the bytes delivered; a marker counts only where both of its bytes lie among
// them. Each returns -1 when there is none.
// Index of the D9 of the first FF D9 whose FF lies at `from` or later.
qint64 FindFirstEoi(const char *data, qint64 n, qint64 from = 0);
// Index of the FF of the last FF D8 whose D8 lies before index `limit` (n: anywhere).
qint64 FindLastSoi(const char *data, qint64 n, qint64 limit = -1);

// What a scan found: the frame's bytes, the position just past it and the size read.
struct MovieScan {
    bool found = false;
    QByteArray frame;
    qint64 nextFramePos = 0;
    qint64 movieSize = 0;
};

// The first image of the movie (open, HOME). Not found: nextFramePos 0.
MovieScan ScanFirstFrame(const MovieFile &movie);
// The forward step from pos: whatever stands at pos up to the first end-of-image marker. Not found:
// nextFramePos stays pos. Read errors throw.
MovieScan ScanForward(const MovieFile &movie, qint64 pos);
// The backward step, in the window that ends at pos: the image before the one that ends there, or
// that one again when it is the first in the window. Not found: nextFramePos stays pos. Never throws.
MovieScan ScanBack(const MovieFile &movie, qint64 pos);
// The last image in the last window, complete or as far as it is written; nextFramePos is the end
// of the file as read. Not found: nextFramePos stays pos. Never throws.
MovieScan ScanEnd(const MovieFile &movie, qint64 pos);
// The position a seek to target starts its forward step from: just past the first end-of-image
// marker at or after target, or target itself.
qint64 ScanSeekStart(const MovieFile &movie, qint64 target);

// round(pos / size x 100), half to even, kept within 0..100 as the bar keeps it; 0 for size <= 0.
int BarPosition(qint64 pos, qint64 size);
// The bar position under x: round(100 x x / width), half to even, within 0..100.
int BarPositionAt(int x, int width);
// round(percent / 100 x size), half to even.
qint64 SeekTarget(int percent, qint64 size);

// The hold-to-repeat period, chosen at the press and again at every tick.
inline int RepeatInterval(bool shiftHeld) { return shiftHeld ? 100 : 500; }

} // namespace tovaline
