// Both programs running for a long stretch, sampled every minute:  bench_soak [minutes, default 10]
//
// The recorder (the built program, on the offscreen platform, preview on) records the test camera
// every 33 ms with its web server on 127.0.0.1, wrk fetching /image1.jpg over 5 connections, and a
// trigger request every second whose key goes to a socat pty. Per minute: resident memory, open
// descriptors and threads (counted while no client is connected), requests served, failed answers,
// triggers answered, key bytes that arrived and frames appended; at the end every frame of the
// movie is decoded.
//
// At the same time the player (this program again, "--player") plays at 33 ms through a movie of
// more than 2 GiB (a sparse start, generated frames at the end) while a writer appends a frame every
// 33 ms; per minute its resident memory, descriptors, threads, frames shown and position.
#include "platform/capture/device_enum.h"
#include "platform/core/app_paths.h"
#include "platform/jpeg/jpeg_codec.h"
#include "platform/widgets/clamp_spin_box.h"
#include "player/window/form1.h"
#include "tests/support/player_test_access.h"
#include "recorder/logic/web_request.h"
#include "tests/support/http_client.h"
#include "tests/support/socat_pair.h"
#include "tests/support/test_camera.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kestrune;
using namespace tovaline;

namespace {

// One snapshot of a process. Each field stays 0 when its /proc entry cannot be read.
struct ProcessFigures {
    double rssMiB = 0;
    int threads = 0;
    int fds = 0;
};

// Reads VmRSS, which is in kB, and Threads from /proc/<pid>/status, and counts the entries of
// /proc/<pid>/fd. For example "VmRSS:   51200 kB" becomes 50.0 MiB. simplified() folds the runs of
// spaces and tabs so that split(' ') yields the name and then the value.
ProcessFigures sample(qint64 pid)
{
    ProcessFigures f;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> v = line.simplified().split(' ');
            if (v.size() >= 2 && v[0] == "VmRSS:")
                f.rssMiB = v[1].toDouble() / 1024.0;
            if (v.size() >= 2 && v[0] == "Threads:")
                f.threads = v[1].toInt();
        }
    }
    // Each entry is one open descriptor. System is added to AllEntries so entries that are not
    // plain files or directories are counted too.
    f.fds = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    return f;
}

// Counts the complete frames in bytes: each FF D8 ... FF D9 stretch. *consumed is where the last
// complete one ends; *bad counts those the decoder refuses (when decode is set).
int countFrames(const QByteArray &bytes, qsizetype *consumed, int *bad = nullptr)
{
    int frames = 0;
    qsizetype pos = 0;
    *consumed = 0;
    while (true) {
        // A stretch with a start marker but no end marker yet ends the scan. *consumed then stays
        // at the end of the last complete frame, so a partly written frame is read again next
        // time.
        const qsizetype soi = bytes.indexOf("\xff\xd8", pos);
        if (soi < 0)
            break;
        const qsizetype eoi = bytes.indexOf("\xff\xd9", soi + 2);
        if (eoi < 0)
            break;
        ++frames;
        if (bad) {
            Picture p;
            // A frame counts as bad when the decoder refuses it or when it decodes to anything
            // other than 424 x 318.
            if (!DecodeJpeg(bytes.constData() + soi, eoi + 2 - soi, &p) || p.width() != 424 || p.height() != 318)
                ++*bad;
        }
        // The next search starts after the FF D9. A frame at soi 0 with eoi 100 spans 102 bytes,
        // so pos becomes 102.
        pos = eoi + 2;
        *consumed = pos;
    }
    return frames;
}

// One wrk minute: requests, failed answers (a status other than 2xx/3xx, or none within wrk's
// timeout) and connections closed without an answer (socket errors: the sixth connection while
// the trigger holds a place is closed at once).
bool runWrk(const QString &script, quint16 port, int seconds, long *requests, long *failed, long *closed)
{
    QProcess p;
    // Merged channels let the RESULT line be found whichever stream wrk writes it to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("wrk"), {QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("5"),
                                    QStringLiteral("-d"), QString::number(seconds) + QLatin1Char('s'), QStringLiteral("-s"),
                                    script, QStringLiteral("http://127.0.0.1:%1/image1.jpg").arg(port)});
    // wrk gets 30 s beyond its run. On timeout, or when no RESULT line appears, the minute counts
    // as failed.
    if (!p.waitForFinished(seconds * 1000 + 30000))
        return false;
    for (const QByteArray &line : p.readAll().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        // The fields after RESULT are the request count, status plus timeout errors, and connect,
        // read and write errors, in the order the Lua done hook writes them.
        const QList<QByteArray> v = line.split(' ');
        *requests = v.value(1).toLong();
        *failed = v.value(2).toLong();
        *closed = v.value(3).toLong();
        return true;
    }
    return false;
}

