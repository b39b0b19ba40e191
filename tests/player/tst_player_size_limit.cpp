// The player's main block under a file-size limit (ulimit -f 2048) with the limit's signal at its
// default action: an uncompressed export past the limit is a write error the player reports, and
// the player goes on and saves its settings at the close.
#include "player/window/form1.h"
#include "platform/core/app_paths.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr rlim_t kLimit = 2048 * 1024; // ulimit -f 2048: five uncompressed frames and a bit

QString g_avi;

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Installed when the main block creates its application: the save dialog gets the AVI's name,
// every box is printed and answered, and once the window shows with its movie the whole movie is
// exported and the window closed.
void drive()
{
    auto *watch = new testsupport::ModalWatch(testsupport::ModalWatch::Answer([](QWidget *w) {
        if (auto *files = qobject_cast<QFileDialog *>(w)) {
            files->selectFile(g_avi);
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            say(QStringLiteral("box: ") + box->text());
            QMetaObject::invokeMethod(box->buttons().constFirst(), "click", Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        }
        return true;
    }));
    QObject::connect(qApp, &QObject::destroyed, [watch] { delete watch; });
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
        tovaline::TForm1 *w = tovaline::Form1;
        if (!w || !w->isVisible() || w->MovieFileName.isEmpty())
            return;
        poll->stop();
        w->ProgressBar1MouseDown(Qt::RightButton, Qt::NoModifier, w->ProgressBar1->width(), 7); // the end marker
        w->mnuExportAsAVIClick();
        say(QStringLiteral("export ended"));
        w->close();
    });
    poll->start();
}

int runChild(const QString &exePath, const QString &movie, const QString &avi)
{
    SetAppExecutablePathForTests(exePath);
    g_avi = avi;
    qAddPreRoutine(drive);
    QByteArray name("Tovaline"), path = movie.toLocal8Bit();
    char *argv[] = {name.data(), path.data(), nullptr};
    return PlayerMain(2, argv);
}

} // namespace

class TestPlayerSizeLimit : public QObject {
    Q_OBJECT

private slots:
    void exportPastTheFileSizeLimit()
    {
        testsupport::TempHome home;
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("Tovaline")), ini = exe + QStringLiteral(".ini");
        const QString movie = dir.filePath(QStringLiteral("movie.mjpeg")), avi = dir.filePath(QStringLiteral("out.avi"));
        QByteArray bytes;
        for (int i = 0; i < 3; ++i)
            for (const QByteArray &frame : testsupport::FramesABCD())
                bytes += frame;
        QVERIFY(testsupport::WriteBytes(movie, bytes));
        QVERIFY(testsupport::WriteBytes(ini, "[Player]\nVidOpts=0\n")); // uncompressed, no options dialog

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit = {kLimit, kLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), exe, movie, avi});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForFinished(120000), "the player did not end");
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by a signal\n") + out));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("box: Error during Write to AVI File.\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("export ended")), qPrintable(out));
        QVERIFY(QFileInfo(avi).size() <= qint64(kLimit));
        // The close after it wrote the settings.
        const QByteArray settings = testsupport::ReadBytes(ini);
        QVERIFY2(settings.contains("Frames=100") && settings.contains("VidOpts=0") && settings.contains("FPS=1"),
                 settings.constData());
    }
};

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    QApplication app(argc, argv);
    TestPlayerSizeLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_size_limit.moc"
