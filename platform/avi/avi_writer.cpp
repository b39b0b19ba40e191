/*
 * Writes an AVI file holding one video stream through libavformat, either storing 24-bit bottom-up
 * BGR frames as they are or converting them and passing them through a libavcodec encoder picked
 * by fourcc. The calls go open, createStream, setCompressor, setFormat (which opens any encoder
 * and writes the headers), writeFrame for each sample, then close. Impl holds every library object
 * together with the state these calls share: whether the stream and headers exist, whether writing
 * has failed, and the next sample index. Gaps between sample numbers are filled with empty
 * packets. After the trailer, close reopens the file and patches the first stream's quality and
 * image size in place.
 */
#include "platform/avi/avi_writer.h"

#include <QFile>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// Rows of 24-bit pixels are padded to a multiple of 4 bytes: width 5 gives 15 bytes, and (15 + 3)
// & ~3 = 16.
int AviRowBytes(int width) { return (width * 3 + 3) & ~3; }

// Widened to qint64 before multiplying so large frames cannot overflow int; width 5 and height 2
// give 16 * 2 = 32 bytes.
qint64 AviFrameBytes(int width, int height) { return qint64(AviRowBytes(width)) * height; }

namespace {

// Overwrites bytes that must already exist in b; it does not grow the array.
void PutLe16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void PutLe32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Each char goes through uint8_t first, so bytes of 0x80 and above are not sign-extended into the
// higher bits.
uint32_t GetLe32(const QByteArray &b, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

uint16_t GetLe16(const QByteArray &b, int at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

QString AvText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QString::fromLocal8Bit(buf);
}

// Stores the text only when the caller asked for it and always returns false, so callers can write
// return Fail(...).
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Rounds up to the next multiple for non-negative v: RoundUp(101, 2) = 102, while RoundUp(96, 16)
// stays 96.
int RoundUp(int v, int multiple) { return (v + multiple - 1) / multiple * multiple; }

// The muxer writes a stream quality of -1 and, for raw frames, an image size without the rows'
// padding; the file gets quality 0 and the padded size of its frames instead. Walks the header
// list of the completed file to its first stream's 'strh' and 'strf'.
bool PatchStreamHeader(const QString &path, qint64 rawFrameBytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return Fail(error, QStringLiteral("Cannot complete the AVI file: %1").arg(file.errorString()));
    // Only the first 64 KiB is read; every end offset below is clamped to this size, and tag()
    // past the end returns fewer than 4 bytes, so no comparison matches there.
    const QByteArray head = file.read(64 * 1024);
    const auto tag = [&](qint64 at) { return head.mid(at, 4); };
    const auto size = [&](qint64 at) { return qint64(GetLe32(head, int(at))); };
    const auto patch = [&](qint64 at, uint32_t value) {
        QByteArray b(4, '\0');
        PutLe32(b, 0, value);
        return file.seek(at) && file.write(b) == 4;
    };
    // A RIFF AVI file opens with "RIFF", its size, and "AVI ", then the header LIST at offset 12,
    // whose size is at 16 and whose type "hdrl" is at 20; its children start at 24.
    if (head.size() < 24 || tag(0) != "RIFF" || tag(8) != "AVI " || tag(12) != "LIST" || tag(20) != "hdrl")
        return Fail(error, QStringLiteral("Cannot complete the AVI file: no header list"));
    // A LIST size counts from its type field, so the header list ends at 20 + size.
    const qint64 hdrlEnd = std::min<qint64>(20 + size(16), head.size());
    // Each chunk is a 4-byte id, a 4-byte size and its data, padded to an even length; a chunk of
    // size 55 therefore moves the walk on by 8 + 55 + 1 = 64 bytes.
    for (qint64 at = 24; at + 12 <= hdrlEnd; at += 8 + size(at + 4) + (size(at + 4) & 1)) {
        if (tag(at) != "LIST" || tag(at + 8) != "strl")
            continue;
        const qint64 strlEnd = std::min<qint64>(at + 8 + size(at + 4), head.size());
        bool ok = true;
        for (qint64 c = at + 12; c + 8 <= strlEnd; c += 8 + size(c + 4) + (size(c + 4) & 1)) {
            // A field is patched only when both the chunk's declared size and the bytes actually
            // read cover it; rawFrameBytes of 0, as for an encoded stream, leaves 'strf'
            // untouched.
            if (tag(c) == "strh" && size(c + 4) >= 44 && c + 8 + 44 <= strlEnd)
                ok = patch(c + 8 + 40, 0) && ok; // dwQuality
            else if (tag(c) == "strf" && rawFrameBytes > 0 && size(c + 4) >= 24 && c + 8 + 24 <= strlEnd)
                ok = patch(c + 8 + 20, uint32_t(rawFrameBytes)) && ok; // biSizeImage
        }
        // ok is accumulated, so a failed first patch still lets the second one try before the
        // error is reported.
        if (!ok || !file.flush())
            return Fail(error, QStringLiteral("Cannot complete the AVI file: %1").arg(file.errorString()));
        file.close();
        if (file.error() != QFileDevice::NoError)
            return Fail(error, QStringLiteral("Cannot complete the AVI file: %1").arg(file.errorString()));
        return true; // the first stream only
    }
    return Fail(error, QStringLiteral("Cannot complete the AVI file: no stream header"));
}

} // namespace

// Builds the 40-byte uncompressed 24-bit bitmap header that setFormat accepts, with the padded
// frame size as the image size.
QByteArray AviBitmapInfoHeader(int width, int height)
{
    QByteArray h(40, '\0');
    PutLe32(h, 0, 40);
    PutLe32(h, 4, uint32_t(width));
    PutLe32(h, 8, uint32_t(height));
    PutLe16(h, 12, 1);  // planes
    PutLe16(h, 14, 24); // bits per pixel
    PutLe32(h, 16, 0);  // no compression
    PutLe32(h, 20, uint32_t(AviFrameBytes(width, height)));
    return h;
}

// bits must hold AviFrameBytes(width, height) bytes; picture row y lands in row h - 1 - y, so the
// output is bottom-up.
void AviFrameFromPicture(const Picture &picture, uint8_t *bits)
{
    const int w = picture.width();
    const int h = picture.height();
    const int stride = AviRowBytes(w);
    // QImage's BGR888 keeps bytes in B, G, R order, the order a 24-bit AVI frame stores; a
    // converted copy is made only when the picture is in another format.
    const QImage src = picture.format() == QImage::Format_BGR888
                           ? picture
                           : picture.convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uint8_t *row = bits + qint64(h - 1 - y) * stride;
        std::memcpy(row, src.constScanLine(y), size_t(w) * 3);
        // Zeroes the padding bytes at the end of each row so they never carry leftover memory.
        std::memset(row + w * 3, 0, size_t(stride - w * 3));
    }
}

