// One frame production (grab copy, resample, stamp, encode) for three capture sizes beside FFmpeg
// doing the same job (libswscale bilinear to 424 x 318 YUV 4:2:0, libavcodec's MJPEG encoder), and
// the resampler and the encoder alone beside those two. Prints medians in one table.
#include "bench/bench_table.h"
#include "recorder/logic/resample.h"
#include "recorder/logic/stamp.h"

#include "platform/jpeg/jpeg_codec.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kestrune;

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

// Five untimed calls come first, then runs timed calls on the steady clock; nth_element only
// places the middle element, so for 300 runs it returns the value at index 150 of the sorted
// times.
double medianMicros(int runs, const std::function<void()> &work)
{
    for (int i = 0; i < 5; ++i)
        work();
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[size_t(runs / 2)];
}

// A camera-like picture: smooth gradients with some noise.
Picture cameraPicture(int w, int h)
{
    Picture p = MakePicture(w, h);
    // A fixed seed gives every size and every run of the benchmark the same noise.
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(16));
            // The noise adds 0 to 15 and & 255 wraps the sum, e.g. a gradient value of 250 with n
            // = 10 gives 260 & 255 = 4.
            row[3 * x] = uchar((x * 255 / w + n) & 255);
            row[3 * x + 1] = uchar((y * 255 / h + n) & 255);
            row[3 * x + 2] = uchar(((x + y) * 128 / (w + h) + n) & 255);
        }
    }
    return p;
}

