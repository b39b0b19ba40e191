#pragma once
// The files of frame production, without widgets: names, the day's new movie file, the append of
// an image in 1024-byte chunks, whole-file replacement (web image, snapshots), the rate label.
#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// The text with a trailing "/" added when missing.
QString WithTrailingSeparator(const QString &folder);

// "2016-12-14-movie.mjpeg" (year first) or "14-12-2016-movie.mjpeg" (day first).
QString MovieFileName(const QDate &date, bool dayFirst);

// The snapshot name pattern: the overlay format with every "/", ":" and blank replaced by "-".
QString SnapshotPattern(const QString &overlayFormat);

// The frame-rate label for an interval in milliseconds: "(30.0 fps)" for 33, "(6.7 fps)" for 150,
// with the locale's decimal separator; none when the rate cannot be worked out.
std::optional<QString> RateLabelText(int intervalMs, const QLocale &locale);

// Writes bytes as the new file path, which must not exist yet: the whole file appears at once,
// and a file that someone else created meanwhile is left alone. False when it cannot be done.
bool CreateNewFile(const QString &path, const QByteArray &bytes);

// Replaces path with a file holding bytes through a temporary file in the same folder renamed over
// it, so a reader gets the whole old or the whole new file. On failure the old file stays, no
// temporary file is left, and the result is false.
bool ReplaceFile(const QString &path, const QByteArray &bytes);

// Like ReplaceFile, with exactly this mode for the new file, and synced to the disk before the rename when sync
// is set. 0, or the error number of the failure.
int ReplaceFileSynced(const QString &path, QByteArrayView bytes, unsigned mode, bool sync);

// Removes the hidden temporary files (".name.<16 hex digits>.tmp") that a replace or a creation
// interrupted by a kill left in folder.
void RemoveLeftTemporaries(const QString &folder);

// Appends images to an existing movie file.
class MovieAppender {
public:
    MovieAppender() = default;
    MovieAppender(const MovieAppender &) = delete;
    MovieAppender &operator=(const MovieAppender &) = delete;
    ~MovieAppender();

    // Opens an existing file for reading and writing at its end; false when that fails (a missing
    // file is not created).
    bool open(const QString &path);
    // Writes bytes at the end in chunks of 1024 bytes, running betweenChunks after each chunk.
    // When a write fails the file is cut back to its size before this append, so it still ends
    // on a complete image, and PlatformError "Stream write error" is thrown.
    void append(const QByteArray &bytes, const std::function<void()> &betweenChunks = {});
    // Cuts the file back to the end of its last complete image (a kill during an append leaves a
    // cut one): every byte after the last end-of-image marker goes. False when that fails.
    bool cutToLastCompleteImage();
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace kestrune