struct AviWriter::Impl {
    AVFormatContext *fmt = nullptr;
    AVStream *stream = nullptr;
    AVCodecContext *enc = nullptr;
    SwsContext *sws = nullptr;
    AVFrame *frame = nullptr;   // what the encoder gets, padded
    AVFrame *unpadded = nullptr; // the converted picture, when the encoder needs padding
    AVPacket *pkt = nullptr;
    QString path;
    AviStreamInfo info;
    AviCompressOptions options;
    const AviEncoderInfo *encoder = nullptr;
    bool streamMade = false;
    bool headerWritten = false;
    bool failed = false;   // nothing more can be written
    bool ioFailed = false; // because the file refused a write
    // The sample index the muxer expects next; writeFrame rejects any sample below it, and
    // samplesWritten reports it.
    int64_t nextDts = 0;
    int width = 0;  // the frames given
    int height = 0;
    // The exact byte count writeFrame requires. It stays 0 until setFormat sets it.
    qint64 frameBytes = 0;

    ~Impl() { release(); }

    // Frees everything; false when closing the file failed.
    bool release()
    {
        // Each pointer is reset to null, so a second call frees nothing and returns true.
        bool closed = true;
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&frame);
        av_frame_free(&unpadded);
        av_packet_free(&pkt);
        avcodec_free_context(&enc);
        if (fmt) {
            if (fmt->pb)
                closed = avio_closep(&fmt->pb) >= 0;
            avformat_free_context(fmt);
            fmt = nullptr;
        }
        stream = nullptr;
        return closed;
    }

    bool checkIo(QString *error)
    {
        // The AVIO context keeps a write error once one occurs; setting both flags makes
        // isWritable false and writeFailed true from then on.
        if (fmt->pb->error < 0) {
            failed = ioFailed = true;
            return Fail(error, QStringLiteral("Cannot write the AVI file: %1").arg(AvText(fmt->pb->error)));
        }
        return true;
    }

    // One packet into the muxer, after empty samples up to its time.
    bool mux(AVPacket *p, QString *error)
    {
        // With nextDts at 3 and a packet at dts 6, empty packets are written at 3, 4 and 5, then
        // the packet at 6, and nextDts becomes 7.
        while (p->dts > nextDts) {
            AVPacket *empty = av_packet_alloc();
            if (!empty)
                return Fail(error, QStringLiteral("Out of memory"));
            empty->stream_index = 0;
            empty->pts = empty->dts = nextDts;
            empty->duration = 1;
            const int r = av_write_frame(fmt, empty);
            av_packet_free(&empty);
            if (r < 0) {
                failed = ioFailed = true;
                return Fail(error, QStringLiteral("Cannot write the AVI file: %1").arg(AvText(r)));
            }
            ++nextDts;
        }
        p->stream_index = 0;
        p->duration = 1;
        // Read before the write, so nextDts does not depend on what the muxer leaves in the
        // packet.
        const int64_t dts = p->dts;
        const int r = av_write_frame(fmt, p);
        if (r < 0) {
            failed = ioFailed = true;
            return Fail(error, QStringLiteral("Cannot write the AVI file: %1").arg(AvText(r)));
        }
        nextDts = dts + 1;
        return true;
    }

    // Sends a frame (or null to flush) and writes every packet the encoder gives back.
    bool encode(AVFrame *f, QString *error)
    {
        int r = avcodec_send_frame(enc, f);
        // Sending null again after the encoder has already been drained returns EOF, which is not
        // an error when flushing.
        if (r < 0 && !(f == nullptr && r == AVERROR_EOF)) {
            failed = true;
            return Fail(error, QStringLiteral("The encoder refused the frame: %1").arg(AvText(r)));
        }
        for (;;) {
            r = avcodec_receive_packet(enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0) {
                failed = true;
                return Fail(error, QStringLiteral("The encoder failed: %1").arg(AvText(r)));
            }
            // The muxer may change the stream's time base when it writes the header, so timestamps
            // are rescaled from the encoder's.
            av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
            if (pkt->dts == AV_NOPTS_VALUE)
                pkt->dts = pkt->pts;
            const bool ok = mux(pkt, error);
            // Unreferenced after each packet, because the same pkt is reused by the next receive.
            av_packet_unref(pkt);
            if (!ok)
                return false;
        }
    }

    bool openEncoder(QString *error)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(encoder->encoder.constData());
        if (!codec)
            return Fail(error, QStringLiteral("No encoder %1").arg(QString::fromLatin1(encoder->encoder)));
        enc = avcodec_alloc_context3(codec);
        if (!enc)
            return Fail(error, QStringLiteral("Out of memory"));

        // AV_PIX_FMT_NONE in the encoder table means the codec's own list decides, picking the
        // entry closest to BGR24, or YUV420P when the codec lists none.
        AVPixelFormat pix = AVPixelFormat(encoder->pixelFormat);
        if (pix == AV_PIX_FMT_NONE) {
            pix = codec->pix_fmts ? avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr)
                                  : AV_PIX_FMT_YUV420P;
        }
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(pix);
        // Coded dimensions must be multiples of both the chroma subsampling and the encoder's own
        // multiple; for YUV420P log2_chroma_w is 1, so a width of 101 becomes 102.
        const int mw = std::max(encoder->sizeMultiple, 1 << desc->log2_chroma_w);
        const int mh = std::max(encoder->sizeMultiple, 1 << desc->log2_chroma_h);

        enc->width = RoundUp(width, mw);
        enc->height = RoundUp(height, mh);
        enc->pix_fmt = pix;
        // One tick per frame, so a frame's pts equals its sample number.
        enc->time_base = AVRational{1, info.framesPerSecond};
        enc->framerate = AVRational{info.framesPerSecond, 1};
        enc->sample_aspect_ratio = AVRational{1, 1};
        enc->max_b_frames = 0; // one packet per frame, in order
        enc->codec_tag = encoder->fourcc;
        // RGB formats and the YUVJ formats are marked full range; other formats keep the codec
        // default.
        if (desc->flags & AV_PIX_FMT_FLAG_RGB)
            enc->color_range = AVCOL_RANGE_JPEG;
        else if (pix == AV_PIX_FMT_YUVJ420P || pix == AV_PIX_FMT_YUVJ422P || pix == AV_PIX_FMT_YUVJ444P)
            enc->color_range = AVCOL_RANGE_JPEG;
        if (options.keyFrameEvery > 0)
            enc->gop_size = options.keyFrameEvery;
        if (options.dataRateKBps > 0)
            enc->bit_rate = int64_t(options.dataRateKBps) * 8000;
        if (encoder->hasQuality && options.quality >= 0) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = FF_QP2LAMBDA * qscale();
        }
        if (encoder->encoder == "mjpeg")
            enc->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        int r = avcodec_open2(enc, codec, nullptr);
        if (r < 0)
            return Fail(error, QStringLiteral("The encoder does not take this format: %1").arg(AvText(r)));
        r = avcodec_parameters_from_context(stream->codecpar, enc);
        if (r < 0)
            return Fail(error, AvText(r));
        stream->codecpar->codec_tag = encoder->fourcc;

        frame = av_frame_alloc();
        pkt = av_packet_alloc();
        if (!frame || !pkt)
            return Fail(error, QStringLiteral("Out of memory"));
        frame->format = pix;
        frame->width = enc->width;
        frame->height = enc->height;
        if (av_frame_get_buffer(frame, 0) < 0)
            return Fail(error, QStringLiteral("Out of memory"));
        const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
        // Filled with black once; writeFrame only ever writes the width by height area, so any
        // padding rows and columns stay black.
        av_image_fill_black(frame->data, lines, pix, enc->color_range, enc->width, enc->height);
        // The converter may write past the width it is given, so it writes a frame of its own that is
        // then copied into the black one.
        if (enc->width != width || enc->height != height) {
            unpadded = av_frame_alloc();
            if (!unpadded)
                return Fail(error, QStringLiteral("Out of memory"));
            unpadded->format = pix;
            unpadded->width = width;
            unpadded->height = height;
            if (av_frame_get_buffer(unpadded, 0) < 0)
                return Fail(error, QStringLiteral("Out of memory"));
        }
        sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, pix, SWS_BICUBIC | SWS_ACCURATE_RND,
                             nullptr, nullptr, nullptr);
        if (!sws)
            return Fail(error, QStringLiteral("No conversion to the encoder's pixel format"));
        return true;
    }

    // 0..100 onto the quantiser 31..1.
    int qscale() const { return std::clamp(31 - (options.quality * 30 + 50) / 100, 1, 31); }

    bool writeHeader(QString *error)
    {
        AVDictionary *opts = nullptr;
        // With no encoder, or one with an empty name, the frames are stored as given; this muxer
        // option marks those raw RGB rows as bottom-up.
        if (!encoder || encoder->encoder.isEmpty())
            av_dict_set(&opts, "flipped_raw_rgb", "1", 0);
        const int r = avformat_write_header(fmt, &opts);
        av_dict_free(&opts);
        // A header that cannot be written also counts as an I/O failure, so close skips the patch.
        if (r < 0) {
            failed = ioFailed = true;
            return Fail(error, QStringLiteral("Cannot write the AVI headers: %1").arg(AvText(r)));
        }
        headerWritten = true;
        return checkIo(error);
    }

    void describeRaw()
    {
        // Copying a freshly allocated parameter set over par clears anything the encoder set,
        // before the stream is described again as raw 24-bit BGR.
        AVCodecParameters *par = stream->codecpar;
        AVCodecParameters *fresh = avcodec_parameters_alloc();
        if (fresh) {
            avcodec_parameters_copy(par, fresh);
            avcodec_parameters_free(&fresh);
        }
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;
        par->format = AV_PIX_FMT_BGR24;
        par->width = width;
        par->height = height;
        par->bits_per_coded_sample = 24;
    }
};

