#include "recorder/logic/resample.h"

#include <cstdint>
#include <cstring>
#include <memory>

// The AVX2 path on x86 only, and not in a build of the portable paths alone.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(KESTRUNE_PORTABLE_ONLY)
#include "platform/core/cpu_features.h"

#include <immintrin.h>
#define KESTRUNE_RESAMPLE_AVX2 1
#endif

namespace kestrune {

namespace {

constexpr uint32_t kOne = 32768;
constexpr uint32_t kFractionMask = kOne - 1;

bool g_vectorised = true;

// Output columns first..width-1 of one row from source rows row0 and row1 (the one below); every
// output column c reads source pixels at byte offset offset[c] and the pixel after it, with
// horizontal fraction fx[c].
inline void resampleRow(const uint8_t *__restrict row0, const uint8_t *__restrict row1,
                        uint8_t *__restrict out, const uint32_t *__restrict offset,
                        const uint32_t *__restrict fx, int first, int width, uint32_t fy)
{
    const uint32_t fy1 = kOne - fy;
    for (int c = first; c < width; ++c) {
        const uint32_t w01 = (fx[c] * fy1) >> 15;
        const uint32_t w00 = fy1 - w01;
        const uint32_t w11 = (fx[c] * fy) >> 15;
        const uint32_t w10 = fy - w11;
        const uint8_t *a = row0 + offset[c];
        const uint8_t *b = row1 + offset[c];
        uint8_t *o = out + 3 * c;
        o[0] = uint8_t((a[0] * w00 + a[3] * w01 + b[0] * w10 + b[3] * w11) >> 15);
        o[1] = uint8_t((a[1] * w00 + a[4] * w01 + b[1] * w10 + b[4] * w11) >> 15);
        o[2] = uint8_t((a[2] * w00 + a[5] * w01 + b[2] * w10 + b[5] * w11) >> 15);
    }
}

#ifdef KESTRUNE_RESAMPLE_AVX2

inline int load32(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Eight output pixels at a time in 32-bit lanes, with the same integer arithmetic as resampleRow,
// so the results are the same bits. For each pixel, four bytes at offset (B0 G0 R0 B1) and four at
// offset + 2 (R0 B1 G1 R1) of each source row: all inside the two source pixels. The last columns,
// where a 16-byte store would reach past the row's pixels, go through resampleRow.
__attribute__((target("avx2"))) void resampleRowAvx2(const uint8_t *__restrict row0,
                                                     const uint8_t *__restrict row1,
                                                     uint8_t *__restrict out,
                                                     const uint32_t *__restrict offset,
                                                     const uint32_t *__restrict fx, int width, uint32_t fy)
{
    const uint32_t fy1 = kOne - fy;
    const __m256i vfy = _mm256_set1_epi32(int(fy));
    const __m256i vfy1 = _mm256_set1_epi32(int(fy1));
    const __m256i low = _mm256_set1_epi32(0xFF);
    // Four pixels of [B G R 0] lanes to 12 packed bytes in each 128-bit half.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int c = 0;
    for (; c + 10 <= width; c += 8) {
        const uint32_t *o = offset + c;
        const __m256i a0 = _mm256_setr_epi32(load32(row0 + o[0]), load32(row0 + o[1]), load32(row0 + o[2]),
                                             load32(row0 + o[3]), load32(row0 + o[4]), load32(row0 + o[5]),
                                             load32(row0 + o[6]), load32(row0 + o[7]));
        const __m256i a1 = _mm256_setr_epi32(load32(row0 + o[0] + 2), load32(row0 + o[1] + 2),
                                             load32(row0 + o[2] + 2), load32(row0 + o[3] + 2),
                                             load32(row0 + o[4] + 2), load32(row0 + o[5] + 2),
                                             load32(row0 + o[6] + 2), load32(row0 + o[7] + 2));
        const __m256i b0 = _mm256_setr_epi32(load32(row1 + o[0]), load32(row1 + o[1]), load32(row1 + o[2]),
                                             load32(row1 + o[3]), load32(row1 + o[4]), load32(row1 + o[5]),
                                             load32(row1 + o[6]), load32(row1 + o[7]));
        const __m256i b1 = _mm256_setr_epi32(load32(row1 + o[0] + 2), load32(row1 + o[1] + 2),
                                             load32(row1 + o[2] + 2), load32(row1 + o[3] + 2),
                                             load32(row1 + o[4] + 2), load32(row1 + o[5] + 2),
                                             load32(row1 + o[6] + 2), load32(row1 + o[7] + 2));

        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fx + c));
        const __m256i w01 = _mm256_srli_epi32(_mm256_mullo_epi32(f, vfy1), 15);
        const __m256i w00 = _mm256_sub_epi32(vfy1, w01);
        const __m256i w11 = _mm256_srli_epi32(_mm256_mullo_epi32(f, vfy), 15);
        const __m256i w10 = _mm256_sub_epi32(vfy, w11);

#define KESTRUNE_MIX(p00, p01, p10, p11)                                                                    \
    _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(p00, w00), _mm256_mullo_epi32(p01, w01)), \
                                       _mm256_add_epi32(_mm256_mullo_epi32(p10, w10), _mm256_mullo_epi32(p11, w11))), \
                      15)
