// The web image over HTTP: wrk with 5 connections and "Connection: close" against "/image1.jpg"
// of the recorder's server and of nginx (one worker, keep-alive off, the same folder), in turns.
// Prints the median requests per second and latency percentiles of each in one table. Then an
// honest client (a new connection and a GET every 0.25 s, 100 times) against the recorder's
// server while sockets that send nothing, or a byte a second, hold connections open and connect
// again the moment they are dropped: its answers and their latency.
//   bench_http [seconds per round (3)] [rounds (3)]
#include "bench/bench_table.h"
#include "platform/http/http_server.h"
#include "platform/http/mime_table.h"
#include "platform/jpeg/jpeg_codec.h"
#include "tests/support/socket_attack.h"
#include "tests/support/test_support.h"
#include "recorder/logic/web_request.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrune;

namespace {

// Rates are per second; latencies are in ms after runWrk divides wrk's microseconds; errors and
// requests are counts that medianOf sums over rounds.
struct Figures {
    double rps = 0, p50 = 0, p90 = 0, p99 = 0, p999 = 0, max = 0;
    long errors = 0, requests = 0;
};

// Runs wrk with 2 threads and 5 connections for the given seconds and reads the RESULT line that
// the Lua script writes; it returns false on a timeout after seconds plus 30 s, on a short line or
// on no RESULT line, printing wrk's output in that last case.
bool runWrk(const QString &script, quint16 port, int seconds, Figures *f)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("wrk", {"-t", "2", "-c", "5", "-d", QString::number(seconds) + "s", "-s", script,
                    QStringLiteral("http://127.0.0.1:%1/image1.jpg").arg(port)});
    if (!p.waitForFinished(seconds * 1000 + 30000))
        return false;
    const QString out = QString::fromUtf8(p.readAll());
    for (const QString &line : out.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QStringList v = line.split(' ');
        if (v.size() < 9)
            return false;
        f->requests = v[1].toLong();
        // The duration is in microseconds, e.g. 30,000 requests in 3,000,000 us give 10,000 req/s.
        f->rps = v[1].toDouble() / (v[2].toDouble() / 1e6);
        // wrk reports latency in microseconds; dividing by 1000 gives ms.
        f->p50 = v[3].toDouble() / 1000;
        f->p90 = v[4].toDouble() / 1000;
        f->p99 = v[5].toDouble() / 1000;
        f->p999 = v[6].toDouble() / 1000;
        f->max = v[7].toDouble() / 1000;
        f->errors = v[8].toLong();
        // The breakdown by kind is printed only when errors occurred and the line carries all five
        // per-kind fields.
        if (v.size() >= 14 && f->errors > 0)
            std::fprintf(stderr, "  port %u: errors connect %s, read %s, write %s, status %s, timeout %s\n", port,
                         qPrintable(v[9]), qPrintable(v[10]), qPrintable(v[11]), qPrintable(v[12]), qPrintable(v[13].trimmed()));
        // Only the first RESULT line is used.
        return true;
    }
    std::fprintf(stderr, "wrk said: %s\n", qPrintable(out));
    return false;
}

// Returns the upper middle value, and 0 for no values, so an empty field needs no check.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each rate and latency field takes its own median across rounds through a pointer to member, so
// one result may mix figures from different rounds; errors and requests are summed instead.
Figures medianOf(const std::vector<Figures> &runs)
{
    auto pick = [&](auto field) {
        std::vector<double> v;
        for (const Figures &f : runs)
            v.push_back(double(f.*field));
        return median(v);
    };
    Figures m;
    m.rps = pick(&Figures::rps);
    m.p50 = pick(&Figures::p50);
    m.p90 = pick(&Figures::p90);
    m.p99 = pick(&Figures::p99);
    m.p999 = pick(&Figures::p999);
    m.max = pick(&Figures::max);
    for (const Figures &f : runs) {
        m.errors += f.errors;
        m.requests += f.requests;
    }
    return m;
}


using Clock = std::chrono::steady_clock;

