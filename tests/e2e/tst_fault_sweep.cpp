// The fault sweep: the recorder records the test camera and its window is closed, then the player
// exports the movie as AVI, each run in a process of its own with the Nth I/O call on the movie,
// the settings file or the AVI failed, for N = 1, 2, 3, ... After each run: the movie holds whole
// images only (ffmpeg silent, every image decoded), Kestrune.ini is the old file or the new one
// byte for byte, the AVI is reported failed or plays, and the user was told whenever something
// was not stored. The settings are swept twice: replaced beside the file, and written in place
// (the file has a second link). KESTRUNE_SWEEP_CALLS: "all" (scripts/faultsweep), a largest N,
// or unset for a few values of N per path.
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
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

constexpr int kImages = 4; // images the recorder appends before its window is closed

// The calls swept: every write-side call of the seam.
const char *const kCalls = "open,write,pwrite,writev,ftruncate,fsync,rename,link,unlink,fallocate,close";

// The folders of one run, the same for every run so that the settings written are the same.
struct Layout {
    QString base;
    QString exe() const { return base + QStringLiteral("/exe/Kestrune"); }
    QString ini() const { return base + QStringLiteral("/exe/Kestrune.ini"); }
    QString link() const { return base + QStringLiteral("/exe/second.ini"); }
    QString movies() const { return base + QStringLiteral("/movies"); }
    QString playerExe() const { return base + QStringLiteral("/player/Tovaline"); }
    QString movieCopy() const { return base + QStringLiteral("/player/movie.mjpeg"); }
    QString avi() const { return base + QStringLiteral("/player/out.avi"); }
};

QString findMovie(const QString &folder)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("*-movie.mjpeg")}, QDir::Files);
    return files.isEmpty() ? QString() : folder + QLatin1Char('/') + files.first();
}

// The images of a movie; false when anything but whole images follow one another.
bool splitImages(const QByteArray &movie, QList<QByteArray> *images)
{
    qsizetype at = 0;
    while (at < movie.size()) {
        if (!movie.mid(at, 2).startsWith("\xFF\xD8"))
            return false;
        const qsizetype end = movie.indexOf(QByteArrayView("\xFF\xD9", 2), at + 2);
        const qsizetype next = movie.indexOf(QByteArrayView("\xFF\xD8", 2), at + 2);
        if (end < 0 || (next >= 0 && next < end))
            return false;
        images->append(movie.mid(at, end + 2 - at));
        at = end + 2;
    }
    return true;
}

// ---- the runs, each in a child process ----

