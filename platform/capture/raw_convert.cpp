#include "platform/capture/raw_convert.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <utility>

struct RawConverter::Cache {
    GstVideoConverter *converter = nullptr;
    GstVideoInfo in;
    GstVideoInfo out;
};

RawConverter::RawConverter(Quality quality) : m_quality(quality) {}

RawConverter::~RawConverter()
{
    if (m_cache) {
        if (m_cache->converter)
            gst_video_converter_free(m_cache->converter);
        delete m_cache;
    }
}

namespace {

bool rawInfo(GstSample *sample, GstVideoInfo *info)
{
    GstCaps *caps = sample ? gst_sample_get_caps(sample) : nullptr;
    if (!caps || !gst_caps_is_fixed(caps) || !gst_video_info_from_caps(info, caps))
        return false;
    const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(info);
    return f != GST_VIDEO_FORMAT_UNKNOWN && f != GST_VIDEO_FORMAT_ENCODED;
}

} // namespace

QSize RawConverter::FrameSize(GstSample *sample)
{
    GstVideoInfo info;
    if (!rawInfo(sample, &info))
        return QSize();
    return QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
}

bool RawConverter::Convert(GstSample *sample, QSize size, QImage::Format format, QImage &out)
{
    GstVideoInfo in;
    GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    if (!buffer || !rawInfo(sample, &in))
        return false;
    if (size.isEmpty())
        size = QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
    const GstVideoFormat outFormat = format == QImage::Format_RGB32 ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_BGR;

    GstVideoFrame inFrame;
    if (!gst_video_frame_map(&inFrame, &in, buffer, GST_MAP_READ))
        return false;
    // Reused as the only reference, so that it is written in place without a detaching copy.
    const bool reuse = out.width() == size.width() && out.height() == size.height() && out.format() == format;
    QImage target = reuse ? std::move(out) : QImage(size, format);
    bool ok = false;
    if (!target.isNull()) {
        // The converter writes straight into the picture's rows.
        GstVideoInfo outInfo;
        gst_video_info_set_format(&outInfo, outFormat, guint(size.width()), guint(size.height()));
        GST_VIDEO_INFO_FPS_N(&outInfo) = GST_VIDEO_INFO_FPS_N(&in);
        GST_VIDEO_INFO_FPS_D(&outInfo) = GST_VIDEO_INFO_FPS_D(&in);
        GST_VIDEO_INFO_INTERLACE_MODE(&outInfo) = GST_VIDEO_INFO_INTERLACE_MODE(&in);
        outInfo.stride[0] = int(target.bytesPerLine());
        outInfo.offset[0] = 0;
        outInfo.size = gsize(target.sizeInBytes());
        GstBuffer *outBuffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), target.bits(), outInfo.size, 0,
                                                           outInfo.size, nullptr, nullptr);
        GstVideoFrame outFrame;
        if (gst_video_frame_map(&outFrame, &outInfo, outBuffer, GST_MAP_WRITE)) {
            if (m_cache && (!gst_video_info_is_equal(&m_cache->in, &in) ||
                            !gst_video_info_is_equal(&m_cache->out, &outInfo))) {
                gst_video_converter_free(m_cache->converter);
                m_cache->converter = nullptr;
            }
            if (!m_cache)
                m_cache = new Cache;
            if (!m_cache->converter) {
                GstStructure *config = nullptr;
                if (m_quality == Quality::Fast)
                    config = gst_structure_new(
                        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                        GST_VIDEO_RESAMPLER_METHOD_NEAREST, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
                        GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_NEAREST,
                        GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE,
                        nullptr);
                m_cache->in = in;
                m_cache->out = outInfo;
                m_cache->converter = gst_video_converter_new(&in, &outInfo, config); // takes config
            }
            if (m_cache->converter) {
                gst_video_converter_frame(m_cache->converter, &inFrame, &outFrame);
                ok = true;
            }
            gst_video_frame_unmap(&outFrame);
        }
        gst_buffer_unref(outBuffer);
    }
    gst_video_frame_unmap(&inFrame);
    if (ok || reuse)
        out = std::move(target); // a failure has written nothing
    return ok;
}
