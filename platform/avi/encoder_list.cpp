/*
 * Builds, on first use, the list of compressors the options dialog offers and answers lookups on
 * it by FourCC. The uncompressed entry always comes first; after it, each row of a fixed candidate
 * table is kept only if this libavcodec has a video encoder of that name and the AVI muxer has a
 * tag for its codec. The list is a function-local static that is never changed afterwards, so
 * pointers returned by FindAviEncoder stay valid for the rest of the program.
 */
#include "platform/avi/encoder_list.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

// The lowest byte is the first character, so MakeFourCC('m','s','v','c') reads back as "msvc"; any
// byte outside 0x20..0x7E becomes '?'.
QString FourCCText(uint32_t fourcc)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((fourcc >> (8 * i)) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    }
    return text;
}

namespace {

// fourcc, hasQuality, sizeMultiple and pixelFormat are copied as they are into the AviEncoderInfo
// of each accepted row.
struct Candidate {
    const char *name;
    const char *encoder;
    uint32_t fourcc; // 0: the AVI muxer's own tag for the codec
    bool hasQuality;
    int sizeMultiple;
    int pixelFormat;
};

// The encoders worth offering, in the order the dialog lists them. Lower-case FourCCs are the
// spellings the player's compressor table knows; the AVI muxer accepts them in either case.
const Candidate kCandidates[] = {
    {"Microsoft Video 1", "msvideo1", MakeFourCC('m', 's', 'v', 'c'), false, 4, -1},
    {"Cinepak Codec by Radius", "cinepak", MakeFourCC('c', 'v', 'i', 'd'), false, 4, -1},
    {"Microsoft MPEG-4 Video Codec V2", "msmpeg4v2", MakeFourCC('m', 'p', '4', '2'), true, 1, -1},
    {"Microsoft MPEG-4 Video Codec V3", "msmpeg4", 0, true, 1, -1},
    {"MPEG-4 Part 2", "mpeg4", 0, true, 1, -1},
    {"Motion JPEG", "mjpeg", 0, true, 1, AV_PIX_FMT_YUVJ420P},
    {"H.264 (x264)", "libx264", 0, false, 1, AV_PIX_FMT_YUV420P},
    {"FFV1 (lossless)", "ffv1", 0, false, 1, -1},
    {"HuffYUV (lossless)", "huffyuv", 0, false, 1, -1},
    {"HuffYUV FFmpeg variant (lossless)", "ffvhuff", 0, false, 1, -1},
};

QList<AviEncoderInfo> BuildList()
{
    QList<AviEncoderInfo> list;
    // Added before the AVI format is looked up and with an empty encoder name, so the list holds
    // at least this entry even when the muxer is missing.
    AviEncoderInfo raw;
    raw.name = QStringLiteral("Full Frames (Uncompressed)");
    raw.fourcc = kFourCCUncompressed;
    list.append(raw);

    const AVOutputFormat *avi = av_guess_format("avi", nullptr, nullptr);
    if (!avi)
        return list;
    for (const Candidate &c : kCandidates) {
        const AVCodec *codec = avcodec_find_encoder_by_name(c.encoder);
        if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
            continue;
        // A tag of 0 means the muxer cannot store this codec; a nonzero tag also becomes the
        // FourCC where the table gives none.
        const unsigned int tag = av_codec_get_tag(avi->codec_tag, codec->id);
        if (tag == 0)
            continue; // the muxer has no tag for it
        AviEncoderInfo info;
        info.name = QString::fromLatin1(c.name);
        info.encoder = c.encoder;
        // For example, "mpeg4" has 0 in the table and so takes the muxer's tag, while "msvideo1"
        // keeps its own "msvc".
        info.fourcc = c.fourcc ? c.fourcc : tag;
        info.hasQuality = c.hasQuality;
        info.sizeMultiple = c.sizeMultiple;
        info.pixelFormat = c.pixelFormat;
        list.append(info);
    }
    return list;
}

} // namespace

const QList<AviEncoderInfo> &AviEncoders()
{
    // Initialised once, on the first call; C++ makes that first initialisation thread-safe.
    static const QList<AviEncoderInfo> list = BuildList();
    return list;
}

const AviEncoderInfo *FindAviEncoder(uint32_t fourcc)
{
    // Linear scan; if two entries shared a FourCC, the earlier one would win.
    for (const AviEncoderInfo &e : AviEncoders())
        if (e.fourcc == fourcc)
            return &e;
    return nullptr;
}
