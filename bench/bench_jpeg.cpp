// Encoding and decoding of one 424 x 318 frame at the default quality; prints medians.
#include "platform/jpeg/jpeg_codec.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMicros(int runs, const std::function<void()> &work)
{
    for (int i = 0; i < 10; ++i)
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

} // namespace

int main()
{
    Picture frame = MakePicture(424, 318);
    QRandomGenerator rng(42);
    for (int y = 0; y < frame.height(); ++y) {
        uchar *row = frame.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            const int n = int(rng.bounded(16));
            row[3 * x] = uchar(x * 255 / 424 + n / 2);
            row[3 * x + 1] = uchar(y * 255 / 318 + n / 2);
            row[3 * x + 2] = uchar((x + y) * 255 / 742);
        }
    }
    const int runs = 1000;
    std::printf("%-8s %12s %12s %12s\n", "quality", "encode_us", "decode_us", "bytes");
    for (const int quality : {50, 75, 100}) {
        QByteArray jpeg;
        const double encode = medianMicros(runs, [&] { jpeg = EncodeJpeg(frame, quality); });
        Picture out;
        const double decode = medianMicros(runs, [&] { DecodeJpeg(jpeg, &out); });
        std::printf("%-8d %12.1f %12.1f %12lld\n", quality, encode, decode, (long long)jpeg.size());
    }
    return 0;
}
