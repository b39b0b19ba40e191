// Encoding and decoding of one 424 x 318 frame at three qualities beside FFmpeg doing the same
// (libswscale between BGR and YUV 4:2:0, libavcodec's MJPEG encoder and decoder). Prints medians in
// one table.
#include "bench/bench_table.h"
#include "platform/jpeg/jpeg_codec.h"

#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

// Runs work ten times untimed, then times each of runs calls on the steady clock and returns the
// middle time in microseconds. runs must be at least 1, since times[runs / 2] is read. With runs =
// 1000 it returns the element that lands at index 500.
double medianMicros(int runs, const std::function<void()> &work)
{
    // The untimed calls keep first-call costs such as cold caches and one-time allocations out of
    // the measured times.
    for (int i = 0; i < 10; ++i)
        work();
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // nth_element only puts the runs / 2-th smallest time at that index, which is all the median
    // needs; the rest stays unsorted.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[size_t(runs / 2)];
}

// FFmpeg's JPEG path for a BGR picture: to YUV 4:2:0 and its MJPEG encoder at a quantiser; back
// through its MJPEG decoder and to BGR.
class FfmpegJpeg {
public:
    // Every object is built before anything is checked. If any scaler, codec lookup or codec open
    // fails, m_ok stays false, and callers must test ok() before encode or decode.
    FfmpegJpeg(int w, int h, int qscale)
    {
        m_toYuv = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr,
                                 nullptr);
        m_toBgr = sws_getContext(w, h, AV_PIX_FMT_YUVJ420P, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                 nullptr);
        m_yuv = av_frame_alloc();
        m_yuv->format = AV_PIX_FMT_YUVJ420P;
        m_yuv->width = w;
        m_yuv->height = h;
        av_frame_get_buffer(m_yuv, 0);
        m_decoded = av_frame_alloc();
        m_bgr = av_frame_alloc();
        m_bgr->format = AV_PIX_FMT_BGR24;
        m_bgr->width = w;
        m_bgr->height = h;
        av_frame_get_buffer(m_bgr, 0);
        m_packet = av_packet_alloc();
        const AVCodec *enc = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        m_enc = avcodec_alloc_context3(enc);
        m_enc->width = w;
        m_enc->height = h;
        m_enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
        m_enc->time_base = AVRational{1, 25};
        // In fixed-quantiser mode the encoder takes each frame's quality field as its quantiser in
        // lambda units. Here qscale 4 gives 4 * FF_QP2LAMBDA, and encode copies this value into
        // every frame.
        m_enc->flags |= AV_CODEC_FLAG_QSCALE;
        m_enc->global_quality = FF_QP2LAMBDA * qscale;
        m_dec = avcodec_alloc_context3(dec);
        // The && chain opens the encoder only after both lookups succeed, and opens the decoder
        // only after the encoder opened.
        m_ok = m_toYuv && m_toBgr && enc && dec && avcodec_open2(m_enc, enc, nullptr) == 0 &&
               avcodec_open2(m_dec, dec, nullptr) == 0;
    }
    ~FfmpegJpeg()
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_decoded);
        av_frame_free(&m_bgr);
        av_frame_free(&m_yuv);
        avcodec_free_context(&m_enc);
        avcodec_free_context(&m_dec);
        sws_freeContext(m_toYuv);
        sws_freeContext(m_toBgr);
    }
    bool ok() const { return m_ok; }

    // Converts the packed BGR picture, with its single plane and stride, into m_yuv and sends that
    // one frame. It then drains every packet the encoder has ready into one array. If the send is
    // refused, the array comes back empty.
    QByteArray encode(const Picture &src)
    {
        const uint8_t *in[4] = {src.constBits(), nullptr, nullptr, nullptr};
        const int inStride[4] = {int(src.bytesPerLine()), 0, 0, 0};
        sws_scale(m_toYuv, in, inStride, 0, src.height(), m_yuv->data, m_yuv->linesize);
        // Each call gets the next timestamp, so the encoder sees strictly increasing pts over the
        // object's life.
        m_yuv->pts = m_pts++;
        m_yuv->quality = m_enc->global_quality;
        QByteArray out;
        if (avcodec_send_frame(m_enc, m_yuv) == 0) {
            while (avcodec_receive_packet(m_enc, m_packet) == 0) {
                out.append(reinterpret_cast<const char *>(m_packet->data), m_packet->size);
                av_packet_unref(m_packet);
            }
        }
        return out;
    }
    // Into a frame of its own (libswscale may write a little past the last row of a tight buffer).
    void decode(const QByteArray &jpeg)
    {
        // A new packet is made for each call and the bytes are copied in. The BGR result stays in
        // m_bgr and is never returned, because only the time is wanted.
        AVPacket *packet = av_packet_alloc();
        if (av_new_packet(packet, int(jpeg.size())) == 0)
            std::memcpy(packet->data, jpeg.constData(), size_t(jpeg.size()));
        if (avcodec_send_packet(m_dec, packet) == 0 && avcodec_receive_frame(m_dec, m_decoded) == 0) {
            sws_scale(m_toBgr, m_decoded->data, m_decoded->linesize, 0, m_decoded->height, m_bgr->data,
                      m_bgr->linesize);
            // Unreferencing hands the decoded buffers back before the next call receives into
            // m_decoded.
            av_frame_unref(m_decoded);
        }
        av_packet_free(&packet);
    }

