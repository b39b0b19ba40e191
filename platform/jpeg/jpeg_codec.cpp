#include "platform/jpeg/jpeg_codec.h"

#include "platform/core/error.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back to the caller's
// setjmp point. Warnings (a cut image, stray markers) are dropped silently; the image still decodes.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void outputMessage(j_common_ptr) {}

void installErrorManager(ErrorManager &err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = outputMessage;
    err.message[0] = '\0';
}

// Destination that writes straight into a QByteArray, growing it as needed.
struct ByteArrayDestination {
    jpeg_destination_mgr pub;
    QByteArray *bytes;
};

constexpr qsizetype kInitialOutput = 64 * 1024;

// Resizes without letting an exception pass through the library's C frames.
void resizeOrFail(j_compress_ptr cinfo, QByteArray *bytes, qsizetype size)
{
    bool failed = false;
    try {
        bytes->resize(size);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        cinfo->err->msg_parm.i[0] = 0;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

void initDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<ByteArrayDestination *>(cinfo->dest);
    resizeOrFail(cinfo, dest->bytes, kInitialOutput);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET *>(dest->bytes->data());
    dest->pub.free_in_buffer = size_t(dest->bytes->size());
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    // Called with the whole buffer full.
    auto *dest = reinterpret_cast<ByteArrayDestination *>(cinfo->dest);
    const qsizetype used = dest->bytes->size();
    resizeOrFail(cinfo, dest->bytes, used * 2);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET *>(dest->bytes->data()) + used;
    dest->pub.free_in_buffer = size_t(dest->bytes->size() - used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<ByteArrayDestination *>(cinfo->dest);
    dest->bytes->resize(dest->bytes->size() - qsizetype(dest->pub.free_in_buffer));
}

// Runs the compression; only plain data lives in this frame, so the jump back skips no destructor
// (rows, the table of row pointers, belongs to the caller). Returns false with err.message set on
// failure.
bool compress(const Picture &picture, int quality, QByteArray *out, JSAMPROW *rows, ErrorManager &err)
{
    jpeg_compress_struct cinfo;
    ByteArrayDestination dest;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    dest.bytes = out;
    cinfo.dest = &dest.pub;

    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);

    // All rows in one call: the library takes them a band at a time without returning in between.
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Decodes into *picture, which the caller owns; its memory is used again when it is a picture of
// this size and format that nothing else shares. Returns false with err.message set on failure.
bool decompress(const unsigned char *data, unsigned long size, Picture *picture, ErrorManager &err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&cinfo);
    // Refused before allocating: a few bytes may declare a picture of gigabytes.
    if (cinfo.output_width == 0 || cinfo.output_height == 0 || cinfo.output_width > 65535 ||
        cinfo.output_height > 65535 ||
        quint64(cinfo.output_width) * cinfo.output_height > kMaxDecodedPixels) {
        std::snprintf(err.message, sizeof err.message, "Unsupported JPEG size %ux%u",
                      unsigned(cinfo.output_width), unsigned(cinfo.output_height));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (picture->width() != int(cinfo.output_width) || picture->height() != int(cinfo.output_height) ||
        picture->format() != QImage::Format_BGR888 || !picture->isDetached())
        *picture = MakePicture(int(cinfo.output_width), int(cinfo.output_height));
    if (picture->isNull()) {
        std::snprintf(err.message, sizeof err.message, "Out of memory for a %ux%u picture",
                      unsigned(cinfo.output_width), unsigned(cinfo.output_height));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    uchar *const bits = picture->bits();
    const qsizetype stride = picture->bytesPerLine();
    constexpr JDIMENSION kBand = 16;
    JSAMPROW rows[kBand];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kBand, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QByteArray EncodeJpeg(const Picture &picture, int quality)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return QByteArray();
    const Picture source = picture.format() == QImage::Format_BGR888
                               ? picture
                               : picture.convertToFormat(QImage::Format_BGR888);
    std::vector<JSAMPROW> rows(size_t(source.height()));
    for (int y = 0; y < source.height(); ++y)
        rows[size_t(y)] = const_cast<JSAMPROW>(source.constScanLine(y));
    QByteArray bytes;
    ErrorManager err;
    installErrorManager(err);
    if (!compress(source, quality, &bytes, rows.data(), err))
        throw PlatformError(QString::fromLocal8Bit(err.message));
    return bytes;
}

bool DecodeJpegInto(const char *data, qsizetype size, Picture *buffer, QString *error)
{
    ErrorManager err;
    installErrorManager(err);
    bool ok = false;
    if (!data || size <= 0) {
        std::snprintf(err.message, sizeof err.message, "Empty JPEG image");
    } else {
        ok = decompress(reinterpret_cast<const unsigned char *>(data), (unsigned long)size, buffer, err);
    }
    if (!ok) {
        if (error)
            *error = QString::fromLocal8Bit(err.message);
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool DecodeJpeg(const char *data, qsizetype size, Picture *out, QString *error)
{
    Picture picture;
    if (!DecodeJpegInto(data, size, &picture, error))
        return false;
    *out = std::move(picture);
    return true;
}
