#include "platform/capture/mjpeg_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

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
        // or row of an odd side twice).
        for (int oy = 0; oy < oh; ++oy) {
            const uchar *a = frame.constScanLine(2 * oy), *b = frame.constScanLine(std::min(2 * oy + 1, h - 1));
            auto *dst = reinterpret_cast<uint32_t *>(image.scanLine(oy));
            const int whole = w / 2;
            for (int ox = 0; ox < whole; ++ox) {
                const uchar *p = a + 6 * ox, *q = b + 6 * ox;
                const uint32_t blue = (p[0] + p[3] + q[0] + q[3] + 2) >> 2, green = (p[1] + p[4] + q[1] + q[4] + 2) >> 2,
                               red = (p[2] + p[5] + q[2] + q[5] + 2) >> 2;
                dst[ox] = 0xff000000u | red << 16 | green << 8 | blue;
            }
            if (whole < ow) {
                const uchar *p = a + 6 * whole, *q = b + 6 * whole;
                dst[whole] = 0xff000000u | uint32_t((p[2] + q[2] + 1) >> 1) << 16 | uint32_t((p[1] + q[1] + 1) >> 1) << 8 |
                             uint32_t((p[0] + q[0] + 1) >> 1);
            }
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
