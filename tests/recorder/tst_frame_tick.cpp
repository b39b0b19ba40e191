// The frame tick driven through its handlers with a fake grabber and a fixed clock: what each tick
// writes, the day's movie file, the web image, snapshots, the Record/Pause state, the rate label,
// the key filter, and the failures.
#include "recorder/window/form1.h"
#include "tests/support/recorder_test_access.h"
#include "recorder/logic/frame_source.h"
#include "recorder/logic/resample.h"
#include "recorder/logic/stamp.h"

#include "platform/core/app_paths.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/datetime/format_datetime.h"
#include "platform/jpeg/jpeg_codec.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "tests/support/fake_frame_source.h"
#include "tests/support/fault_seam.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"
#include "tests/recorder/recorder_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace kestrune;

using kestrune::TForm1;

namespace {

using testsupport::ReadBytes;

using testsupport::CameraPicture;
using testsupport::FakeGrabber;

// ffprobe's view of a movie file read as MJPEG: "frames width height profile".
QString probeMovie(const QString &path)
{
    QByteArray out;
    testsupport::runCommand(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("mjpeg"),
                             QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                             QStringLiteral("stream=nb_read_frames,width,height,profile"), QStringLiteral("-of"),
                             QStringLiteral("default=noprint_wrappers=1:nokey=1"), path},
                            &out);
    return QString::fromUtf8(out).simplified();
}

const QDateTime kStart(QDate(2016, 12, 14), QTime(13, 5, 9));

} // namespace

class TestFrameTick : public QObject {
    Q_OBJECT
    std::unique_ptr<recordertest::RecorderFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_form;
    FakeGrabber m_grabber;
    QString m_movies, m_web, m_snaps;

    QString moviePath(const QString &name) const { return m_movies + QLatin1Char('/') + name; }
    QString webImage() const { return m_web + QStringLiteral("/image1.jpg"); }
    QString todaysMovie() const { return moviePath(QStringLiteral("2016-12-14-movie.mjpeg")); }

    // What the tick must encode for this picture at this moment with the window's settings.
    QByteArray expectedFrame(const Picture &source, const QDateTime &moment) const
    {
        Picture p = source.copy();
        ImgResize(p, 424, 318);
        if (m_form->cbUseOverlay->isChecked())
            DrawOverlayText(p, FormatDateTime(m_form->edOverlay->text(), moment),
                            QPoint(m_form->OverlayX, m_form->OverlayY),
                            OverlayFont(m_form->OverlayFontName, m_form->OverlayFontSize, m_form->OverlayFontStyle, 96));
        return EncodeJpeg(p, m_form->spQuality->clampedValue());
    }

    // One tick at the moment with the picture; returns the frame it should have produced.
    QByteArray tick(const QDateTime &moment, int seed)
    {
        m_folder->now = moment;
        m_grabber.next = CameraPicture(seed);
        m_form->tmrFramesTimer();
        return expectedFrame(m_grabber.next, moment);
    }

    void startRecording()
    {
        m_form->btnRecord->setEnabled(true);
        m_form->btnRecord->click();
        QVERIFY(m_form->btnRecord->isChecked());
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<recordertest::RecorderFolder>();
        m_folder->now = kStart;
        m_dir = std::make_unique<QTemporaryDir>();
        m_movies = m_dir->filePath(QStringLiteral("movies"));
        m_web = m_dir->filePath(QStringLiteral("web"));
        m_snaps = m_dir->filePath(QStringLiteral("snaps"));
        for (const QString &d : {m_movies, m_web, m_snaps})
            QVERIFY(QDir().mkpath(d));
        m_grabber = FakeGrabber();
        m_form = m_folder->start(TForm1::Creation::DesignOnly);
        m_form->edMovies->setText(m_movies);
        m_form->edRoot->setText(m_web);
        m_form->edSnapshots->setText(m_snaps);
        TForm1TestAccess::SampleSource(*m_form) = &m_grabber;
        QCOMPARE(m_form->Image1->size(), QSize(424, 318));
    }

    void cleanup()
    {
        m_form.reset();
        m_dir.reset();
        m_folder.reset();
    }

