// The selection markers, the Export menu and the AVI export on real movies, with the results read
// back by ffprobe, ffmpeg and our own look at the AVI's chunks.
#include "player/logic/export_rules.h"
#include "player/window/form1.h"
#include "tests/support/player_test_access.h"
#include "player/window/form4.h"

#include "platform/avi/avi_writer.h"
#include "platform/core/app_paths.h"
#include "platform/desktop/warning_sound.h"
#include "platform/jpeg/jpeg_codec.h"
#include "player/window/avi_options_dialog.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/shape_widget.h"
#include "tests/player/player_fixture.h"
#include "tests/support/avi_probe.h"
#include "tests/support/fault_seam.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace tovaline;
using namespace testsupport;

namespace {

// A frame that differs from every other one: a gradient with a block whose place is the number.
Picture FramePicture(int n)
{
    Picture p = MakePicture(424, 318);
    for (int y = 0; y < 318; ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < 424; ++x) {
            const bool block = x >= 8 + 20 * n && x < 40 + 20 * n && y >= 20 && y < 60;
            row[3 * x] = uchar(x * 255 / 424);
            row[3 * x + 1] = uchar(y * 255 / 318);
            row[3 * x + 2] = block ? 240 : uchar(30 + 10 * n);
        }
    }
    return p;
}

QByteArray PackedRows(const Picture &p)
{
    QByteArray out;
    for (int y = 0; y < p.height(); ++y)
        out.append(reinterpret_cast<const char *>(p.constScanLine(y)), p.width() * 3);
    return out;
}

// Answers every modal window that opens while it lives: a file dialog with a path, a message box
// with the button of the next answer (OK or Yes when none is queued), others by a handler.
class Responder {
public:
    QString savePath;                       // what the save dialog is given; empty: Cancel
    QList<QMessageBox::StandardButton> answers;
    std::function<void(QWidget *)> other;   // any other modal window
    std::function<void()> beforeSave;       // runs before the save dialog is given its path
    QStringList texts;                      // every message box's text, in order
    QStringList m_dialogState;              // filter, default suffix, offered name

private:
    bool answer(QWidget *w)
    {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            texts.append(box->text());
            QMessageBox::StandardButton b = answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
            QAbstractButton *button = b != QMessageBox::NoButton ? box->button(b) : nullptr;
            if (!button)
                button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::Yes);
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        } else if (auto *files = qobject_cast<QFileDialog *>(w)) {
            m_dialogState = {files->nameFilters().join(';'), files->defaultSuffix(),
                             files->selectedFiles().value(0)};
            if (beforeSave)
                std::exchange(beforeSave, {})();
            if (savePath.isEmpty()) {
                QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
            } else {
                files->selectFile(savePath);
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            }
        } else if (other) {
            other(w);
        } else {
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        }
        return true;
    }
    testsupport::ModalWatch m_watch{testsupport::ModalWatch::Answer([this](QWidget *w) { return answer(w); })};
};

// The player's fixture with the main window and the AVI rate window, the warning sound counted.
class Player : public PlayerFixture {
public:
    std::unique_ptr<TForm4> form4;
    QList<QByteArray> jpegs;
    QList<qint64> ends; // the position just past each frame
    int sounds = 0;

    Player() : PlayerFixture({QStringLiteral("Tovaline")}, false)
    {
        SetWarningSoundForTests([this] { ++sounds; });
        form = std::make_unique<TForm1>();
        form4 = std::make_unique<TForm4>(form.get());
        form->mnuVidOpts->setChecked(false);
        form->AviFramesPerSecond = 5;
    }
    ~Player()
    {
        form4.reset();
        form.reset();
        SetWarningSoundForTests({});
    }

    // A movie of n frames (and, if asked, the first half of one more) opened in the window.
    QString open(int n, bool cutLast = false, const QString &name = QStringLiteral("movie.mjpeg"))
    {
        jpegs.clear();
        ends.clear();
        QByteArray bytes;
        for (int i = 0; i < n; ++i) {
            jpegs.append(EncodeJpeg(FramePicture(i), 85));
            bytes += jpegs.last();
            ends.append(bytes.size());
        }
        if (cutLast) {
            const QByteArray extra = EncodeJpeg(FramePicture(n), 85);
            bytes += extra.left(extra.size() / 2);
        }
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        form->OpenMovie(path);
        return path;
    }
    qint64 size() const { return QFileInfo(form->MovieFileName).size(); }

    int barWidth() const { return form->ProgressBar1->width(); }
    // The smallest x whose end position lies beyond pos.
    int xBeyond(qint64 pos) const
    {
        for (int x = 0; x <= barWidth(); ++x)
            if (EndMarkerPosition(x, barWidth(), form->MovieSize) > pos)
                return x;
        return barWidth();
    }
    void press(Qt::MouseButton b, Qt::KeyboardModifiers m, int x) { form->ProgressBar1MouseDown(b, m, x, 7); }
    void endAt(int x) { press(Qt::RightButton, Qt::NoModifier, x); }

