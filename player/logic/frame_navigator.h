#pragma once
// The navigator's frame: the forward step reads the next frame and decodes it, and the frame it
// holds is the one the window shows and the export writes. Free of any window.
#include "player/logic/movie_scan.h"
#include "platform/picture.h"

#include <QByteArray>
#include <QString>

namespace tovaline {

class FrameNavigator {
public:
    // What a forward step found.
    struct Step {
        bool found = false;      // a complete frame follows the position
        bool decoded = false;    // ... and it is now the frame held
        qint64 nextFramePos = 0; // just past that frame; the position itself when none was found
        qint64 movieSize = 0;    // the file's size as read
    };

    // The forward step from pos: whatever stands there up to the first end-of-image marker. A frame
    // the decoder rejects leaves the frame held. Read errors throw PlatformError.
    Step Forward(const MovieFile &movie, qint64 pos);

    // Decodes a frame and holds it with its bytes; false with *error when the decoder rejects it
    // (the frame held stays).
    bool Decode(const QByteArray &frame, QString *error = nullptr);
    // Holds no frame from now on.
    void Clear();

    const Picture &picture() const { return m_picture; }
    const QByteArray &encoded() const { return m_encoded; }
    bool holdsFrame() const { return !m_picture.isNull(); }

private:
    Picture m_picture;
    QByteArray m_encoded;
    // The frame held before: the next frame is decoded into its memory once nothing else shares it.
    Picture m_spare;
};

} // namespace tovaline
