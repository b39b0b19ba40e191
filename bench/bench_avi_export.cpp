// Uncompressed AVI export of a 2,000-frame movie through the player's window, in frames per second,
// beside ffmpeg turning the same movie into an uncompressed BGR24 AVI. Prints the medians of three
// runs each, in one table.
#include "bench/bench_table.h"
#include "player/window/form1.h"

#include "platform/core/app_paths.h"
#include "platform/jpeg/jpeg_codec.h"

#include <QAbstractButton>
#include <QAction>
#include <QProgressBar>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tovaline;

using tovaline::TForm1;

namespace {

// Every export run and every ffmpeg run covers this many frames, and ffmpeg's rate is taken as
// this count over its elapsed seconds, since the ffmpeg call gives back no frame count.
constexpr int kFrames = 2000;
// Three runs, so Median returns the second smallest of the three rates.
constexpr int kRuns = 3;

// The pattern shifts with n, so each of the 50 pictures differs; values wrap through uchar, e.g.
// at x = 423 and n = 0 the first byte is 423 * 255 / 424 = 254.
Picture BenchPicture(int n)
{
    Picture p = MakePicture(424, 318);
    for (int y = 0; y < 318; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < 424; ++x) {
            row[3 * x] = uchar((x + 3 * n) * 255 / 424);
            row[3 * x + 1] = uchar((y * 7 + x * n) & 0xFF);
            row[3 * x + 2] = uchar((x ^ y) + n);
        }
    }
    return p;
}

// Takes the vector by value so sorting leaves the caller's order alone; with an even count it
// returns the upper of the two middle values.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Answers the save dialog with path and the completion message with OK.
void AnswerDialogs(const QString &path, QTimer &timer)
{
    // A 1 ms interval lets the timer fire inside the modal event loops that the export opens,
    // which keep mnuExportAsAVIClick from returning until they close.
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [path] {
        QWidget *w = QApplication::activeModalWidget();
        // The "answered" flag keeps later ticks from selecting or clicking again while a dialog is
        // still closing.
        if (!w || !w->isVisible() || w->property("answered").toBool())
            return;
        w->setProperty("answered", true);
        if (auto *files = qobject_cast<QFileDialog *>(w)) {
            files->selectFile(path);
            // Queued, so accept runs from the dialog's own event loop after this slot returns.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            // Prefers the OK button and falls back to Yes when the box has no OK.
            QAbstractButton *b = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::Yes);
            QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        }
    });
    timer.start();
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the form still works offscreen; a platform already set in the environment
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Cleared again before the table is printed, once every form is gone.
    SetAppExecutablePathForTests(dir.filePath(QStringLiteral("Tovaline")));

    // The movie: 2,000 frames, 50 different pictures in turn.
    const QString movie = dir.filePath(QStringLiteral("bench.mjpeg"));
    {
        std::vector<QByteArray> jpegs;
        for (int i = 0; i < 50; ++i)
            jpegs.push_back(EncodeJpeg(BenchPicture(i), 80));
        QFile f(movie);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < kFrames; ++i)
            f.write(jpegs[size_t(i % 50)]);
    }

    std::vector<double> ours, theirs;
    int written = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QString avi = dir.filePath(QStringLiteral("ours.avi"));
        TForm1 form;
        form.mnuVidOpts->setChecked(false);
        form.mnuBeep->setChecked(false);
        form.AviFramesPerSecond = 25;
        form.OpenMovie(movie);
        form.ProgressBar1MouseDown(Qt::RightButton, Qt::NoModifier, form.ProgressBar1->width() - 1, 7);
        QTimer answers;
        // Started before the export call, because that call blocks in its dialogs and only the
        // timer can answer them.
        AnswerDialogs(avi, answers);
        QElapsedTimer t;
        t.start();
        form.mnuExportAsAVIClick();
        const double s = t.nsecsElapsed() / 1e9;
        // AviFrameIndex minus one is taken as the count of frames written, e.g. 2,000 frames in 4
        // s gives 500 frames/s.
        written = int(form.AviFrameIndex - 1);
        ours.push_back(written / s);
        QFile::remove(avi);

        const QString out = dir.filePath(QStringLiteral("ffmpeg.avi"));
        QProcess ffmpeg;
        t.restart();
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-y", "-f", "mjpeg", "-i", movie, "-c:v",
                                                 "rawvideo", "-pix_fmt", "bgr24", out});
        // Waits up to 600 s; a timeout or a nonzero exit code ends the benchmark with 1 and prints
        // ffmpeg's error output.
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
            std::printf("ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
            return 1;
        }
        theirs.push_back(kFrames / (t.nsecsElapsed() / 1e9));
        QFile::remove(out);
    }
    SetAppExecutablePathForTests(QString());

    // The header reports the frames written by the last run only.
    BenchTable table(QStringLiteral("bench_avi_export: movie of %1 frames, %2 bytes; %3 frames written; medians of %4 runs")
                         .arg(kFrames)
                         .arg(QFile(movie).size())
                         .arg(written)
                         .arg(kRuns)
                         .toStdString());
    table.add("export, uncompressed", "frames/s", Median(ours), "ffmpeg rawvideo bgr24", Median(theirs));
    table.print();
    return 0;
}
