#pragma once
#include "platform/avi/encoder_list.h"
#include "platform/picture.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// Frames as the AVI holds them: bottom-up 24-bit bitmaps, blue-green-red, rows padded to 4 bytes.
int AviRowBytes(int width);
qint64 AviFrameBytes(int width, int height);

// The 40-byte BITMAPINFOHEADER of such a frame (24 bits, no compression, biSizeImage set).
QByteArray AviBitmapInfoHeader(int width, int height);

// Copies a picture into a frame of its own size (AviFrameBytes bytes at bits).
void AviFrameFromPicture(const Picture &picture, uint8_t *bits);

// What the stream is told when it is made.
struct AviStreamInfo {
    int framesPerSecond = 0; // the rate; the scale is 1
    int width = 0;           // the frame rectangle 0, 0, width, height
    int height = 0;
};

// An AVI file written through the FFmpeg AVI muxer, step by step:
//   open (the file is created) -> createStream -> setCompressor -> setFormat (headers written)
//   -> writeFrame ... -> close (index and headers completed; also done by the destructor).
// Uncompressed frames are stored as given, bottom-up (a positive height in the format). Other
// encoders get the frame turned upright and converted; a frame size the encoder does not take is
// padded with black rows and columns. Past 1 GiB the muxer continues in OpenDML parts.
// Every failure returns false with a text in *error.
class AviWriter {
public:
    AviWriter();
    ~AviWriter();
    AviWriter(const AviWriter &) = delete;
    AviWriter &operator=(const AviWriter &) = delete;

    bool open(const QString &path, QString *error);
    bool createStream(const AviStreamInfo &info, QString *error);
    // The compressor by options.fccHandler ("DIB ": none); also its key-frame interval, data rate
    // and quality.
    bool setCompressor(const AviCompressOptions &options, QString *error);
    // The format of the frames to come: a 40-byte 24-bit BITMAPINFOHEADER. Opens the encoder and
    // writes the file's headers.
    bool setFormat(const QByteArray &bitmapInfoHeader, QString *error);
    // Appends one frame (AviFrameBytes of the format) as the given sample number. Samples skipped
    // before it are written as empty samples, so a first frame written as sample 1 follows an empty
    // sample 0.
    bool writeFrame(int64_t sample, const uint8_t *bits, qint64 size, QString *error);
    // Flushes the encoder and completes the file. A file whose format was never set is closed as
    // it stands. Safe to call again.
    bool close(QString *error = nullptr);

    bool isOpen() const;       // between open and close
    bool isWritable() const;   // the headers are written and no write has failed
    bool writeFailed() const;  // writing to the file failed (headers or a frame)
    int64_t samplesWritten() const; // empty samples included
    int codedWidth() const;    // the frame size in the file (padded for some encoders)
    int codedHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