// FFmpeg's way to a JPEG frame: one libswscale call to the output size in YUV 4:2:0 and its MJPEG
// encoder at a fixed quantiser.
class FfmpegFrame {
public:
    // One libswscale context scales the BGR24 source and converts it to full-range YUV 4:2:0 at
    // the output size in a single call.
    FfmpegFrame(int srcW, int srcH, int outW, int outH)
    {
        // Stays null on failure, and m_ok then reports false.
        m_toYuv = sws_getContext(srcW, srcH, AV_PIX_FMT_BGR24, outW, outH, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
        m_yuv = av_frame_alloc();
        m_yuv->format = AV_PIX_FMT_YUVJ420P;
        m_yuv->width = outW;
        m_yuv->height = outH;
        av_frame_get_buffer(m_yuv, 0);
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        m_codec = avcodec_alloc_context3(codec);
        m_codec->width = outW;
        m_codec->height = outH;
        m_codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
        m_codec->time_base = AVRational{1, 25};
        // With QSCALE set, the encoder uses a fixed quantiser of 8, in lambda units through
        // FF_QP2LAMBDA, instead of rate control.
        m_codec->flags |= AV_CODEC_FLAG_QSCALE;
        m_codec->global_quality = FF_QP2LAMBDA * 8;
        m_packet = av_packet_alloc();
        // Callers must check ok() before scale or encode; main does, and reports 0 for the FFmpeg
        // figures when it is false.
        m_ok = m_toYuv && codec && avcodec_open2(m_codec, codec, nullptr) == 0;
    }
    ~FfmpegFrame()
    {
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        av_frame_free(&m_yuv);
        sws_freeContext(m_toYuv);
    }
    bool ok() const { return m_ok; }
    void scale(const Picture &src)
    {
        // Packed BGR24 has one plane, so only the first pointer and stride are set.
        const uint8_t *in[4] = {src.constBits(), nullptr, nullptr, nullptr};
        const int inStride[4] = {int(src.bytesPerLine()), 0, 0, 0};
        sws_scale(m_toYuv, in, inStride, 0, src.height(), m_yuv->data, m_yuv->linesize);
    }
    size_t encode()
    {
        // Each call advances the timestamp, so the encoder sees increasing pts.
        m_yuv->pts = m_pts++;
        // With QSCALE the encoder reads the quality of each frame, so the fixed value is copied
        // onto it.
        m_yuv->quality = m_codec->global_quality;
        size_t bytes = 0;
        // Sends one frame, then drains every ready packet and sums their sizes; a failed send
        // returns 0 bytes.
        if (avcodec_send_frame(m_codec, m_yuv) == 0) {
            while (avcodec_receive_packet(m_codec, m_packet) == 0) {
                bytes += size_t(m_packet->size);
                av_packet_unref(m_packet);
            }
        }
        return bytes;
    }

private:
    SwsContext *m_toYuv = nullptr;
    AVFrame *m_yuv = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    int64_t m_pts = 0;
    bool m_ok = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const int outW = 424, outH = 318, quality = 50, runs = 300;
    // Built once for the stamp-alone figure, which draws a fixed text and so leaves out formatting
    // the pattern the frame path stamps.
    const QFont font = OverlayFont(QStringLiteral("Arial"), 10, 0, 96);
    const QString stampText = QStringLiteral("14/12/2016 13:05:09");

    BenchTable table(QStringLiteral("bench_frame: frame production to %1 x %2 at quality %3, medians of %4 runs (us)")
                         .arg(outW).arg(outH).arg(quality).arg(runs).toStdString());
    for (const QSize size : {QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)}) {
        const Picture sample = cameraPicture(size.width(), size.height());
        const std::string at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
        FfmpegFrame ffmpeg(size.width(), size.height(), outW, outH);

        // The whole production as the frame tick does it, minus the file write.
        const double frame = medianMicros(runs, [&] {
            // ImgResize works on bmp in place, so each run copies the sample first; resizing
            // sample itself would shrink the source for later runs.
            Picture bmp = sample.copy();
            ImgResize(bmp, outW, outH);
            StampOverlay(bmp, QStringLiteral("dd/mm/yyyy hh:nn:ss"), QPoint(0, 0), QStringLiteral("Arial"), 10, 0);
            EncodeJpeg(bmp, quality);
        });
        const double ffmpegFrame = ffmpeg.ok() ? medianMicros(runs, [&] {
            ffmpeg.scale(sample);
            ffmpeg.encode();
        })
                                               : 0;

        // The same with pending window messages let run before every output row, as the window does.
        const double frameEvents = medianMicros(runs, [&] {
            Picture bmp = sample.copy();
            ImgResize(bmp, outW, outH, [] { QCoreApplication::processEvents(); });
            StampOverlay(bmp, QStringLiteral("dd/mm/yyyy hh:nn:ss"), QPoint(0, 0), QStringLiteral("Arial"), 10, 0);
            EncodeJpeg(bmp, quality);
        });

        // The copy is discarded; this times only the copy that the frame path makes first.
        const double copy = medianMicros(runs, [&] { Picture bmp = sample.copy(); });
        const double resize = medianMicros(runs, [&] {
            // Plain assignment instead of copy(), so this figure leaves out the explicit copy
            // timed above.
            Picture bmp = sample;
            ImgResize(bmp, outW, outH);
        });

        // BGR24 in and out, so libswscale only resamples, matching what ImgResize does, unlike the
        // YUV output of FfmpegFrame.
        SwsContext *sws = sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGR24, outW, outH,
                                         AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // Allocated outside the timed work, so each run only scales into it.
        Picture scaled = MakePicture(outW, outH);
        const double swscale = medianMicros(runs, [&] {
            const uint8_t *src[4] = {sample.constBits(), nullptr, nullptr, nullptr};
            const int srcStride[4] = {int(sample.bytesPerLine()), 0, 0, 0};
            uint8_t *dst[4] = {scaled.bits(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {int(scaled.bytesPerLine()), 0, 0, 0};
            sws_scale(sws, src, srcStride, 0, size.height(), dst, dstStride);
        });
        sws_freeContext(sws);

        // Resized once here; the stamp and encode figures start from this 424 x 318 picture.
        Picture resized = sample;
        ImgResize(resized, outW, outH);
        const double stamp = medianMicros(runs, [&] {
            // DrawOverlayText draws onto its target, so each run stamps a fresh copy.
            Picture bmp = resized.copy();
            DrawOverlayText(bmp, stampText, QPoint(0, 0), font);
        });
        const double encode = medianMicros(runs, [&] { EncodeJpeg(resized, quality); });
        // Fills the YUV frame once, so the encode-alone figure times only the encoder on an
        // already converted frame.
        if (ffmpeg.ok())
            ffmpeg.scale(sample);
        const double ffmpegEncode = ffmpeg.ok() ? medianMicros(runs, [&] { ffmpeg.encode(); }) : 0;

        // Rows that have a FFmpeg counterpart pass it as a second figure; the others have only our
        // own time.
        table.add("frame " + at + " (copy, resample, stamp, encode)", "us", frame, "ffmpeg swscale+mjpeg",
                  ffmpegFrame);
        table.add("  the same, messages run every row", "us", frameEvents);
        table.add("  copy of the grabbed picture", "us", copy);
        table.add("  ImgResize " + at + " -> 424x318", "us", resize, "libswscale bilinear", swscale);
        table.add("  stamp", "us", stamp);
        table.add("  encode", "us", encode, "libavcodec mjpeg (YUV in)", ffmpegEncode);
    }
    table.print();
    return 0;
}
