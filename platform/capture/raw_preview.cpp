// The AVX2 and AVX-512 paths on x86 only, and not in a build of the portable paths alone.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(KESTRUNE_PORTABLE_ONLY)
#define KESTRUNE_PREVIEW_X86 1
// GCC 12 warns of uninitialised values inside its own AVX-512 headers (their undefined
// registers); the warning is off for those headers' lines only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#include "platform/capture/raw_preview.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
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

// Clamps an int to 0..255 for use as one colour byte.
inline uint32_t clampByte(int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Pixels converted per block: a fixed count, so that the compiler vectorises the block.
constexpr int kBlock = 16;

// Passed by value to both conversion paths. y0 is the luma offset, y the luma scale, rv, gu, gv
// and bu the chroma terms, and shift the number of fraction bits.
struct YuvCoefficients {
    int y0, y, rv, gu, gv, bu, shift;
};

// Blocks of gathered samples to 32-bit pixels (n rounded up to whole blocks; dst has room). On x86
// built for AVX2 too, chosen at load time where the processor has it.
#ifdef KESTRUNE_PREVIEW_X86
__attribute__((target_clones("avx2", "default")))
#endif
void yuvToRgb32(const uint8_t *__restrict ys, const uint8_t *__restrict us, const uint8_t *__restrict vs,
           uint32_t *__restrict dst, int n, YuvCoefficients k)
{
    // half rounds to the nearest value when added before the right shift. With kShift 14 it is
    // 8192.
    const int half = 1 << (k.shift - 1);
    for (int b = 0; b < n; b += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            // For limited-range white (Y 235, U and V 128) with k.y 19077: l = 219 × 19077 + 8192
            // = 4186055. Shifted right by 14 that gives 255, so all three channels come out 255.
            const int l = (ys[b + i] - k.y0) * k.y + half, u = us[b + i] - 128, v = vs[b + i] - 128;
            // Alpha is forced to 0xff, and R, G and B sit in bits 16, 8 and 0, as
            // QImage::Format_RGB32 expects.
            dst[b + i] = 0xff000000u | clampByte((l + k.rv * v) >> k.shift) << 16 |
                         clampByte((l - k.gu * u - k.gv * v) >> k.shift) << 8 | clampByte((l + k.bu * u) >> k.shift);
        }
    }
}

// The source position sampled for output position i of n over a side of length from: the nearest
// to the centre of the output pixel.
inline int sampled(int i, int n, int from) { return int((int64_t(2 * i + 1) * from) / (int64_t(2) * n)); }

// Convert reads this on every call, so a change made through SetWideVectors applies from the next
// frame onwards.
std::atomic<bool> g_wideVectors{true};

#ifdef KESTRUNE_PREVIEW_X86
// Checked once, through a function-local static. The result is then reused.
bool processorHasWideVectors()
{
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return have;
}

// One plane of pixel pairs, Y every two bytes and U and V every four (YUY2, UYVY, YVYU, VYUY).
bool packed422(const GstVideoFormatInfo *f)
{
    // Tests the layout through the format table rather than by name, so any format with this
    // layout qualifies.
    return GST_VIDEO_FORMAT_INFO_IS_YUV(f) && GST_VIDEO_FORMAT_INFO_N_PLANES(f) == 1 &&
           GST_VIDEO_FORMAT_INFO_PSTRIDE(f, GST_VIDEO_COMP_Y) == 2 && GST_VIDEO_FORMAT_INFO_PSTRIDE(f, GST_VIDEO_COMP_U) == 4 &&
           GST_VIDEO_FORMAT_INFO_PSTRIDE(f, GST_VIDEO_COMP_V) == 4 && GST_VIDEO_FORMAT_INFO_W_SUB(f, GST_VIDEO_COMP_Y) == 0 &&
           GST_VIDEO_FORMAT_INFO_W_SUB(f, GST_VIDEO_COMP_U) == 1 && GST_VIDEO_FORMAT_INFO_W_SUB(f, GST_VIDEO_COMP_V) == 1 &&
           GST_VIDEO_FORMAT_INFO_H_SUB(f, GST_VIDEO_COMP_U) == 0 && GST_VIDEO_FORMAT_INFO_H_SUB(f, GST_VIDEO_COMP_V) == 0;
}

