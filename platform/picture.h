#pragma once
#include <QImage>

// A 24-bit picture: rows top-down, each pixel three bytes blue, green, red
// (QImage::Format_BGR888; rows are padded to 4 bytes, so use scanLine()/bytesPerLine()).
// A null QImage is the empty 0 x 0 picture.
using Picture = QImage;

inline Picture MakePicture(int width, int height)
{
    return (width > 0 && height > 0) ? QImage(width, height, QImage::Format_BGR888) : QImage();
}