// A blocking connect to loopback; a failed connect closes the socket and gives -1, and a failed
// socket() returns its own -1 because the test skips connect.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct HonestFigures {
    // A try counts in tries even when it fails; answers counts only whole answers within 1000 ms.
    int tries = 0, answers = 0; // answers: whole, within 1 s
    double p99 = 0, max = 0;    // ms, over every try that got its whole answer
    long reconnects = 0;
};

// One try: connect, ask, read the whole answer; its time in ms, or a negative number.
double honestTry(quint16 port, qint64 imageSize)
{
    const auto t0 = Clock::now();
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    // A 5 s receive timeout makes a stalled server end the recv loop with an error instead of
    // blocking; the measured time also covers the connect.
    const timeval limit {5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // With Connection: close the server ends the connection after the answer, so recv returns 0
    // and the loop stops.
    static const char rq[] = "GET /image1.jpg HTTP/1.1\r\nConnection: close\r\n\r\n";
    QByteArray got;
    // sizeof rq - 1 leaves out the string's terminating NUL; MSG_NOSIGNAL turns a write to a
    // closed peer into an error instead of SIGPIPE.
    if (::send(fd, rq, sizeof rq - 1, MSG_NOSIGNAL) == ssize_t(sizeof rq - 1)) {
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            got.append(buf, n);
    }
    ::close(fd);
    const qsizetype end = got.indexOf("\r\n\r\n");
    // The try counts only with status 200 and a body after the blank line of exactly imageSize
    // bytes, e.g. a header ending at offset 150 with a 30,000-byte image needs 30,154 bytes in
    // all.
    if (!got.startsWith("HTTP/1.1 200 ") || end < 0 || got.size() - end - 4 != imageSize)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

HonestFigures underAttack(quint16 port, qint64 imageSize, int sockets, int trickleMs)
{
    // The idle or slow sockets stay open while this object lives, that is, for all 100 tries.
    testsupport::SocketAttack attack(port, sockets, trickleMs);
    HonestFigures f;
    std::vector<double> times;
    auto next = Clock::now();
    for (f.tries = 0; f.tries < 100; ++f.tries) {
        // Sleeping until an absolute time keeps tries 250 ms apart from their scheduled starts; a
        // try that takes longer is followed at once.
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(250);
        const double ms = honestTry(port, imageSize);
        if (ms < 0)
            continue;
        times.push_back(ms);
        // Whole answers slower than 1 s still go into the latency figures but not into answers.
        if (ms <= 1000)
            ++f.answers;
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        // The p99 index is ceil(n * 0.99) - 1, capped at n - 1: for 100 times it is 98, for 10 it
        // is 9, the slowest.
        f.p99 = times[std::min(times.size() - 1, std::size_t(std::ceil(times.size() * 0.99)) - 1)];
        f.max = times.back();
    } else {
        // With no successful try both figures are NaN rather than 0, so the table does not show a
        // false zero latency.
        f.p99 = f.max = std::nan("");
    }
    f.reconnects = attack.reconnects();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max then makes it 1.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    // A missing wrk or nginx skips the whole benchmark with exit code 0; nginx is also looked for
    // in the sbin folders, which PATH may leave out.
    for (const char *tool : {"wrk", "nginx"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty()) {
            std::printf("bench_http: %s is not installed; skipped\n", tool);
            return 0;
        }
    }

    QTemporaryDir tmp;
    // The folder is made readable and enterable by group and others so that a process of another
    // user, such as an nginx worker, can reach the image.
    QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) | QFile::ReadOther | QFile::ExeOther |
                                          QFile::ReadGroup | QFile::ExeGroup);
    const QString web = tmp.filePath("web");
    QDir().mkpath(web);
    QDir().mkpath(tmp.filePath("nginx/logs"));

    // A frame like the recorder's: 424 x 318, quality 75.
    Picture pic = MakePicture(424, 318);
    {
        QPainter painter(&pic);
        QLinearGradient g(0, 0, 424, 318);
        g.setColorAt(0, Qt::darkBlue);
        g.setColorAt(1, Qt::yellow);
        painter.fillRect(pic.rect(), g);
        for (int i = 0; i < 400; ++i) {
            painter.setPen(QColor::fromRgb(QRandomGenerator::global()->generate()));
            painter.drawLine(QRandomGenerator::global()->bounded(424), QRandomGenerator::global()->bounded(318),
                             QRandomGenerator::global()->bounded(424), QRandomGenerator::global()->bounded(318));
        }
    }
    const QByteArray jpeg = EncodeJpeg(pic, 75);
    QFile img(web + "/image1.jpg");
    img.open(QIODevice::WriteOnly);
    img.write(jpeg);
    img.close();
    QFile::setPermissions(img.fileName(), QFile::permissions(img.fileName()) | QFile::ReadOther | QFile::ReadGroup);
    QFile::setPermissions(web, QFile::permissions(web) | QFile::ReadOther | QFile::ExeOther);

    // The recorder's server with its handler.
    const http::MimeTable types;
    // Settings are published once; the handler below takes a copy for each request.
    kestrune::SharedWebSettings settings;
    kestrune::WebSettingsRecord record;
    record.Root = kestrune::WebRootFromText(web);
    settings.publish(record);
    http::HttpServer server("Kestrune");
    server.setHandler([&](const http::HttpRequest &rq, http::HttpResponse &rs) {
        const auto copy = settings.copy();
        kestrune::AnswerWebRequest(*copy, types, rq, rs, nullptr);
    });
    // Port 0 lets the system choose a free port, which boundPort() then reports to wrk and to the
    // tries.
    server.addBinding({"127.0.0.1", 0});
    server.start();

    // nginx, one worker, keep-alive off, on the same folder.
    const quint16 nginxPort = testsupport::freeLoopbackPort();
    const QString conf = tmp.filePath("nginx/nginx.conf");
    QFile c(conf);
    c.open(QIODevice::WriteOnly);
    // %1 is nginx's own folder, %2 its port and %3 the same web folder; keepalive_timeout 0 turns
    // keep-alive off, the temp paths keep it out of system folders, and daemon off keeps it the
    // child that terminate reaches.
    c.write(QStringLiteral(
                "worker_processes 1;\n"
                "daemon off;\n"
                "pid %1/nginx.pid;\n"
                "error_log %1/logs/error.log;\n"
                "events { worker_connections 64; }\n"
                "http {\n"
                "  access_log off;\n"
                "  keepalive_timeout 0;\n"
                "  sendfile on;\n"
                "  client_body_temp_path %1/body;\n"
                "  proxy_temp_path %1/proxy;\n"
                "  fastcgi_temp_path %1/fastcgi;\n"
                "  uwsgi_temp_path %1/uwsgi;\n"
                "  scgi_temp_path %1/scgi;\n"
                "  types { image/jpeg jpg; }\n"
                "  server { listen 127.0.0.1:%2; root %3; }\n"
                "}\n")
                .arg(tmp.filePath("nginx"))
                .arg(nginxPort)
                .arg(web)
                .toUtf8());
    c.close();
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    // Prefers the sbin locations, then falls back to PATH.
    const QString nginxBin = QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/sbin"}).isEmpty()
                                 ? QStandardPaths::findExecutable("nginx")
                                 : QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/sbin"});
    nginx.start(nginxBin, {"-p", tmp.filePath("nginx"), "-e", tmp.filePath("nginx/logs/error.log"), "-c", conf});
    if (!nginx.waitForStarted(5000)) {
        std::printf("bench_http: nginx did not start\n");
        return 1;
    }
    // Wait until it answers.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 tries 50 ms apart, about 5 s; if nginx never answers the rounds still run and
        // wrk reports errors or no figures.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(nginxPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        if (up)
            break;
        ::usleep(50000);
    }

    const QString script = tmp.filePath("close.lua");
    QFile s(script);
    s.open(QIODevice::WriteOnly);
    // Sets Connection: close on every request, and at the end writes one RESULT line of 13
    // integers, the order runWrk parses: requests, duration, four percentiles, max, total errors
    // and then errors by kind.
    s.write("wrk.headers[\"Connection\"] = \"close\"\n"
            "done = function(summary, latency, requests)\n"
            "  local e = summary.errors\n"
            "  io.write(string.format(\"RESULT %d %d %d %d %d %d %d %d %d %d %d %d %d\\n\", summary.requests,\n"
            "    summary.duration, latency:percentile(50), latency:percentile(90), latency:percentile(99),\n"
            "    latency:percentile(99.9), latency.max, e.connect + e.read + e.write + e.status + e.timeout,\n"
            "    e.connect, e.read, e.write, e.status, e.timeout))\n"
            "end\n");
    s.close();

    std::vector<Figures> ours, theirs;
    // Each round runs both servers one after the other, so drift over time falls on both alike; a
    // failed wrk run just drops that round's figure.
    for (int r = 0; r < rounds; ++r) {
        Figures f;
        if (runWrk(script, server.boundPort(), seconds, &f))
            ours.push_back(f);
        if (runWrk(script, nginxPort, seconds, &f))
            theirs.push_back(f);
    }
    // nginx is stopped before the slow-socket scenarios, which only target the recorder's server.
    nginx.terminate();
    nginx.waitForFinished(5000);
    struct Scenario {
        const char *name;
        int sockets, trickleMs;
        HonestFigures figures;
    } attacks[] = {{"6 idle", 6, 0, {}}, {"50 idle", 50, 0, {}}, {"6 sending a byte a second", 6, 1000, {}}};
    for (Scenario &a : attacks)
        a.figures = underAttack(server.boundPort(), jpeg.size(), a.sockets, a.trickleMs);
    server.stop();
    // Checked only after both servers are stopped, so the early return leaves neither running.
    if (ours.empty() || theirs.empty()) {
        std::printf("bench_http: wrk gave no figures\n");
        return 1;
    }
    const Figures a = medianOf(ours), b = medianOf(theirs);
    BenchTable table(QStringLiteral("bench_http: %1-byte image, wrk -c 5 with Connection: close, %2 x %3 s each; "
                                    "medians")
                         .arg(jpeg.size())
                         .arg(rounds)
                         .arg(seconds)
                         .toStdString());
    table.add("requests per second", "req/s", a.rps, "nginx", b.rps);
    table.add("latency p50", "ms", a.p50, "nginx", b.p50);
    table.add("latency p90", "ms", a.p90, "nginx", b.p90);
    table.add("latency p99", "ms", a.p99, "nginx", b.p99);
    table.add("latency p99.9", "ms", a.p999, "nginx", b.p999);
    table.add("latency max", "ms", a.max, "nginx", b.max);
    table.add("requests, all rounds", "", double(a.requests), "nginx", double(b.requests));
    table.add("errors, all rounds", "", double(a.errors), "nginx", double(b.errors));
    bool attacksMet = true;
    for (const Scenario &attack : attacks) {
        const std::string name = std::string("under attack (") + attack.name + ", reconnecting): ";
        const HonestFigures &f = attack.figures;
        table.add(name + "answers within 1 s", "of " + std::to_string(f.tries), double(f.answers));
        // max(1, tries) keeps the percent from dividing by zero.
        table.add(name + "answers within 1 s", "%", 100.0 * f.answers / std::max(1, f.tries));
        table.add(name + "latency p99", "ms", f.p99);
        table.add(name + "latency max", "ms", f.max);
        table.add(name + "reconnects", "", double(f.reconnects));
        // Each scenario must have at least 99 % answered within 1 s, e.g. 99 of 100 tries, for the
        // target to be met.
        attacksMet = attacksMet && f.answers * 100 >= 99 * f.tries;
    }
    table.print();
    // The process still returns 0 when a target is not met; the verdict is only printed.
    std::printf("target: req/s >= nginx: %s; p99.9 < 50 ms: %s; under attack >= 99 %% answered within 1 s: %s\n",
                a.rps >= b.rps ? "met" : "NOT met", a.p999 < 50 ? "met" : "NOT met", attacksMet ? "met" : "NOT met");
    return 0;
}