// One output row from one packed 4:2:2 source row, 16 pixels at a time: their source bytes (up to
// 128, two loads), their samples picked by one byte permutation, converted as the portable path does.
template <class Chunk>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
packed422Row(const uint8_t *row, const Chunk *chunks, int w, uint32_t *dst, YuvCoefficients k)
{
    const __m512i y0 = _mm512_set1_epi32(k.y0), ky = _mm512_set1_epi32(k.y), half = _mm512_set1_epi32(1 << (k.shift - 1));
    const __m512i mid = _mm512_set1_epi32(128), rv = _mm512_set1_epi32(k.rv), gu = _mm512_set1_epi32(k.gu),
                  gv = _mm512_set1_epi32(k.gv), bu = _mm512_set1_epi32(k.bu);
    const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi32(255), alpha = _mm512_set1_epi32(int(0xff000000u));
    // _mm512_sra_epi32 takes its shift count from the low bits of a 128-bit register.
    const __m128i shift = _mm_cvtsi32_si128(k.shift);
    for (int x = 0; x < w; x += 16, ++chunks) {
        // Masked loads read zero for bytes past the row's end, and do not touch them.
        const __m512i first = _mm512_maskz_loadu_epi8(chunks->valid[0], row + chunks->base);
        // The second 64 bytes are loaded only when the chunk reaches into them.
        const __m512i second = chunks->valid[1] ? _mm512_maskz_loadu_epi8(chunks->valid[1], row + chunks->base + 64)
                                                : _mm512_setzero_si512();
        // Picks bytes from the 128 loaded bytes as index says. Bytes 0..15 become Y, 16..31 U and
        // 32..47 V, matching index[16 * comp + i] in prepareChunks.
        const __m512i picked = _mm512_permutex2var_epi8(first, _mm512_loadu_si512(chunks->index), second);
        const __m512i y = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(picked));
        const __m512i u = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(picked, 1)), mid);
        const __m512i v = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(picked, 2)), mid);
        // Uses the same fixed-point formula as yuvToRgb32, so both paths give identical pixels.
        const __m512i l = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(y, y0), ky), half);
        // Shifted down and clamped to 0..255.
        const __m512i r = _mm512_min_epi32(
            _mm512_max_epi32(_mm512_sra_epi32(_mm512_add_epi32(l, _mm512_mullo_epi32(rv, v)), shift), zero), top);
        const __m512i g = _mm512_min_epi32(
            _mm512_max_epi32(_mm512_sra_epi32(_mm512_sub_epi32(_mm512_sub_epi32(l, _mm512_mullo_epi32(gu, u)),
                                                               _mm512_mullo_epi32(gv, v)),
                                              shift),
                             zero),
            top);
        const __m512i b = _mm512_min_epi32(
            _mm512_max_epi32(_mm512_sra_epi32(_mm512_add_epi32(l, _mm512_mullo_epi32(bu, u)), shift), zero), top);
        const __m512i pixels =
            _mm512_or_si512(_mm512_or_si512(alpha, _mm512_slli_epi32(r, 16)), _mm512_or_si512(_mm512_slli_epi32(g, 8), b));
        // The last chunk stores only the pixels below w. For w 100, the chunk at x 96 stores 4
        // pixels with mask 0xf.
        const int n = std::min(16, w - x);
        _mm512_mask_storeu_epi32(dst + x, __mmask16(n == 16 ? 0xffffu : (1u << n) - 1), pixels);
    }
}
#endif

} // namespace

void RawPreviewConverter::SetWideVectors(bool on) { g_wideVectors = on; }

// Builds one Chunk per 16 output pixels for the AVX-512 path. The chunks are cached under fromW, w
// and the three offsets.
bool RawPreviewConverter::prepareChunks(int fromW, int w, const int offsets[3])
{
    const int key[5] = {fromW, w, offsets[0], offsets[1], offsets[2]};
    // A repeated key returns the earlier result. A key that failed leaves m_chunks empty, so it
    // returns false again without being recomputed.
    if (std::equal(key, key + 5, m_chunksFor))
        return !m_chunks.empty();
    std::copy(key, key + 5, m_chunksFor);
    m_chunks.clear();
    // Counts whole pixel pairs. A width of 641 gives 321 pairs, or 1284 bytes.
    const int rowBytes = 4 * ((fromW + 1) / 2); // whole pixel pairs
    for (int x0 = 0; x0 < w; x0 += 16) {
        Chunk c{};
        const int first = sampled(x0, w, fromW);
        // The window starts at the pixel pair of the chunk's first sample, so Y, U and V offsets
        // are all taken from one pair boundary.
        c.base = 4 * (first >> 1);
        for (int i = 0; i < 16; ++i) {
            // Lanes past w reuse the first sample so that their indices stay inside the window.
            // Their pixels are never stored.
            const int sx = x0 + i < w ? sampled(x0 + i, w, fromW) : first;
            // Y sits every 2 bytes per pixel, while U and V sit every 4 bytes per pair. All three
            // offsets are measured from base.
            const int at[3] = {offsets[0] + 2 * sx - c.base, offsets[1] + 4 * (sx >> 1) - c.base,
                               offsets[2] + 4 * (sx >> 1) - c.base};
            for (int comp = 0; comp < 3; ++comp) {
                // Strong reduction spreads 16 samples too widely. For fromW 1920 and w 160, the
                // chunk at 0 samples pixels 6 to 186, which puts the last Y at byte 360 of the
                // window.
                if (at[comp] < 0 || at[comp] > 127) {
                    m_chunks.clear(); // reduced too far for 128 bytes: the portable path
                    return false;
                }
                c.index[16 * comp + i] = static_cast<unsigned char>(at[comp]);
            }
        }
        const int avail = rowBytes - c.base;
        for (int half = 0; half < 2; ++half) {
            const int left = avail - 64 * half;
            // For 100 bytes left in the row, the first half is all valid and the second half gets
            // (1 << 36) - 1.
            c.valid[half] = left >= 64 ? ~uint64_t(0) : left <= 0 ? 0 : (uint64_t(1) << left) - 1;
        }
        m_chunks.push_back(c);
    }
    return !m_chunks.empty();
}

