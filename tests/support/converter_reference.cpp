/*
 * Converts a sample to packed BGR through GStreamer's video converter with default options,
 * writing straight into a new Picture. The output info copies the input's size, frame rate and
 * interlace mode and takes its stride and size from the Picture, so the wrapped buffer's bytes are
 * the Picture's own.
 */
#include "tests/support/converter_reference.h"

#include <gst/video/video.h>

namespace kestrune {

Picture ConverterPicture(GstSample *sample)
{
    GstVideoInfo in, out;
    gst_video_info_from_caps(&in, gst_sample_get_caps(sample));
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGR, GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_INTERLACE_MODE(&out) = GST_VIDEO_INFO_INTERLACE_MODE(&in);
    Picture pic = MakePicture(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
    out.stride[0] = int(pic.bytesPerLine());
    out.size = gsize(pic.sizeInBytes());
    GstBuffer *outBuffer =
        gst_buffer_new_wrapped_full(GstMemoryFlags(0), pic.bits(), out.size, 0, out.size, nullptr, nullptr);
    GstVideoFrame inFrame, outFrame;
    gst_video_frame_map(&inFrame, &in, gst_sample_get_buffer(sample), GST_MAP_READ);
    gst_video_frame_map(&outFrame, &out, outBuffer, GST_MAP_WRITE);
    GstVideoConverter *converter = gst_video_converter_new(&in, &out, nullptr);
    gst_video_converter_frame(converter, &inFrame, &outFrame);
    gst_video_converter_free(converter);
    gst_video_frame_unmap(&outFrame);
    gst_video_frame_unmap(&inFrame);
    // The buffer wraps pic's memory with no free function, so dropping it leaves pic intact.
    gst_buffer_unref(outBuffer);
    return pic;
}

} // namespace kestrune
