#pragma once
// The files of frame production, without widgets: names, the day's new movie file, the append of
// an image in 1024-byte chunks. Whole-file replacement (web image, snapshots), the trailing
// separator and the rate label come from the platform's core.
#include "platform/core/atomic_file.h"
#include "platform/core/path_text.h"
#include "platform/core/rate_label.h"
#include "platform/core/unique_fd.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// "2016-12-14-movie.mjpeg" (year first) or "14-12-2016-movie.mjpeg" (day first).
QString MovieFileName(const QDate &date, bool dayFirst);

// The snapshot name pattern: the overlay format with every "/", ":" and blank replaced by "-".
QString SnapshotPattern(const QString &overlayFormat);

// Appends images to an existing movie file.
class MovieAppender {
public:
    MovieAppender() = default;
    MovieAppender(const MovieAppender &) = delete;
    MovieAppender &operator=(const MovieAppender &) = delete;

    // Opens an existing file for reading and writing at its end; false when that fails (a missing
    // file is not created).
    bool open(const QString &path);
    // Writes bytes at the end in chunks of 1024 bytes, running betweenChunks after each chunk.
    // When a write fails the file is cut back to its size before this append, so it still ends
    // on a complete image, and PlatformError "Stream write error" is thrown. When that cut fails
    // too, tailUnverified() says so, and the next append first cuts back to the last complete
    // image (and throws the same error, appending nothing, when it cannot).
    void append(const QByteArray &bytes, const std::function<void()> &betweenChunks = {});
    // Cuts the file back to the end of its last complete image (a kill during an append leaves a
    // cut one): every byte after the last end-of-image marker goes. False when that fails.
    bool cutToLastCompleteImage();
    void close();
    bool isOpen() const { return m_fd.valid(); }
    bool tailUnverified() const { return m_tailUnverified; }

private:
    UniqueFd m_fd;
    bool m_tailUnverified = false; // a failed append may have left bytes of its image
};

} // namespace kestrune