// Recomputes only when the matrix or range changes. The initial -1 values force the first
// computation, and a matrix with no known Kr and Kb falls back to BT.601.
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
    // Limited range stretches 219 luma steps and 224 chroma steps onto 255.
    const double ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
    const double one = double(1 << Coefficients::kShift);
    k.y0 = full ? 0 : 16;
    // For limited range, lround(255 / 219 × 16384) gives 19077.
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
    // Every rejection happens before anything is mapped or written.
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
    // On allocation failure the frame is unmapped before returning false.
    if (out.isNull()) {
        gst_video_frame_unmap(&frame);
        return false;
    }
    if (yuv)
        prepareCoefficients(info.colorimetry.matrix, info.colorimetry.range);

    // Components in the order Y, U, V or R, G, B; gray has one.
    const int comps = gray ? 1 : 3;
    // GStreamer packs VYUY as V Y U Y, though its format table has the U byte first.
    const bool vyuy = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_VYUY;
    // For VYUY, U and V are read through each other's format-table entries.
    const int compU = vyuy ? GST_VIDEO_COMP_V : GST_VIDEO_COMP_U, compV = vyuy ? GST_VIDEO_COMP_U : GST_VIDEO_COMP_V;
    const int order[3] = {yuv || gray ? int(GST_VIDEO_COMP_Y) : int(GST_VIDEO_COMP_R),
                          yuv ? compU : int(GST_VIDEO_COMP_G), yuv ? compV : int(GST_VIDEO_COMP_B)};
#ifdef KESTRUNE_PREVIEW_X86
    // Only packed 4:2:2 YUV takes this path, and only when wide vectors are switched on and the
    // processor has AVX-512 F, BW and VBMI.
    if (yuv && packed422(f) && g_wideVectors && processorHasWideVectors()) {
        const int offsets[3] = {int(GST_VIDEO_FORMAT_INFO_POFFSET(f, GST_VIDEO_COMP_Y)),
                                int(GST_VIDEO_FORMAT_INFO_POFFSET(f, compU)), int(GST_VIDEO_FORMAT_INFO_POFFSET(f, compV))};
        // If no chunks can be built, the code falls through to the portable path below.
        if (prepareChunks(fromW, w, offsets)) {
            const Coefficients &k = m_coefficients;
            const auto *plane = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            for (int y = 0; y < h; ++y)
                packed422Row(plane + qsizetype(sampled(y, h, fromH)) * stride, m_chunks.data(), w,
                             reinterpret_cast<uint32_t *>(out.scanLine(y)),
                             {k.y0, k.y, k.rv, k.gu, k.gv, k.bu, Coefficients::kShift});
            gst_video_frame_unmap(&frame);
            return true;
        }
    }
#endif

    // Rows are padded to whole blocks because yuvToRgb32 converts 16 pixels at a time. For w 100
    // they are padded to 112.
    for (int r = 0; r < 3; ++r)
        m_row[r].resize(size_t((w + kBlock - 1) / kBlock * kBlock));
    m_pixels.resize(m_row[0].size());
    // Each column's byte offset is its sampled source x, shifted right by the component's
    // horizontal subsampling, times the pixel stride. For I420 U, source x 37 gives offset 18.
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
            // COMP_DATA already includes the component's offset within its plane. The row index is
            // shifted by the component's vertical subsampling.
            row[c] = static_cast<const guint8 *>(GST_VIDEO_FRAME_COMP_DATA(&frame, comp)) +
                     qsizetype(sy >> GST_VIDEO_FORMAT_INFO_H_SUB(f, comp)) * GST_VIDEO_FRAME_COMP_STRIDE(&frame, comp);
        }
        auto *dst = reinterpret_cast<uint32_t *>(out.scanLine(y));
        const int *c0 = m_columns[0].data();
        // A gray sample is copied into R, G and B alike.
        if (gray) {
            for (int x = 0; x < w; ++x) {
                const uint32_t v = row[0][c0[x]];
                dst[x] = 0xff000000u | v << 16 | v << 8 | v;
            }
            continue;
        }
        const int *c1 = m_columns[1].data(), *c2 = m_columns[2].data();
        // RGB formats are read through order as R, G and B, whatever the byte order in memory.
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
        // Only w pixels are copied. The padding pixels converted from stale bytes never reach the
        // image.
        std::memcpy(dst, m_pixels.data(), size_t(w) * 4);
    }
    gst_video_frame_unmap(&frame);
    return true;
}
