#include "platform/capture/mjpeg_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(KESTRUNE_PORTABLE_ONLY)
#include "platform/core/cpu_features.h"

#include <immintrin.h>
#define KESTRUNE_MEAN_AVX2 1
#endif

namespace {

// One output row of the 2 x 2 mean: BGR rows a and b (b may be a) into 0xffRRGGBB, pixels
// [from, to) of it.
void halfRowPortable(const uchar *a, const uchar *b, int w, int from, int to, uint32_t *dst)
{
    const int whole = w / 2;
    for (int ox = from; ox < std::min(to, whole); ++ox) {
        const uchar *p = a + 6 * ox, *q = b + 6 * ox;
        const uint32_t blue = (p[0] + p[3] + q[0] + q[3] + 2) >> 2, green = (p[1] + p[4] + q[1] + q[4] + 2) >> 2,
                       red = (p[2] + p[5] + q[2] + q[5] + 2) >> 2;
        dst[ox] = 0xff000000u | red << 16 | green << 8 | blue;
    }
    if (whole < to) { // the last column of an odd width, twice
        const uchar *p = a + 6 * whole, *q = b + 6 * whole;
        dst[whole] = 0xff000000u | uint32_t((p[2] + q[2] + 1) >> 1) << 16 | uint32_t((p[1] + q[1] + 1) >> 1) << 8 |
                     uint32_t((p[0] + q[0] + 1) >> 1);
    }
}

#ifdef KESTRUNE_MEAN_AVX2

// Each 128-bit lane holds 4 pixels (12 bytes and 4 unused): the bytes of one channel of a pixel
// pair side by side, so that one multiply-add sums them: blue, green, red and a zero per pair.
__attribute__((target("avx2"))) inline __m256i pairSums(const uchar *row, int byte)
{
    const __m256i order = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1, //
                                           0, 3, 1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1);
    const __m256i four = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(row + byte + 12),
                                             reinterpret_cast<const __m128i *>(row + byte));
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(four, order), _mm256_set1_epi8(1));
}

// Output pixels [0, n) of a row, n a multiple of 8, as halfRowPortable gives them. Reads 4 bytes
// past the 16 pixels of each step: the caller leaves the last step to the plain loop.
__attribute__((target("avx2"))) void halfRowAvx2(const uchar *a, const uchar *b, int n, uint32_t *dst)
{
    const __m256i two = _mm256_set1_epi16(2), alpha = _mm256_set1_epi32(int(0xff000000u));
    for (int ox = 0; ox < n; ox += 8) {
        const int at = 6 * ox;
        // Output pixels 0-1 | 2-3 and 4-5 | 6-7 of this step, 16 bits a channel.
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(pairSums(a, at), pairSums(b, at)), two), 2);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(pairSums(a, at + 24), pairSums(b, at + 24)), two), 2);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + ox), _mm256_or_si256(packed, alpha));
    }
}

#endif

constexpr unsigned kMaxSide = 16384;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1); }

void quiet(j_common_ptr) {}

struct Options {
    J_COLOR_SPACE colours;
    QImage::Format format;
    QSize box; // empty: full size
};

