/*
 * Turns a GStreamer sample that holds a raw video frame into a QImage in BGR888 or RGB32. Convert
 * reads the frame's format from the caps through rawInfo and maps the buffer. At Exact quality, an
 * 8-bit YUV frame kept at its own size and written as BGR888 goes to ConvertYuvToBgr when
 * YuvToBgrPreferred allows it. Every other frame is handled by a GstVideoConverter that writes
 * directly into the image's bytes. That converter is kept in a lazily created Cache together with
 * the input and output video info it was built for, and it is rebuilt whenever either info
 * changes.
 */
#include "platform/capture/raw_convert.h"

#include "platform/capture/yuv_to_bgr.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <utility>

// The input and output info are compared against each frame's info with gst_video_info_is_equal. A
// mismatch frees the converter so that a new one is built for the new pair.
struct RawConverter::Cache {
    GstVideoConverter *converter = nullptr;
    GstVideoInfo in;
    GstVideoInfo out;
};

RawConverter::RawConverter(Quality quality) : m_quality(quality) {}

// m_cache stays null until a frame reaches the converter path. converter is null when
// gst_video_converter_new failed, or after a mismatch if no new converter was made yet.
RawConverter::~RawConverter()
{
    if (m_cache) {
        if (m_cache->converter)
            gst_video_converter_free(m_cache->converter);
        delete m_cache;
    }
}

namespace {

// Fills info from the sample's caps. Returns false for a null sample, caps that are not fixed,
// caps that do not parse as video, or the UNKNOWN and ENCODED formats.
bool rawInfo(GstSample *sample, GstVideoInfo *info)
{
    GstCaps *caps = sample ? gst_sample_get_caps(sample) : nullptr;
    if (!caps || !gst_caps_is_fixed(caps) || !gst_video_info_from_caps(info, caps))
        return false;
    const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(info);
    return f != GST_VIDEO_FORMAT_UNKNOWN && f != GST_VIDEO_FORMAT_ENCODED;
}

// The layout of an 8-bit YUV frame that ConvertYuvToBgr gives the converter's own bytes for; false
// for frames the converter treats otherwise (interlaced, alternate-line chroma, unknown matrix or
// range), which stay with it.
bool yuvLayout(const GstVideoInfo &info, const GstVideoFrame &frame, YuvLayout &s, YuvMatrix &m)
{
    // Both tests look at the video info only, so any such frame is left entirely to the converter.
    if (GST_VIDEO_INFO_INTERLACE_MODE(&info) != GST_VIDEO_INTERLACE_MODE_PROGRESSIVE ||
        (info.chroma_site & GST_VIDEO_CHROMA_SITE_ALT_LINE))
        return false;
    const GstVideoColorRange range = info.colorimetry.range;
    gdouble kr = 0, kb = 0;
    // Only the two named ranges are accepted, and only matrices for which Kr and Kb are known.
    // Those two values later feed YuvMatrixFor.
    if ((range != GST_VIDEO_COLOR_RANGE_0_255 && range != GST_VIDEO_COLOR_RANGE_16_235) ||
        !gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb))
        return false;
    // Sets the byte offsets of Y, U and V within one 4-byte pixel pair. For YUY2, laid out as Y0 U
    // Y1 V, the offsets are 0, 1 and 3.
    const auto packed = [&](int y, int u, int v) {
        s.kind = YuvLayout::Packed422;
        s.yOffset = y, s.uOffset = u, s.vOffset = v;
    };
    switch (GST_VIDEO_INFO_FORMAT(&info)) {
    case GST_VIDEO_FORMAT_YUY2: packed(0, 1, 3); break;
    case GST_VIDEO_FORMAT_UYVY: packed(1, 0, 2); break;
    case GST_VIDEO_FORMAT_YVYU: packed(0, 3, 1); break;
    // V Y U Y, as GStreamer packs and unpacks it (its format table names the U byte first). Its
    // unpacking of a last odd pixel is its own.
    case GST_VIDEO_FORMAT_VYUY:
        if (GST_VIDEO_INFO_WIDTH(&info) % 2)
            return false;
        packed(1, 2, 0);
        break;
    // In the interleaved chroma plane, NV12 stores U before V and NV21 stores V before U. The
    // offsets are positions within each 2-byte pair.
    case GST_VIDEO_FORMAT_NV12: s.kind = YuvLayout::SemiPlanar420, s.uOffset = 0, s.vOffset = 1; break;
    case GST_VIDEO_FORMAT_NV21: s.kind = YuvLayout::SemiPlanar420, s.uOffset = 1, s.vOffset = 0; break;
    case GST_VIDEO_FORMAT_I420:
    // I420 and YV12 differ only in the order of their planes. Because the data below is looked up
    // by component rather than by plane index, both formats share one layout.
    case GST_VIDEO_FORMAT_YV12: s.kind = YuvLayout::Planar420; break;
    default: return false;
    }
    s.width = int(GST_VIDEO_INFO_WIDTH(&info));
    s.height = int(GST_VIDEO_INFO_HEIGHT(&info));
    if (s.kind == YuvLayout::Planar420) {
        const int comps[3] = {GST_VIDEO_COMP_Y, GST_VIDEO_COMP_U, GST_VIDEO_COMP_V};
        for (int i = 0; i < 3; ++i) {
            s.plane[i] = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&frame, comps[i]));
            s.stride[i] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, comps[i]);
        }
    } else {
        // For packed formats, plane 0 is the whole pixel-pair row. For semi-planar formats, plane
        // 0 is luma and plane 1 is the interleaved chroma. At most two planes are copied.
        for (int i = 0; i < int(GST_VIDEO_FRAME_N_PLANES(&frame)) && i < 2; ++i) {
            s.plane[i] = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
            s.stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
        }
    }
    s.hCosited = info.chroma_site & GST_VIDEO_CHROMA_SITE_H_COSITED;
    s.vCosited = info.chroma_site & GST_VIDEO_CHROMA_SITE_V_COSITED;
    // The last argument selects full range: 0..255 instead of 16..235.
    m = YuvMatrixFor(kr, kb, range == GST_VIDEO_COLOR_RANGE_0_255);
    return true;
}

} // namespace

