// Any bytes through the JPEG decoder: an error or a picture no larger than the decoder's limit.
#include "tests/fuzz/support.h"

#include "platform/jpeg/jpeg_codec.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Picture picture;
    QString error;
    if (DecodeJpeg(reinterpret_cast<const char *>(data), qsizetype(size), &picture, &error)) {
        if (quint64(picture.width()) * quint64(picture.height()) > kMaxDecodedPixels)
            fuzz::Fail("a picture above the size limit was decoded");
    } else if (error.isEmpty()) {
        fuzz::Fail("a refused image without an error text");
    }
    return 0;
}
