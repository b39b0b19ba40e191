/*
 * Builds single-colour JPEG frames for the player's tests and checks decoded pictures by one
 * pixel, with a tolerance for JPEG's colour error.
 */
#include "tests/support/movie_fixtures.h"

#include "platform/jpeg/jpeg_codec.h"

#include <QFile>
#include <cstdlib>

namespace testsupport {

QByteArray SolidJpeg(const QColor &colour, int width, int height)
{
    Picture p = MakePicture(width, height);
    p.fill(colour);
    return EncodeJpeg(p, 90);
}

QList<QColor> FrameColours()
{
    return {QColor(220, 20, 20), QColor(20, 200, 20), QColor(20, 20, 220), QColor(240, 240, 240)};
}

QList<QByteArray> FramesABCD()
{
    QList<QByteArray> frames;
    for (const QColor &c : FrameColours())
        frames.append(SolidJpeg(c));
    return frames;
}

QColor CentreColour(const QImage &picture)
{
    if (picture.isNull())
        return QColor();
    // The middle pixel avoids block edges; for 424x318 it is (212, 159).
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

bool SameColour(const QColor &a, const QColor &b, int tolerance)
{
    // An invalid colour, such as the null picture's result, never matches.
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance
           && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace testsupport