// Reads only the caps and never maps the buffer. Returns an empty QSize for anything that rawInfo
// rejects.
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
    // An empty size means the frame's own size, so no scaling is done.
    if (size.isEmpty())
        size = QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
    // Any format other than RGB32 is treated as BGR888 and gets GStreamer's BGR.
    const GstVideoFormat outFormat = format == QImage::Format_RGB32 ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_BGR;

    GstVideoFrame inFrame;
    // Returning here leaves out untouched, since nothing has been moved yet.
    if (!gst_video_frame_map(&inFrame, &in, buffer, GST_MAP_READ))
        return false;
    // Reused as the only reference, so that it is written in place without a detaching copy.
    const bool reuse = out.width() == size.width() && out.height() == size.height() && out.format() == format;
    // On reuse, out is left empty until it is moved back at the end. That is why the final
    // assignment runs whenever reuse is set, even when the conversion failed.
    QImage target = reuse ? std::move(out) : QImage(size, format);
    bool ok = false;
    YuvLayout layout;
    YuvMatrix matrix;
    // Frames at their own size in 24 bits: the converter's arithmetic in one pass, where it can be.
    if (!target.isNull() && m_quality == Quality::Exact && format == QImage::Format_BGR888 &&
        size == QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in)) && YuvToBgrPreferred() &&
        yuvLayout(in, inFrame, layout, matrix)) {
        // Writes each row at the image's bytesPerLine, so the row padding is respected.
        ConvertYuvToBgr(layout, matrix, target.bits(), target.bytesPerLine());
        ok = true;
    } else if (!target.isNull()) {
        // The converter writes straight into the picture's rows.
        GstVideoInfo outInfo;
        // The stride is taken from the image rather than computed by GStreamer, because QImage
        // pads rows to 4 bytes. For example, a 101-pixel BGR row holds 303 bytes and is padded to
        // 304.
        gst_video_info_set_format(&outInfo, outFormat, guint(size.width()), guint(size.height()));
        GST_VIDEO_INFO_FPS_N(&outInfo) = GST_VIDEO_INFO_FPS_N(&in);
        GST_VIDEO_INFO_FPS_D(&outInfo) = GST_VIDEO_INFO_FPS_D(&in);
        GST_VIDEO_INFO_INTERLACE_MODE(&outInfo) = GST_VIDEO_INFO_INTERLACE_MODE(&in);
        outInfo.stride[0] = int(target.bytesPerLine());
        outInfo.offset[0] = 0;
        outInfo.size = gsize(target.sizeInBytes());
        // Wraps target's bytes with no copy and no free function. The buffer does not own the
        // memory, and it is unreferenced before target is moved.
        GstBuffer *outBuffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), target.bits(), outInfo.size, 0,
                                                           outInfo.size, nullptr, nullptr);
        GstVideoFrame outFrame;
        if (gst_video_frame_map(&outFrame, &outInfo, outBuffer, GST_MAP_WRITE)) {
            // Any change in input caps, output size or stride makes one of the infos differ, which
            // forces a new converter.
            if (m_cache && (!gst_video_info_is_equal(&m_cache->in, &in) ||
                            !gst_video_info_is_equal(&m_cache->out, &outInfo))) {
                gst_video_converter_free(m_cache->converter);
                m_cache->converter = nullptr;
            }
            if (!m_cache)
                m_cache = new Cache;
            if (!m_cache->converter) {
                GstStructure *config = nullptr;
                // Exact passes a null config, so the converter uses its default settings.
                if (m_quality == Quality::Fast)
                    config = gst_structure_new(
                        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                        GST_VIDEO_RESAMPLER_METHOD_NEAREST, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
                        GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_NEAREST,
                        GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE,
                        nullptr);
                m_cache->in = in;
                m_cache->out = outInfo;
                // If creation fails, converter stays null and the call returns false. The next
                // call tries again, because a null converter is always rebuilt.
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
