#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// A FourCC as its 32-bit value: the first character in the lowest byte ("DIB " = 0x20424944).
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kFourCCUncompressed = MakeFourCC('D', 'I', 'B', ' ');

// The four characters of a FourCC (non-printable bytes as '?').
QString FourCCText(uint32_t fourcc);

// One choice of the compression-options dialog.
struct AviEncoderInfo {
    QString name;          // as the dialog lists it
    uint32_t fourcc = 0;   // the compressor's FourCC, as written into the AVI
    QByteArray encoder;    // libavcodec encoder name; empty for full uncompressed frames
    bool hasQuality = false; // quality through a fixed quantiser (AV_CODEC_FLAG_QSCALE)
    int sizeMultiple = 1;  // frame width and height the encoder takes are multiples of this
    int pixelFormat = -1;  // AVPixelFormat to encode from; -1: the encoder's closest to BGR24
};

// "Full Frames (Uncompressed)" first, then every known encoder that this libavcodec has and that
// the AVI muxer takes, with its FourCC. Computed once.
const QList<AviEncoderInfo> &AviEncoders();

// The entry with exactly this FourCC, or null.
const AviEncoderInfo *FindAviEncoder(uint32_t fourcc);

// What the user chose in the compression-options dialog. fccHandler 0 means nothing was chosen.
struct AviCompressOptions {
    uint32_t fccHandler = 0;
    int keyFrameEvery = 0;   // frames between forced key frames; 0: the encoder's default
    int dataRateKBps = 0;    // kilobytes per second; 0: the encoder's default
    int quality = -1;        // 0 (smallest) to 100 (best); -1: the encoder's default
};
