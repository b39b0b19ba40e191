// One frame production (grab copy, resample, stamp, encode) for three capture sizes, and the
// resampler alone beside libswscale's bilinear scaling of the same picture. Prints medians.
#include "resample.h"
#include "stamp.h"

#include "platform/jpeg/jpeg_codec.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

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
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(16));
            row[3 * x] = uchar((x * 255 / w + n) & 255);
            row[3 * x + 1] = uchar((y * 255 / h + n) & 255);
            row[3 * x + 2] = uchar(((x + y) * 128 / (w + h) + n) & 255);
        }
    }
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int outW = 424, outH = 318, quality = 50, runs = 300;
    const QFont font = OverlayFont(QStringLiteral("Arial"), 10, 0, 96);
    const QString stampText = QStringLiteral("14/12/2016 13:05:09");

    std::printf("%-10s %12s %12s %12s %12s %12s %12s %12s\n", "source", "frame_us", "frame_ev_us", "copy_us", "resize_us",
                "swscale_us", "stamp_us", "encode_us");
    for (const QSize size : {QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)}) {
        const Picture sample = cameraPicture(size.width(), size.height());

        // The whole production as the frame tick does it, minus the file write.
        std::size_t bytes = 0;
        const double frame = medianMicros(runs, [&] {
            Picture bmp = sample.copy();
            ImgResize(bmp, outW, outH);
            StampOverlay(bmp, QStringLiteral("dd/mm/yyyy hh:nn:ss"), QPoint(0, 0), QStringLiteral("Arial"), 10, 0);
            bytes = size_t(EncodeJpeg(bmp, quality).size());
        });

        // The same with pending window messages let run before every output row, as the window does.
        const double frameEvents = medianMicros(runs, [&] {
            Picture bmp = sample.copy();
            ImgResize(bmp, outW, outH, [] { QCoreApplication::processEvents(); });
            StampOverlay(bmp, QStringLiteral("dd/mm/yyyy hh:nn:ss"), QPoint(0, 0), QStringLiteral("Arial"), 10, 0);
            EncodeJpeg(bmp, quality);
        });

        const double copy = medianMicros(runs, [&] { Picture bmp = sample.copy(); });
        const double resize = medianMicros(runs, [&] {
            Picture bmp = sample;
            ImgResize(bmp, outW, outH);
        });

        SwsContext *sws = sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGR24, outW, outH,
                                         AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        Picture scaled = MakePicture(outW, outH);
        const double swscale = medianMicros(runs, [&] {
            const uint8_t *src[4] = {sample.constBits(), nullptr, nullptr, nullptr};
            const int srcStride[4] = {int(sample.bytesPerLine()), 0, 0, 0};
            uint8_t *dst[4] = {scaled.bits(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {int(scaled.bytesPerLine()), 0, 0, 0};
            sws_scale(sws, src, srcStride, 0, size.height(), dst, dstStride);
        });
        sws_freeContext(sws);

        Picture resized = sample;
        ImgResize(resized, outW, outH);
        const double stamp = medianMicros(runs, [&] {
            Picture bmp = resized.copy();
            DrawOverlayText(bmp, stampText, QPoint(0, 0), font);
        });
        const double encode = medianMicros(runs, [&] { EncodeJpeg(resized, quality); });

        std::printf("%4dx%-5d %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f   (%zu bytes)\n", size.width(),
                    size.height(), frame, frameEvents, copy, resize, swscale, stamp, encode, bytes);
    }
    return 0;
}
