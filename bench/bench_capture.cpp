// What the recorder costs while it records from a camera: CPU time of this process (per thread,
// from /proc) per second of recording, at 1000 ms and at 33 ms, with the window shown (the Video
// tab with its live preview) and hidden (as in the notification area), for a 1280 x 720 @ 30
// camera delivering YUY2 and one delivering only JPEG (the test camera's JPEG is RGB, 4:4:4: more
// to decode than a camera's 4:2:2 YCbCr). Beside each, the same test camera feeding a fakesink
// alone: its own production, which a real camera does outside the computer. The recorder's share
// is the difference; beside it, the time of every thread but the camera's streaming thread (which
// also hands each sample over), taken in the same runs and so free of the drift between them.
// Medians of several runs, all in one run of this program. Targets at 1000 ms: at most 3 % of a
// core for the raw camera shown, 0.5 % hidden, 6 % for the JPEG camera shown. Uses the test camera
// plugin of the build (tests/gst-test-device).
// Beside them, the peer: a GStreamer pipeline doing the same job from the same camera (convert,
// scale bilinear to 424 x 318, JPEG at quality 50, every sample), its share beyond the camera
// alone and beyond the camera's thread; and the built Kestrune as its own process, as a user runs
// it (not pinned, under its own Xvfb through tests/support/run-xvfb), recording the raw camera at
// 1000 ms with the window shown, its share beyond the camera alone and beyond its camera's thread.
// KESTRUNE_BENCH_SECONDS sets the seconds measured per figure (default 20); KESTRUNE_BENCH_RECORDER
// another recorder program to run as its own process (to compare builds).
#include "recorder/window/capture_area.h"
#include "recorder/window/form1.h"
#include "tests/support/recorder_test_access.h"
#include "recorder/window/video_preview.h"

#include "platform/capture/device_enum.h"
#include "platform/core/app_paths.h"
#include "platform/widgets/clamp_spin_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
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
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <map>
#include <vector>

using namespace kestrune;

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nanoseconds on a processor of each thread of process pid (0: this one) so far, from /proc (its
// schedstat), and whether it is one of its camera's streaming threads (named after the test
// camera's videotestsrc).
struct ThreadTime {
    quint64 ns = 0;
    bool camera = false;
};

std::map<QString, ThreadTime> threadTimes(qint64 pid)
{
    std::map<QString, ThreadTime> times;
    const QString tasks = (pid ? QStringLiteral("/proc/%1").arg(pid) : QStringLiteral("/proc/self")) + QStringLiteral("/task/");
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile sched(tasks + task + QStringLiteral("/schedstat")), comm(tasks + task + QStringLiteral("/comm"));
        if (!sched.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        times[task] = {sched.readAll().split(' ').value(0).toULongLong(), comm.readAll().startsWith("videotestsrc")};
    }
    return times;
}

// Medians, over runs, of the percent of one core that process pid (0: this one) used while the
// event loop ran: in all, and beyond its camera's own threads.
struct Share {
    double total = -1, beyondCamera = -1;
};

Share cpuShare(int totalMs, qint64 pid = 0)
{
    const int runs = 5, ms = std::max(200, totalMs / runs);
    std::vector<double> totals, beyond;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer wall;
        const auto t0 = threadTimes(pid);
        wall.start();
        runFor(ms);
        const auto t1 = threadTimes(pid);
        const double ns = double(wall.nsecsElapsed());
        if (t1.empty())
            return {};
        // Threads that ended during the run are left out; the steady threads are all there.
        quint64 all = 0, camera = 0;
        for (const auto &[tid, t] : t1) {
            const auto before = t0.find(tid);
            const quint64 used = t.ns - (before == t0.end() ? 0 : std::min(before->second.ns, t.ns));
            all += used;
            if (t.camera)
                camera += used;
        }
        totals.push_back(100.0 * double(all) / ns);
        beyond.push_back(100.0 * double(all - camera) / ns);
    }
    return {median(totals), median(beyond)};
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
    const double share = cpuShare(ms).total;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return share;
}

// The peer: the camera into videoconvert ! videoscale method=bilinear ! 424x318 ! jpegenc
// quality=50 ! fakesink (a JPEG camera through jpegdec first), behind a queue so that it runs off
// the camera's thread as the recorder does: its share beyond the camera alone, and beyond the
// camera's thread.
Share peerShare(const CaptureDevice &device, bool jpeg, int ms, double alone)
{
    GstElement *pipeline = gst_pipeline_new("peer");
    GstElement *source = gst_device_create_element(device.gstDevice(), nullptr);
    GError *err = nullptr;
    const QByteArray rest = QByteArray("queue ! ") + (jpeg ? "jpegdec ! " : "") +
                            "videoconvert ! videoscale method=bilinear ! video/x-raw,width=424,height=318 ! "
                            "jpegenc quality=50 ! fakesink sync=false";
    GstElement *chain = gst_parse_bin_from_description(rest.constData(), TRUE, &err);
    if (!chain) {
        std::fprintf(stderr, "bench_capture: the peer pipeline cannot be made: %s\n", err ? err->message : "");
        g_clear_error(&err);
        gst_object_unref(pipeline);
        return {};
    }
    gst_bin_add_many(GST_BIN(pipeline), source, chain, nullptr);
    gst_element_link(source, chain);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    runFor(1000);
    const Share share = cpuShare(ms);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return {share.total - alone, share.beyondCamera};
}

