#pragma once
// What one frame tick writes, and the production of one frame, apart from any window.
#include "recorder/logic/frame_source.h"

#include "platform/picture.h"

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// What a tick does with the day's movie file.
enum class MovieStep { None, Create, Append };

// The state a tick decides from.
struct TickState {
    bool recording = false;         // RECORD is down
    bool movieExists = false;       // the day's movie file exists
    bool serverActive = false;      // the web server runs
    bool forceImage = false;        // the web image is written even without the server
    bool rootNamesNoFolder = false; // the web root text names no folder
};

struct TickPlan {
    bool webImage = false; // the web image is written
    MovieStep movie = MovieStep::None;
    bool operator==(const TickPlan &) const = default;
};

// Paused: the web image when due. Recording, no file yet: the new file with this frame, no web
// image. Recording into an existing file: the web image when due, and the frame appended.
TickPlan PlanTick(const TickState &state);

// How a frame production writes its file: not at all (a web image not due), created anew (the
// day's first image; an existing file is not replaced) or replaced whole.
enum class FrameFile { None, Create, Replace };

// The date stamp of one frame: the moment formatted by format, in the overlay font at dpi.
struct FrameStamp {
    QString format;
    QPoint topLeft;
    QString fontName;
    int fontSize = 10;
    int fontStyle = 1;
    QDateTime moment;
    int dpi = 96;
};

// The newest picture of source (none when source is null or has no sample), resampled to size.
// The grab writes into grabbed, whose memory the next grab reuses; eachRow runs within the
// resample (ImgResize).
Picture GrabFrame(FrameSource *source, Picture &grabbed, QSize size, const std::function<void()> &eachRow = {});

// The picture stamped when stamp is set, then encoded at quality; no picture gives no bytes.
QByteArray EncodeFrame(Picture picture, const std::optional<FrameStamp> &stamp, int quality);

} // namespace kestrune
