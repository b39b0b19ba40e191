// The fault sweep: the recorder records the test camera and its window is closed, then the player
// exports the movie as AVI, each run in a process of its own with the Nth I/O call on the movie,
// the settings file or the AVI failed, for N = 1, 2, 3, ... Every path is swept three ways: the Nth
// call fails (transient), the Nth and every later one fail (lasting, a disk that dies), and, for the
// recorder, the process is killed right after the Nth call (crash), then started again unfaulted.
// After each run: the movie holds whole images only, but for a cut last image after a lasting
// fault or a kill, which the next start removes (earlier images unchanged, ffmpeg silent, every
// image decoded); Kestrune.ini is the new file after a close, else the old one or the new one line
// by line (no NUL byte, blank and comment lines aside); a second link to it still names the same
// file; an AVI reported complete plays; the user was told whenever something was not stored. The
// settings are swept replaced beside the file and written in place (it has a second link), each
// growing and shrinking. The faults reach the program only: the seam pauses around the test's own
// reads in the child. KESTRUNE_SWEEP_CALLS: "all" (scripts/faultsweep), a largest N, or unset for a
// few values of N per path and mode; KESTRUNE_SWEEP_JOBS: runs at once (half the processors).
#include "platform/capture/device_enum.h"
#include "platform/core/app_paths.h"
#include "platform/jpeg/jpeg_codec.h"
#include "player/window/form1.h"
#include "tests/support/player_test_access.h"
#include "recorder/window/form1.h"
#include "tests/support/avi_probe.h"
#include "tests/support/fault_seam.h"
#include "tests/support/test_camera.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

constexpr int kImages = 4; // images the recorder appends before its window is closed

// The calls swept: the seam's write side as the programs use it on these files. writev and link are
// left out: no write here is a vector write, and a new movie appears by a rename that replaces
// nothing (a link only where that rename does not exist).
const char *const kCalls = "open,write,pwrite,ftruncate,fsync,rename,unlink,fallocate,close";

// A kill is swept after the calls that change a file: one after a read or an open leaves the files
// as one after the call before it.
const char *const kKillCalls = "write,pwrite,ftruncate,fsync,rename,unlink,fallocate";

QStringList callNames() { return QString::fromLatin1(kCalls).split(QLatin1Char(',')); }

enum class Mode { Transient, Lasting, Crash, Off };

const char *modeName(Mode m)
{
    switch (m) {
    case Mode::Transient: return "transient";
    case Mode::Lasting: return "lasting";
    case Mode::Crash: return "crash";
    case Mode::Off: break;
    }
    return "off";
}

Mode modeNamed(const char *name)
{
    for (Mode m : {Mode::Transient, Mode::Lasting, Mode::Crash})
        if (std::strcmp(name, modeName(m)) == 0)
            return m;
    return Mode::Off;
}

// The folders of one run; every run has a base folder of its own.
struct Layout {
    QString base;
    QString exeDir() const { return base + QStringLiteral("/exe"); }
    QString exe() const { return base + QStringLiteral("/exe/Kestrune"); }
    QString ini() const { return base + QStringLiteral("/exe/Kestrune.ini"); }
    QString link() const { return base + QStringLiteral("/exe/second.ini"); }
    QString movies() const { return base + QStringLiteral("/movies"); }
    QString playerExe() const { return base + QStringLiteral("/player/Tovaline"); }
    QString movieCopy() const { return base + QStringLiteral("/player/movie.mjpeg"); }
    QString avi() const { return base + QStringLiteral("/player/out.avi"); }
    QString callLog() const { return base + QStringLiteral("/calls.log"); }
};

QString findMovie(const QString &folder)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("*-movie.mjpeg")}, QDir::Files);
    return files.isEmpty() ? QString() : folder + QLatin1Char('/') + files.first();
}

// A movie as whole images and what follows the last of them.
struct Movie {
    bool exists = false;
    QList<QByteArray> images;
    QByteArray tail;
    // Nothing but whole images, or whole images and the start of one more.
    bool tailIsCutImage() const
    {
        const QByteArray soi("\xFF\xD8", 2);
        return tail.size() < 2 ? soi.startsWith(tail) : tail.startsWith(soi) && !tail.contains("\xFF\xD9");
    }
};

Movie splitMovie(const QByteArray &bytes, bool exists = true)
{
    Movie m;
    m.exists = exists;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf(QByteArrayView("\xFF\xD9", 2), at + 2);
        const qsizetype next = bytes.indexOf(QByteArrayView("\xFF\xD8", 2), at + 2);
        if (!bytes.mid(at, 2).startsWith("\xFF\xD8") || end < 0 || (next >= 0 && next < end))
            break;
        m.images.append(bytes.mid(at, end + 2 - at));
        at = end + 2;
    }
    m.tail = bytes.mid(at);
    return m;
}

Movie readMovie(const QString &folder)
{
    const QString path = findMovie(folder);
    return path.isEmpty() ? Movie() : splitMovie(ReadBytes(path));
}

// ---- the runs, each in a child process ----