void out(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// Records the test camera until the movie holds kImages more images (or 15 s pass), with the seam
// armed, then closes the window as a user would, again after a refused close (at most 3 times).
int runRecorder(const Layout &l, long nth, int error)
{
    testsupport::TestCamera cam(QStringLiteral("640x480@30:ball"));
    SetAppExecutablePathForTests(l.exe());
    testsupport::ModalWatch boxes;
    bool closed = false;
    {
        kestrune::TForm1 form;
        QObject::connect(&form, &kestrune::TForm1::FormClosed, [&] { closed = true; });
        form.show();
        // The movies, the settings file and the files that replace it.
        const QByteArray paths = QFile::encodeName(l.movies() + QLatin1Char('/')) + ":=" + QFile::encodeName(l.ini())
                                 + ":" + QFile::encodeName(l.base + QStringLiteral("/exe/.Kestrune.ini."));
        fault_seam_log(QFile::encodeName(l.base + QStringLiteral("/calls.log")).constData());
        fault_seam_arm(kCalls, paths.constData(), nth, 1, error, -1);
        const auto images = [&] {
            const QString movie = findMovie(l.movies());
            QList<QByteArray> found;
            splitImages(ReadBytes(movie), &found);
            return found.size();
        };
        QElapsedTimer clock;
        clock.start();
        while (images() < kImages && clock.elapsed() < 15000)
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
int runPlayer(const Layout &l, long nth, int error)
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
        fault_seam_log(QFile::encodeName(l.base + QStringLiteral("/calls.log")).constData());
        fault_seam_arm(kCalls, ("=" + QFile::encodeName(l.avi())).constData(), nth, 1, error, -1);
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
    // --run recorder|player BASE NTH ERRNO
    if (argc < 6)
        return 2;
    QApplication app(argc, argv);
    Layout l{QString::fromLocal8Bit(argv[3])};
    const long nth = std::strtol(argv[4], nullptr, 10);
    const int error = int(std::strtol(argv[5], nullptr, 10));
    return std::strcmp(argv[2], "recorder") == 0 ? runRecorder(l, nth, error) : runPlayer(l, nth, error);
}

// ---- the sweep ----

struct Run {
    bool ok = false; // the child ended normally
    QStringList boxes;
    QStringList closes;
    long calls = 0, faults = 0;
    QString log;
};

Run parse(const QByteArray &output, bool exited)
{
    Run r;
    r.ok = exited;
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
    return r;
}

// The values of N a sweep of a path with `count` calls tries.
QList<long> valuesOfN(long count)
{
    const QByteArray asked = qgetenv("KESTRUNE_SWEEP_CALLS");
    QList<long> ns;
    if (asked == "all" || asked.toLong() > 0) {
        const long last = asked == "all" ? count + 1 : std::min(count + 1, asked.toLong());
        for (long n = 1; n <= last; ++n)
            ns << n;
        return ns;
    }
    for (long n : {1L, 2L, count / 4, count / 2, 3 * count / 4, count - 1, count, count + 1})
        if (n >= 1 && !ns.contains(n))
            ns << n;
    return ns;
}

struct Figures {
    QString path;
    int runs = 0;
    int faulted = 0;
    QStringList broken;
};

} // namespace

class TestFaultSweep : public QObject {
    Q_OBJECT
private:
    testsupport::TempHome m_home;
    QTemporaryDir m_dir;
    Layout m_layout;
    QByteArray m_oldIni, m_newIni;
    QList<QByteArray> m_movieImages;
    QList<Figures> m_figures;

    // The call that the last run failed, as the seam logged it.
    QString faultLine() const
    {
        for (const QByteArray &line : ReadBytes(m_layout.base + QStringLiteral("/calls.log")).split('\n'))
            if (line.contains(" FAULT "))
                return QString::fromUtf8(line);
        return QString();
    }

    Run child(const char *which, long nth)
    {
        QFile::remove(m_layout.base + QStringLiteral("/calls.log"));
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run"), QString::fromLatin1(which), m_layout.base, QString::number(nth),
                 QString::number(EIO)});
        const bool finished = p.waitForFinished(120000);
        if (!finished)
            p.kill();
        p.waitForFinished();
        const QByteArray err = p.readAllStandardError();
        Run r = parse(p.readAllStandardOutput(), finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0);
        if (!r.ok)
            r.log += QString::fromUtf8(err.right(4000));
        return r;
    }

    // A fresh executable folder holding `ini` (with a second link when inPlace), an empty movies folder.
    void freshRecorderFolders(const QByteArray &ini, bool inPlace)
    {
        QDir(m_layout.base + QStringLiteral("/exe")).removeRecursively();
        QDir(m_layout.movies()).removeRecursively();
        QDir().mkpath(m_layout.base + QStringLiteral("/exe"));
        QDir().mkpath(m_layout.movies());
        WriteBytes(m_layout.ini(), ini);
        if (inPlace)
            QVERIFY(::link(QFile::encodeName(m_layout.ini()).constData(), QFile::encodeName(m_layout.link()).constData()) == 0);
    }

    // What was broken in a recorder run; empty when every promise held.
    QStringList checkRecorder(const Run &r)
    {
        QStringList broken;
        if (!r.ok)
            return {QStringLiteral("the run did not end normally: ") + r.log.right(2000)};
        const QString movie = findMovie(m_layout.movies());
        if (!movie.isEmpty()) {
            QList<QByteArray> images;
            if (!splitImages(ReadBytes(movie), &images))
                broken << QStringLiteral("the movie holds a cut image or stray bytes");
            for (const QByteArray &image : images) {
                Picture p;
                if (!DecodeJpeg(image, &p) || p.size() != QSize(424, 318)) {
                    broken << QStringLiteral("an image does not decode");
                    break;
                }
            }
            QByteArray ffmpeg;
            const int rc = testsupport::runCommand(QStringLiteral("ffmpeg"),
                                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                    QStringLiteral("mjpeg"), QStringLiteral("-i"), movie,
                                                    QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                                   &ffmpeg);
            if (rc != 0 || !ffmpeg.trimmed().isEmpty())
                broken << QStringLiteral("ffmpeg: ") + QString::fromUtf8(ffmpeg.left(300));
        }
        const QByteArray ini = ReadBytes(m_layout.ini());
        const bool closed = !r.closes.isEmpty() && r.closes.last().endsWith(QLatin1String("done"));
        const bool refused = r.closes.size() > 1 || !closed;
        // The settings file's own error, or the serial section's, which is written first.
        const bool toldSettings = std::any_of(r.boxes.begin(), r.boxes.end(), [](const QString &b) {
            return b.startsWith(QLatin1String("Unable to write to")) || b == QLatin1String("Failed to store settings");
        });
        if (closed && ini != m_newIni)
            broken << QStringLiteral("Kestrune.ini is not the new file after the close");
        if (!closed && ini != m_newIni && ini != m_oldIni)
            broken << QStringLiteral("Kestrune.ini is neither the old file nor the new one");
        if (refused && !toldSettings)
            broken << QStringLiteral("the settings were not stored and nobody said so");
        return broken;
    }

    QStringList checkPlayer(const Run &r)
    {
        if (!r.ok)
            return {QStringLiteral("the run did not end normally: ") + r.log.right(2000)};
        const QString complete = QStringLiteral("The AVI Export ") + m_layout.avi() + QStringLiteral(" is complete.");
        if (r.boxes.isEmpty())
            return {QStringLiteral("the export ended without a word")};
        if (!r.boxes.contains(complete))
            return {}; // reported failed
        QStringList broken;
        if (r.boxes.size() != 1)
            broken << QStringLiteral("\"complete\" beside an error: ") + r.boxes.join(QStringLiteral(" | "));
        if (testsupport::FfprobeFrameCount(m_layout.avi()) != m_movieImages.size() - 1)
            broken << QStringLiteral("reported complete, but ffprobe does not read every frame");
        QByteArray ffmpeg;
        const int rc = testsupport::runCommand(QStringLiteral("ffmpeg"),
                                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                m_layout.avi(), QStringLiteral("-f"), QStringLiteral("null"),
                                                QStringLiteral("-")},
                                               &ffmpeg);
        if (rc != 0 || !ffmpeg.trimmed().isEmpty())
            broken << QStringLiteral("reported complete, but ffmpeg: ") + QString::fromUtf8(ffmpeg.left(300));
        return broken;
    }

    void sweepRecorder(const QString &name, bool inPlace)
    {
        freshRecorderFolders(m_oldIni, inPlace);
        const Run count = child("recorder", 0);
        QVERIFY2(count.ok, qPrintable(count.log));
        QCOMPARE(checkRecorder(count), QStringList());
        Figures f;
        f.path = name;
        for (long n : valuesOfN(count.calls)) {
            freshRecorderFolders(m_oldIni, inPlace);
            const Run r = child("recorder", n);
            ++f.runs;
            f.faulted += r.faults > 0 ? 1 : 0;
            for (const QString &b : checkRecorder(r))
                f.broken << QStringLiteral("N=%1: %2 [boxes: %3] [%4]").arg(n).arg(b, r.boxes.join(QStringLiteral(" | ")), faultLine());
        }
        m_figures << f;
        QVERIFY2(f.broken.isEmpty(), qPrintable(f.broken.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram(QStringLiteral("ffmpeg")) || !testsupport::haveProgram(QStringLiteral("ffprobe")))
            QSKIP("ffmpeg and ffprobe are needed");
        QDir(m_home.path()).mkpath(QStringLiteral("Documents"));
        m_layout.base = m_dir.path();
        QDir().mkpath(m_layout.base + QStringLiteral("/player"));
        int source = -1;
        {
            testsupport::TestCamera cam(QStringLiteral("640x480@30:ball"));
            DeviceEnum e;
            for (int i = 0; i < e.Count(); ++i)
                if (e.FriendlyName(i) == QLatin1String("Test Camera 1"))
                    source = i;
        }
        QVERIFY(source >= 0);
        // A first close writes every key; the file it leaves, with a few values spelled otherwise
        // than a close writes them, is the old file of every run, and the file the close writes
        // then is the new one.
        const QByteArray seed = QStringLiteral("[Video]\nSource=%1\nAutorecord=1\nFrames=33\nMoviesFolder=%2/\n"
                                               "Root=%3/web/\nForceImage=0\nServer=0\nPrompt=0\nTime=09:00:00\n"
                                               "Password=\nRemoteKey=\n")
                                    .arg(source)
                                    .arg(m_layout.movies(), m_layout.base)
                                    .toUtf8();
        freshRecorderFolders(seed, false);
        const Run prime = child("recorder", 0);
        QVERIFY2(prime.ok, qPrintable(prime.log));
        m_newIni = ReadBytes(m_layout.ini());
        QVERIFY(m_newIni.contains("[ComPort1]"));
        m_oldIni = m_newIni;
        for (const auto &[from, to] : {std::pair<QByteArray, QByteArray>{"\nQuality=50\n", "\nQuality=0x32\n"},
                                       {"\nFrames=33\n", "\nFrames=20\n"},
                                       {"\nDays=7\n", "\nDays=07\n"},
                                       {"\nAutorecord=1\n", "\nAutorecord=2\n"},
                                       {"\nFontStyle=1\n", "\nFontStyle=257\n"}}) {
            QVERIFY2(m_oldIni.contains(from), from.constData());
            m_oldIni.replace(from, to);
        }
        m_oldIni.prepend("; the user's own note\n");
        m_newIni.prepend("; the user's own note\n");

        // The movie the player exports in every run.
        freshRecorderFolders(m_oldIni, false);
        const Run count = child("recorder", 0);
        QVERIFY2(count.ok, qPrintable(count.log));
        QCOMPARE(ReadBytes(m_layout.ini()), m_newIni);
        const QByteArray movie = ReadBytes(findMovie(m_layout.movies()));
        QVERIFY(splitImages(movie, &m_movieImages));
        QVERIFY(m_movieImages.size() >= kImages);
        QVERIFY(WriteBytes(m_layout.movieCopy(), movie));
    }

    void recordAndCloseReplacingTheSettings() { sweepRecorder(QStringLiteral("record, close (settings replaced)"), false); }

    void recordAndCloseWritingTheSettingsInPlace()
    {
        sweepRecorder(QStringLiteral("record, close (settings in place)"), true);
    }

    void exportAsAvi()
    {
        QFile::remove(m_layout.avi());
        const Run count = child("player", 0);
        QVERIFY2(count.ok, qPrintable(count.log));
        QCOMPARE(checkPlayer(count), QStringList());
        QCOMPARE(count.boxes.size(), 1);
        Figures f;
        f.path = QStringLiteral("AVI export");
        for (long n : valuesOfN(count.calls)) {
            QFile::remove(m_layout.avi());
            const Run r = child("player", n);
            ++f.runs;
            f.faulted += r.faults > 0 ? 1 : 0;
            for (const QString &b : checkPlayer(r))
                f.broken << QStringLiteral("N=%1: %2 [%3]").arg(n).arg(b, faultLine());
        }
        m_figures << f;
        QVERIFY2(f.broken.isEmpty(), qPrintable(f.broken.join(QLatin1Char('\n'))));
    }

    // The built recorder with the seam preloaded, its settings file written in place (it has a
    // second link) and the disk refusing the writes after a short one: SIGTERM still ends it, it
    // says that the settings were not stored, and the file is the old one byte for byte.
    void realRecorderSaysWhenSettingsAreNotStored()
    {
        freshRecorderFolders(m_oldIni, true);
        QFile::copy(QStringLiteral(KESTRUNE_BIN), m_layout.exe());
        QFile::setPermissions(m_layout.exe(), QFile::permissions(m_layout.exe()) | QFile::ExeOwner);
        testsupport::TestCamera cam(QStringLiteral("640x480@30:ball"));
        QProcessEnvironment env = cam.processEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SEAM_LIB));
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                       QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("FAULT_PATH"), QStringLiteral("=") + m_layout.ini());
        env.insert(QStringLiteral("FAULT_CALLS"), QStringLiteral("pwrite"));
        env.insert(QStringLiteral("FAULT_NTH"), QStringLiteral("1"));
        env.insert(QStringLiteral("FAULT_TIMES"), QStringLiteral("2"));
        env.insert(QStringLiteral("FAULT_SHORT"), QStringLiteral("20"));
        env.insert(QStringLiteral("FAULT_ERRNO"), QStringLiteral("ENOSPC"));
        const QString log = m_layout.base + QStringLiteral("/fault.log");
        QFile::remove(log);
        env.insert(QStringLiteral("FAULT_LOG"), log);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(m_layout.exe(), {});
        QVERIFY(p.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (findMovie(m_layout.movies()).isEmpty() && p.state() == QProcess::Running && clock.elapsed() < 60000)
            p.waitForFinished(10);
        QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
        ::kill(pid_t(p.processId()), SIGTERM);
        clock.restart();
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("Unable to write to " + QFile::encodeName(m_layout.ini())), err.constData());
        const QByteArray faults = ReadBytes(log);
        QVERIFY2(faults.contains(" SHORT 20") && faults.contains(" FAULT "), faults.constData());
        QCOMPARE(ReadBytes(m_layout.ini()), m_oldIni);
    }

    void cleanupTestCase()
    {
        int runs = 0, faulted = 0, broken = 0;
        for (const Figures &f : m_figures) {
            qInfo("%s: %d runs, %d faults injected, %lld promises broken", qPrintable(f.path), f.runs, f.faulted,
                  qsizetype(f.broken.size()));
            runs += f.runs;
            faulted += f.faulted;
            broken += int(f.broken.size());
        }
        qInfo("sweep: %d runs, %d faults injected, %d promises broken", runs, faulted, broken);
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
