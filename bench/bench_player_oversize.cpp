// A frame that claims a huge picture: a movie of A, a small frame whose header says 16000 x 16000,
// and B, stepped through the player's window. Prints the time of the step past the huge frame
// (median) beside an ordinary step, and how much the process's peak memory grew.
#include "player/window/form1.h"
#include "tests/support/player_test_access.h"
#include "platform/core/app_paths.h"
#include "platform/jpeg/jpeg_codec.h"
#include "platform/widgets/image_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tovaline;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The process's peak resident memory in KiB (VmHWM).
long PeakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

Picture Filled(int w, int h, uchar r, uchar g, uchar b)
{
    Picture p = MakePicture(w, h);
    for (int y = 0; y < h; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = uchar(r + (x + y) % 16);
        }
    }
    return p;
}

// A small image of about 1.5 KB whose start-of-frame header is rewritten to claim width x height.
QByteArray Claiming(int width, int height)
{
    QByteArray jpeg;
    for (int w = 64; jpeg.size() < 1500; w += 8)
        jpeg = EncodeJpeg(Filled(w, w * 3 / 4, 90, 90, 90), 75);
    for (int i = 0; i + 8 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == 0xC0) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            break;
        }
    return jpeg;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetAppExecutablePathForTests(dir.filePath(QStringLiteral("Tovaline")));

    const QByteArray a = EncodeJpeg(Filled(424, 318, 200, 40, 40), 75);
    const QByteArray huge = Claiming(16000, 16000);
    const QByteArray b = EncodeJpeg(Filled(424, 318, 40, 200, 40), 75);
    const QString path = dir.filePath(QStringLiteral("oversize.mjpeg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(a + huge + b + a + b) < 0)
        return 1;
    f.close();

    tovaline::TForm1 w;
    tovaline::TForm1TestAccess::SetFirstActivationDone(w, true);
    w.OpenMovie(path);
    const qint64 pastA = a.size();
    const qint64 pastHuge = pastA + huge.size();

    const int runs = 200;
    std::vector<double> overHuge, ordinary;
    bool kept = true;
    w.NextFramePos = pastHuge;
    w.btnJogForwardClick(); // B: the buffers of an ordinary step are in use before the measurement
    const long peakBefore = PeakKiB();
    for (int i = 0; i < runs; ++i) {
        w.NextFramePos = pastA;
        const QByteArray shown = w.Image1->encoded();
        QElapsedTimer t;
        t.start();
        w.btnJogForwardClick(); // onto the huge frame: refused, the picture stays
        overHuge.push_back(double(t.nsecsElapsed()) / 1e6);
        kept = kept && w.NextFramePos == pastHuge && w.Image1->encoded() == shown;
    }
    const long peakAfter = PeakKiB();
    for (int i = 0; i < runs; ++i) {
        w.NextFramePos = pastHuge + b.size();
        QElapsedTimer t;
        t.start();
        w.btnJogForwardClick(); // an ordinary 424 x 318 frame
        ordinary.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    std::printf("frames: 424 x 318 of %lld and %lld bytes; the huge one %lld bytes, claiming 16000 x 16000\n",
                (long long)a.size(), (long long)b.size(), (long long)huge.size());
    std::printf("%-34s %12s %12s\n", "step", "median ms", "max ms");
    std::printf("%-34s %12.3f %12.3f\n", "past the 16000 x 16000 frame", Median(overHuge),
                *std::max_element(overHuge.begin(), overHuge.end()));
    std::printf("%-34s %12.3f %12.3f\n", "an ordinary 424 x 318 frame", Median(ordinary),
                *std::max_element(ordinary.begin(), ordinary.end()));
    std::printf("peak memory growth over %d steps past it: %.1f MiB (target: under 10 MiB; step target: under 50 ms)\n",
                runs, double(peakAfter - peakBefore) / 1024.0);
    std::printf("previous picture kept and position moved past the frame: %s\n", kept ? "yes" : "NO");
    SetAppExecutablePathForTests(QString());
    return kept ? 0 : 1;
}