#define KESTRUNE_BYTE(v, shift) _mm256_and_si256(_mm256_srli_epi32(v, shift), low)
        const __m256i blue = KESTRUNE_MIX(_mm256_and_si256(a0, low), KESTRUNE_BYTE(a1, 8), _mm256_and_si256(b0, low),
                                          KESTRUNE_BYTE(b1, 8));
        const __m256i green =
            KESTRUNE_MIX(KESTRUNE_BYTE(a0, 8), KESTRUNE_BYTE(a1, 16), KESTRUNE_BYTE(b0, 8), KESTRUNE_BYTE(b1, 16));
        const __m256i red = KESTRUNE_MIX(KESTRUNE_BYTE(a0, 16), _mm256_srli_epi32(a1, 24), KESTRUNE_BYTE(b0, 16),
                                         _mm256_srli_epi32(b1, 24));
#undef KESTRUNE_BYTE
#undef KESTRUNE_MIX

        const __m256i pixels = _mm256_shuffle_epi8(
            _mm256_or_si256(blue, _mm256_or_si256(_mm256_slli_epi32(green, 8), _mm256_slli_epi32(red, 16))), pack);
        // 16 bytes each; the four beyond the twelve are overwritten by the next store (the last
        // ones land on pixels c + 8 and c + 9, which exist and are written afterwards).
        uint8_t *dst = out + 3 * c;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(pixels));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 12), _mm256_extracti128_si256(pixels, 1));
    }
    resampleRow(row0, row1, out, offset, fx, c, width, fy);
}

#endif

} // namespace

void SetImgResizeVectorised(bool enabled)
{
    g_vectorised = enabled;
}

void ImgResize(Picture &bmp, int width, int height, const std::function<void()> &eachRow)
{
    if (bmp.width() < 10 || bmp.height() < 10)
        return;
    if (width < 1 || height < 1) {
        bmp = Picture();
        return;
    }

    // The private copy of the source: a shared, read-only reference (nothing writes through it, so
    // it never changes under us), or a converted copy when the picture is not 24-bit.
    const Picture source =
        bmp.format() == QImage::Format_BGR888 ? bmp : bmp.convertToFormat(QImage::Format_BGR888);
    const uint32_t sw = uint32_t(source.width());
    const uint32_t sh = uint32_t(source.height());
    bmp = MakePicture(width, height);

    const uint32_t xs = ((sw - 1) * kOne) / uint32_t(width);
    const uint32_t ys = ((sh - 1) * kOne) / uint32_t(height);

    // Column tables, once per call: byte offset of the left source pixel and the fraction.
    std::unique_ptr<uint32_t[]> table(new uint32_t[2 * size_t(width)]);
    uint32_t *offset = table.get();
    uint32_t *fx = offset + width;
    uint32_t sx = 0;
    for (int c = 0; c < width; ++c) {
        offset[c] = (sx >> 15) * 3;
        fx[c] = sx & kFractionMask;
        sx += xs;
    }

#ifdef KESTRUNE_RESAMPLE_AVX2
    const bool avx2 = g_vectorised && CpuHasAvx2();
#endif
    const uint8_t *src = source.constBits();
    const qsizetype srcStride = source.bytesPerLine();
    uint8_t *dst = bmp.bits();
    const qsizetype dstStride = bmp.bytesPerLine();
    uint32_t sy = 0;
    for (int r = 0; r < height; ++r) {
        if (eachRow)
            eachRow();
        const uint8_t *row0 = src + qsizetype(sy >> 15) * srcStride;
        const uint32_t fy = sy & kFractionMask;
#ifdef KESTRUNE_RESAMPLE_AVX2
        if (avx2) {
            resampleRowAvx2(row0, row0 + srcStride, dst + r * dstStride, offset, fx, width, fy);
            sy += ys;
            continue;
        }
#endif
        resampleRow(row0, row0 + srcStride, dst + r * dstStride, offset, fx, 0, width, fy);
        sy += ys;
    }
}

} // namespace kestrune