// The process whose program is exe, or 0.
qint64 processRunning(const QString &exe)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        const qint64 n = pid.toLongLong(&number);
        if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == exe)
            return n;
    }
    return 0;
}

// The built Kestrune recording the camera (entry, device number source) every intervalMs with its
// window shown, as its own process under Xvfb on every processor: its median share of a core, in
// all and beyond its camera's thread.
Share ownProcessShare(const char *entry, int source, int intervalMs, int ms, const QString &home)
{
    QDir(home).mkpath(QStringLiteral("own/movies"));
    const QString dir = home + QStringLiteral("/own");
    const QString exe = dir + QStringLiteral("/Kestrune");
    QFile::remove(exe);
    const QString built = qEnvironmentVariableIsEmpty("KESTRUNE_BENCH_RECORDER")
                              ? QStringLiteral(KESTRUNE_BUILD_DIR "/bin/Kestrune")
                              : qEnvironmentVariable("KESTRUNE_BENCH_RECORDER");
    if (!QFile::copy(built, exe))
        return {};
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
    QFile ini(dir + QStringLiteral("/Kestrune.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return {};
    ini.write(QStringLiteral("[Video]\nSource=%1\nAutorecord=1\nFrames=%2\nMoviesFolder=%3/movies/\nSnapshots=%3/movies/\n"
                             "Prompt=0\n")
                  .arg(source)
                  .arg(intervalMs)
                  .arg(dir)
                  .toUtf8());
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTRUNE_TEST_CAMERAS"), QString::fromLatin1(entry));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.setStandardOutputFile(QProcess::nullDevice());
    // As a user starts it: on every processor, whatever this benchmark is pinned to.
    run.setChildProcessModifier([] {
        cpu_set_t all;
        CPU_ZERO(&all);
        const long n = sysconf(_SC_NPROCESSORS_CONF);
        for (long i = 0; i < n && i < CPU_SETSIZE; ++i)
            CPU_SET(int(i), &all);
        sched_setaffinity(0, sizeof all, &all);
    });
    run.start(QStringLiteral(KESTRUNE_SOURCE_DIR "/tests/support/run-xvfb"), {exe});
    qint64 pid = 0;
    QElapsedTimer up;
    up.start();
    while (!(pid = processRunning(exe)) && up.elapsed() < 20000 && run.state() != QProcess::NotRunning)
        runFor(100);
    Share share;
    if (pid) {
        runFor(5000); // started, connected, recording
        share = cpuShare(ms, pid);
        ::kill(pid_t(pid), SIGTERM);
    }
    if (!run.waitForFinished(15000)) {
        run.kill();
        run.waitForFinished();
    }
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
            TForm1TestAccess::SampleSource(form)->CopyNewestSample(pic);
        else
            TForm1TestAccess::Capture(form).FilterGraph.CopyNewestPreview(preview, previewBox);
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
    const bool jpeg = QByteArray(camera.entry).endsWith("/jpeg");
    const Share peer = peerShare(devices.DeviceAt(source), jpeg, ms, alone);

    kestrune::TForm1 form(nullptr, kestrune::TForm1::Creation::DesignOnly);
    TForm1TestAccess::ProbeRenderer(form);
    form.edMovies->setText(home + QStringLiteral("/movies/"));
    form.cbAutorecord->setChecked(false);
    TForm1TestAccess::CreateDeviceList(form, source);
    form.resize(900, 600);
    form.show(); // connects the source; the Video tab shows the preview
    form.PageControl1->setCurrentIndex(0);
    runFor(1000);
    QWidget *preview = TForm1TestAccess::Capture(form).VideoPreview;
    std::printf("%s camera %s: mode %s\n", camera.label, camera.entry, qPrintable(TForm1TestAccess::Capture(form).FilterGraph.Mode()));
    std::printf("  camera alone into a fakesink:   %5.1f %% of one core\n", alone);
    std::printf("  peer, queue ! %svideoconvert ! videoscale ! 424x318 ! jpegenc, every sample: share %5.1f %%, "
                "beyond the camera's thread %5.1f %%\n",
                jpeg ? "jpegdec ! " : "", peer.total, peer.beyondCamera);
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
            const Share share = cpuShare(ms);
            const double paintRate = double(kestrune::VideoPreviewPaintCount(preview) - paints0) / (wall.elapsed() / 1000.0);
            const QSize made = kestrune::VideoPreviewPictureSize(preview);
            std::printf("  recording at %4d ms, window %-6s total %5.1f %%, recorder's share %5.1f %%, "
                        "beyond the camera's thread %5.1f %% (preview %.1f paints/s%s)\n",
                        interval, shown ? "shown:" : "hidden:", share.total, share.total - alone, share.beyondCamera,
                        paintRate,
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
    if (!jpeg) {
        const Share own = ownProcessShare(camera.entry, source, 1000, ms, home);
        if (own.total < 0)
            std::printf("  the built Kestrune as its own process: did not run\n");
        else
            std::printf("  the built Kestrune as its own process (Xvfb, not pinned), recording at 1000 ms, window shown: "
                        "total %5.1f %%, beyond the camera alone %5.1f %%, beyond the camera's thread %5.1f %%\n",
                        own.total, own.total - alone, own.beyondCamera);
    }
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
