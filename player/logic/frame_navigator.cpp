/*
 * Steps a held JPEG frame forward through a movie. Forward scans for the next complete image and
 * hands it to Decode, which decodes into the spare picture and swaps it in only on success, so a
 * rejected frame leaves the held picture and bytes untouched.
 */
#include "player/logic/frame_navigator.h"

#include "platform/jpeg/jpeg_codec.h"

#include <utility>

namespace tovaline {

FrameNavigator::Step FrameNavigator::Forward(const MovieFile &movie, qint64 pos)
{
    const MovieScan scan = ScanForward(movie, pos);
    Step step;
    step.found = scan.found;
    step.movieSize = scan.movieSize;
    // With nothing found the step stays at pos, so a later Forward tries the same place again.
    step.nextFramePos = scan.found ? scan.nextFramePos : pos;
    if (scan.found)
        step.decoded = Decode(scan.frame);
    return step;
}

bool FrameNavigator::Decode(const QByteArray &frame, QString *error)
{
    QString why;
    if (!DecodeJpegInto(frame.constData(), frame.size(), &m_spare, &why) || m_spare.isNull()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("JPEG error") : why;
        return false;
    }
    // The old picture becomes the spare whose memory the next decode reuses.
    std::swap(m_picture, m_spare);
    m_encoded = frame;
    return true;
}

void FrameNavigator::Clear()
{
    m_picture = Picture();
    m_encoded.clear();
}

} // namespace tovaline
