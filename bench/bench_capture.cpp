// What the recorder costs while it records from a camera: CPU time (of this process, from
// getrusage) per second of recording, at 1000 ms and at 33 ms, with the window shown (the Video tab
// with its live preview) and hidden (as in the notification area), for a 1280 x 720 @ 30 camera
// delivering YUY2 and one delivering only JPEG. Beside each, the same test camera feeding a
// fakesink alone: its own production, which a real camera does outside the computer. The
// recorder's share is the difference. Medians of several runs, all in one run of this program.
// Targets at 1000 ms: at most 3 % of a core for the raw camera shown, 0.5 % hidden, 6 % for the
// JPEG camera shown. Uses the test camera plugin of the build (tests/gst-test-device).
// KESTRUNE_BENCH_SECONDS sets the seconds measured per figure (default 20).
#include "recorder/window/capture_area.h"
#include "recorder/window/form1.h"
#include "recorder/window/video_preview.h"

#include "platform/capture/device_enum.h"
#include "platform/core/app_paths.h"
#include "platform/widgets/clamp_spin_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

using namespace kestrune;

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Median percent of one core used while the event loop runs, over runs of ms milliseconds.
double cpuPercent(int totalMs)
{
    const int runs = 5, ms = std::max(200, totalMs / runs);
    std::vector<double> shares;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer wall;
        const double c0 = cpuSeconds();
        wall.start();
        runFor(ms);
        shares.push_back(100.0 * (cpuSeconds() - c0) / (double(wall.elapsed()) / 1000.0));
    }
    return median(shares);
}

int positionOf(const DeviceEnum &devices, const QString &name)
{
    for (int i = 0; i < devices.Count(); ++i)
        if (devices.FriendlyName(i) == name)
            return i;
    return -1;
}

// The camera's element alone into a fakesink: what producing its frames costs here.
double cameraAlone(const CaptureDevice &device, int ms)
{
    GstElement *pipeline = gst_pipeline_new("alone");
    GstElement *source = gst_device_create_element(device.gstDevice(), nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    gst_element_link(source, sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    runFor(1000);
    const double share = cpuPercent(ms);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return share;
}

// Median milliseconds that converting the newest sample into the frame's picture takes, and
// (previewBox not empty) into the preview's picture for that box.
double grabMs(kestrune::TForm1 &form, QSize previewBox = QSize())
{
    std::vector<double> times;
    QImage preview;
    Picture pic; // reused, as the recorder's tick does
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        if (previewBox.isEmpty())
            form.SampleSource->CopyNewestSample(pic);
        else
            form.Capture().FilterGraph.CopyNewestPreview(preview, previewBox);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        runFor(40); // a new sample each time
    }
    return median(times);
}

struct Camera {
    const char *label;
    const char *entry;
};

void measure(const Camera &camera, int ms, const QString &home)
{
    qputenv("KESTRUNE_TEST_CAMERAS", camera.entry);
    DeviceEnum devices;
    const int source = positionOf(devices, QStringLiteral("Test Camera 1"));
    if (source < 0) {
        std::fprintf(stderr, "bench_capture: the test camera plugin was not found (build target gstkestrunetestdevice)\n");
        std::exit(1);
    }
    const double alone = cameraAlone(devices.DeviceAt(source), ms);

    kestrune::TForm1 form(nullptr, kestrune::TForm1::Creation::DesignOnly);
    form.ProbeRenderer();
    form.edMovies->setText(home + QStringLiteral("/movies/"));
    form.cbAutorecord->setChecked(false);
    form.CreateDeviceList(source);
    form.resize(900, 600);
    form.show(); // connects the source; the Video tab shows the preview
    form.PageControl1->setCurrentIndex(0);
    runFor(1000);
    QWidget *preview = form.Capture().VideoPreview;
    std::printf("%s camera %s: mode %s\n", camera.label, camera.entry, qPrintable(form.Capture().FilterGraph.Mode()));
    std::printf("  camera alone into a fakesink:   %5.1f %% of one core\n", alone);
    std::printf("  converting one sample for a frame: %.2f ms (median)\n", grabMs(form));
    std::printf("  converting one sample for the preview in %dx%d: %.2f ms (median)\n", preview->width(),
                preview->height(), grabMs(form, preview->size()));

    form.cbAutorecord->setChecked(true); // records from now on
    for (int interval : {1000, 33}) {
        form.spFrames->setValue(interval);
        for (bool shown : {true, false}) {
            if (shown) {
                form.show(); // connects the source anew, as a restore from the tray does
                form.PageControl1->setCurrentIndex(0);
            } else {
                form.hide();
            }
            runFor(1500);
            const quint64 paints0 = kestrune::VideoPreviewPaintCount(preview);
            QElapsedTimer wall;
            wall.start();
            const double total = cpuPercent(ms);
            const double paintRate = double(kestrune::VideoPreviewPaintCount(preview) - paints0) / (wall.elapsed() / 1000.0);
            const QSize made = kestrune::VideoPreviewPictureSize(preview);
            std::printf("  recording at %4d ms, window %-6s total %5.1f %%, recorder's share %5.1f %% "
                        "(preview %.1f paints/s%s)\n",
                        interval, shown ? "shown:" : "hidden:", total, total - alone, paintRate,
                        made.isEmpty() ? ""
                                       : qPrintable(QStringLiteral(" of %1x%2 in %3x%4")
                                                        .arg(made.width())
                                                        .arg(made.height())
                                                        .arg(preview->width())
                                                        .arg(preview->height())));
        }
    }
    form.btnPause->click();
    form.hide();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("GST_PLUGIN_PATH", QByteArray(KESTRUNE_BUILD_DIR) + "/tests/gst-test-device/plugin");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    QApplication app(argc, argv);
    SetAppExecutablePathForTests(home.path() + QStringLiteral("/bin/Kestrune"));
    QDir(home.path()).mkpath(QStringLiteral("movies"));
    const int seconds = qEnvironmentVariableIntValue("KESTRUNE_BENCH_SECONDS");
    const int ms = 1000 * (seconds > 0 ? seconds : 20);

    std::printf("bench_capture (%s, %d s per figure, medians of 5)\n", qPrintable(QGuiApplication::platformName()),
                ms / 1000);
    measure({"raw", "1280x720@30/yuy2"}, ms, home.path());
    measure({"MJPEG-only", "1280x720@30/jpeg"}, ms, home.path());
    return 0;
}