    // Frames an export of the selection from start to end writes.
    int expectedFrames(qint64 start, qint64 end) const
    {
        int count = 0;
        for (qint64 e : ends)
            if (e > start) {
                ++count;
                if (e >= end)
                    break;
            }
        return count;
    }
    // The decoded pictures of frames first..first+count-1 of the movie.
    QList<QByteArray> movieFrames(int first, int count) const
    {
        QList<QByteArray> out;
        for (int i = first; i < first + count; ++i) {
            Picture p;
            DecodeJpeg(jpegs[i], &p);
            out.append(PackedRows(p));
        }
        return out;
    }
    int frameIndexAt(qint64 pos) const { return int(ends.indexOf(pos)); }
    QString aviPath(const QString &name = QStringLiteral("out.avi")) const { return dir.filePath(name); }

    // Runs the export with the save dialog given path; returns the message boxes' texts.
    QStringList exportTo(const QString &path, Responder *r = nullptr)
    {
        std::optional<Responder> local;
        if (!r)
            r = &local.emplace();
        r->savePath = path;
        form->mnuExportAsAVIClick();
        return r->texts;
    }
};

// Runs fn once, from the message pump of the first export pass (the file is ready then).
void DuringExport(TForm1 &w, std::function<void()> fn)
{
    auto *t = new QTimer(&w);
    t->setInterval(0);
    QObject::connect(t, &QTimer::timeout, t, [t, &w, fn] {
        if (w.AviExport.Exporting() && w.windowTitle() != QStringLiteral("Tovaline")) {
            t->stop();
            t->deleteLater();
            fn();
        }
    });
    t->start();
}

QString Complete(const QString &path) { return QStringLiteral("The AVI Export ") + path + QStringLiteral(" is complete."); }

} // namespace

class TestPlayerExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!haveProgram(QStringLiteral("ffprobe")) || !haveProgram(QStringLiteral("ffmpeg")))
            QFAIL("ffprobe and ffmpeg are needed (scripts/install-deps installs every test peer)");
    }

    void exportMenuEnabling()
    {
        Player p;
        TForm1 &w = *p.form;
        const auto enabled = [&] {
            w.mnuToolsClick();
            QString s;
            for (QAction *a : {w.mnuExportAsAVI, w.mnuStopExport, w.mnuVidOpts, w.mnuClear, w.mnuRestoreLast,
                               w.mnuBeep, w.SetAVIframespersecond1})
                s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            return s;
        };
        // Export, Stop, VidOpts, Clear, Restore, Beep, FPS
        QCOMPARE(enabled(), QStringLiteral("0000011")); // no movie
        p.open(8);
        QCOMPARE(enabled(), QStringLiteral("0010011"));
        p.endAt(p.barWidth() / 2);
        QCOMPARE(enabled(), QStringLiteral("1011011"));

        // During the export: Export off, Stop on.
        QString during;
        DuringExport(w, [&] { during = enabled(); });
        p.exportTo(p.aviPath());
        QCOMPARE(during, QStringLiteral("0110011")); // Clear and Restore off too
        // After it: markers hidden, Restore on.
        QCOMPARE(enabled(), QStringLiteral("0010111"));
        w.mnuRestoreLastClick();
        QCOMPARE(enabled(), QStringLiteral("1011111"));
        w.mnuClearClick();
        QCOMPARE(enabled(), QStringLiteral("0010111"));

        // Stepping past the end marker disables the export; the mouse-up warns.
        w.mnuRestoreLastClick();
        while (w.NextFramePos < w.ExportEndPos)
            w.btnJogForwardClick();
        w.btnJogForwardClick();
        QCOMPARE(enabled(), QStringLiteral("0011111"));
        Responder r;
        w.ProgressBar1MouseUp(Qt::LeftButton, Qt::NoModifier, 10, 7);
        QCOMPARE(r.texts, QStringList{QStringLiteral("End point must be after Start point.")});
        // No warning while the end marker is hidden.
        w.mnuClearClick();
        w.ProgressBar1MouseUp(Qt::LeftButton, Qt::NoModifier, 10, 7);
        QCOMPARE(r.texts.size(), 1);
    }

    void endMarkerRules()
    {
        Player p;
        TForm1 &w = *p.form;
        p.open(8);
        const int y = w.ShapeEnd->y();
        QCOMPARE(y, w.ProgressBar1->y() - 8);
        QCOMPARE(w.ShapeStart->x(), 5);

        // p = 0 is before the first frame's end: rejected, nothing shown or set.
        {
            Responder r;
            p.endAt(0);
            QCOMPARE(r.texts, QStringList{QStringLiteral("End point must be after Start point.")});
        }
        QVERIFY(w.ShapeEnd->isHidden() && w.ShapeStart->isHidden());
        QCOMPARE(w.ExportEndPos, qint64(0));

        // Right, Shift+left and Ctrl+left set the end marker; no seek.
        const qint64 start = w.NextFramePos;
        const QList<std::pair<Qt::MouseButton, Qt::KeyboardModifiers>> setters = {
            {Qt::RightButton, Qt::NoModifier}, {Qt::LeftButton, Qt::ShiftModifier}, {Qt::LeftButton, Qt::ControlModifier}};
        int x = 200;
        for (const auto &[button, mods] : setters) {
            w.mnuClearClick();
            p.press(button, mods, x);
            QCOMPARE(w.ExportEndPos, EndMarkerPosition(x, p.barWidth(), p.size()));
            QCOMPARE(w.ShapeEnd->x(), x + 3);
            QCOMPARE(w.ShapeEnd->y(), y);
            QVERIFY(!w.ShapeEnd->isHidden() && !w.ShapeStart->isHidden());
            QCOMPARE(w.NextFramePos, start);
            x += 20;
        }
        // After Clear the start marker shows at 0 until a seek moves it.
        QCOMPARE(w.ShapeStart->x(), 0);

        // A rejected click keeps the accepted end and the red marker where they were.
        const qint64 accepted = w.ExportEndPos;
        const int redX = w.ShapeEnd->x();
        {
            Responder r;
            p.endAt(0);
            QCOMPARE(r.texts.size(), 1);
        }
        QCOMPARE(w.ExportEndPos, accepted);
        QCOMPARE(w.ShapeEnd->x(), redX);

        // Alt+left and the middle button seek; the start marker follows but stays hidden.
        w.mnuClearClick();
        p.press(Qt::LeftButton, Qt::AltModifier, 100);
        QCOMPARE(w.ShapeStart->x(), 103);
        QVERIFY(w.NextFramePos > start);
        p.press(Qt::MiddleButton, Qt::NoModifier, 60);
        QCOMPARE(w.ShapeStart->x(), 63);
        QVERIFY(w.ShapeStart->isHidden() && w.ShapeEnd->isHidden());
        // The first accepted end marker shows the start marker at the place of the last seek.
        p.endAt(p.barWidth() - 1);
        QCOMPARE(w.ShapeStart->x(), 63);
        QVERIFY(!w.ShapeStart->isHidden());
        // Near the right end: p = 100, the end is the movie's size.
        QCOMPARE(w.ExportEndPos, p.size());
        p.endAt(int(p.barWidth() * 0.995 + 0.5));
        QCOMPARE(w.ExportEndPos, p.size());

        // An end equal to NextFramePos is accepted, but there is nothing to export.
        const int xe = p.barWidth() / 2;
        w.NextFramePos = EndMarkerPosition(xe, p.barWidth(), p.size());
        w.mnuClearClick();
        p.endAt(xe);
        QCOMPARE(w.ExportEndPos, w.NextFramePos);
        QVERIFY(!w.ShapeEnd->isHidden());
        w.mnuToolsClick();
        QVERIFY(!w.mnuExportAsAVI->isEnabled());

        // The markers stay above the bar when the window grows.
        w.show();
        w.resize(w.width() + 100, w.height() + 60);
        QCoreApplication::processEvents();
        QVERIFY(w.ProgressBar1->y() > 360);
        QCOMPARE(w.ShapeEnd->y(), w.ProgressBar1->y() - 8);
        QCOMPARE(w.ShapeStart->y(), w.ProgressBar1->y() - 8);
        QCOMPARE(w.ShapeEnd->x(), xe + 3);

        // A click on the bar while no file is there does nothing.
        QFile::remove(w.MovieFileName);
        w.mnuClearClick();
        p.endAt(200);
        QVERIFY(w.ShapeEnd->isHidden());
    }

    void exportWritesTheSelection()
    {
        Player p;
        TForm1 &w = *p.form;
        w.mnuBeep->setChecked(true);
        p.open(8);
        p.endAt(p.barWidth() / 2);
        // Playback stops for the export, so no frame is skipped; a long delay keeps it from
        // moving on before the export starts, however slow the machine.
        w.spFrames->setValue(60000);
        w.btnRunClick();
        QVERIFY(w.tmrFrames->isActive());

        QStringList during;
        DuringExport(w, [&] {
            during << w.windowTitle() << w.StatusBar1->panelText(1)
                   << QString::number(w.Panel2->isEnabled()) << QString::number(w.ProgressBar1->isEnabled())
                   << QString::number(w.Open1->isEnabled()) << QString::number(w.tmrFrames->isActive())
                   << QString::number(!w.ShapeStart->isHidden());
        });
        const QString avi = p.aviPath();
        Responder r;
        p.exportTo(avi, &r);
        QCOMPARE(r.m_dialogState.value(0), QStringLiteral("Movie Files (*.avi)"));
        QCOMPARE(r.m_dialogState.value(1), QStringLiteral("avi"));
        QCOMPARE(r.texts, QStringList{Complete(avi)});
        QCOMPARE(during, (QStringList{"Tovaline   [Exporting AVI]", "Full Frames (Uncompressed)", "0", "0", "0", "0", "1"}));

        // The state after the export.
        QCOMPARE(w.windowTitle(), QStringLiteral("Tovaline"));
        QCOMPARE(w.StatusBar1->panelText(1), QString());
        QVERIFY(w.Panel2->isEnabled() && w.ProgressBar1->isEnabled() && w.Open1->isEnabled());
        QVERIFY(w.ShapeStart->isHidden() && w.ShapeEnd->isHidden());
        QVERIFY(!w.AviExport.Exporting() && !w.AviExport.AviOpen() && !w.AviExport.StopRequested());
        QCOMPARE(p.sounds, 1);
        const qint64 start = w.SavedStartPos;
        const int expected = p.expectedFrames(start, w.SavedEndPos);
        QVERIFY(expected >= 2);
        QCOMPARE(w.AviFrameIndex, qint64(expected + 1));
        QVERIFY(w.NextFramePos >= w.ExportEndPos);

        // The stream header and the samples: the empty sample 0, then the frames.
        const AviLayout a = ReadAviLayout(avi);
        QVERIFY2(a.ok, qPrintable(a.problem));
        QCOMPARE(a.fccType, QByteArray("vids"));
        QCOMPARE(a.scale, 1u);
        QCOMPARE(a.rate, 5u);
        QCOMPARE(a.suggestedBufferSize, 404496u);
        QCOMPARE(a.quality, 0u);
        QCOMPARE(QList<int>({a.rcLeft, a.rcTop, a.rcRight, a.rcBottom}), QList<int>({0, 0, 424, 318}));
        QCOMPARE(a.format.size(), 40);
        QCOMPARE(a.format, AviBitmapInfoHeader(424, 318));
        QCOMPARE(a.frames.size(), expected + 1);
        QCOMPARE(a.frames[0].size, qint64(0));

        // The frames are the movie's frames after the one on screen at the start, upright.
        // (NextFramePos lies just past the frame on screen.)
        const int first = p.frameIndexAt(start) + 1;
        QVERIFY(first >= 1);
        const QList<QByteArray> decoded = FfmpegDecodeFrames(avi, 424, 318);
        QCOMPARE(decoded.size(), expected);
        QVERIFY(decoded == p.movieFrames(first, expected));
        QVERIFY(decoded[0] != p.movieFrames(first - 1, 1)[0]);
        QCOMPARE(FfprobeFrameCount(avi), expected);
    }

    void selectionInsideTheNextFrame()
    {
        Player p;
        p.form->mnuBeep->setChecked(false);
        p.open(8);
        p.endAt(p.xBeyond(p.form->NextFramePos));
        QVERIFY(p.form->ExportEndPos <= p.ends[1]);
        p.exportTo(p.aviPath());
        QCOMPARE(p.sounds, 0);
        QCOMPARE(FfprobeFrameCount(p.aviPath()), 1);
        QCOMPARE(FfmpegDecodeFrames(p.aviPath(), 424, 318), p.movieFrames(1, 1));
    }

    void wholeMovieUpToTheLastCompleteFrame()
    {
        Player p;
        p.open(6, true);
        p.endAt(p.barWidth() - 1);
        QCOMPARE(p.form->ExportEndPos, p.size());
        QCOMPARE(p.exportTo(p.aviPath()), QStringList{Complete(p.aviPath())});
        QCOMPARE(FfmpegDecodeFrames(p.aviPath(), 424, 318), p.movieFrames(1, 5));
        QCOMPARE(p.form->NextFramePos, p.ends.last());
    }

    void stopExportLeavesAPlayableFile()
    {
        Player p;
        p.form->mnuBeep->setChecked(true);
        p.open(8);
        p.endAt(p.barWidth() - 1);
        DuringExport(*p.form, [&] { p.form->mnuStopExportClick(); });
        QCOMPARE(p.exportTo(p.aviPath()), QStringList{Complete(p.aviPath())});
        QVERIFY(p.sounds >= 1); // the end actions run again at the end: the sound restarts
        QVERIFY(ReadAviLayout(p.aviPath()).ok);
        QCOMPARE(FfmpegDecodeFrames(p.aviPath(), 424, 318), p.movieFrames(1, 1));
        QVERIFY(p.form->ShapeStart->isHidden());
    }

    // The writes that finish the AVI (the last flush, the index, the header patch) fail with
    // ENOSPC: the export says so and never "complete". With the disk's room back, the same export
    // is reported complete, and ffprobe then reads every frame.
    void failedFinishIsNeverComplete_data()
    {
        QTest::addColumn<int>("lastWrites"); // how many of the export's last writes fail
        for (int n : {1, 2, 3, 4, 6})
            QTest::newRow(qPrintable(QStringLiteral("the last %1").arg(n))) << n;
    }
    void failedFinishIsNeverComplete()
    {
        QFETCH(int, lastWrites);
        QTemporaryDir out;
        const QByteArray avi = QFile::encodeName(out.filePath(QStringLiteral("out.avi")));
        const auto exportOnce = [&](long nth) {
            QFile::remove(QFile::decodeName(avi));
            Player p;
            p.open(6);
            p.endAt(p.barWidth() - 1);
            fault_seam_arm("write,pwrite,writev", ("=" + avi).constData(), nth, 0, ENOSPC, -1);
            const QStringList texts = p.exportTo(QFile::decodeName(avi));
            const long calls = fault_seam_calls();
            fault_seam_disarm();
            return std::make_pair(texts, calls);
        };
        const auto [counted, calls] = exportOnce(0); // counts the writes, fails none
        QCOMPARE(counted, QStringList{Complete(QFile::decodeName(avi))});
        QCOMPARE(FfprobeFrameCount(QFile::decodeName(avi)), 5);
        QVERIFY(calls > lastWrites);

        const QStringList texts = exportOnce(calls - lastWrites + 1).first;
        QVERIFY2(!texts.isEmpty() && texts.first() == QStringLiteral("Error during Write to AVI File."),
                 qPrintable(texts.join(" | ")));
        QVERIFY(!texts.contains(Complete(QFile::decodeName(avi))));
    }

    // A frame's write fails: the write error is shown, and no "complete" follows it; the file that
    // could not be finished is named.
    void writeErrorIsNotFollowedByComplete()
    {
        Player p;
        p.open(6);
        p.endAt(p.barWidth() - 1);
        const QString avi = p.aviPath();
        const QByteArray exact = "=" + QFile::encodeName(avi);
        fault_seam_arm("write,pwrite,writev", exact.constData(), 0, 1, ENOSPC, -1); // counts the writes
        QCOMPARE(p.exportTo(avi), QStringList{Complete(avi)});
        const long calls = fault_seam_calls();
        QVERIFY(calls >= 4);
        QFile::remove(avi);
        p.form->mnuRestoreLastClick();
        fault_seam_arm("write,pwrite,writev", exact.constData(), calls / 2, 1, ENOSPC, -1);
        const QStringList texts = p.exportTo(avi);
        const long faults = fault_seam_faults();
        fault_seam_disarm();
        QCOMPARE(faults, 1L);
        QVERIFY(!texts.isEmpty());
        QCOMPARE(texts.first(), QStringLiteral("Error during Write to AVI File."));
        QVERIFY(!texts.contains(Complete(avi)));
        QVERIFY(texts.size() == 1 || texts[1] == QStringLiteral("The AVI file ") + avi + QStringLiteral(" could not be completed."));
        QVERIFY(!p.form->AviExport.Exporting() && p.form->Panel2->isEnabled());
    }

    // Started while playing: the movie reached its end while the save dialog was open, so no frame
    // is written, and the export says so instead of "complete".
    void exportOfNoFrameIsNotComplete()
    {
        Player p;
        p.open(4);
        p.endAt(p.barWidth() - 1);
        p.form->btnRunClick();
        Responder r;
        r.beforeSave = [&] { p.form->btnEndClick(); }; // where the playback has got to meanwhile
        const QStringList texts = p.exportTo(p.aviPath(), &r);
        QCOMPARE(p.form->NextFramePos, p.size());
        QCOMPARE(texts, QStringList{QStringLiteral("The AVI Export ") + p.aviPath() + QStringLiteral(" holds no frame.")});
    }

    void closeDuringExport()
    {
        Player p;
        p.form->mnuBeep->setChecked(true);
        p.open(8);
        p.endAt(p.barWidth() - 1);
        bool closed = false;
        QObject::connect(p.form.get(), &TForm1::FormClosed, [&] { closed = true; });
        DuringExport(*p.form, [&] { p.form->close(); });
        Responder r;
        r.answers = {QMessageBox::Yes};
        p.exportTo(p.aviPath(), &r);
        QVERIFY(closed);
        QCOMPARE(r.texts.size(), 2); // the close question, then the completion
        QCOMPARE(r.texts[1], Complete(p.aviPath()));
        QCOMPARE(p.sounds, 0);
        QCOMPARE(FfprobeFrameCount(p.aviPath()), 1);
    }

    void existingFileIsReplaced()
    {
        Player p;
        p.open(4);
        const QString avi = p.aviPath(QStringLiteral("old.avi"));
        {
            QFile f(avi);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000000, 'z'));
        }
        p.endAt(p.xBeyond(p.form->NextFramePos));
        {
            Responder r;
            r.answers = {QMessageBox::Yes}; // the save dialog's question
            p.exportTo(avi, &r);
            QCOMPARE(r.texts.size(), 2);
            QCOMPARE(r.texts[1], Complete(avi));
        }
        QVERIFY(QFileInfo(avi).size() < 5000000);
        QCOMPARE(FfprobeFrameCount(avi), 1);

        // The dialog offers the last name; cancelling it does nothing.
        p.endAt(p.barWidth() - 1);
        Responder cancel;
        p.form->mnuExportAsAVIClick();
        QCOMPARE(QFileInfo(cancel.m_dialogState.value(2)).fileName(), QStringLiteral("old.avi"));
        QVERIFY(cancel.texts.isEmpty());
        QVERIFY(!p.form->ShapeStart->isHidden());
        QCOMPARE(FfprobeFrameCount(avi), 1);
    }

    void exportOntoTheOpenMovieIsRefused_data()
    {
        QTest::addColumn<QString>("target"); // relative to the movie's folder
        QTest::newRow("the movie's own path") << "movie.mjpeg";
        QTest::newRow("another spelling") << "sub/../movie.mjpeg";
        QTest::newRow("a symbolic link") << "link.avi";
        QTest::newRow("a hard link") << "hard.avi";
    }
    void exportOntoTheOpenMovieIsRefused()
    {
        QFETCH(QString, target);
        Player p;
        TForm1 &w = *p.form;
        const QString movie = p.open(4);
        const QDir dir(p.dir.path());
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        QVERIFY(QFile::link(movie, dir.filePath(QStringLiteral("link.avi"))));
        QCOMPARE(::link(QFile::encodeName(movie).constData(), QFile::encodeName(dir.filePath("hard.avi")).constData()), 0);
        const QByteArray before = ReadBytes(movie);
        p.endAt(p.barWidth() - 1);
        const qint64 start = w.NextFramePos;

        Responder r;
        r.answers = {QMessageBox::Yes}; // the save dialog's question: replace the existing file
        const QStringList texts = p.exportTo(dir.filePath(target), &r);
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], QStringLiteral("The AVI file cannot be the open movie %1.\nChoose another name.").arg(movie));
        // Nothing written, nothing started: the movie is whole and still open where it was.
        QCOMPARE(ReadBytes(movie), before);
        QVERIFY(QFileInfo(dir.filePath(target)).exists());
        QVERIFY(!w.AviExport.Exporting() && w.Panel2->isEnabled());
        QCOMPARE(w.SavedStartPos, qint64(0));
        QCOMPARE(w.NextFramePos, start);
        QVERIFY(!w.ShapeStart->isHidden() && !w.ShapeEnd->isHidden());
        w.btnJogForwardClick();
        QCOMPARE(w.Image1->encoded(), p.jpegs[p.frameIndexAt(start) + 1]);
    }

    void restoreAndClearWaitForTheExport()
    {
        Player p;
        TForm1 &w = *p.form;
        p.open(8);
        p.endAt(p.barWidth() - 1);
        const qint64 start = w.NextFramePos;
        // In the first pass, the Export menu is opened and Restore and Clear are clicked.
        QStringList disabled;
        DuringExport(w, [&] {
            QMenu *menu = w.mnuTools;
            menu->popup(w.mapToGlobal(QPoint(40, 0)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            for (QAction *a : {w.mnuRestoreLast, w.mnuClear}) {
                if (!a->isEnabled())
                    disabled << a->text();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            }
            menu->hide();
        });
        p.exportTo(p.aviPath());
        QCOMPARE(disabled, (QStringList{"Restore last selection markers", "Clear selection markers"}));
        // Each frame of the stretch once, in order.
        const int first = p.frameIndexAt(start) + 1;
        QCOMPARE(FfmpegDecodeFrames(p.aviPath(), 424, 318), p.movieFrames(first, 8 - first));
        // Afterwards Restore is offered again.
        w.mnuToolsClick();
        QVERIFY(w.mnuRestoreLast->isEnabled());
    }

    void cancelledOptionsAbandonTheExport()
    {
        Player p;
        TForm1 &w = *p.form;
        w.mnuVidOpts->setChecked(true);
        w.mnuBeep->setChecked(true);
        p.open(4);
        p.endAt(p.barWidth() - 1);
        const qint64 start = w.NextFramePos;
        Responder r;
        bool dialogSeen = false;
        r.other = [&](QWidget *d) {
            dialogSeen = qobject_cast<AviOptionsDialog *>(d) != nullptr;
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
        };
        p.exportTo(p.aviPath(), &r);
        QVERIFY(dialogSeen);
        QVERIFY(r.texts.isEmpty()); // silent
        QCOMPARE(p.sounds, 0);
        QVERIFY(!w.AviExport.Exporting() && !w.AviExport.AviOpen() && !w.AviExport.ExportAborted());
        QVERIFY(w.ShapeStart->isHidden() && w.ShapeEnd->isHidden());
        QVERIFY(w.Panel2->isEnabled() && w.ProgressBar1->isEnabled());
        QCOMPARE(w.NextFramePos, start);
        // The file made for it stays, without frames.
        QVERIFY(QFile::exists(p.aviPath()));
        QCOMPARE(FfprobeFrameCount(p.aviPath()), 0);
        // The selection can be restored.
        w.mnuToolsClick();
        QVERIFY(w.mnuRestoreLast->isEnabled());
    }

    void chosenCompressors_data()
    {
        QTest::addColumn<QString>("fourcc");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("codec");
        QTest::newRow("uncompressed") << "DIB " << "Full Frames (Uncompressed)" << "rawvideo";
        QTest::newRow("Microsoft Video 1") << "msvc" << "Microsoft Video 1" << "msvideo1";
        QTest::newRow("Cinepak") << "cvid" << "Cinepak Codec by Radius" << "cinepak";
        QTest::newRow("Microsoft MPEG-4 V2") << "mp42" << "Microsoft MPEG-4" << "msmpeg4v2";
        QTest::newRow("MJPEG, warned, OK") << "MJPG" << "Full Frames (Uncompressed)" << "rawvideo";
    }
    void chosenCompressors()
    {
        QFETCH(QString, fourcc);
        QFETCH(QString, panel);
        QFETCH(QString, codec);
        const QByteArray cc = fourcc.toLatin1();
        const uint32_t value = MakeFourCC(cc[0], cc[1], cc[2], cc[3]);
        if (!FindAviEncoder(value))
            QSKIP("this libavcodec lacks the encoder");
        Player p;
        TForm1 &w = *p.form;
        w.mnuVidOpts->setChecked(true);
        p.open(5);
        p.endAt(p.barWidth() - 1);
        Responder r;
        r.other = [&](QWidget *d) {
            auto *dialog = qobject_cast<AviOptionsDialog *>(d);
            QVERIFY(dialog);
            for (int i = 0; i < dialog->compressors()->count(); ++i)
                if (dialog->compressors()->item(i)->data(Qt::UserRole).toUInt() == value)
                    dialog->compressors()->setCurrentRow(i);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        };
        QString shown;
        DuringExport(w, [&] { shown = w.StatusBar1->panelText(1); });
        p.exportTo(p.aviPath(), &r);
        const bool warned = !CompressorPanelText(value);
        QCOMPARE(r.texts.size(), warned ? 2 : 1);
        if (warned)
            QCOMPARE(r.texts[0], OtherCompressorWarning());
        QCOMPARE(shown, panel);
        QCOMPARE(FfprobeStreamEntry(p.aviPath(), QStringLiteral("codec_name")), codec);
        QCOMPARE(FfprobeFrameCount(p.aviPath()), 4);
    }

    void warningCancelAbandons()
    {
        const uint32_t mjpg = MakeFourCC('M', 'J', 'P', 'G');
        if (!FindAviEncoder(mjpg))
            QSKIP("no MJPEG encoder");
        Player p;
        TForm1 &w = *p.form;
        w.mnuVidOpts->setChecked(true);
        w.mnuBeep->setChecked(true);
        p.open(4);
        p.endAt(p.barWidth() - 1);
        Responder r;
        r.answers = {QMessageBox::Cancel};
        r.other = [&](QWidget *d) {
            auto *dialog = qobject_cast<AviOptionsDialog *>(d);
            QVERIFY(dialog);
            for (int i = 0; i < dialog->compressors()->count(); ++i)
                if (dialog->compressors()->item(i)->data(Qt::UserRole).toUInt() == mjpg)
                    dialog->compressors()->setCurrentRow(i);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        };
        p.exportTo(p.aviPath(), &r);
        QCOMPARE(r.texts, QStringList{OtherCompressorWarning()});
        QCOMPARE(p.sounds, 0);
        QCOMPARE(FfprobeFrameCount(p.aviPath()), 0);
        QVERIFY(w.ShapeStart->isHidden() && !w.AviExport.Exporting());
    }

    void exportRefusals()
    {
        Player p;
        TForm1 &w = *p.form;
        p.open(4);
        // No start marker: the message, nothing else.
        {
            Responder r;
            w.mnuExportAsAVIClick();
            QCOMPARE(r.texts, QStringList{QStringLiteral("Select the Start and End points for the exported avi file.")});
            QVERIFY(r.m_dialogState.isEmpty());
        }
        // No picture on screen: nothing can be written; said at once, nothing left behind.
        p.endAt(p.barWidth() - 1);
        tovaline::TForm1TestAccess::ClearPicture(w);
        const qint64 start = w.NextFramePos;
        const QStringList texts = p.exportTo(p.aviPath());
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0] != Complete(p.aviPath()));
        QVERIFY(!QFile::exists(p.aviPath()));
        QCOMPARE(w.NextFramePos, start);
        QVERIFY(!w.AviExport.Exporting() && w.Panel2->isEnabled());
    }

    void framesOfAnotherSizeAreScaled()
    {
        Player p;
        p.open(2);
        // A third frame of half the size, appended.
        const Picture small = FramePicture(5).scaled(212, 159);
        QFile f(p.form->MovieFileName);
        QVERIFY(f.open(QIODevice::Append));
        f.write(EncodeJpeg(small, 85));
        f.close();
        p.endAt(p.barWidth() - 1);
        p.exportTo(p.aviPath());
        const QList<QByteArray> decoded = FfmpegDecodeFrames(p.aviPath(), 424, 318);
        QCOMPARE(decoded.size(), 2);
        QCOMPARE(decoded[0], p.movieFrames(1, 1)[0]);
        // The small frame fills the first frame's size: its block stands at twice its place.
        QCOMPARE(decoded[1].size(), 424 * 318 * 3);
        const Picture back = QImage(reinterpret_cast<const uchar *>(decoded[1].constData()), 424, 318, 424 * 3,
                                    QImage::Format_BGR888)
                                 .copy();
        Picture expected;
        QVERIFY(DecodeJpeg(EncodeJpeg(small, 85), &expected));
        expected = expected.scaled(424, 318, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double diff = 0;
        for (int y = 0; y < 318; ++y)
            for (int i = 0; i < 424 * 3; ++i)
                diff += std::abs(int(back.constScanLine(y)[i]) - int(expected.constScanLine(y)[i]));
        QVERIFY(diff / (424.0 * 318 * 3) < 2);
    }

    void frameClaimingAHugePictureRepeatsThePrevious()
    {
        Player p;
        TForm1 &w = *p.form;
        p.open(4);
        // Frame 0, 1, a frame whose header claims 16000 x 16000, then 2 and 3.
        QByteArray huge = p.jpegs[0];
        const qsizetype sof = huge.indexOf("\xFF\xC0");
        QVERIFY(sof > 0);
        for (int i : {5, 7}) {
            huge[sof + i] = char(16000 >> 8);
            huge[sof + i + 1] = char(16000 & 0xFF);
        }
        const QByteArray movie = p.jpegs[0] + p.jpegs[1] + huge + p.jpegs[2] + p.jpegs[3];
        const QString path = p.dir.filePath(QStringLiteral("huge.mjpeg"));
        QVERIFY(WriteBytes(path, movie));
        w.OpenMovie(path);

        // The step past it keeps the picture and moves on; the next step shows frame 2.
        w.btnJogForwardClick();
        QCOMPARE(w.Image1->encoded(), p.jpegs[1]);
        w.btnJogForwardClick();
        QCOMPARE(w.Image1->encoded(), p.jpegs[1]);
        QCOMPARE(w.NextFramePos, p.jpegs[0].size() + p.jpegs[1].size() + huge.size());
        w.btnJogForwardClick();
        QCOMPARE(w.Image1->encoded(), p.jpegs[2]);

        // The export writes the previous picture again in its place.
        w.btnHomeClick();
        p.endAt(p.barWidth() - 1);
        QCOMPARE(p.exportTo(p.aviPath()), QStringList{Complete(p.aviPath())});
        const QList<QByteArray> one = p.movieFrames(1, 3);
        QCOMPARE(FfmpegDecodeFrames(p.aviPath(), 424, 318), (QList<QByteArray>{one[0], one[0], one[1], one[2]}));
    }

    void restoreLastSelection()
    {
        Player p;
        TForm1 &w = *p.form;
        p.open(8);
        p.press(Qt::LeftButton, Qt::NoModifier, 100); // a seek places the start marker
        p.endAt(300);
        const qint64 start = w.NextFramePos, end = w.ExportEndPos;
        const int bar = w.ProgressBar1->value();
        p.exportTo(p.aviPath());

        // Another movie, somewhere else: Restore puts back the positions, the markers and the bar,
        // and leaves the picture alone.
        p.open(8, false, QStringLiteral("other.mjpeg"));
        w.btnJogForwardClick();
        const QByteArray picture = w.Image1->encoded();
        w.mnuRestoreLastClick();
        QCOMPARE(w.NextFramePos, start);
        QCOMPARE(w.ExportEndPos, end);
        QCOMPARE(w.ProgressBar1->value(), bar);
        QCOMPARE(w.ShapeStart->x(), 103);
        QCOMPARE(w.ShapeEnd->x(), 303);
        QVERIFY(!w.ShapeStart->isHidden() && !w.ShapeEnd->isHidden());
        QCOMPARE(w.Image1->encoded(), picture);
        // The next step continues from the restored start.
        w.btnJogForwardClick();
        QCOMPARE(w.Image1->encoded(), p.jpegs[p.frameIndexAt(start) + 1]);
        // Clear keeps the saved selection.
        w.mnuClearClick();
        QCOMPARE(w.SavedStartPos, start);
        QCOMPARE(w.ShapeStart->x(), 0);
    }

    void framesPerSecondDialog()
    {
        Player p;
        TForm1 &w = *p.form;
        w.AviFramesPerSecond = 25;
        Responder r;
        int shownValue = 0;
        r.other = [&](QWidget *d) {
            auto *dialog = qobject_cast<TForm4 *>(d);
            QVERIFY(dialog);
            shownValue = dialog->spFPS->value();
            dialog->spFPS->setText(QStringLiteral("12"));
            QMetaObject::invokeMethod(dialog->btnClose, "click", Qt::QueuedConnection);
        };
        w.SetAVIframespersecond1Click();
        QCOMPARE(shownValue, 25);
        QCOMPARE(w.AviFramesPerSecond, 12);
        // A value typed beyond the range counts as the nearest end; closing keeps the rate.
        r.other = [&](QWidget *d) {
            auto *dialog = qobject_cast<TForm4 *>(d);
            dialog->spFPS->setText(QStringLiteral("45"));
            QMetaObject::invokeMethod(dialog->btnClose, "click", Qt::QueuedConnection);
        };
        w.SetAVIframespersecond1Click();
        QCOMPARE(w.AviFramesPerSecond, 30);
        r.other = [&](QWidget *d) { QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection); };
        w.SetAVIframespersecond1Click();
        QCOMPARE(w.AviFramesPerSecond, 30);

        // The check-mark items invert their marks.
        const bool beep = w.mnuBeep->isChecked(), opts = w.mnuVidOpts->isChecked();
        w.mnuBeep->trigger();
        w.mnuVidOpts->trigger();
        QCOMPARE(w.mnuBeep->isChecked(), !beep);
        QCOMPARE(w.mnuVidOpts->isChecked(), !opts);
    }
};

QTEST_MAIN(TestPlayerExport)
#include "tst_player_export.moc"
