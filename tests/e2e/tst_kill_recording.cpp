// Kestrune recording from the test camera at 33 ms is killed (SIGKILL) at random moments, during
// start-up, between frames and in the middle of an append, and started again each time. The movie
// never holds a cut image except possibly its last one, a restart never changes what was whole
// before the kill, and at the end ffmpeg decodes every image without an error. KESTRUNE_KILLS sets
// the number of kills (5 unless set; scripts/killtest runs 30). Also: a file-size limit met while
// recording.
#include "platform/capture/device_enum.h"
#include "platform/jpeg/jpeg_codec.h"
#include "recorder/logic/movie_file.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_camera.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace kestrune;

namespace {

using testsupport::ReadBytes;

// The movie split into images: whole is how many whole images it starts with and wholeBytes
// their length; cut whether a cut image follows them; ok false when anything else follows (stray
// bytes, or a cut image with another after it).
struct Scan {
    int whole = 0;
    qsizetype wholeBytes = 0;
    bool cut = false;
    bool ok = true;
};

Scan scanMovie(const QByteArray &movie)
{
    Scan s;
    qsizetype at = 0;
    while (at < movie.size()) {
        if (movie.size() - at < 2) {
            s.cut = movie.at(at) == '\xFF';
            s.ok = s.cut;
            return s;
        }
        if (!movie.mid(at, 2).startsWith("\xFF\xD8")) {
            s.ok = false;
            return s;
        }
        const qsizetype end = movie.indexOf(QByteArrayView("\xFF\xD9", 2), at + 2);
        // A start-of-image marker before the end of this one: the image was cut and another
        // followed it (the markers never occur inside an image of ours).
        const qsizetype next = movie.indexOf(QByteArrayView("\xFF\xD8", 2), at + 2);
        if (next >= 0 && (end < 0 || next < end)) {
            s.ok = false;
            return s;
        }
        if (end < 0) {
            s.cut = true;
            return s;
        }
        ++s.whole;
        at = end + 2;
        s.wholeBytes = at;
    }
    return s;
}

QStringList hiddenTemporaries(const QStringList &folders)
{
    QStringList found;
    for (const QString &folder : folders)
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".tmp")))
                found << folder + QLatin1Char('/') + name;
    return found;
}

// Kestrune copied into a fresh executable folder, set to record from the test camera at 33 ms
// into its own movies folder, with the web image forced, in a temporary HOME.
struct RecorderSetup {
    testsupport::TempHome home;
    testsupport::TestCamera cam{QStringLiteral("640x480@30:ball")};
    QTemporaryDir exeDir;
    QString exe, movies, web;
    QProcessEnvironment env;
    bool ok = false;

    RecorderSetup()
    {
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        int source = -1;
        {
            DeviceEnum e;
            for (int i = 0; i < e.Count(); ++i)
                if (e.FriendlyName(i) == QLatin1String("Test Camera 1"))
                    source = i;
        }
        exe = exeDir.path() + QStringLiteral("/Kestrune");
        movies = home.path() + QStringLiteral("/movies");
        web = home.path() + QStringLiteral("/web");
        QFile ini(exeDir.path() + QStringLiteral("/Kestrune.ini"));
        ok = source >= 0 && QFile::copy(QStringLiteral(KESTRUNE_BIN), exe) && QDir().mkpath(movies) && QDir().mkpath(web)
             && ini.open(QIODevice::WriteOnly);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
        ini.write(QStringLiteral("[Video]\nSource=%1\nAutorecord=1\nFrames=33\nMoviesFolder=%2/\nSnapshots=%2/\n"
                                 "Root=%3/\nForceImage=1\nPrompt=0\nServer=0\n")
                      .arg(source)
                      .arg(movies, web)
                      .toUtf8());
        env = cam.processEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    bool ready() const { return ok; }
};

} // namespace

