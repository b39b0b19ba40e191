#include "platform/capture/raw_preview.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The formats whose components are whole bytes addressed by pixel stride and subsampling alone.
bool handled(GstVideoFormat f)
{
    switch (f) {
    case GST_VIDEO_FORMAT_YUY2:
    case GST_VIDEO_FORMAT_UYVY:
    case GST_VIDEO_FORMAT_YVYU:
    case GST_VIDEO_FORMAT_VYUY:
    case GST_VIDEO_FORMAT_I420:
    case GST_VIDEO_FORMAT_YV12:
    case GST_VIDEO_FORMAT_Y42B:
    case GST_VIDEO_FORMAT_Y444:
    case GST_VIDEO_FORMAT_NV12:
    case GST_VIDEO_FORMAT_NV21:
    case GST_VIDEO_FORMAT_NV16:
    case GST_VIDEO_FORMAT_NV61:
    case GST_VIDEO_FORMAT_NV24:
    case GST_VIDEO_FORMAT_AYUV:
    case GST_VIDEO_FORMAT_BGR:
    case GST_VIDEO_FORMAT_RGB:
    case GST_VIDEO_FORMAT_BGRx:
    case GST_VIDEO_FORMAT_BGRA:
    case GST_VIDEO_FORMAT_RGBx:
    case GST_VIDEO_FORMAT_RGBA:
    case GST_VIDEO_FORMAT_xRGB:
    case GST_VIDEO_FORMAT_ARGB:
    case GST_VIDEO_FORMAT_xBGR:
    case GST_VIDEO_FORMAT_ABGR:
    case GST_VIDEO_FORMAT_GRAY8:
        return true;
    default:
        return false;
    }
}

inline uint32_t clampByte(int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Pixels converted per block: a fixed count, so that the compiler vectorises the block.
constexpr int kBlock = 16;

struct YuvCoefficients {
    int y0, y, rv, gu, gv, bu, shift;
};

// Blocks of gathered samples to 32-bit pixels (n rounded up to whole blocks; dst has room). Built
// for AVX2 too, chosen at load time where the processor has it.
__attribute__((target_clones("avx2", "default"))) void
yuvToRgb32(const uint8_t *__restrict ys, const uint8_t *__restrict us, const uint8_t *__restrict vs,
           uint32_t *__restrict dst, int n, YuvCoefficients k)
{
    const int half = 1 << (k.shift - 1);
    for (int b = 0; b < n; b += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            const int l = (ys[b + i] - k.y0) * k.y + half, u = us[b + i] - 128, v = vs[b + i] - 128;
            dst[b + i] = 0xff000000u | clampByte((l + k.rv * v) >> k.shift) << 16 |
                         clampByte((l - k.gu * u - k.gv * v) >> k.shift) << 8 | clampByte((l + k.bu * u) >> k.shift);
        }
    }
}

// The source position sampled for output position i of n over a side of length from: the nearest
// to the centre of the output pixel.
inline int sampled(int i, int n, int from) { return int((int64_t(2 * i + 1) * from) / (int64_t(2) * n)); }

} // namespace

void RawPreviewConverter::prepareCoefficients(int matrix, int range)
{
    Coefficients &k = m_coefficients;
    if (k.matrix == matrix && k.range == range)
        return;
    gdouble kr = 0.299, kb = 0.114;
    if (!gst_video_color_matrix_get_Kr_Kb(GstVideoColorMatrix(matrix), &kr, &kb))
        kr = 0.299, kb = 0.114;
    const double kg = 1.0 - kr - kb;
    const bool full = range == GST_VIDEO_COLOR_RANGE_0_255;
    const double ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
    const double one = double(1 << Coefficients::kShift);
    k.y0 = full ? 0 : 16;
    k.y = int(std::lround(ys * one));
    k.rv = int(std::lround(2 * (1 - kr) * cs * one));
    k.bu = int(std::lround(2 * (1 - kb) * cs * one));
    k.gu = int(std::lround(2 * kb * (1 - kb) / kg * cs * one));
    k.gv = int(std::lround(2 * kr * (1 - kr) / kg * cs * one));
    k.matrix = matrix;
    k.range = range;
}