// ---- the player ----

QByteArray generatedFrame(int n)
{
    Picture p = MakePicture(424, 318);
    // The hue steps 37 degrees per frame modulo 360, so n = 10 gives hue 10. With the black square
    // moving 7 px per frame, the 30 cycled frames differ from one another.
    p.fill(QColor::fromHsv((n * 37) % 360, 200, 200));
    QPainter painter(&p);
    painter.setPen(Qt::white);
    painter.drawText(10, 20, QStringLiteral("frame %1").arg(n));
    painter.fillRect((n * 7) % 400, 100, 24, 24, Qt::black);
    painter.end();
    return EncodeJpeg(p, 50);
}

int playerSoak(int minutes)
{
    QTemporaryDir dir;
    SetAppExecutablePathForTests(dir.path() + QStringLiteral("/Tovaline"));
    const QString path = dir.path() + QStringLiteral("/movie.mjpeg");
    std::vector<QByteArray> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(generatedFrame(i));

    // A sparse start (zeros, no frames) up to 48 MiB below 2 GiB, then 64 MiB of frames.
    const qint64 hole = (qint64(2) << 30) - (qint64(48) << 20);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate leaves the start as a hole. lseek to the end makes the following write calls
    // append after it; if it does not return hole, the file is unusable.
    if (fd < 0 || ::ftruncate(fd, hole) != 0 || ::lseek(fd, 0, SEEK_END) != hole) {
        std::printf("player: cannot make the movie\n");
        return 1;
    }
    qint64 size = hole;
    int written = 0;
    // The loop stops only after a whole frame passes hole + 64 MiB, so the file ends slightly
    // beyond that.
    while (size < hole + (qint64(64) << 20)) {
        const QByteArray &f = frames[size_t(written++ % 30)];
        if (::write(fd, f.constData(), size_t(f.size())) != f.size())
            return 1;
        size += f.size();
    }

    // stop is written by this thread and read by the writer. movieSize is added to by the writer
    // and read by the minute timer.
    std::atomic<bool> stop{false};
    std::atomic<qint64> movieSize{size};
    // Appends the next frame in the cycle every 33 ms through the same descriptor. A short write
    // is not added to movieSize.
    std::thread writer([&] {
        int n = written;
        while (!stop) {
            const QByteArray &f = frames[size_t(n++ % 30)];
            if (::write(fd, f.constData(), size_t(f.size())) == f.size())
                movieSize += f.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });

    tovaline::TForm1TestAccess::UseArguments(QStringList{QStringLiteral("Tovaline")});
    tovaline::TForm1 form;
    form.show();
    form.OpenMovie(path);
    // The bar clicked at 99 %: inside the frames, just below 2 GiB; playback crosses it.
    form.ProgressBar1MouseDown(Qt::LeftButton, Qt::NoModifier, form.ProgressBar1->width() * 99 / 100, 5);
    form.spFrames->setValue(33);
    form.btnRunClick();

    long shown = 0, shownInMinute = 0;
    qint64 lastPos = form.NextFramePos;
    // Polls every 5 ms and counts each change of position as one frame shown. Two steps within one
    // poll count once, so shown is a lower bound.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.NextFramePos != lastPos) {
            lastPos = form.NextFramePos;
            ++shown;
            ++shownInMinute;
        }
    });
    watch.start(5);

    std::printf("player: min   RSS MiB  dRSS MiB  fds  threads  frames shown  position (GiB)  movie (GiB)\n");
    const qint64 pid = QCoreApplication::applicationPid();
    double firstRss = -1;
    int minute = 0;
    QTimer perMinute;
    // The first sample is the baseline, so minute 1 always shows a dRSS of 0. The event loop is
    // quit once minutes samples are printed.
    QObject::connect(&perMinute, &QTimer::timeout, [&] {
        ++minute;
        const ProcessFigures f = sample(pid);
        if (firstRss < 0)
            firstRss = f.rssMiB;
        std::printf("player: %3d  %8.1f  %8.2f  %3d  %7d  %12ld  %14.4f  %11.4f\n", minute, f.rssMiB, f.rssMiB - firstRss,
                    f.fds, f.threads, shownInMinute, double(form.NextFramePos) / double(1 << 30),
                    double(movieSize.load()) / double(1 << 30));
        std::fflush(stdout);
        shownInMinute = 0;
        if (minute >= minutes)
            QCoreApplication::quit();
    });
    perMinute.start(60000);
    QCoreApplication::exec();
    // The writer is stopped and joined before the descriptor is closed, so it never writes to a
    // closed descriptor.
    stop = true;
    writer.join();
    ::close(fd);
    std::printf("player: %ld frames shown, last position %lld (past 2 GiB: %s)\n", shown, (long long)form.NextFramePos,
                form.NextFramePos > (qint64(2) << 30) ? "yes" : "no");
    form.btnStopClick();
    return 0;
}

