#pragma once
#include "platform/picture.h"

#include <QByteArray>
#include <QString>

// Baseline JFIF 1.01 through libjpeg-turbo's libjpeg 6b API with the library's defaults except the
// quality (40 to 100, standard scaling, baseline tables) and the floating-point DCT.
// A picture of width or height 0 encodes to no bytes without error. A library failure (out of
// memory) throws PlatformError with the library's message.
QByteArray EncodeJpeg(const Picture &picture, int quality);

// The largest picture DecodeJpeg accepts (the pixels of 7680 x 4320); a larger one is refused
// before anything is allocated.
constexpr quint64 kMaxDecodedPixels = 7680ull * 4320ull;

// Decodes one JPEG image to a 24-bit picture. False with *error set for a corrupt image; a cut image
// that the library can still finish (with its warning) counts as decoded. Never exits the process.
bool DecodeJpeg(const char *data, qsizetype size, Picture *out, QString *error = nullptr);
// The same into *buffer, whose memory is used again when it already is a 24-bit picture of the
// image's size that nothing else shares (a player decoding frame after frame allocates nothing).
// On failure *buffer holds a picture of undefined content.
bool DecodeJpegInto(const char *data, qsizetype size, Picture *buffer, QString *error = nullptr);
inline bool DecodeJpeg(const QByteArray &bytes, Picture *out, QString *error = nullptr)
{
    return DecodeJpeg(bytes.constData(), bytes.size(), out, error);
}
