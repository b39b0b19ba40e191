#include "resample.h"

#include <cstdint>
#include <memory>

namespace {

constexpr uint32_t kOne = 32768;
constexpr uint32_t kFractionMask = kOne - 1;

// One output row from source rows row0 and row1 (the one below); every output column c reads
// source pixels at byte offset offset[c] and the pixel after it, with horizontal fraction fx[c].
inline void resampleRow(const uint8_t *__restrict row0, const uint8_t *__restrict row1,
                        uint8_t *__restrict out, const uint32_t *__restrict offset,
                        const uint32_t *__restrict fx, int width, uint32_t fy)
{
    const uint32_t fy1 = kOne - fy;
    for (int c = 0; c < width; ++c) {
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

} // namespace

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

    const uint8_t *src = source.constBits();
    const qsizetype srcStride = source.bytesPerLine();
    uint8_t *dst = bmp.bits();
    const qsizetype dstStride = bmp.bytesPerLine();
    uint32_t sy = 0;
    for (int r = 0; r < height; ++r) {
        if (eachRow)
            eachRow();
        const uint8_t *row0 = src + qsizetype(sy >> 15) * srcStride;
        resampleRow(row0, row0 + srcStride, dst + r * dstStride, offset, fx, width, sy & kFractionMask);
        sy += ys;
    }
}
