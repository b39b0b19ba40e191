/*
 * Decides per tick what to write and produces one frame: grab, resample, stamp, encode.
 */
#include "recorder/logic/frame_road.h"

#include "recorder/logic/resample.h"
#include "recorder/logic/stamp.h"

#include "platform/datetime/format_datetime.h"
#include "platform/jpeg/jpeg_codec.h"

namespace kestrune {

TickPlan PlanTick(const TickState &state)
{
    TickPlan plan;
    // The day's first frame creates the file with no web image: recording, no file and the server
    // running give Create and webImage false.
    if (state.recording)
        plan.movie = state.movieExists ? MovieStep::Append : MovieStep::Create;
    // No web image in a root that names no folder.
    plan.webImage = plan.movie != MovieStep::Create && (state.serverActive || state.forceImage) &&
                    !state.rootNamesNoFolder;
    return plan;
}

Picture GrabFrame(FrameSource *source, Picture &grabbed, QSize size, const std::function<void()> &eachRow)
{
    Picture bmp;
    if (source && source->CopyNewestSample(grabbed))
        bmp = grabbed;
    // With no sample bmp stays null; ImgResize returns at once for a picture under 10 pixels wide
    // or high, so such a grab keeps its own size.
    ImgResize(bmp, size.width(), size.height(), eachRow);
    return bmp;
}

QByteArray EncodeFrame(Picture picture, const std::optional<FrameStamp> &stamp, int quality)
{
    // A null picture is never stamped and goes to EncodeJpeg as it is.
    if (stamp && !picture.isNull())
        DrawOverlayText(picture, FormatDateTime(stamp->format, stamp->moment), stamp->topLeft,
                        OverlayFont(stamp->fontName, stamp->fontSize, stamp->fontStyle, stamp->dpi));
    return EncodeJpeg(picture, quality);
}

} // namespace kestrune
