// The player's movie paths: the forward step per frame (read window, find marker, decode 424 x 318),
// through the window's FWD handler and through the scan and the decoder alone, beside
// `ffmpeg -f mjpeg -i movie -f null -` on the same movie (its start-up taken off); END and a seek on
// a 30 MiB and a 10 GiB (sparse) movie. Prints medians in one table.
#include "bench/bench_table.h"
#include "player/window/form1.h"
#include "player/logic/movie_scan.h"
#include "platform/core/app_paths.h"
#include "platform/jpeg/jpeg_codec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace tovaline;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Frames that look like camera pictures: gradients with noise and a moving bar, quality 75.
std::vector<QByteArray> MakeFrames(int count)
{
    std::vector<QByteArray> frames;
    quint32 seed = 12345;
    for (int f = 0; f < count; ++f) {
        Picture p = MakePicture(424, 318);
        for (int y = 0; y < p.height(); ++y) {
            uchar *row = p.scanLine(y);
            for (int x = 0; x < p.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28);
                const bool bar = (x / 20) == (f % 21);
                row[3 * x + 0] = uchar((x + f * 3 + noise) & 0xFF);
                row[3 * x + 1] = uchar(bar ? 250 : (y + noise) & 0xFF);
                row[3 * x + 2] = uchar(((x ^ y) + f) & 0xFF);
            }
        }
        frames.push_back(EncodeJpeg(p, 75));
    }
    return frames;
}

// Appends frames cycled until at least bytes were written; returns the bytes written.
qint64 WriteFrames(int fd, qint64 at, const std::vector<QByteArray> &frames, qint64 bytes, qint64 *count = nullptr)
{
    qint64 written = 0, n = 0;
    QByteArray chunk;
    for (size_t i = 0; written + chunk.size() < bytes; i = (i + 1) % frames.size()) {
        chunk += frames[i];
        ++n;
        if (chunk.size() > (1 << 20) || written + chunk.size() >= bytes) {
            if (::pwrite(fd, chunk.constData(), size_t(chunk.size()), off_t(at + written)) != chunk.size())
                return -1;
            written += chunk.size();
            chunk.clear();
        }
    }
    if (!chunk.isEmpty()) {
        if (::pwrite(fd, chunk.constData(), size_t(chunk.size()), off_t(at + written)) != chunk.size())
            return -1;
        written += chunk.size();
    }
    if (count)
        *count = n;
    return written;
}

// One seek as the bar runs it: target, search, then the forward step with its decode.
void Seek(const MovieFile &m, int percent, Picture *pic)
{
    const qint64 start = ScanSeekStart(m, SeekTarget(percent, m.size()));
    const MovieScan s = ScanForward(m, start);
    if (s.found)
        DecodeJpegInto(s.frame.constData(), s.frame.size(), pic);
}

void End(const MovieFile &m, Picture *pic)
{
    const MovieScan s = ScanEnd(m, 0);
    if (s.found)
        DecodeJpegInto(s.frame.constData(), s.frame.size(), pic);
}

template <class Fn>
double MedianMicros(int runs, Fn fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        fn();
        t.push_back(clock.nsecsElapsed() / 1000.0);
    }
    return Median(t);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetAppExecutablePathForTests(dir.filePath(QStringLiteral("Tovaline")));
    const std::vector<QByteArray> frames = MakeFrames(16);
    qint64 avg = 0;
    for (const auto &f : frames)
        avg += f.size();

    // 30 MiB movie.
    const QString small = dir.filePath(QStringLiteral("small.mjpeg"));
    qint64 smallFrames = 0;
    {
        const int fd = ::open(QFile::encodeName(small).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        WriteFrames(fd, 0, frames, qint64(30) << 20, &smallFrames);
        ::close(fd);
    }
    // 10 GiB sparse movie: holes, with 10 MiB of frames around the middle and at the end.
    const QString big = dir.filePath(QStringLiteral("big.mjpeg"));
    {
        const qint64 size = qint64(10) << 30;
        const int fd = ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        WriteFrames(fd, size / 2 - (qint64(5) << 20), frames, qint64(10) << 20);
        const qint64 tail = qint64(10) << 20;
        WriteFrames(fd, size - tail, frames, tail);
        ::close(fd);
    }

    // The forward step through the whole movie as FWD runs it in the window, five runs.
    std::vector<double> perFrame;
    qint64 stepped = 0;
    {
        tovaline::TForm1 form;
        form.OpenMovie(small);
        for (int run = 0; run < 5; ++run) {
            form.btnHomeClick();
            QElapsedTimer clock;
            clock.start();
            qint64 n = 0;
            for (;;) {
                const qint64 before = form.NextFramePos;
                form.btnJogForwardClick();
                if (form.NextFramePos == before)
                    break;
                ++n;
            }
            perFrame.push_back(clock.nsecsElapsed() / 1000.0 / double(n));
            stepped = n;
        }
    }
    const double stepUs = Median(perFrame);

    // The same with the scan and the decoder alone, into one reused picture.
    MovieFile movie;
    movie.open(small);
    Picture pic;
    perFrame.clear();
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        qint64 pos = 0, n = 0;
        for (;;) {
            const MovieScan s = ScanForward(movie, pos);
            if (!s.found)
                break;
            pos = s.nextFramePos;
            DecodeJpegInto(s.frame.constData(), s.frame.size(), &pic);
            ++n;
        }
        perFrame.push_back(clock.nsecsElapsed() / 1000.0 / double(n));
    }
    const double scanUs = Median(perFrame);

    // The same movie through ffmpeg's decoder; a one-frame movie measures the process start, which
    // is taken off.
    double ffmpegFps = 0;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!ffmpeg.isEmpty()) {
        const QString one = dir.filePath(QStringLiteral("one.mjpeg"));
        {
            QFile f(one);
            if (f.open(QIODevice::WriteOnly))
                f.write(frames[0]);
        }
        auto runFfmpeg = [&](const QString &file) {
            return MedianMicros(5, [&] {
                QProcess p;
                p.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "mjpeg", "-i", file,
                                 "-f", "null", "-"});
                p.waitForFinished(-1);
            });
        };
        const double total = runFfmpeg(small);
        const double start = runFfmpeg(one);
        ffmpegFps = double(smallFrames - 1) * 1e6 / (total - start);
    }

    MovieFile bigMovie;
    bigMovie.open(big);
    const int runs = 51;
    BenchTable table(QStringLiteral("bench_player: %1 frames of 424 x 318, %2 bytes on average; ffmpeg: %3")
                         .arg(stepped)
                         .arg(avg / qint64(frames.size()))
                         .arg(ffmpeg.isEmpty() ? QStringLiteral("not found") : QStringLiteral("-f mjpeg -i movie -f null -"))
                         .toStdString());
    table.add("forward step, FWD in the window", "frames/s", 1e6 / stepUs, "ffmpeg decode", ffmpegFps);
    table.add("forward step, scan and decoder alone", "frames/s", 1e6 / scanUs, "ffmpeg decode", ffmpegFps);
    table.add("END, 30 MiB movie", "us", MedianMicros(runs, [&] { End(movie, &pic); }));
    table.add("END, 10 GiB movie", "us", MedianMicros(runs, [&] { End(bigMovie, &pic); }));
    table.add("seek to 50 %, 30 MiB movie", "us", MedianMicros(runs, [&] { Seek(movie, 50, &pic); }));
    table.add("seek to 50 %, 10 GiB movie", "us", MedianMicros(runs, [&] { Seek(bigMovie, 50, &pic); }));
    table.print();
    SetAppExecutablePathForTests(QString());
    return 0;
}