class TestKillRecording : public QObject {
    Q_OBJECT
private slots:
    void killedWhileRecording()
    {
        if (!testsupport::haveProgram(QStringLiteral("ffmpeg")))
            QFAIL("ffmpeg is needed (scripts/install-deps installs every test peer)");
        const int kills = qEnvironmentVariableIsSet("KESTRUNE_KILLS") ? qEnvironmentVariableIntValue("KESTRUNE_KILLS") : 5;
        QVERIFY(kills > 0);
        RecorderSetup setup;
        QVERIFY(setup.ready());
        const QString exe = setup.exe, movies = setup.movies, web = setup.web;
        QTemporaryDir &exeDir = setup.exeDir;
        const QProcessEnvironment env = setup.env;

        QString movie;
        auto findMovie = [&] {
            if (movie.isEmpty()) {
                const QStringList files = QDir(movies).entryList({QStringLiteral("*-movie.mjpeg")}, QDir::Files);
                if (!files.isEmpty())
                    movie = movies + QLatin1Char('/') + files.first();
            }
            return movie;
        };
        auto start = [&](QProcess &p) {
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(exe, {});
            return p.waitForStarted();
        };
        // Waits until the movie holds more than `bytes` bytes, while the program runs.
        auto waitForGrowth = [&](QProcess &p, qint64 bytes) {
            QElapsedTimer clock;
            clock.start();
            while (p.state() == QProcess::Running && clock.elapsed() < 60000) {
                if (!findMovie().isEmpty() && QFileInfo(movie).size() > bytes)
                    return true;
                p.waitForFinished(2);
            }
            return false;
        };

        QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
        QByteArray whole; // every whole image so far: each later movie starts with them
        QByteArray seen;  // the movie after the latest kill
        int started = 0;  // images whose writing began, as the movie showed after each kill
        int cutByKill = 0;
        int killsAtStartUp = 0;
        for (int k = 0; k < kills; ++k) {
            QProcess p;
            QVERIFY(start(p));
            // Every fifth kill falls into start-up; of the others, every second one is aimed at an
            // append seen under way (the movie not ending on an end-of-image marker), the rest fall
            // at a random moment of recording.
            if (k % 5 == 4) {
                p.waitForFinished(int(random.bounded(1500)));
                ++killsAtStartUp;
            } else if (k % 2 == 1) {
                QVERIFY2(waitForGrowth(p, seen.size()), "the recorder did not record");
                QFile f(movie);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QElapsedTimer clock;
                clock.start();
                while (clock.elapsed() < 10000 && p.state() == QProcess::Running) {
                    const qint64 size = f.size();
                    if (size > 2 && f.seek(size - 2) && f.read(2) != QByteArray("\xFF\xD9", 2))
                        break;
                }
            } else {
                QVERIFY2(waitForGrowth(p, seen.size()), "the recorder did not record");
                QElapsedTimer clock;
                clock.start();
                const qint64 delay = random.bounded(600);
                while (clock.elapsed() < delay && p.state() == QProcess::Running)
                    p.waitForFinished(1);
            }
            QVERIFY2(p.state() == QProcess::Running, "the recorder ended by itself");
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(30000));
            if (findMovie().isEmpty())
                continue;
            const QByteArray now = ReadBytes(movie);
            if (now == seen)
                continue; // killed before anything was written
            seen = now;
            QVERIFY2(now.startsWith(whole), qPrintable(QStringLiteral("kill %1: earlier images changed").arg(k + 1)));
            const Scan s = scanMovie(now);
            QVERIFY2(s.ok, qPrintable(QStringLiteral("kill %1: a cut image inside the movie").arg(k + 1)));
            started += s.whole - scanMovie(whole).whole + (s.cut ? 1 : 0);
            cutByKill += s.cut ? 1 : 0;
            whole = now.left(s.wholeBytes);
        }