void out(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

void arm(const QByteArray &paths, Mode mode, long nth)
{
    if (mode == Mode::Crash)
        fault_seam_arm_kill(kKillCalls, paths.constData(), nth);
    else if (mode != Mode::Off)
        fault_seam_arm(kCalls, paths.constData(), nth, mode == Mode::Lasting ? 0 : 1, EIO, -1);
}

// Records the test camera until the movie holds `wanted` whole images and nothing after them (or
// 15 s pass, or a lasting fault has struck), the seam armed on the movies, the settings file and
// the files that replace it; then closes the window as a user would, again after a refused close
// (at most 3 times). The seam is paused while the test reads the movie.
int runRecorder(const Layout &l, Mode mode, long nth, int wanted)
{
    testsupport::TestCamera cam(QStringLiteral("640x480@30:ball"));
    SetAppExecutablePathForTests(l.exe());
    testsupport::ModalWatch boxes;
    bool closed = false;
    {
        kestrune::TForm1 form;
        QObject::connect(&form, &kestrune::TForm1::FormClosed, [&] { closed = true; });
        form.show();
        const QByteArray paths = QFile::encodeName(l.movies() + QLatin1Char('/')) + ":=" + QFile::encodeName(l.ini())
                                 + ":" + QFile::encodeName(l.exeDir() + QStringLiteral("/.Kestrune.ini."));
        fault_seam_log(QFile::encodeName(l.callLog()).constData());
        arm(paths, mode, nth);
        const auto whole = [&] {
            fault_seam_pause(1);
            const Movie m = readMovie(l.movies());
            fault_seam_pause(0);
            return m.tail.isEmpty() ? int(m.images.size()) : -1;
        };
        QElapsedTimer clock;
        clock.start();
        while (whole() < wanted && clock.elapsed() < 15000 && !(mode == Mode::Lasting && fault_seam_faults() > 0))
            QTest::qWait(5);
        for (int attempt = 1; attempt <= 3 && !closed; ++attempt) {
            form.close();
            QCoreApplication::processEvents();
            out(QStringLiteral("close %1 %2").arg(attempt).arg(closed ? "done" : "refused"));
        }
        out(QStringLiteral("calls %1 faults %2").arg(fault_seam_calls()).arg(fault_seam_faults()));
        fault_seam_disarm();
    }
    for (const QString &t : boxes.texts)
        out(QStringLiteral("box ") + QString(t).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return 0;
}

// Exports the whole movie as an uncompressed AVI, the seam armed on the AVI.
int runPlayer(const Layout &l, Mode mode, long nth)
{
    SetAppExecutablePathForTests(l.playerExe());
    QStringList texts;
    testsupport::ModalWatch watch(testsupport::ModalWatch::Answer([&](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            texts << box->text();
            testsupport::ModalWatch::answerUsually(box);
        } else if (auto *files = qobject_cast<QFileDialog *>(w)) {
            files->selectFile(l.avi());
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else {
            testsupport::ModalWatch::answerUsually(w);
        }
        return true;
    }));
    {
        tovaline::TForm1 form;
        tovaline::TForm1TestAccess::SetFirstActivationDone(form, true);
        form.mnuVidOpts->setChecked(false);
        form.AviFramesPerSecond = 5;
        form.OpenMovie(l.movieCopy());
        form.ProgressBar1MouseDown(Qt::RightButton, Qt::NoModifier, form.ProgressBar1->width() - 1, 7);
        fault_seam_log(QFile::encodeName(l.callLog()).constData());
        arm("=" + QFile::encodeName(l.avi()), mode, nth);
        form.mnuExportAsAVIClick();
        out(QStringLiteral("calls %1 faults %2").arg(fault_seam_calls()).arg(fault_seam_faults()));
        fault_seam_disarm();
    }
    for (const QString &t : texts)
        out(QStringLiteral("box ") + QString(t).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return 0;
}

int runOne(int argc, char **argv)
{
    // --run recorder|player BASE MODE NTH, or --run restart BASE IMAGES (unfaulted: until one more
    // whole image than IMAGES)
    if (argc < 5)
        return 2;
    QApplication app(argc, argv);
    const Layout l{QString::fromLocal8Bit(argv[3])};
    if (std::strcmp(argv[2], "restart") == 0)
        return runRecorder(l, Mode::Off, 0, int(std::strtol(argv[4], nullptr, 10)) + 1);
    if (argc < 6)
        return 2;
    const Mode mode = modeNamed(argv[4]);
    const long nth = std::strtol(argv[5], nullptr, 10);
    return std::strcmp(argv[2], "recorder") == 0 ? runRecorder(l, mode, nth, kImages) : runPlayer(l, mode, nth);
}

// ---- the sweep ----

struct Run {
    bool exited = false; // the child ended normally
    bool killed = false; // by SIGKILL
    QStringList boxes;
    QStringList closes;
    long calls = 0, faults = 0;
    QString log;
    QList<QByteArray> seam; // the seam's log lines
    bool closed() const { return !closes.isEmpty() && closes.last().endsWith(QLatin1String("done")); }
    // The calls made to fail (or after which the process was killed), by name.
    QMap<QString, int> faultsByCall() const
    {
        QMap<QString, int> by;
        for (const QByteArray &line : seam)
            if (line.contains(" FAULT ") || line.endsWith(" KILL"))
                ++by[QString::fromLatin1(line.split(' ').value(1))];
        return by;
    }
    QString faultLine() const
    {
        for (const QByteArray &line : seam)
            if (line.contains(" FAULT ") || line.endsWith(" KILL"))
                return QString::fromUtf8(line);
        return QString();
    }
};

Run parse(const QByteArray &output, const QByteArray &seamLog)
{
    Run r;
    r.log = QString::fromUtf8(output);
    static const QRegularExpression counts(QStringLiteral("^calls (\\d+) faults (\\d+)$"));
    for (const QString &line : r.log.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("box ")))
            r.boxes << line.mid(4);
        else if (line.startsWith(QLatin1String("close ")))
            r.closes << line.mid(6);
        else if (const auto m = counts.match(line); m.hasMatch()) {
            r.calls = m.captured(1).toLong();
            r.faults = m.captured(2).toLong();
        }
    }
    for (const QByteArray &line : seamLog.split('\n'))
        if (!line.isEmpty())
            r.seam << line;
    return r;
}

// The settings file's lines that carry something (blank and comment lines aside), by section and key.
struct IniLines {
    bool ok = true; // every such line is a section header or holds a key
    QList<QByteArray> ids;
    QHash<QByteArray, QByteArray> line;
};

IniLines iniLines(const QByteArray &file)
{
    IniLines l;
    QByteArray section;
    for (QByteArray line : file.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
            continue;
        QByteArray id;
        if (t.startsWith('[') && t.contains(']')) {
            section = t.toLower();
            id = section;
        } else if (line.contains('=')) {
            id = section + '/' + line.left(line.indexOf('=')).trimmed().toLower();
        } else {
            l.ok = false;
            id = "?" + line;
        }
        if (l.line.contains(id))
            l.ok = false;
        l.ids << id;
        l.line.insert(id, line);
    }
    return l;
}

// Empty when file is the old file or the new one line by line: no NUL byte, and every line but
// blank and comment lines is the line of its key in one of the two, every key of both there; else
// what is wrong.
QString oldOrNewLineByLine(const QByteArray &file, const QByteArray &oldFile, const QByteArray &newFile)
{
    if (file.contains('\0'))
        return QStringLiteral("Kestrune.ini holds a NUL byte");
    const IniLines f = iniLines(file), o = iniLines(oldFile), n = iniLines(newFile);
    if (!f.ok)
        return QStringLiteral("Kestrune.ini holds a line twice, or one that is neither a key nor a section");
    for (const QByteArray &id : f.ids) {
        const QByteArray &line = f.line[id];
        if (line != o.line.value(id, "\n") && line != n.line.value(id, "\n"))
            return QStringLiteral("Kestrune.ini holds a line of neither file: ") + QString::fromUtf8(line.left(80));
    }
    for (const QByteArray &id : o.ids)
        if (n.line.contains(id) && !f.line.contains(id))
            return QStringLiteral("Kestrune.ini lost its line ") + QString::fromUtf8(id);
    return QString();
}

// What the lines that carry something say, in order.
QList<QByteArray> meaningfulLines(const QByteArray &file)
{
    const IniLines l = iniLines(file);
    QList<QByteArray> lines;
    for (const QByteArray &id : l.ids)
        lines << l.line[id];
    return lines;
}

QStringList ffmpegProblems(const QStringList &input, const QString &what)
{
    QByteArray output;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    args << input << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    const int rc = testsupport::runCommand(QStringLiteral("ffmpeg"), args, &output);
    if (rc != 0 || !output.trimmed().isEmpty())
        return {what + QStringLiteral("ffmpeg: ") + QString::fromUtf8(output.left(300))};
    return {};
}

// Whole images only: each decodes at the frame size, ffmpeg reads the movie silently.
QStringList checkWholeMovie(const QString &folder, const Movie &m)
{
    QStringList broken;
    if (!m.tail.isEmpty())
        broken << QStringLiteral("the movie holds a cut image or stray bytes");
    for (const QByteArray &image : m.images) {
        Picture p;
        if (!DecodeJpeg(image, &p) || p.size() != QSize(424, 318)) {
            broken << QStringLiteral("an image does not decode");
            break;
        }
    }
    if (!m.images.isEmpty() && m.tail.isEmpty())
        broken << ffmpegProblems({QStringLiteral("-f"), QStringLiteral("mjpeg"), QStringLiteral("-i"), findMovie(folder)},
                                 QString());
    return broken;
}

QStringList leftTemporaries(const QString &folder)
{
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"));
    QStringList left;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (temporary.match(name).hasMatch())
            left << name;
    return left;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A recorder path: the old settings file (the base folder written as @BASE@), how it is written.
struct SettingsPath {
    QString name;
    bool inPlace = false;
    bool grows = false;
    QByteArray oldTemplate, newTemplate;
    Run counted;         // an unfaulted run from the old file
    QStringList problems; // of that run
};

constexpr char kBase[] = "@BASE@";

QByteArray forBase(const QByteArray &text, const Layout &l)
{
    return QByteArray(text).replace(kBase, QFile::encodeName(l.base));
}

struct Figures {
    QString path;
    Mode mode = Mode::Transient;
    int runs = 0;
    int faulted = 0; // runs in which a call was failed (or the process killed)
    QMap<QString, int> byCall;
    QStringList broken;
};

// One run of a sweep and what follows it.
struct Job {
    Mode mode = Mode::Off;
    long n = 0;
    bool restarting = false; // the unfaulted start after a kill or a lasting fault
    Run first;
    Movie before;
};

} // namespace

class TestFaultSweep : public QObject {
    Q_OBJECT
private:
    testsupport::TempHome m_home;
    QTemporaryDir m_dir;
    QList<Layout> m_folders; // one base folder for each run at once
    int m_source = -1;
    QByteArray m_exported;            // the movie the player exports
    QList<QByteArray> m_movieImages; // its images
    QList<SettingsPath> m_paths;
    QList<Figures> m_figures;
    QByteArray m_asked = qgetenv("KESTRUNE_SWEEP_CALLS");

    QStringList childArgs(const Layout &l, const char *which, Mode mode, long n) const
    {
        if (std::strcmp(which, "restart") == 0)
            return {QStringLiteral("--run"), QStringLiteral("restart"), l.base, QString::number(n)};
        return {QStringLiteral("--run"), QString::fromLatin1(which), l.base, QString::fromLatin1(modeName(mode)),
                QString::number(n)};
    }

    static Run finish(QProcess &p, const Layout &l, bool finished)
    {
        if (!finished) {
            p.kill();
            p.waitForFinished();
        }
        Run r = parse(p.readAllStandardOutput(), ReadBytes(l.callLog()));
        r.exited = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        // The seam's kill: the process died of SIGKILL right after the call logged " KILL".
        r.killed = finished && p.exitStatus() == QProcess::CrashExit
                   && std::any_of(r.seam.begin(), r.seam.end(), [](const QByteArray &line) { return line.endsWith(" KILL"); });
        if (!r.exited)
            r.log += QString::fromUtf8(p.readAllStandardError().right(4000));
        return r;
    }

    // One child, waited for.
    Run child(const Layout &l, const char *which, Mode mode, long n)
    {
        QFile::remove(l.callLog());
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), childArgs(l, which, mode, n));
        const bool finished = p.waitForFinished(180000);
        return finish(p, l, finished);
    }

    // A fresh executable folder holding the old settings (with a second link when in place), an
    // empty movies folder.
    static void freshRecorderFolders(const Layout &l, const QByteArray &ini, bool inPlace)
    {
        QDir(l.exeDir()).removeRecursively();
        QDir(l.movies()).removeRecursively();
        QDir().mkpath(l.exeDir());
        QDir().mkpath(l.movies());
        WriteBytes(l.ini(), ini);
        if (inPlace)
            ::link(QFile::encodeName(l.ini()).constData(), QFile::encodeName(l.link()).constData());
    }

    // The settings file after a run; empty when every promise held.
    QStringList checkSettings(const Layout &l, const SettingsPath &path, const Run &r, bool afterKill)
    {
        QStringList broken;
        const QByteArray ini = ReadBytes(l.ini());
        const QByteArray oldIni = forBase(path.oldTemplate, l), newIni = forBase(path.newTemplate, l);
        if (!afterKill && r.closed()) {
            if (ini != newIni)
                broken << QStringLiteral("Kestrune.ini is not the new file after the close");
        } else if (const QString wrong = oldOrNewLineByLine(ini, oldIni, newIni); !wrong.isEmpty()) {
            broken << wrong;
        }
        if (path.inPlace && (!sameFile(l.ini(), l.link()) || ReadBytes(l.link()) != ini))
            broken << QStringLiteral("the second link no longer names Kestrune.ini");
        if (!afterKill) {
            const bool refused = r.closes.size() > 1 || !r.closed();
            // The settings file's own error, or the serial section's, which is written first.
            const bool told = std::any_of(r.boxes.begin(), r.boxes.end(), [](const QString &b) {
                return b.startsWith(QLatin1String("Unable to write to")) || b == QLatin1String("Failed to store settings");
            });
            if (refused && !told)
                broken << QStringLiteral("the settings were not stored and nobody said so");
        }
        return broken;
    }

    QStringList checkPlayer(const Layout &l, const Run &r)
    {
        if (!r.exited)
            return {QStringLiteral("the run did not end normally: ") + r.log.right(2000)};
        const QString complete = QStringLiteral("The AVI Export ") + l.avi() + QStringLiteral(" is complete.");
        if (r.boxes.isEmpty())
            return {QStringLiteral("the export ended without a word")};
        if (!r.boxes.contains(complete))
            return {}; // reported failed
        QStringList broken;
        if (r.boxes.size() != 1)
            broken << QStringLiteral("\"complete\" beside an error: ") + r.boxes.join(QStringLiteral(" | "));
        if (testsupport::FfprobeFrameCount(l.avi()) != m_movieImages.size() - 1)
            broken << QStringLiteral("reported complete, but ffprobe does not read every frame");
        broken << ffmpegProblems({QStringLiteral("-i"), l.avi()}, QStringLiteral("reported complete, but "));
        return broken;
    }

    // The values of N that a sweep tries, from the calls of an unfaulted run (for a kill, those that
    // change a file): every N past them, up to a largest one, or by default the first call of each
    // kind on each file (the movie's only when asked), for lasting faults only those that write.
    QList<long> valuesOfN(const Run &count, Mode mode, bool movie) const
    {
        const QStringList killCalls = QString::fromLatin1(kKillCalls).split(QLatin1Char(','));
        QList<QPair<QString, QString>> calls; // call, file
        for (const QByteArray &line : count.seam) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 3 && (mode != Mode::Crash || killCalls.contains(QString::fromLatin1(f[1]))))
                calls.append({QString::fromLatin1(f[1]), QString::fromUtf8(f[2])});
        }
        QList<long> ns;
        if (m_asked == "all" || m_asked.toLong() > 0) {
            const long last = m_asked == "all" ? long(calls.size()) + 1 : std::min(long(calls.size()) + 1, m_asked.toLong());
            for (long n = 1; n <= last; ++n)
                ns << n;
            return ns;
        }
        static const QRegularExpression hex(QStringLiteral("[0-9a-f]{16}"));
        QSet<QString> seen;
        for (long n = 1; n <= calls.size(); ++n) {
            const auto &[call, path] = calls[n - 1];
            const QString file = QString(path).replace(hex, QStringLiteral("x"));
            const QString kind = call + QLatin1Char(' ') + file;
            if ((!movie && !file.contains(QLatin1String("/exe/"))) || seen.contains(kind))
                continue;
            seen.insert(kind);
            if (mode != Mode::Lasting || killCalls.contains(call))
                ns << n;
        }
        return ns;
    }

    // Runs the jobs, as many at once as there are base folders; check(layout, job) is called when a
    // job's run ends, in the job's folder, and returns true when the job needs another run there
    // (the job then says which).
    void runJobs(QList<Job> jobs, const std::function<void(const Layout &, Job &)> &prepare,
                 const std::function<QStringList(const Layout &, Job &)> &args,
                 const std::function<bool(const Layout &, Job &, const Run &)> &check)
    {
        struct Slot {
            std::unique_ptr<QProcess> process;
            Job job;
            bool done = false;
            bool busy = false;
        };
        std::vector<Slot> runners(size_t(m_folders.size()));
        QEventLoop loop;
        int busy = 0;
        const auto start = [&](int i) {
            Slot &s = runners[size_t(i)];
            QFile::remove(m_folders[i].callLog());
            s.process = std::make_unique<QProcess>();
            s.done = false;
            s.busy = true;
            QObject::connect(s.process.get(), &QProcess::finished, &loop, [&s, &loop] {
                s.done = true;
                loop.quit();
            });
            QObject::connect(s.process.get(), &QProcess::errorOccurred, &loop, [&s, &loop](QProcess::ProcessError e) {
                if (e == QProcess::FailedToStart) {
                    s.done = true;
                    loop.quit();
                }
            });
            s.process->start(QCoreApplication::applicationFilePath(), args(m_folders[i], s.job));
        };
        QElapsedTimer clock;
        clock.start();
        QList<qint64> started(m_folders.size(), 0);
        while (!jobs.isEmpty() || busy > 0) {
            for (int i = 0; i < int(runners.size()) && !jobs.isEmpty(); ++i) {
                if (runners[size_t(i)].busy)
                    continue;
                runners[size_t(i)].job = jobs.takeFirst();
                prepare(m_folders[i], runners[size_t(i)].job);
                start(i);
                started[i] = clock.elapsed();
                ++busy;
            }
            const bool anyDone = std::any_of(runners.begin(), runners.end(), [](const Slot &s) { return s.done; });
            if (!anyDone) {
                // A child that hangs is ended after 3 minutes.
                QTimer guard;
                guard.setSingleShot(true);
                QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
                    for (int i = 0; i < int(runners.size()); ++i)
                        if (runners[size_t(i)].busy && !runners[size_t(i)].done && clock.elapsed() - started[i] > 180000)
                            runners[size_t(i)].process->kill();
                    loop.quit();
                });
                guard.start(10000);
                loop.exec();
            }
            for (int i = 0; i < int(runners.size()); ++i) {
                Slot &s = runners[size_t(i)];
                if (!s.done)
                    continue;
                QProcess &p = *s.process;
                const bool finished = p.state() == QProcess::NotRunning && p.error() != QProcess::FailedToStart
                                      && clock.elapsed() - started[i] <= 180000;
                const Run r = finish(p, m_folders[i], finished);
                s.done = false;
                if (check(m_folders[i], s.job, r)) {
                    start(i);
                    started[i] = clock.elapsed();
                } else {
                    s.busy = false;
                    --busy;
                }
            }
        }
    }

    Figures &figures(const QString &path, Mode mode)
    {
        for (Figures &f : m_figures)
            if (f.path == path && f.mode == mode)
                return f;
        m_figures.append(Figures{path, mode, 0, 0, {}, {}});
        return m_figures.last();
    }

    void count(Figures &f, const Job &job, const Run &r, const QStringList &broken, const QString &context)
    {
        ++f.runs;
        const QMap<QString, int> by = r.faultsByCall();
        f.faulted += by.isEmpty() ? 0 : 1;
        for (auto it = by.begin(); it != by.end(); ++it)
            f.byCall[it.key()] += it.value();
        for (const QString &b : broken)
            f.broken << QStringLiteral("%1 N=%2: %3 [%4] [boxes: %5]")
                            .arg(QLatin1String(modeName(job.mode)))
                            .arg(job.n)
                            .arg(b, r.faultLine().isEmpty() ? context : r.faultLine(),
                                 r.boxes.join(QStringLiteral(" | ")));
    }

    // The recorder's sweeps of one settings path: transient, lasting and crash faults.
    void sweepRecorder(int index)
    {
        const SettingsPath &path = m_paths[index];
        const Run &counted = path.counted;
        QCOMPARE(path.problems, QStringList());
        // The file grows or shrinks as the path says; written in place, a growing one reserves room.
        const qsizetype oldSize = path.oldTemplate.size(), newSize = path.newTemplate.size();
        QVERIFY2(path.grows ? oldSize < newSize : oldSize > newSize, qPrintable(path.name));
        if (path.inPlace && path.grows)
            QVERIFY2(std::any_of(counted.seam.begin(), counted.seam.end(),
                                 [](const QByteArray &line) { return line.contains(" fallocate "); }),
                     "the in-place write of a growing file reserves no room");

        QList<Job> jobs;
        for (Mode mode : {Mode::Transient, Mode::Lasting, Mode::Crash}) {
            figures(path.name, mode); // the table's order
            for (long n : valuesOfN(counted, mode, index == 0))
                jobs << Job{mode, n, false, {}, {}};
        }
        const auto prepare = [&](const Layout &l, Job &) {
            freshRecorderFolders(l, forBase(path.oldTemplate, l), path.inPlace);
        };
        const auto args = [&](const Layout &l, Job &job) {
            return job.restarting ? childArgs(l, "restart", Mode::Off, job.before.images.size())
                                  : childArgs(l, "recorder", job.mode, job.n);
        };
        const auto check = [&](const Layout &l, Job &job, const Run &r) {
            Figures &f = figures(path.name, job.mode);
            QStringList broken;
            const Movie movie = readMovie(l.movies());
            if (job.restarting) {
                // The start after a kill or a lasting fault: the cut image gone, the earlier ones as they were.
                if (!r.exited)
                    broken << QStringLiteral("the start after it did not end normally: ") + r.log.right(2000);
                broken << checkWholeMovie(l.movies(), movie);
                if (movie.images.size() <= job.before.images.size()
                    || movie.images.mid(0, job.before.images.size()) != job.before.images)
                    broken << QStringLiteral("the start after it did not keep the whole images and append");
                if (const QStringList left = leftTemporaries(l.exeDir()) + leftTemporaries(l.movies()); !left.isEmpty())
                    broken << QStringLiteral("temporary files left after the start: ") + left.join(QLatin1Char(' '));
                const QByteArray ini = ReadBytes(l.ini());
                if (r.closed() && meaningfulLines(ini) != meaningfulLines(forBase(path.newTemplate, l)))
                    broken << QStringLiteral("Kestrune.ini is not the new file line by line after the next close");
                if (path.inPlace && !sameFile(l.ini(), l.link()))
                    broken << QStringLiteral("the second link no longer names Kestrune.ini after the next start");
                count(f, job, job.first, broken, QStringLiteral("next start"));
                return false;
            }
            const bool crash = job.mode == Mode::Crash;
            if (crash ? !(r.killed || r.exited) : !r.exited) {
                count(f, job, r, {QStringLiteral("the run did not end as it should: ") + r.log.right(2000)}, QString());
                return false;
            }
            broken << checkSettings(l, path, r, r.killed);
            // A kill or a dead disk may leave the start of one more image: the next start cuts it.
            const bool mayCut = job.mode != Mode::Transient;
            if (!movie.tailIsCutImage() || (!mayCut && !movie.tail.isEmpty()))
                broken << QStringLiteral("the movie holds a cut image or stray bytes before its end");
            else if (movie.tail.isEmpty())
                broken << checkWholeMovie(l.movies(), movie);
            // So are temporary files that a dead disk kept from being removed.
            const bool leftBehind = !movie.tail.isEmpty() || !leftTemporaries(l.exeDir()).isEmpty()
                                    || !leftTemporaries(l.movies()).isEmpty();
            if (broken.isEmpty() && leftBehind) {
                job.first = r;
                job.before = movie;
                job.restarting = true;
                return true;
            }
            count(f, job, r, broken, QString());
            return false;
        };
        runJobs(jobs, prepare, args, check);
        QStringList broken;
        for (Mode mode : {Mode::Transient, Mode::Lasting, Mode::Crash})
            broken << figures(path.name, mode).broken;
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // The recorder's settings and its movie at a first close, with some values spelled otherwise
    // than a close writes them: the old file of every run. Its base folder is written @BASE@.
    void prepareSettingsPaths()
    {
        const Layout &l = m_folders[0];
        const QByteArray seed = QStringLiteral("[Video]\nSource=%1\nAutorecord=1\nFrames=33\nMoviesFolder=%2/\n"
                                               "Root=%3/web/\nForceImage=0\nServer=0\nPrompt=0\nTime=09:00:00\n"
                                               "Password=\nRemoteKey=\n")
                                    .arg(m_source)
                                    .arg(l.movies(), l.base)
                                    .toUtf8();
        freshRecorderFolders(l, seed, false);
        const Run prime = child(l, "recorder", Mode::Transient, 0);
        QVERIFY2(prime.exited, qPrintable(prime.log));
        const QByteArray written = ReadBytes(l.ini()).replace(QFile::encodeName(l.base), kBase);
        QVERIFY(written.contains("[ComPort1]"));
        const QByteArray note = "; the user's own note\n\n";
        // Shrinking: values written longer than a close writes them.
        QByteArray shrinking = written;
        for (const auto &[from, to] : {std::pair<QByteArray, QByteArray>{"\nQuality=50\n", "\nQuality=0x32\n"},
                                       {"\nFrames=33\n", "\nFrames=20\n"},
                                       {"\nDays=7\n", "\nDays=07\n"},
                                       {"\nAutorecord=1\n", "\nAutorecord=2\n"},
                                       {"\nFontStyle=1\n", "\nFontStyle=257\n"}}) {
            QVERIFY2(shrinking.contains(from), from.constData());
            shrinking.replace(from, to);
        }
        // Growing: a value written shorter (5 ms reads as 33) and a key that the close adds.
        QByteArray growing = written;
        for (const auto &[from, to] : {std::pair<QByteArray, QByteArray>{"\nFrames=33\n", "\nFrames=5\n"},
                                       {"\nRemote=0\n", "\n"}}) {
            QVERIFY2(growing.contains(from), from.constData());
            growing.replace(from, to);
        }
        m_paths = {{QStringLiteral("settings replaced, growing"), false, true, note + growing, {}, {}, {}},
                   {QStringLiteral("settings replaced, shrinking"), false, false, note + shrinking, {}, {}, {}},
                   {QStringLiteral("settings in place, growing"), true, true, note + growing, {}, {}, {}},
                   {QStringLiteral("settings in place, shrinking"), true, false, note + shrinking, {}, {}, {}}};
        // The new file of each: what an unfaulted close makes of the old one. The calls of that run
        // give the values of N.
        QList<Job> jobs;
        for (int i = 0; i < m_paths.size(); ++i)
            jobs << Job{Mode::Transient, i, false, {}, {}};
        runJobs(
            jobs,
            [&](const Layout &at, Job &job) {
                const SettingsPath &p = m_paths[job.n];
                freshRecorderFolders(at, forBase(p.oldTemplate, at), p.inPlace);
            },
            [&](const Layout &at, Job &) { return childArgs(at, "recorder", Mode::Transient, 0); },
            [&](const Layout &at, Job &job, const Run &r) {
                SettingsPath &p = m_paths[job.n];
                p.counted = r;
                p.newTemplate = ReadBytes(at.ini()).replace(QFile::encodeName(at.base), kBase);
                if (!r.exited || !r.closed())
                    p.problems << QStringLiteral("the unfaulted run failed: ") + r.log.right(2000);
                if (p.newTemplate == p.oldTemplate)
                    p.problems << QStringLiteral("the close wrote the old file");
                if (p.inPlace && !sameFile(at.ini(), at.link()))
                    p.problems << QStringLiteral("the second link no longer names Kestrune.ini");
                const Movie m = readMovie(at.movies());
                p.problems << checkWholeMovie(at.movies(), m);
                if (m.images.size() < kImages)
                    p.problems << QStringLiteral("the movie holds too few images");
                else if (job.n == 0)
                    m_exported = ReadBytes(findMovie(at.movies()));
                return false;
            });
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"ffmpeg", "ffprobe"})
            if (!testsupport::haveProgram(QString::fromLatin1(tool)))
                QFAIL(qPrintable(QStringLiteral("The fault sweep needs %1 to check the movies and the AVI files, and "
                                                "%1 is not on PATH: install it (scripts/install-deps).")
                                     .arg(QLatin1String(tool))));
        QDir(m_home.path()).mkpath(QStringLiteral("Documents"));
        const int jobs = qEnvironmentVariableIsSet("KESTRUNE_SWEEP_JOBS")
                             ? qEnvironmentVariableIntValue("KESTRUNE_SWEEP_JOBS")
                             : QThread::idealThreadCount() / 2;
        for (int i = 0; i < std::max(1, jobs); ++i) {
            m_folders << Layout{m_dir.path() + QStringLiteral("/run%1").arg(i, 2, 10, QLatin1Char('0'))};
            QDir().mkpath(m_folders.last().base + QStringLiteral("/player"));
        }
        {
            testsupport::TestCamera cam(QStringLiteral("640x480@30:ball"));
            DeviceEnum e;
            for (int i = 0; i < e.Count(); ++i)
                if (e.FriendlyName(i) == QLatin1String("Test Camera 1"))
                    m_source = i;
        }
        QVERIFY(m_source >= 0);
        prepareSettingsPaths();
        // The movie the player exports in every run.
        const QByteArray movie = m_exported;
        const Movie m = splitMovie(movie);
        QVERIFY(m.tail.isEmpty() && m.images.size() >= kImages);
        m_movieImages = m.images;
        for (const Layout &l : m_folders)
            QVERIFY(WriteBytes(l.movieCopy(), movie));
    }

    void settingsReplacedGrowing() { sweepRecorder(0); }
    void settingsReplacedShrinking() { sweepRecorder(1); }
    void settingsInPlaceGrowing() { sweepRecorder(2); }
    void settingsInPlaceShrinking() { sweepRecorder(3); }

    void exportAsAvi()
    {
        const Layout &l0 = m_folders[0];
        QFile::remove(l0.avi());
        const Run counted = child(l0, "player", Mode::Transient, 0);
        QVERIFY2(counted.exited, qPrintable(counted.log));
        QCOMPARE(checkPlayer(l0, counted), QStringList());
        QCOMPARE(counted.boxes.size(), 1);
        const QString name = QStringLiteral("AVI export");
        QList<Job> jobs;
        for (Mode mode : {Mode::Transient, Mode::Lasting}) {
            figures(name, mode);
            for (long n : valuesOfN(counted, mode, true))
                jobs << Job{mode, n, false, {}, {}};
        }
        runJobs(
            jobs, [](const Layout &l, Job &) { QFile::remove(l.avi()); },
            [&](const Layout &l, Job &job) { return childArgs(l, "player", job.mode, job.n); },
            [&](const Layout &l, Job &job, const Run &r) {
                count(figures(name, job.mode), job, r, checkPlayer(l, r), QString());
                return false;
            });
        const QStringList broken = figures(name, Mode::Transient).broken + figures(name, Mode::Lasting).broken;
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // Every call of the list reached the program as a fault somewhere in the sweep.
    void everyCallIsFailed()
    {
        if (m_asked.toLong() > 0)
            QSKIP("a largest N leaves later calls out");
        QMap<QString, int> by;
        for (const Figures &f : m_figures)
            for (auto it = f.byCall.begin(); it != f.byCall.end(); ++it)
                if (f.mode != Mode::Crash)
                    by[it.key()] += it.value();
        QStringList never;
        for (const QString &call : callNames())
            if (by.value(call) == 0)
                never << call;
        QVERIFY2(never.isEmpty(), qPrintable(QStringLiteral("never failed: ") + never.join(QLatin1Char(' '))));
    }

    // The built recorder with the seam preloaded, its settings file written in place (it has a
    // second link) and the disk refusing the writes after a short one: SIGTERM still ends it, it
    // says that the settings were not stored, and the file is the old one byte for byte.
    void realRecorderSaysWhenSettingsAreNotStored()
    {
        const Layout &l = m_folders[0];
        const QByteArray oldIni = forBase(m_paths[3].oldTemplate, l);
        freshRecorderFolders(l, oldIni, true);
        QFile::copy(QStringLiteral(KESTRUNE_BIN), l.exe());
        QFile::setPermissions(l.exe(), QFile::permissions(l.exe()) | QFile::ExeOwner);
        testsupport::TestCamera cam(QStringLiteral("640x480@30:ball"));
        QProcessEnvironment env = cam.processEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SEAM_LIB));
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                       QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("FAULT_PATH"), QStringLiteral("=") + l.ini());
        env.insert(QStringLiteral("FAULT_CALLS"), QStringLiteral("pwrite"));
        env.insert(QStringLiteral("FAULT_NTH"), QStringLiteral("1"));
        env.insert(QStringLiteral("FAULT_TIMES"), QStringLiteral("2"));
        env.insert(QStringLiteral("FAULT_SHORT"), QStringLiteral("20"));
        env.insert(QStringLiteral("FAULT_ERRNO"), QStringLiteral("ENOSPC"));
        const QString log = l.base + QStringLiteral("/fault.log");
        QFile::remove(log);
        env.insert(QStringLiteral("FAULT_LOG"), log);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(l.exe(), {});
        QVERIFY(p.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (findMovie(l.movies()).isEmpty() && p.state() == QProcess::Running && clock.elapsed() < 60000)
            p.waitForFinished(10);
        QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
        ::kill(pid_t(p.processId()), SIGTERM);
        clock.restart();
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("Unable to write to " + QFile::encodeName(l.ini())), err.constData());
        const QByteArray faults = ReadBytes(log);
        QVERIFY2(faults.contains(" SHORT 20") && faults.contains(" FAULT "), faults.constData());
        QCOMPARE(ReadBytes(l.ini()), oldIni);
        QVERIFY(sameFile(l.ini(), l.link()));
    }

    // The table: runs, faults by call and promises broken, for each path and kind of fault.
    void cleanupTestCase()
    {
        int runs = 0, faulted = 0, broken = 0;
        for (const Figures &f : m_figures) {
            QStringList calls;
            int faults = 0;
            for (const QString &call : callNames())
                if (f.byCall.value(call) > 0) {
                    calls << QStringLiteral("%1 %2").arg(call).arg(f.byCall.value(call));
                    faults += f.byCall.value(call);
                }
            qInfo("sweep | %s | %s | %d runs | %d faults in %d runs: %s | %lld promises broken", qPrintable(f.path),
                  modeName(f.mode), f.runs, faults, f.faulted, qPrintable(calls.join(QStringLiteral(", "))),
                  qsizetype(f.broken.size()));
            runs += f.runs;
            faulted += f.faulted;
            broken += int(f.broken.size());
        }
        qInfo("sweep | total | %d runs | %d with a fault | %d promises broken", runs, faulted, broken);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0)
        return runOne(argc, argv);
    QApplication app(argc, argv);
    TestFaultSweep test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fault_sweep.moc"
