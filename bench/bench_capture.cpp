// CPU time of the recorder per second of recording at 33 ms from a 1280 x 720, 30 fps test camera,
// with the live preview on screen. Prints the median over several runs, beside the camera alone
// (the test camera runs in this process, so its own cost is shown separately). Target: recorder
// under 25 % of one core. Uses the test camera plugin of the build (tests/gst-test-device).
#include "capture_area.h"
#include "form1.h"
#include "video_preview.h"

#include "platform/capture/device_enum.h"
#include "platform/core/app_paths.h"
#include "platform/widgets/clamp_spin_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Percent of one core used while the event loop runs for ms milliseconds.
double cpuPercent(int ms)
{
    QElapsedTimer wall;
    const double c0 = cpuSeconds();
    wall.start();
    runFor(ms);
    return 100.0 * (cpuSeconds() - c0) / (double(wall.elapsed()) / 1000.0);
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("GST_PLUGIN_PATH", QByteArray(KESTRUNE_BUILD_DIR) + "/tests/gst-test-device/plugin");
    qputenv("KESTRUNE_TEST_CAMERAS", "1280x720@30");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    QApplication app(argc, argv);
    SetAppExecutablePathForTests(home.path() + QStringLiteral("/bin/Kestrune"));
    QDir(home.path()).mkpath(QStringLiteral("movies"));

    kestrune::TForm1 form(nullptr, kestrune::TForm1::Creation::DesignOnly);
    form.ProbeRenderer();
    int source = -1;
    DeviceEnum devices;
    for (int i = 0; i < devices.Count(); ++i)
        if (devices.FriendlyName(i) == QLatin1String("Test Camera 1"))
            source = i;
    if (source < 0) {
        std::fprintf(stderr, "bench_capture: the test camera plugin was not found (build target gstkestrunetestdevice)\n");
        return 1;
    }
    form.edMovies->setText(home.path() + QStringLiteral("/movies/"));
    form.spFrames->setValue(33);
    form.cbAutorecord->setChecked(false);
    form.CreateDeviceList(source);
    form.resize(900, 600);
    form.show(); // connects the source; the Video tab shows the preview
    runFor(1000);

    const int runs = 5, ms = 2000;
    std::vector<double> camera, recording;
    for (int i = 0; i < runs; ++i)
        camera.push_back(cpuPercent(ms));

    const quint64 paints0 = kestrune::VideoPreviewPaintCount(form.Capture().VideoPreview);
    form.cbAutorecord->setChecked(true); // starts recording at the frame interval
    runFor(500);
    for (int i = 0; i < runs; ++i)
        recording.push_back(cpuPercent(ms));
    const double paintRate = double(kestrune::VideoPreviewPaintCount(form.Capture().VideoPreview) - paints0) /
                             (runs * ms / 1000.0 + 0.5);
    const qint64 movieBytes = [&] {
        qint64 n = 0;
        for (const QFileInfo &f : QDir(home.path() + "/movies").entryInfoList(QDir::Files))
            n += f.size();
        return n;
    }();

    const double cam = median(camera), rec = median(recording);
    std::printf("capture 1280x720@30, 33 ms, preview on (%s renderer, %s)\n",
                form.Capture().VideoPreview && form.Capture().VideoPreview->inherits("QOpenGLWidget") ? "OpenGL" : "plain",
                qPrintable(QGuiApplication::platformName()));
    std::printf("  camera and preview only:   median %.1f %% of one core\n", cam);
    std::printf("  recording:                 median %.1f %% of one core\n", rec);
    std::printf("  recorder's share (recording - camera's own production): about %.1f %%\n", rec - cam);
    std::printf("  preview paints per second while recording: %.1f\n", paintRate);
    std::printf("  movie bytes written: %lld\n", static_cast<long long>(movieBytes));
    form.hide();
    return 0;
}