        // A last run that ends normally.
        QProcess last;
        QVERIFY(start(last));
        QVERIFY2(waitForGrowth(last, seen.size() + 4 * 1024), "the recorder did not record");
        ::kill(pid_t(last.processId()), SIGTERM);
        QVERIFY(last.waitForFinished(60000));
        QCOMPARE(last.exitStatus(), QProcess::NormalExit);

        const QByteArray result = ReadBytes(movie);
        QVERIFY(result.startsWith(whole));
        const Scan s = scanMovie(result);
        QVERIFY(s.ok && !s.cut);
        QCOMPARE(s.wholeBytes, result.size());
        const int appendedLast = s.whole - scanMovie(whole).whole;
        // Each kill cost at most the one image it cut.
        QCOMPARE(s.whole, started + appendedLast - cutByKill);
        QVERIFY(cutByKill <= kills);
        QCOMPARE(hiddenTemporaries({movies, web, exeDir.path(), exeDir.path() + QStringLiteral("/Tovaline")}), QStringList());

        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                QStringLiteral("mjpeg"), QStringLiteral("-i"), movie, QStringLiteral("-f"),
                                                QStringLiteral("null"), QStringLiteral("-")});
        QVERIFY(ffmpeg.waitForFinished(120000));
        const QByteArray errors = ffmpeg.readAllStandardError() + ffmpeg.readAllStandardOutput();
        QVERIFY2(ffmpeg.exitCode() == 0 && errors.trimmed().isEmpty(), errors.constData());
        qInfo("%d kills (%d during start-up), %d of them cut an image; %d whole images", kills, killsAtStartUp,
              cutByKill, s.whole);
    }

    // A file-size limit that the day's movie reaches at its next append: the program is not ended
    // by the limit (SIGXFSZ), the failed append is cut back, and SIGTERM still ends it normally.
    void fileSizeLimitWhileRecording()
    {
        RecorderSetup setup;
        QVERIFY(setup.ready());
        // The limit leaves room for the player copy; the movie is filled with whole images up to
        // 512 bytes below it (the last one padded with a comment), so any frame appended meets it.
        const qint64 limit = QFileInfo(QStringLiteral(TOVALINE_BIN)).size() + 256 * 1024;
        const QByteArray image = EncodeJpeg(MakePicture(64, 48), 50);
        QVERIFY(image.size() > 100 && image.size() < 4096);
        QByteArray filled;
        while (limit - filled.size() - image.size() > 8192)
            filled += image;
        const qint64 pad = limit - filled.size() - 512 - image.size() - 4;
        QVERIFY(pad >= 0 && pad < 65000);
        const quint16 length = quint16(pad + 2);
        filled += image.left(2) + QByteArray("\xFF\xFE") + char(length >> 8) + char(length & 0xFF) + QByteArray(pad, 'x')
                  + image.mid(2);
        QCOMPARE(limit - filled.size(), qint64(512));
        const QString movie = setup.movies + QLatin1Char('/') + MovieFileName(QDate::currentDate(), false);
        QFile f(movie);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(filled) == filled.size());
        f.close();

        QProcess p;
        p.setProcessEnvironment(setup.env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setChildProcessModifier([limit] {
            const rlimit l = {rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &l);
        });
        p.start(setup.exe, {});
        QVERIFY(p.waitForStarted());
        // The web image is written by the appending tick just before its append.
        QElapsedTimer clock;
        clock.start();
        const QString webImage = setup.web + QStringLiteral("/image1.jpg");
        while (!QFileInfo::exists(webImage) && p.state() == QProcess::Running && clock.elapsed() < 60000)
            p.waitForFinished(5);
        QVERIFY2(QFileInfo::exists(webImage), "no appending tick");
        QVERIFY2(!p.waitForFinished(3000), "the recorder ended at the file-size limit");
        QVERIFY(ReadBytes(movie) == filled);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(ReadBytes(movie) == filled);
    }
};

QTEST_GUILESS_MAIN(TestKillRecording)
#include "tst_kill_recording.moc"
