#pragma once
// Reading AVI files back in tests: our own look at the RIFF chunks, and ffprobe / ffmpeg as the
// outside readers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace testsupport {

struct AviChunk {
    QByteArray id;   // "00dc", "00db", ...
    qint64 offset;   // of the chunk header in the file
    qint64 size;     // of the data
};

struct AviLayout {
    bool ok = false;
    QString problem;
    // The first video stream's 'strh' (AVISTREAMHEADER) fields.
    QByteArray fccType;
    uint32_t fccHandler = 0;
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t suggestedBufferSize = 0;
    uint32_t quality = 0;
    uint32_t sampleSize = 0;
    int16_t rcLeft = 0, rcTop = 0, rcRight = 0, rcBottom = 0;
    // Its 'strf' (the BITMAPINFOHEADER), as stored.
    QByteArray format;
    // Every stream chunk of every 'movi' list, in file order.
    QList<AviChunk> frames;
    // The RIFF forms in order: "AVI ", then "AVIX" for every OpenDML part.
    QList<QByteArray> riffForms;
};

// Walks the file's chunks, seeking over the frame data.
AviLayout ReadAviLayout(const QString &path);

// Frames that ffprobe decodes (-count_frames), or -1 when ffprobe fails.
int FfprobeFrameCount(const QString &path);
// Packets that ffprobe reads (-count_packets), or -1.
int FfprobePacketCount(const QString &path);
// One line of ffprobe -show_entries for the first video stream, e.g. "codec_name=rawvideo".
QString FfprobeStreamEntry(const QString &path, const QString &entry);

// Every decoded frame, top-down BGR24 with rows of 3 x width bytes (no padding), as ffmpeg
// decodes them (no frames duplicated or dropped). Empty on failure.
QList<QByteArray> FfmpegDecodeFrames(const QString &path, int width, int height);

uint32_t Le32(const QByteArray &b, int at);
uint16_t Le16(const QByteArray &b, int at);

} // namespace testsupport
