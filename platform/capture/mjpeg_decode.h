#pragma once
// Decoding of the frames of a Motion JPEG camera (libjpeg-turbo; frames without Huffman tables use
// the standard ones).
#include "platform/picture.h"

#include <QSize>
#include <cstddef>

// The frame as a 24-bit picture at its own size; picture is reused when it has that size already.
// False, with picture untouched, for bytes that are no JPEG image.
bool DecodeMjpegFrame(const unsigned char *data, size_t size, Picture &picture);

// As DecodeMjpegFrame, but decoded straight into picture, which may hold a part of a frame after a
// failure.
bool DecodeMjpegFrameInPlace(const unsigned char *data, size_t size, Picture &picture);

// The frame reduced by the largest of 1/8, 1/4 and 1/2 that keeps at least 4/5 of its fit into
// box (aspect kept) on each side, or at full size, decoded the fast way, as QImage::Format_RGB32; image is reused when it
// has that size already. False for bytes that are no JPEG image (image may then hold a part).
bool DecodeMjpegPreview(const unsigned char *data, size_t size, QSize box, QImage &image);

// The picture DecodeMjpegPreview makes for box, taken from the frame decoded at full size instead:
// reduced as it reduces (MjpegPreviewReduction), each pixel the mean of the pixels it covers.
void MjpegPreviewFromFrame(const Picture &frame, QSize box, QImage &image);

// The reduction DecodeMjpegPreview uses for a frame of size within box: 1, 2, 4 or 8.
int MjpegPreviewReduction(QSize size, QSize box);