    // The movie file is the concatenation of the tick images; every image but the day's first is
    // byte for byte the web image of its tick; the frames carry the stamp of their moment.
    void recordingSession()
    {
        m_form->cbForceImage->setChecked(true);
        m_form->spQuality->setValue(75);
        m_form->OverlayX = 7;
        m_form->OverlayY = 300;
        QVERIFY(m_form->cbUseOverlay->isChecked());
        startRecording();
        QVERIFY(m_form->tmrFrames->isActive());

        QByteArray movie = tick(kStart, 1);
        QCOMPARE(m_form->MoviesDir, m_movies + QLatin1Char('/'));
        QCOMPARE(m_form->WebDir, m_web + QLatin1Char('/'));
        QCOMPARE(m_form->MoviePath, todaysMovie());
        QCOMPARE(m_form->WebImage, webImage());
        QCOMPARE(m_form->StatusBar1->panelText(0), todaysMovie());
        QCOMPARE(ReadBytes(todaysMovie()), movie);
        QVERIFY(!QFile::exists(webImage())); // the day's first frame is not the web image
        QVERIFY(m_form->tmrFrames->isActive());

        for (int k = 1; k <= 3; ++k) {
            const QByteArray frame = tick(kStart.addSecs(k), 1 + k);
            QCOMPARE(ReadBytes(webImage()), frame);
            movie += frame;
            QCOMPARE(ReadBytes(todaysMovie()), movie);
            QVERIFY(m_form->Label20->isVisibleTo(m_form.get()));
            QVERIFY(m_form->tmrFrames->isActive());
            QVERIFY(TForm1TestAccess::MemStream(*m_form) == nullptr);
        }
        QCOMPARE(QDir(m_movies).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("2016-12-14-movie.mjpeg")});
        QCOMPARE(QDir(m_web).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("image1.jpg")});

        if (!testsupport::haveProgram(QStringLiteral("ffprobe")))
            QFAIL("ffprobe not installed (scripts/install-deps installs every test peer)");
        QCOMPARE(probeMovie(todaysMovie()), QStringLiteral("Baseline 424 318 4"));
    }

    // The first tick after midnight starts the new day's file and leaves the web image; switching
    // to day-first names during the day starts a second file.
    void newDayAndNameOrder()
    {
        m_form->cbForceImage->setChecked(true);
        startRecording();
        const QDateTime late(QDate(2016, 12, 14), QTime(23, 59, 58));
        const QByteArray first = tick(late, 1);
        const QByteArray second = tick(late.addSecs(1), 2);
        const QByteArray oldDay = first + second;
        QCOMPARE(ReadBytes(todaysMovie()), oldDay);

        const QByteArray midnight = tick(QDateTime(QDate(2016, 12, 15), QTime(0, 0, 0)), 3);
        const QString newDay = moviePath(QStringLiteral("2016-12-15-movie.mjpeg"));
        QCOMPARE(ReadBytes(newDay), midnight);
        QCOMPARE(ReadBytes(todaysMovie()), oldDay);
        QCOMPARE(ReadBytes(webImage()), second);

        m_form->rbDMY->setChecked(true);
        const QByteArray dayFirst = tick(QDateTime(QDate(2016, 12, 15), QTime(12, 0, 0)), 4);
        QCOMPARE(m_form->MoviePath, moviePath(QStringLiteral("15-12-2016-movie.mjpeg")));
        QCOMPARE(ReadBytes(m_form->MoviePath), dayFirst);
        QCOMPARE(ReadBytes(newDay), midnight);
    }

    void whatATickWrites_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("webWritten");
        QTest::addColumn<bool>("appended");
        QTest::addColumn<bool>("created");
        QTest::newRow("paused, not due") << false << false << false << false << false << false;
        QTest::newRow("paused, due") << false << true << true << true << false << false;
        QTest::newRow("recording, new day, due") << true << false << true << false << false << true;
        QTest::newRow("recording, new day, not due") << true << false << false << false << false << true;
        QTest::newRow("recording, not due") << true << true << false << false << true << false;
        QTest::newRow("recording, due") << true << true << true << true << true << false;
    }

    void whatATickWrites()
    {
        QFETCH(bool, recording);
        QFETCH(bool, fileExists);
        QFETCH(bool, force);
        QFETCH(bool, webWritten);
        QFETCH(bool, appended);
        QFETCH(bool, created);
        const QByteArray earlier = EncodeJpeg(CameraPicture(9, QSize(424, 318)), 50);
        if (fileExists) {
            QFile f(todaysMovie());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        m_form->cbForceImage->setChecked(force);
        if (recording)
            startRecording();
        const QByteArray frame = tick(kStart, 1);

        QCOMPARE(QFile::exists(webImage()), webWritten);
        if (webWritten)
            QCOMPARE(ReadBytes(webImage()), frame);
        if (appended)
            QCOMPARE(ReadBytes(todaysMovie()), earlier + frame);
        else if (created)
            QCOMPARE(ReadBytes(todaysMovie()), frame);
        else
            QCOMPARE(ReadBytes(todaysMovie()), fileExists ? earlier : QByteArray());
        QCOMPARE(QFile::exists(todaysMovie()), fileExists || created);
        // The timer follows its rule after the tick: on only while recording (no server here).
        QCOMPARE(m_form->tmrFrames->isActive(), recording);
    }

    // No picture: the files written are empty and nothing is appended.
    void noPicture()
    {
        TForm1TestAccess::SampleSource(*m_form) = nullptr;
        m_form->cbForceImage->setChecked(true);
        m_form->tmrFramesTimer();
        QVERIFY(QFile::exists(webImage()));
        QCOMPARE(QFileInfo(webImage()).size(), 0);

        startRecording();
        m_form->tmrFramesTimer();
        m_form->tmrFramesTimer();
        QVERIFY(QFile::exists(todaysMovie()));
        QCOMPARE(QFileInfo(todaysMovie()).size(), 0);

        TForm1TestAccess::SampleSource(*m_form) = &m_grabber; // a grabber without a sample yet is the same
        m_form->tmrFramesTimer();
        QCOMPARE(QFileInfo(todaysMovie()).size(), 0);
        QCOMPARE(m_grabber.calls, 1);

        const QByteArray frame = tick(kStart, 1);
        QCOMPARE(ReadBytes(todaysMovie()), frame);
    }

    // Named after the overlay format; within one second the second snapshot replaces the first;
    // the timer stays off while neither recording nor serving.
    void snapshots()
    {
        m_form->edOverlay->setText(QStringLiteral("dd/mm/yyyy hh:nn:ss"));
        m_grabber.next = CameraPicture(1);
        m_form->btnSnapClick();
        const QString name = m_snaps + QStringLiteral("/14-12-2016-13-05-09-snapshot.jpg");
        QCOMPARE(ReadBytes(name), expectedFrame(m_grabber.next, kStart));
        QVERIFY(!m_form->tmrFrames->isActive());

        m_grabber.next = CameraPicture(2);
        m_form->btnSnapClick();
        QCOMPARE(ReadBytes(name), expectedFrame(m_grabber.next, kStart));
        QCOMPARE(QDir(m_snaps).entryList(QDir::Files | QDir::Hidden).size(), 1);

        m_folder->now = kStart.addSecs(1);
        m_form->edOverlay->setText(QStringLiteral("yyyy mm dd 'at' HH:MM"));
        m_form->cbUseOverlay->setChecked(false);
        m_form->btnSnapClick();
        QCOMPARE(ReadBytes(m_snaps + QStringLiteral("/2016-12-14-at-13-05-snapshot.jpg")),
                 EncodeJpeg([&] { Picture p = m_grabber.next.copy(); ImgResize(p, 424, 318); return p; }(),
                            m_form->spQuality->clampedValue()));
        QVERIFY(!QFile::exists(webImage()));
        QVERIFY(!QFile::exists(todaysMovie()));
    }

    void rateLabel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("label");
        QTest::newRow("33") << "33" << 33 << "(30.0 fps)";
        QTest::newRow("66") << "66" << 66 << "(15.0 fps)";
        QTest::newRow("150") << "150" << 150 << "(6.7 fps)";
        QTest::newRow("3000") << "3000" << 3000 << "(0.3 fps)";
        QTest::newRow("10000") << "10000" << 10000 << "(0.1 fps)";
    }

    void rateLabel()
    {
        QFETCH(QString, typed);
        QFETCH(int, interval);
        QFETCH(QString, label);
        m_form->spFrames->setText(typed);
        QCOMPARE(m_form->tmrFrames->interval(), interval);
        QCOMPARE(m_form->Label8->text(), label);
    }

    void recordPauseAndAutorecord()
    {
        const QList<QWidget *> folders{m_form->btnBrowseRoot, m_form->edMovies, m_form->btnBrowseMJPEG,
                                       m_form->edSnapshots, m_form->btnBrowseSnaps};
        auto foldersEnabled = [&] {
            int n = 0;
            for (QWidget *w : folders)
                n += w->isEnabled();
            return n;
        };
        QVERIFY(!m_form->tmrFrames->isActive());
        startRecording();
        QVERIFY(m_form->tmrFrames->isActive());
        QVERIFY(m_form->Label20->isVisibleTo(m_form.get()));
        QCOMPARE(foldersEnabled(), 0);

        m_form->btnPause->click();
        QVERIFY(!m_form->btnRecord->isChecked());
        QVERIFY(!m_form->tmrFrames->isActive());
        QVERIFY(!m_form->Label20->isVisibleTo(m_form.get()));
        QCOMPARE(foldersEnabled(), 5);

        m_form->cbAutorecord->setChecked(false);
        m_form->cbAutorecord->setChecked(true); // checked while paused: records at once
        QVERIFY(m_form->btnRecord->isChecked());
        QVERIFY(m_form->tmrFrames->isActive());
        QVERIFY(m_form->Label20->isVisibleTo(m_form.get()));
        QCOMPARE(foldersEnabled(), 5);

        m_form->cbAutorecord->setChecked(false); // unchecked while recording: no pause
        QVERIFY(m_form->btnRecord->isChecked());
        QVERIFY(m_form->tmrFrames->isActive());
    }

    // The day's file cannot be opened for appending (here a folder stands in its place): the
    // indicator goes, nothing is appended; it comes back once the file can be opened again.
    void movieFileUnwritable()
    {
        m_form->cbForceImage->setChecked(true);
        startRecording();
        QVERIFY(QDir().mkdir(todaysMovie()));
        const QByteArray frame = tick(kStart, 1);
        QVERIFY(!m_form->Label20->isVisibleTo(m_form.get()));
        QCOMPARE(ReadBytes(webImage()), frame);
        QVERIFY(QFileInfo(todaysMovie()).isDir());
        QVERIFY(m_form->tmrFrames->isActive());

        QVERIFY(QDir().rmdir(todaysMovie()));
        QVERIFY(QFile(todaysMovie()).open(QIODevice::WriteOnly));
        const QByteArray next = tick(kStart.addSecs(1), 2);
        QVERIFY(m_form->Label20->isVisibleTo(m_form.get()));
        QCOMPARE(ReadBytes(todaysMovie()), next);
    }

    // A full file system midway through an append: "Stream write error" reaches the error box
    // and the file is cut back to its last complete image, so the next append is readable.
    void failedAppendLeavesCompleteImages()
    {
        startRecording();
        const QByteArray first = tick(kStart, 1);
        QCOMPARE(ReadBytes(todaysMovie()), first);

        QString shown;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            shown = box->text();
            box->accept();
        });
        {
            testsupport::FileSizeLimit limit(rlim_t(first.size() + 1500)); // room for one chunk, not the image
            tick(kStart.addSecs(1), 2);
        }
        QCOMPARE(shown, QStringLiteral("Stream write error"));
        QCOMPARE(ReadBytes(todaysMovie()), first);
        QVERIFY(!m_form->tmrFrames->isActive()); // held after the box (see below)
        QVERIFY(TForm1TestAccess::WriteErrorHold(*m_form)->isActive());

        const QByteArray third = tick(kStart.addSecs(2), 3);
        QCOMPARE(ReadBytes(todaysMovie()), first + third);
        if (!testsupport::haveProgram(QStringLiteral("ffprobe")))
            QFAIL("ffprobe not installed (scripts/install-deps installs every test peer)");
        QCOMPARE(probeMovie(todaysMovie()), QStringLiteral("Baseline 424 318 2"));
    }

    // An append whose write fails and whose cut back fails too (EIO for both): the next tick cuts
    // the bytes left off before it appends, and so does the next start; a cut back that still
    // fails is reported and appends nothing.
    void failedCutBackNeverLeavesACutImageInside()
    {
        startRecording();
        QByteArray movie = tick(kStart, 1);
        const QByteArray exact = "=" + QFile::encodeName(todaysMovie());
        testsupport::ModalWatch boxes;
        QByteArray left;
        const auto failingTick = [&](int n, const char *calls, long nth, long times) {
            fault_seam_arm(calls, exact.constData(), nth, times, EIO, -1);
            tick(kStart.addSecs(n), n + 1);
            fault_seam_disarm();
            QTRY_COMPARE(boxes.texts.size(), n);
            QCOMPARE(boxes.texts.last(), QStringLiteral("Stream write error"));
        };
        failingTick(1, "write,ftruncate", 2, 2); // the second chunk, then the cut back
        left = ReadBytes(todaysMovie()).mid(movie.size());
        QCOMPARE(left.size(), 1024);
        failingTick(2, "ftruncate", 1, 0); // the next tick cannot cut it off: nothing appended
        QCOMPARE(ReadBytes(todaysMovie()), movie + left);

        movie += tick(kStart.addSecs(3), 4);
        QCOMPARE(ReadBytes(todaysMovie()), movie);

        // Left at the end of a run, the disk refusing the cut back at the window's end too: the
        // next start cuts it off before its first append.
        failingTick(3, "write,ftruncate", 2, 2);
        QCOMPARE(ReadBytes(todaysMovie()).size(), movie.size() + 1024);
        fault_seam_arm("ftruncate", exact.constData(), 1, 0, EIO, -1);
        m_form.reset();
        fault_seam_disarm();
        QCOMPARE(ReadBytes(todaysMovie()).size(), movie.size() + 1024);
        m_form = m_folder->start(TForm1::Creation::DesignOnly);
        m_form->edMovies->setText(m_movies);
        m_form->edRoot->setText(m_web);
        TForm1TestAccess::SampleSource(*m_form) = &m_grabber;
        startRecording();
        movie += tick(kStart.addSecs(5), 6);
        QCOMPARE(ReadBytes(todaysMovie()), movie);
        if (testsupport::haveProgram(QStringLiteral("ffprobe")))
            QCOMPARE(probeMovie(todaysMovie()), QStringLiteral("Baseline 424 318 3"));
    }

    // The same double failure, then the user stops the recording or closes the window, or a
    // termination signal ends the program (the window goes without a close): the bytes left are
    // cut off there, also when the disk refuses the first try, so the movie holds whole images.
    void failedCutBackCutOffAtStopOrClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Pause") << "pause";
        QTest::newRow("Pause refused, then the close") << "pause refused";
        QTest::newRow("close") << "close";
        QTest::newRow("window's end") << "end";
    }
    void failedCutBackCutOffAtStopOrClose()
    {
        QFETCH(QString, how);
        m_form->cbPrompt->setChecked(false);
        m_form->show();
        startRecording();
        QByteArray movie = tick(kStart, 1);
        movie += tick(kStart.addSecs(1), 2);
        QCOMPARE(ReadBytes(todaysMovie()), movie);
        const QByteArray exact = "=" + QFile::encodeName(todaysMovie());
        testsupport::ModalWatch boxes;
        fault_seam_arm("write,ftruncate", exact.constData(), 2, 2, EIO, -1); // the second chunk, then the cut back
        tick(kStart.addSecs(2), 3);
        fault_seam_disarm();
        QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("Stream write error")});
        QCOMPARE(ReadBytes(todaysMovie()).size(), movie.size() + 1024);

        if (how.startsWith(QLatin1String("pause"))) {
            if (how == QLatin1String("pause refused"))
                fault_seam_arm("ftruncate", exact.constData(), 1, 1, EIO, -1);
            QTest::mouseClick(m_form->btnPause, Qt::LeftButton);
            QVERIFY(!m_form->btnRecord->isChecked());
            if (how == QLatin1String("pause refused")) {
                QCOMPARE(fault_seam_faults(), 1L);
                fault_seam_disarm();
                QCOMPARE(ReadBytes(todaysMovie()).size(), movie.size() + 1024);
                QVERIFY(m_form->close());
            }
        } else if (how == QLatin1String("close")) {
            QVERIFY(m_form->close());
        } else {
            m_form.reset();
        }
        QCOMPARE(ReadBytes(todaysMovie()), movie);
        QCOMPARE(boxes.texts.size(), 1);
        if (!testsupport::haveProgram(QStringLiteral("ffmpeg")))
            QFAIL("ffmpeg not installed (scripts/install-deps installs every test peer)");
        QByteArray errors;
        QCOMPARE(testsupport::runCommand(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                          QStringLiteral("mjpeg"), QStringLiteral("-i"), todaysMovie(),
                                          QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                         &errors),
                 0);
        QVERIFY2(errors.trimmed().isEmpty(), errors.constData());
    }

    // A disk that stays full at 33 ms: after the box is answered no tick runs for a while, so the
    // user can press PAUSE before the next one fails again.
    void repeatedWriteErrorLetsTheUserPause()
    {
        startRecording();
        const QByteArray first = tick(kStart, 1);
        m_form->spFrames->setValue(33);
        m_form->show();
        m_grabber.next = CameraPicture(2);
        testsupport::ModalWatch boxes;
        {
            testsupport::FileSizeLimit limit(rlim_t(first.size() + 1500));
            QVERIFY(m_form->tmrFrames->isActive());
            QTRY_VERIFY(boxes.texts.size() == 1 && !QApplication::activeModalWidget());
            QVERIFY(!m_form->tmrFrames->isActive());
            QVERIFY(TForm1TestAccess::WriteErrorHold(*m_form)->isActive());
            QTest::mouseClick(m_form->btnPause, Qt::LeftButton);
            QVERIFY(!m_form->btnRecord->isChecked());
            QTRY_VERIFY_WITH_TIMEOUT(!TForm1TestAccess::WriteErrorHold(*m_form)->isActive(), 10000);
        }
        QCOMPARE(boxes.texts, QStringList() << QStringLiteral("Stream write error"));
        QVERIFY(!m_form->tmrFrames->isActive()); // paused, no server
        QCOMPARE(ReadBytes(todaysMovie()), first);

        // Record again once the disk has room: the ticks come back at once.
        QTest::mouseClick(m_form->btnRecord, Qt::LeftButton);
        QVERIFY(m_form->tmrFrames->isActive());
        QTRY_VERIFY(ReadBytes(todaysMovie()).size() > first.size());
    }

    // The web image cannot be written (its folder is missing, or a folder stands in its place): the
    // frame still goes into the movie.
    void failedWebImageStillAppends_data()
    {
        QTest::addColumn<bool>("folderMissing");
        QTest::newRow("web folder missing") << true;
        QTest::newRow("folder in place of the image") << false;
    }
    void failedWebImageStillAppends()
    {
        QFETCH(bool, folderMissing);
        m_form->cbForceImage->setChecked(true);
        if (folderMissing)
            m_form->edRoot->setText(m_dir->filePath(QStringLiteral("gone")));
        else
            QVERIFY(QDir().mkdir(webImage()));
        startRecording();
        QByteArray movie = tick(kStart, 1);
        for (int k = 1; k <= 2; ++k) {
            movie += tick(kStart.addSecs(k), 1 + k);
            QCOMPARE(ReadBytes(todaysMovie()), movie);
            QVERIFY(m_form->Label20->isVisibleTo(m_form.get()));
        }
        QCOMPARE(QFileInfo(webImage()).isDir(), !folderMissing);
    }

    // A kill during an append left a cut image at the end: the first append of this run cuts it
    // off, so the new image follows a whole one.
    void cutLastImageRepairedBeforeTheFirstAppend_data()
    {
        QTest::addColumn<int>("wholeImages");
        QTest::addColumn<int>("cutAt"); // bytes of the cut image; 0: none
        QTest::newRow("whole movie") << 2 << 0;
        QTest::newRow("cut image after two") << 2 << 3000;
        QTest::newRow("cut after its first two bytes") << 1 << 2;
        QTest::newRow("only a cut image") << 0 << 5000;
    }
    void cutLastImageRepairedBeforeTheFirstAppend()
    {
        QFETCH(int, wholeImages);
        QFETCH(int, cutAt);
        QByteArray whole;
        for (int i = 0; i < wholeImages; ++i)
            whole += EncodeJpeg(CameraPicture(10 + i, QSize(424, 318)), 50);
        const QByteArray cut = EncodeJpeg(CameraPicture(20, QSize(424, 318)), 50).left(cutAt);
        {
            QFile f(todaysMovie());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(whole + cut);
        }
        startRecording();
        const QByteArray next = tick(kStart, 1);
        QCOMPARE(ReadBytes(todaysMovie()), whole + next);
        const QByteArray after = tick(kStart.addSecs(1), 2);
        QCOMPARE(ReadBytes(todaysMovie()), whole + next + after);
    }

    // A failure before encoding reaches the error box; the frame is dropped and the timer stays
    // off until the rule is next applied.
    void failureBeforeEncoding()
    {
        m_form->cbForceImage->setChecked(true);
        startRecording();
        tick(kStart, 1);
        m_grabber.during = [] { throw PlatformError(QStringLiteral("Out of system resources")); };
        QString shown;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            shown = box->text();
            box->accept();
        });
        const QByteArray before = ReadBytes(todaysMovie());
        tick(kStart.addSecs(1), 2);
        QCOMPARE(shown, QStringLiteral("Out of system resources"));
        QVERIFY(!m_form->tmrFrames->isActive());
        QVERIFY(!QFile::exists(webImage()));
        QCOMPARE(ReadBytes(todaysMovie()), before);
        QVERIFY(TForm1TestAccess::MemStream(*m_form) == nullptr);
    }

    // Pending messages run while a frame is produced and appended, but not once a resampled row:
    // each run of them polls every event source. A zero timer fires once a run.
    void messagesRunDuringProductionNotEveryRow()
    {
        startRecording();
        tick(kStart, 1); // the movie exists: the next tick appends
        int runs = 0;
        QTimer everyRun;
        everyRun.setInterval(0);
        connect(&everyRun, &QTimer::timeout, [&] { ++runs; });
        everyRun.start();
        const QByteArray frame = tick(kStart.addSecs(1), 2);
        everyRun.stop();
        QVERIFY(ReadBytes(todaysMovie()).endsWith(frame));
        QVERIFY2(runs >= 1, "no message ran during the tick");
        QVERIFY2(runs < m_form->Image1->height() / 2, qPrintable(QStringLiteral("%1 runs").arg(runs)));
    }

    // A tick or a snapshot that falls due while a frame is being produced is skipped.
    void productionNeverNests()
    {
        m_form->cbForceImage->setChecked(true);
        startRecording();
        tick(kStart, 1);
        m_grabber.during = [this] {
            m_form->tmrFramesTimer();
            m_form->btnSnapClick();
        };
        const QByteArray frame = tick(kStart.addSecs(1), 2);
        QCOMPARE(m_grabber.calls, 2);
        QCOMPARE(ReadBytes(webImage()), frame);
        QVERIFY(QDir(m_snaps).isEmpty());

        m_grabber.during = [this] { m_form->tmrFramesTimer(); };
        m_form->btnSnapClick();
        QCOMPARE(m_grabber.calls, 3);
        QCOMPARE(QDir(m_snaps).entryList(QDir::Files).size(), 1);
    }

    void keyFilter()
    {
        m_form->edOverlay->clear();
        QTest::keyClicks(m_form->edOverlay, QStringLiteral("a*b,c;d=e?f\\g/h:i j"));
        QCOMPARE(m_form->edOverlay->text(), QStringLiteral("abcdefg/h:i j"));
        m_form->edOverlay->clear();
        m_form->edOverlay->insert(QStringLiteral("pasted?*")); // not typed: kept
        QCOMPARE(m_form->edOverlay->text(), QStringLiteral("pasted?*"));
    }
};

QTEST_MAIN(TestFrameTick)
#include "tst_frame_tick.moc"