bool RawPreviewConverter::Convert(GstSample *sample, QSize size, QImage &out)
{
    GstCaps *caps = sample ? gst_sample_get_caps(sample) : nullptr;
    GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    GstVideoInfo info;
    if (!caps || !buffer || size.isEmpty() || !gst_caps_is_fixed(caps) || !gst_video_info_from_caps(&info, caps) ||
        !handled(GST_VIDEO_INFO_FORMAT(&info)))
        return false;
    const GstVideoFormatInfo *f = info.finfo;
    const bool yuv = GST_VIDEO_FORMAT_INFO_IS_YUV(f), gray = GST_VIDEO_FORMAT_INFO_IS_GRAY(f);
    const int fromW = int(GST_VIDEO_INFO_WIDTH(&info)), fromH = int(GST_VIDEO_INFO_HEIGHT(&info));
    if (fromW <= 0 || fromH <= 0)
        return false;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return false;
    const int w = size.width(), h = size.height();
    if (out.width() != w || out.height() != h || out.format() != QImage::Format_RGB32)
        out = QImage(w, h, QImage::Format_RGB32);
    if (out.isNull()) {
        gst_video_frame_unmap(&frame);
        return false;
    }
    if (yuv)
        prepareCoefficients(info.colorimetry.matrix, info.colorimetry.range);

    // Components in the order Y, U, V or R, G, B; gray has one.
    const int comps = gray ? 1 : 3;
    const int order[3] = {yuv || gray ? int(GST_VIDEO_COMP_Y) : int(GST_VIDEO_COMP_R),
                          yuv ? int(GST_VIDEO_COMP_U) : int(GST_VIDEO_COMP_G),
                          yuv ? int(GST_VIDEO_COMP_V) : int(GST_VIDEO_COMP_B)};
    for (int r = 0; r < 3; ++r)
        m_row[r].resize(size_t((w + kBlock - 1) / kBlock * kBlock));
    m_pixels.resize(m_row[0].size());
    for (int c = 0; c < comps; ++c) {
        const int comp = order[c];
        const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, comp), sub = GST_VIDEO_FORMAT_INFO_W_SUB(f, comp);
        std::vector<int> &columns = m_columns[c];
        columns.resize(size_t(w));
        for (int x = 0; x < w; ++x)
            columns[size_t(x)] = (sampled(x, w, fromW) >> sub) * step;
    }

    for (int y = 0; y < h; ++y) {
        const int sy = sampled(y, h, fromH);
        const guint8 *row[3];
        for (int c = 0; c < comps; ++c) {
            const int comp = order[c];
            row[c] = static_cast<const guint8 *>(GST_VIDEO_FRAME_COMP_DATA(&frame, comp)) +
                     qsizetype(sy >> GST_VIDEO_FORMAT_INFO_H_SUB(f, comp)) * GST_VIDEO_FRAME_COMP_STRIDE(&frame, comp);
        }
        auto *dst = reinterpret_cast<uint32_t *>(out.scanLine(y));
        const int *c0 = m_columns[0].data();
        if (gray) {
            for (int x = 0; x < w; ++x) {
                const uint32_t v = row[0][c0[x]];
                dst[x] = 0xff000000u | v << 16 | v << 8 | v;
            }
            continue;
        }
        const int *c1 = m_columns[1].data(), *c2 = m_columns[2].data();
        if (!yuv) {
            for (int x = 0; x < w; ++x)
                dst[x] = 0xff000000u | uint32_t(row[0][c0[x]]) << 16 | uint32_t(row[1][c1[x]]) << 8 | row[2][c2[x]];
            continue;
        }
        // Gathered first, then converted in a loop the compiler vectorises.
        uint8_t *ys = m_row[0].data(), *us = m_row[1].data(), *vs = m_row[2].data();
        for (int x = 0; x < w; ++x) {
            ys[x] = row[0][c0[x]];
            us[x] = row[1][c1[x]];
            vs[x] = row[2][c2[x]];
        }
        // Whole blocks into the reused row, the row's own pixels into the picture.
        const Coefficients &k = m_coefficients;
        yuvToRgb32(ys, us, vs, m_pixels.data(), w, {k.y0, k.y, k.rv, k.gu, k.gv, k.bu, Coefficients::kShift});
        std::memcpy(dst, m_pixels.data(), size_t(w) * 4);
    }
    gst_video_frame_unmap(&frame);
    return true;
}