private:
    SwsContext *m_toYuv = nullptr, *m_toBgr = nullptr;
    AVFrame *m_yuv = nullptr, *m_decoded = nullptr, *m_bgr = nullptr;
    AVCodecContext *m_enc = nullptr, *m_dec = nullptr;
    AVPacket *m_packet = nullptr;
    int64_t m_pts = 0;
    bool m_ok = false;
};

} // namespace

int main()
{
    // Keeps libavcodec's warnings out of the printed table; only errors still print.
    av_log_set_level(AV_LOG_ERROR);
    Picture frame = MakePicture(424, 318);
    // The fixed seed gives the same picture on every run, so byte counts can be compared between
    // runs.
    QRandomGenerator rng(42);
    for (int y = 0; y < frame.height(); ++y) {
        uchar *row = frame.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            const int n = int(rng.bounded(16));
            // The first byte rises left to right with up to 7 of noise. At x = 212, n = 10 it is
            // 127 + 5 = 132. Near the right edge 254 + 7 = 261 wraps to 5 in the uchar cast.
            row[3 * x] = uchar(x * 255 / 424 + n / 2);
            row[3 * x + 1] = uchar(y * 255 / 318 + n / 2);
            // 742 is 424 + 318, so the largest x + y, 740, gives 254 and this channel stays in
            // range.
            row[3 * x + 2] = uchar((x + y) * 255 / 742);
        }
    }
    const int runs = 1000;
    BenchTable table(QStringLiteral("bench_jpeg: one 424 x 318 frame, medians of %1 runs; FFmpeg at the quantiser "
                                    "nearest in bytes (its finest, 1, for quality 100)")
                         .arg(runs)
                         .toStdString());
    // libavcodec's quantiser that comes nearest to each quality's size for this picture.
    const struct {
        int quality, qscale;
    } levels[] = {{50, 7}, {75, 4}, {100, 1}};
    for (const auto level : levels) {
        const std::string q = "quality " + std::to_string(level.quality);
        QByteArray jpeg;
        // The last encoded image stays in jpeg and is reused as the decode input and for the bytes
        // row.
        const double encode = medianMicros(runs, [&] { jpeg = EncodeJpeg(frame, level.quality); });
        Picture out;
        const double decode = medianMicros(runs, [&] { DecodeJpeg(jpeg, &out); });

        // Built fresh for each quantiser. When ok() is false, both FFmpeg columns for this quality
        // stay 0.
        FfmpegJpeg ffmpeg(frame.width(), frame.height(), level.qscale);
        QByteArray theirs;
        double theirEncode = 0, theirDecode = 0;
        if (ffmpeg.ok()) {
            theirEncode = medianMicros(runs, [&] { theirs = ffmpeg.encode(frame); });
            // FFmpeg decodes the same bytes as DecodeJpeg above, so both decoders get identical
            // input.
            theirDecode = medianMicros(runs, [&] { ffmpeg.decode(jpeg); });
        }
        table.add("encode, " + q, "us", encode, "libavcodec mjpeg", theirEncode);
        table.add("decode, " + q, "us", decode, "libavcodec mjpeg", theirDecode);
        // FFmpeg's byte count comes from the last packet array its encode produced.
        table.add("bytes, " + q, "bytes", double(jpeg.size()), "libavcodec mjpeg", double(theirs.size()));
    }
    table.print();
    return 0;
}