// Only plain data lives in this frame, so the jump back from the library skips no destructor.
bool decode(const unsigned char *data, size_t size, const Options &o, QImage &out)
{
    if (!data || size < 4)
        return false;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = o.colours;
    if (!o.box.isEmpty()) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = unsigned(MjpegPreviewReduction(QSize(int(cinfo.image_width), int(cinfo.image_height)), o.box));
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_width == 0 || cinfo.output_height == 0 || cinfo.output_width > kMaxSide ||
        cinfo.output_height > kMaxSide) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    if (out.width() != w || out.height() != h || out.format() != o.format)
        out = QImage(w, h, o.format);
    if (out.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        int n = 0;
        for (; n < 16 && int(cinfo.output_scanline) + n < h; ++n)
            rows[n] = out.scanLine(int(cinfo.output_scanline) + n);
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

int MjpegPreviewReduction(QSize size, QSize box)
{
    if (size.isEmpty() || box.isEmpty())
        return 1;
    const QSize fit = size.scaled(box, Qt::KeepAspectRatio);
    int reduction = 1;
    for (int r : {2, 4, 8}) {
        // libjpeg rounds a reduced side up; a picture a little smaller than the fit is drawn enlarged.
        if (5 * ((size.width() + r - 1) / r) < 4 * fit.width() || 5 * ((size.height() + r - 1) / r) < 4 * fit.height())
            break;
        reduction = r;
    }
    return reduction;
}

bool DecodeMjpegFrame(const unsigned char *data, size_t size, Picture &picture)
{
    Picture out = picture; // written apart from picture, which stays as it was on failure
    if (!decode(data, size, {JCS_EXT_BGR, QImage::Format_BGR888, QSize()}, out))
        return false;
    picture = out;
    return true;
}

bool DecodeMjpegFrameInPlace(const unsigned char *data, size_t size, Picture &picture)
{
    return decode(data, size, {JCS_EXT_BGR, QImage::Format_BGR888, QSize()}, picture);
}

void MjpegPreviewFromFrame(const Picture &frame, QSize box, QImage &image)
{
    const int w = frame.width(), h = frame.height();
    const int r = MjpegPreviewReduction(frame.size(), box.isEmpty() ? QSize(1, 1) : box);
    const int ow = (w + r - 1) / r, oh = (h + r - 1) / r; // rounded up, as libjpeg does
    if (image.width() != ow || image.height() != oh || image.format() != QImage::Format_RGB32)
        image = QImage(ow, oh, QImage::Format_RGB32);
    if (image.isNull() || frame.isNull())
        return;
    if (r == 2) {
        // The usual case, written out: each pixel from the 2 x 2 block below it (the last column
        // or row of an odd side twice). In AVX2, the whole steps of 8 output pixels whose reads
        // stay inside the row; the plain loop does the rest.
        int vector = 0;
#ifdef KESTRUNE_MEAN_AVX2
        if (CpuHasAvx2())
            vector = std::max(0, (3 * w - 4) / 48) * 8;
#endif
        for (int oy = 0; oy < oh; ++oy) {
            const uchar *a = frame.constScanLine(2 * oy), *b = frame.constScanLine(std::min(2 * oy + 1, h - 1));
            auto *dst = reinterpret_cast<uint32_t *>(image.scanLine(oy));
#ifdef KESTRUNE_MEAN_AVX2
            if (vector)
                halfRowAvx2(a, b, vector, dst);
#endif
            halfRowPortable(a, b, w, vector, ow, dst);
        }
        return;
    }
    std::vector<uint32_t> sums(size_t(w) * 3);
    for (int oy = 0; oy < oh; ++oy) {
        const int y0 = oy * r, rows = std::min(r, h - y0);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = y0; y < y0 + rows; ++y) {
            const uchar *src = frame.constScanLine(y);
            for (size_t i = 0; i < sums.size(); ++i)
                sums[i] += src[i];
        }
        auto *dst = reinterpret_cast<uint32_t *>(image.scanLine(oy));
        // r is a power of two: whole blocks divide by shifting.
        const int shift = rows == r ? 2 * (r == 8 ? 3 : r == 4 ? 2 : r == 2 ? 1 : 0) : -1;
        for (int ox = 0; ox < ow; ++ox) {
            const int x0 = ox * r, cols = std::min(r, w - x0), n = rows * cols;
            uint32_t c[3] = {0, 0, 0};
            for (int x = x0; x < x0 + cols; ++x)
                for (int k = 0; k < 3; ++k)
                    c[k] += sums[size_t(3 * x + k)];
            for (uint32_t &v : c)
                v = shift >= 0 && cols == r ? (v + uint32_t(n / 2)) >> shift : (v + uint32_t(n / 2)) / uint32_t(n);
            // Blue, green, red in, 0xffRRGGBB out.
            dst[ox] = 0xff000000u | c[2] << 16 | c[1] << 8 | c[0];
        }
    }
}

bool DecodeMjpegPreview(const unsigned char *data, size_t size, QSize box, QImage &image)
{
    return decode(data, size, {JCS_EXT_BGRX, QImage::Format_RGB32, box.isEmpty() ? QSize(1, 1) : box}, image);
}