AviWriter::AviWriter() : d(std::make_unique<Impl>())
{
    // The library's notes (encoder statistics, deprecation hints) are no concern of the user's.
    static const bool quiet = [] {
        // Runs once per process through the static initialiser and only lowers the level, never
        // raises it.
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
}

AviWriter::~AviWriter() { close(); }

bool AviWriter::open(const QString &path, QString *error)
{
    // Closing first completes any file already open before a new Impl replaces the old one.
    close();
    d = std::make_unique<Impl>();
    d->path = path;
    const QByteArray name = QFile::encodeName(path);
    int r = avformat_alloc_output_context2(&d->fmt, nullptr, "avi", name.constData());
    if (r < 0 || !d->fmt)
        return Fail(error, QStringLiteral("No AVI muxer: %1").arg(AvText(r)));
    // A plain file path: no protocol prefix may redirect it.
    const QByteArray url = "file:" + name;
    r = avio_open(&d->fmt->pb, url.constData(), AVIO_FLAG_WRITE);
    if (r < 0) {
        // Frees the output context, so isOpen is false after a failed open.
        d->release();
        return Fail(error, QStringLiteral("Cannot create %1: %2").arg(path, AvText(r)));
    }
    return true;
}

bool AviWriter::createStream(const AviStreamInfo &info, QString *error)
{
    if (!d->fmt || d->streamMade)
        return Fail(error, QStringLiteral("No AVI file to add a stream to"));
    if (info.framesPerSecond <= 0 || info.width <= 0 || info.height <= 0)
        return Fail(error, QStringLiteral("Invalid stream description"));
    // Only one stream is ever made; streamMade blocks a second one.
    d->stream = avformat_new_stream(d->fmt, nullptr);
    if (!d->stream)
        return Fail(error, QStringLiteral("Out of memory"));
    d->info = info;
    d->width = info.width;
    d->height = info.height;
    d->stream->time_base = AVRational{1, info.framesPerSecond};
    d->stream->avg_frame_rate = AVRational{info.framesPerSecond, 1};
    d->stream->r_frame_rate = d->stream->avg_frame_rate;
    // Described as raw right away so that close can still complete a file that never receives a
    // format.
    d->describeRaw();
    d->streamMade = true;
    return true;
}

bool AviWriter::setCompressor(const AviCompressOptions &options, QString *error)
{
    if (!d->streamMade)
        return Fail(error, QStringLiteral("No stream"));
    if (d->headerWritten)
        return Fail(error, QStringLiteral("The format is already set"));
    // Only allowed between createStream and the header being written.
    const AviEncoderInfo *e = FindAviEncoder(options.fccHandler);
    if (!e)
        return Fail(error, QStringLiteral("No compressor %1").arg(FourCCText(options.fccHandler)));
    d->encoder = e;
    d->options = options;
    return true;
}

bool AviWriter::setFormat(const QByteArray &bih, QString *error)
{
    if (!d->streamMade || !d->encoder)
        return Fail(error, QStringLiteral("No compressed stream"));
    if (d->headerWritten)
        return Fail(error, QStringLiteral("The format is already set"));
    // Accepts only the layout AviBitmapInfoHeader builds: a 40-byte header, 24 bits per pixel and
    // no compression.
    if (bih.size() < 40 || GetLe32(bih, 0) != 40 || GetLe16(bih, 14) != 24 || GetLe32(bih, 16) != 0)
        return Fail(error, QStringLiteral("Not a 24-bit uncompressed bitmap format"));
    const int w = int(GetLe32(bih, 4));
    const int h = int(GetLe32(bih, 8));
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return Fail(error, QStringLiteral("Invalid frame size"));
    d->width = w;
    d->height = h;
    d->frameBytes = AviFrameBytes(w, h);
    // An empty encoder name means the frames are stored raw, with no codec opened.
    if (d->encoder->encoder.isEmpty()) {
        d->describeRaw();
    } else if (!d->openEncoder(error)) {
        // Leave the file to be completed as an empty uncompressed stream.
        sws_freeContext(d->sws);
        d->sws = nullptr;
        av_frame_free(&d->frame);
        av_frame_free(&d->unpadded);
        av_packet_free(&d->pkt);
        avcodec_free_context(&d->enc);
        // With the encoder and its objects gone and headerWritten still false, close later writes
        // headers for an empty raw stream.
        d->encoder = nullptr;
        d->describeRaw();
        return false;
    }
    return d->writeHeader(error);
}

bool AviWriter::writeFrame(int64_t sample, const uint8_t *bits, qint64 size, QString *error)
{
    if (!isWritable())
        return Fail(error, QStringLiteral("The AVI stream is not ready for frames"));
    // A raw frame must be exactly the padded bottom-up size, for example 32 bytes for 5 by 2
    // pixels.
    if (size != d->frameBytes)
        return Fail(error, QStringLiteral("A frame of %1 bytes where %2 were expected").arg(size).arg(d->frameBytes));
    if (sample < d->nextDts)
        return Fail(error, QStringLiteral("Sample %1 is already written").arg(sample));
    if (!d->enc) {
        AVPacket *p = av_packet_alloc();
        if (!p || av_new_packet(p, int(size)) < 0) {
            av_packet_free(&p);
            return Fail(error, QStringLiteral("Out of memory"));
        }
        std::memcpy(p->data, bits, size_t(size));
        p->pts = p->dts = sample;
        // Every raw frame stands alone, so each packet is a key frame.
        p->flags |= AV_PKT_FLAG_KEY;
        const bool ok = d->mux(p, error);
        av_packet_free(&p);
        if (!ok)
            return false;
    } else {
        // The encoder may still hold a reference to the frame's buffers; this gives the frame
        // buffers of its own before they are overwritten.
        int r = av_frame_make_writable(d->frame);
        if (r < 0)
            return Fail(error, QStringLiteral("Out of memory"));
        const int stride = AviRowBytes(d->width);
        // Starts at the last row with a negative stride, so bottom-up input is read top-down; with
        // height 2 and stride 16 it starts at byte 16.
        const uint8_t *src[1] = {bits + qint64(d->height - 1) * stride};
        const int srcStride[1] = {-stride};
        if (d->unpadded) {
            sws_scale(d->sws, src, srcStride, 0, d->height, d->unpadded->data, d->unpadded->linesize);
            av_image_copy(d->frame->data, d->frame->linesize, const_cast<const uint8_t **>(d->unpadded->data),
                          d->unpadded->linesize, AVPixelFormat(d->frame->format), d->width, d->height);
        } else {
            sws_scale(d->sws, src, srcStride, 0, d->height, d->frame->data, d->frame->linesize);
        }
        d->frame->pts = sample;
        if (d->enc->flags & AV_CODEC_FLAG_QSCALE)
            d->frame->quality = d->enc->global_quality;
        if (!d->encode(d->frame, error))
            return false;
    }
    // Flushed after each frame, so a refused write shows up in checkIo for this frame.
    avio_flush(d->fmt->pb);
    return d->checkIo(error);
}

bool AviWriter::close(QString *error)
{
    if (!d || !d->fmt)
        return true;
    bool ok = true;
    QString why;
    // A stream that got no format, or whose encoder failed to open, is completed as an empty raw
    // stream. failed is checked so a stream whose header write failed is not tried again.
    if (d->streamMade && !d->headerWritten && !d->failed) {
        // Never given a format: complete it as an empty uncompressed stream.
        d->encoder = nullptr;
        d->describeRaw();
        ok = d->writeHeader(&why);
    }
    if (d->headerWritten) {
        if (d->enc && !d->failed)
            ok = d->encode(nullptr, &why) && ok;
        // The trailer is written even after a failed frame, so frames already muxed are kept in
        // the completed file.
        const int r = av_write_trailer(d->fmt);
        if (r < 0 && ok) {
            ok = false;
            why = QStringLiteral("Cannot complete the AVI file: %1").arg(AvText(r));
        }
    }
    if (d->fmt->pb) {
        avio_flush(d->fmt->pb);
        if (d->fmt->pb->error < 0 && ok) {
            ok = false;
            why = QStringLiteral("Cannot write the AVI file: %1").arg(AvText(d->fmt->pb->error));
        }
    }
    // Read before release, which frees enc; 0 marks an encoded stream whose 'strf' must not be
    // patched.
    const bool headerWritten = d->headerWritten;
    const qint64 rawFrameBytes = d->enc ? 0 : AviFrameBytes(d->width, d->height);
    if (!d->release() && ok) {
        ok = false;
        why = QStringLiteral("Cannot complete the AVI file: it could not be closed");
    }
    // After release fmt is null, so a second close returns true at once.
    d->headerWritten = false;
    d->streamMade = false;
    // The patch reopens the file by path and is skipped when the file already refused writes.
    if (headerWritten && !d->ioFailed) {
        QString patchError;
        if (!PatchStreamHeader(d->path, rawFrameBytes, &patchError) && ok) {
            ok = false;
            why = patchError;
        }
    }
    if (!ok)
        Fail(error, why);
    return ok;
}

bool AviWriter::isOpen() const { return d && d->fmt; }

bool AviWriter::isWritable() const { return d && d->fmt && d->headerWritten && !d->failed; }

bool AviWriter::writeFailed() const { return d && d->ioFailed; }

// Counts filled gaps as well: samples 0 and 4 give 5.
int64_t AviWriter::samplesWritten() const { return d ? d->nextDts : 0; }

// The coded size can exceed the given size because of the rounding in openEncoder.
int AviWriter::codedWidth() const { return d->enc ? d->enc->width : d->width; }

int AviWriter::codedHeight() const { return d->enc ? d->enc->height : d->height; }