// ---- the recorder ----

int recorderSoak(int minutes, const QString &self)
{
    // A missing tool skips the soak with exit status 0 rather than a failure.
    for (const char *tool : {"wrk", "socat"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::printf("bench_soak: %s is not installed; skipped\n", tool);
            return 0;
        }
    }
    // The server binds the first address of the machine's own name: traffic must stay on loopback.
    const QString host = kestrune::DefaultHost(kestrune::ResolveOwnHostAddresses());
    if (!testsupport::isLoopbackAddress(host.toLatin1())) {
        std::printf("bench_soak: this machine's name resolves to %s, not a loopback address; skipped\n", qPrintable(host));
        return 0;
    }
    testsupport::TempHome home;
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    testsupport::TestCamera cam(QStringLiteral("640x480@30:ball"));
    int source = -1;
    {
        // The last device listed under that name wins, and source stays -1 if none matches.
        DeviceEnum e;
        for (int i = 0; i < e.Count(); ++i)
            if (e.FriendlyName(i) == QLatin1String("Test Camera 1"))
                source = i;
    }
    if (source < 0) {
        std::printf("bench_soak: the test camera is not listed\n");
        return 1;
    }
    testsupport::SocatPair pty;
    if (!pty.ok()) {
        std::printf("bench_soak: socat gave no pty pair\n");
        return 1;
    }

    QTemporaryDir exeDir;
    const QString exe = exeDir.path() + QStringLiteral("/Kestrune");
    QFile::copy(QStringLiteral(KESTRUNE_BUILD_DIR "/bin/Kestrune"), exe);
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
    const QString movies = home.path() + QStringLiteral("/movies/");
    const QString root = home.path() + QStringLiteral("/www/");
    QDir().mkpath(movies);
    QDir().mkpath(root);
    const quint16 port = testsupport::freeLoopbackPort();
    const QString key = QStringLiteral("soakkey");
    QFile ini(exeDir.path() + QStringLiteral("/Kestrune.ini"));
    ini.open(QIODevice::WriteOnly);
    // Each arg replaces the lowest remaining placeholder number. So movies fills both %2, and the
    // three-argument arg fills %4, %5 and %6 with root, key and the pty's a end, which becomes the
    // recorder's serial port.
    ini.write(QStringLiteral("[Video]\nSource=%1\nAutorecord=1\nFrames=33\nMoviesFolder=%2\nSnapshots=%2\nPrompt=0\n"
                             "Server=1\nPort=%3\nRoot=%4\nImage=image1.jpg\nForceImage=1\nRemote=1\nRemoteKey=%5\n"
                             "[ComPort1]\nPort=%6\nBaudRate=9600\n")
                  .arg(source)
                  .arg(movies)
                  .arg(port)
                  .arg(root, key, pty.a())
                  .toUtf8());
    ini.close();

    QProcessEnvironment env = cam.processEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess recorder;
    recorder.setProcessEnvironment(env);
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(exe, {});
    if (!recorder.waitForStarted()) {
        std::printf("bench_soak: Kestrune did not start\n");
        return 1;
    }
    const qint64 pid = recorder.processId();

    // Up: the web image answers.
    QElapsedTimer up;
    up.start();
    // Polls every 200 ms until the image returns 200. It gives up after 60 s or as soon as the
    // recorder stops running, and kills it before returning.
    while (testsupport::parseReply(testsupport::exchange(port, "GET /image1.jpg HTTP/1.0\r\n\r\n", false, 2000)).status != 200) {
        if (up.elapsed() > 60000 || recorder.state() != QProcess::Running) {
            std::printf("bench_soak: the recorder's web image never answered\n");
            recorder.kill();
            recorder.waitForFinished();
            return 1;
        }
        QThread::msleep(200);
    }

    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment playerEnv = QProcessEnvironment::systemEnvironment();
    playerEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    player.setProcessEnvironment(playerEnv);
    // The same executable runs the player path as a child for the same number of minutes. Its
    // forwarded output interleaves with these lines.
    player.start(self, {QStringLiteral("--player"), QString::number(minutes)});

    // The trigger: one request a second; its key arrives at the pty's other end.
    std::atomic<bool> stop{false};
    // While wrk holds all five places, a trigger is closed unanswered (the cap), not failed.
    std::atomic<long> triggers{0}, answered{0}, keyBytes{0}, triggerFailed{0};
    std::mutex triggerBusy; // held while a trigger is under way
    // Wakes on a fixed one-second schedule, so slow exchanges do not push later triggers back. A
    // trigger that took over a second is followed at once.
    std::thread trigger([&] {
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            std::unique_lock quiet(triggerBusy);
            const auto reply = testsupport::parseReply(testsupport::exchange(port, "GET /" + key.toLatin1() + " HTTP/1.1\r\n\r\n", false, 5000));
            ++triggers;
            // A 204 counts as answered, and any other parsed status counts as failed. A reply that
            // does not parse, such as a connection closed at the cap, counts as neither.
            if (reply.status == 204)
                ++answered;
            if (reply.valid && reply.status != 204)
                ++triggerFailed;
            // Counts the key bytes that reach the pty's other end, waiting up to 500 ms.
            keyBytes += pty.readB(int(key.size()), 500).size();
            // Released before the sleep so the minute's sample can take the lock between triggers.
            quiet.unlock();
            next += std::chrono::seconds(1);
            std::this_thread::sleep_until(next);
        }
    });

    QTemporaryDir tmp;
    const QString script = tmp.filePath(QStringLiteral("soak.lua"));
    QFile s(script);
    s.open(QIODevice::WriteOnly);
    // Connection: close makes every request open its own connection. The done hook prints the
    // single RESULT line that runWrk parses.
    s.write("wrk.headers[\"Connection\"] = \"close\"\n"
            "done = function(summary, latency, requests)\n"
            "  local e = summary.errors\n"
            "  io.write(string.format(\"RESULT %d %d %d\\n\", summary.requests,\n"
            "    e.status + e.timeout, e.connect + e.read + e.write))\n"
            "end\n");
    s.close();

    std::printf("bench_soak: %d min; recorder: 33 ms frames, wrk -c 5 on /image1.jpg, a trigger a second to a pty\n", minutes);
    std::printf("recorder: min  RSS MiB  dRSS MiB  fds  threads  requests  failed  closed  triggers 204/sent  key bytes  frames  movie MiB\n");
    std::fflush(stdout);
    QString movie;
    qint64 counted = 0; // movie bytes already counted
    double firstRss = -1, maxGrowth = 0;
    int firstFds = -1, firstThreads = -1;
    bool fdsFlat = true, threadsFlat = true;
    long failedTotal = 0, closedTotal = 0, requestsTotal = 0, framesTotal = 0;
    long lastTriggers = 0, lastAnswered = 0, lastKeys = 0;
    for (int minute = 1; minute <= minutes && recorder.state() == QProcess::Running; ++minute) {
        long requests = 0, failed = 0, closed = 0;
        // wrk runs for 60 s here, which paces each minute. A failed run becomes -1 and adds one to
        // the failed total.
        if (!runWrk(script, port, 60, &requests, &failed, &closed))
            failed = -1;
        if (movie.isEmpty()) {
            const QStringList files = QDir(movies).entryList({QStringLiteral("*.mjpeg")}, QDir::Files);
            if (!files.isEmpty())
                movie = movies + files.first();
        }
        long frames = 0;
        qint64 movieSize = 0;
        if (!movie.isEmpty()) {
            QFile m(movie);
            if (m.open(QIODevice::ReadOnly)) {
                movieSize = m.size();
                // Only bytes beyond counted are read. used is relative to that read, so counted
                // moves to the end of the last complete frame and any partial tail is read again
                // next minute.
                m.seek(counted);
                qsizetype used = 0;
                frames = countFrames(m.read(movieSize - counted), &used);
                counted += used;
            }
        }
        // Counted with no client connected: wrk has ended, the trigger waits, the server's
        // connections have closed.
        std::unique_lock quiet(triggerBusy);
        QThread::msleep(300);
        const ProcessFigures f = sample(pid);
        quiet.unlock();
        if (firstRss < 0) {
            firstRss = f.rssMiB;
            firstFds = f.fds;
            firstThreads = f.threads;
        }
        maxGrowth = std::max(maxGrowth, f.rssMiB - firstRss);
        // Each flag turns false at the first minute that differs from minute 1's value and stays
        // false.
        fdsFlat = fdsFlat && f.fds == firstFds;
        threadsFlat = threadsFlat && f.threads == firstThreads;
        failedTotal += (failed < 0 ? 1 : failed);
        closedTotal += closed;
        requestsTotal += requests;
        framesTotal += frames;
        // The atomics are read once, so the printed differences and the stored last values agree.
        const long t = triggers, a = answered, k = keyBytes;
        std::printf("recorder: %3d  %7.1f  %8.2f  %3d  %7d  %8ld  %6ld  %6ld  %9ld/%-7ld  %9ld  %6ld  %9.1f\n", minute, f.rssMiB,
                    f.rssMiB - firstRss, f.fds, f.threads, requests, failed, closed, a - lastAnswered, t - lastTriggers, k - lastKeys,
                    frames, double(movieSize) / (1 << 20));
        std::fflush(stdout);
        lastTriggers = t;
        lastAnswered = a;
        lastKeys = k;
    }
    stop = true;
    trigger.join();
    // Whether the recorder survived is noted before it is asked to stop. A kill follows if it has
    // not exited within 20 s.
    const bool stillRunning = recorder.state() == QProcess::Running;
    recorder.terminate();
    if (!recorder.waitForFinished(20000)) {
        recorder.kill();
        recorder.waitForFinished();
    }

    // Every frame of the movie, decoded.
    int bad = 0, whole = 0;
    qsizetype used = 0, total = 0;
    if (!movie.isEmpty()) {
        QFile m(movie);
        if (m.open(QIODevice::ReadOnly)) {
            // Read after the recorder has exited, so the file is final. total minus used is the
            // tail after the last complete frame.
            const QByteArray all = m.readAll();
            total = all.size();
            whole = countFrames(all, &used, &bad);
        }
    }
    player.waitForFinished(120000);

    std::printf("recorder: triggers: %ld sent, %ld answered 204, %ld answered otherwise, the rest closed at the "
                "five-connection cap\n",
                triggers.load(), answered.load(), triggerFailed.load());
    std::printf("recorder: %ld requests, %ld failed, %ld closed unanswered, %ld frames; movie %lld bytes, %d frames, %d refused by the "
                "decoder, %lld bytes after the last frame (cut by the stop)\n",
                requestsTotal, failedTotal, closedTotal, framesTotal, (long long)total, whole, bad, (long long)(total - used));
    std::printf("recorder: RSS growth after minute 1 at most %.2f MiB; fds %s; threads %s; ran to the end: %s\n", maxGrowth,
                fdsFlat ? "constant" : "changed", threadsFlat ? "constant" : "changed", stillRunning ? "yes" : "no");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--player") {
        QApplication app(argc, argv);
        // A missing, zero or non-numeric count becomes 1 when given; without a count the default
        // is 10 minutes.
        return playerSoak(argc > 2 ? std::max(1, atoi(argv[2])) : 10);
    }
    QApplication app(argc, argv);
    // With SIGPIPE ignored, writing to a connection the recorder has closed returns an error
    // instead of ending this process.
    signal(SIGPIPE, SIG_IGN);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    // The program's own path is passed so the player child is this same executable.
    return recorderSoak(minutes, QCoreApplication::applicationFilePath());
}
