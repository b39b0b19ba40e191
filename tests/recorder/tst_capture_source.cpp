// The Video tab and the Overlay tab against the GStreamer test camera: device list, connection,
// preview, driver dialogs, the overlay preview with its timer, drag and font dialog.
#include "recorder/window/capture_area.h"
#include "recorder/window/form1.h"
#include "tests/support/recorder_test_access.h"
#include "recorder/logic/frame_source.h"
#include "recorder/window/video_preview.h"

#include "platform/core/app_paths.h"
#include "platform/jpeg/jpeg_codec.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "platform/widgets/image_box.h"
#include "tests/support/test_camera.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace kestrune;

using kestrune::TForm1;

namespace {

// findText with Qt::MatchExactly returns -1 when no entry has exactly this text, so "Test Camera
// 1" never matches "Test Camera 10"; choose relies on the -1 to report a missing name.
int positionOf(QComboBox *list, const QString &name) { return list->findText(name, Qt::MatchExactly); }

// Keeps only the entries whose text begins with "Test Camera", in list order, so other video
// devices present on the machine do not disturb the comparison with the expected names.
QStringList testCameraItems(QComboBox *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).startsWith(QLatin1String("Test Camera")))
            names << list->itemText(i);
    return names;
}

// Opens the list (refilling it), chooses name and closes it, as the user does.
void choose(TForm1 &form, const QString &name)
{
    // The list is opened first because opening refills it; looking the name up before that could
    // miss a device the camera has only just added.
    form.cbComboBox1DropDown();
    const int pos = positionOf(form.cbComboBox1, name);
    // QVERIFY2 names the missing entry; a failure here returns from choose only, so the calling
    // test goes on and fails at its next check.
    QVERIFY2(pos >= 0, qPrintable(name));
    form.cbComboBox1->setCurrentIndex(pos);
    // Setting the index and then closing, in that order, is the step that acts on the choice;
    // choosingTheConnectedDeviceReconnects calls the close step alone to act on the name already
    // chosen.
    form.cbComboBox1CloseUp();
}

// Answers the next message box with OK and keeps its text.
void expectMessage(QString *text)
{
    testsupport::answerNextModal([text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        *text = box->text();
        box->accept();
    });
}

// Polls for up to timeoutMs, ten seconds by default, and returns false if no sample comes; the &&
// skips CopyNewestSample while the form has no sample source yet.
bool grab(TForm1 &form, Picture &pic, int timeoutMs = 10000)
{
    // A true result means pic now holds the newest sample; the same source is asked twice, once
    // for existence and once for the copy.
    return QTest::qWaitFor([&] { return TForm1TestAccess::SampleSource(form) && TForm1TestAccess::SampleSource(form)->CopyNewestSample(pic); }, timeoutMs);
}

// Masks off the alpha byte so comparisons with rgb() ignore it: 0xff0000ff and 0x000000ff both
// give 0x0000ff.
QRgb pixel(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xffffff; }

QRgb rgb(int r, int g, int b) { return qRgb(r, g, b) & 0xffffff; }

// The thresholds allow for scaling and JPEG noise: (250, 5, 3) counts as red, (230, 0, 0) or (255,
// 20, 0) does not.
bool isRed(QRgb c) { return qRed(c) > 240 && qGreen(c) < 16 && qBlue(c) < 16; }

// Counts pixels whose three channels are all above 200; QRect's right and bottom are inclusive, so
// QRect(0, 0, 100, 13) scans x 0..99 and y 0..12, 1300 pixels.
int whitePixels(const QImage &img, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) > 200 && qBlue(img.pixel(x, y)) > 200;
    return n;
}

} // namespace

// Each test builds its own form in DesignOnly mode and its own test camera; only the recorder
// folder is held between init and cleanup.
class TestCaptureSource : public QObject {
    Q_OBJECT
    std::unique_ptr<recordertest::RecorderFolder> m_folder;

private slots:
    void init()
    {
        // QtTest runs init before every test function and every data row, so each starts with a
        // fresh folder that cleanup drops.
        m_folder = std::make_unique<recordertest::RecorderFolder>();
    }
    void cleanup() { m_folder.reset(); }

    void listsAndConnectsDevices()
    {
        // The spec gives two cameras; the second, 640x480 and blue, is the one the first grab
        // below checks.
        testsupport::TestCamera cam(QStringLiteral("320x240:red,640x480:blue"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.edMovies->setText(m_folder->home.path());
        form.cbAutorecord->setChecked(false);
        // A stored position of -1 selects no entry, so the box starts with index -1.
        TForm1TestAccess::CreateDeviceList(form, -1);
        QCOMPARE(form.cbComboBox1->currentIndex(), -1);
        // Opening the list fills it but chooses nothing, so the text stays empty.
        form.cbComboBox1DropDown();
        QCOMPARE(testCameraItems(form.cbComboBox1), QStringList({"Test Camera 1", "Test Camera 2"}));
        QCOMPARE(form.cbComboBox1->currentText(), QString());

        choose(form, QStringLiteral("Test Camera 2"));
        ::FilterGraph &graph = TForm1TestAccess::Capture(form).FilterGraph;
        QVERIFY(graph.Running());
        QVERIFY(form.btnRecord->isEnabled());
        QVERIFY(form.btnSnap->isEnabled());
        QVERIFY(form.btnFolder->isEnabled());
        QVERIFY(!form.btnCrossbar->isEnabled()); // the test camera has no inputs
        QVERIFY(form.btnProperties->isEnabled());
        QVERIFY(!form.btnRecord->isChecked()); // no autorecord
        QVERIFY(form.Label20->isHidden());
        QVERIFY(form.edMovies->isEnabled());
        // Camera 2 was described as 640x480 blue, so the sample has that size and pixel (10, 10)
        // is pure blue after masking.
        Picture pic;
        QVERIFY(grab(form, pic));
        QCOMPARE(pic.size(), QSize(640, 480));
        QCOMPARE(pixel(pic, 10, 10), rgb(0, 0, 255));

        // The preview paints the newest sample on black.
        form.resize(900, 600);
        form.show();
        form.PageControl1->setCurrentIndex(0);
        // Switching to the red camera with the window shown and the Video tab current makes the
        // preview visible.
        choose(form, QStringLiteral("Test Camera 1"));
        QWidget *preview = TForm1TestAccess::Capture(form).VideoPreview;
        QVERIFY(preview && preview->isVisible());
        // More than three paints ensure the grab sees a painted frame and not only the background.
        QTRY_VERIFY_WITH_TIMEOUT(kestrune::VideoPreviewPaintCount(preview) > 3, 10000);
        const QImage shot = preview->grab().toImage();
        QVERIFY(isRed(pixel(shot, shot.width() / 2, shot.height() / 2)));

        // Open and close without a choice: nothing changes, the source keeps running.
        const quint64 paints = kestrune::VideoPreviewPaintCount(preview);
        form.cbComboBox1DropDown();
        form.cbComboBox1CloseUp();
        QCOMPARE(form.cbComboBox1->currentText(), QString());
        QCOMPARE(form.cbComboBox1->currentIndex(), -1);
        QVERIFY(graph.Running());
        // Two more paints than the baseline show that the source kept delivering after the
        // close-up.
        QTRY_VERIFY_WITH_TIMEOUT(kestrune::VideoPreviewPaintCount(preview) > paints + 2, 10000);
    }

    void previewsCamerasOfEveryFormat_data()
    {
        // Each row is a camera offering one kind of format: JPEG only, YUY2 only, or any raw
        // format.
        QTest::addColumn<QString>("camera");
        QTest::newRow("only JPEG") << "1280x720@30/jpeg:red";
        QTest::newRow("only YUY2") << "1280x720@30/yuy2:red";
        QTest::newRow("any raw format") << "1280x720@30:red";
    }

    // Connected, each shows its picture, made at the size shown (a JPEG frame decoded reduced).
    void previewsCamerasOfEveryFormat()
    {
        QFETCH(QString, camera);
        testsupport::TestCamera cam(camera);
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.cbAutorecord->setChecked(false);
        form.resize(900, 600);
        form.show();
        form.PageControl1->setCurrentIndex(0);
        choose(form, QStringLiteral("Test Camera 1"));
        QVERIFY(TForm1TestAccess::Capture(form).FilterGraph.Running());
        QWidget *preview = TForm1TestAccess::Capture(form).VideoPreview;
        // The picture size is empty until the preview has made a picture, so both conditions are
        // waited for before measuring.
        QTRY_VERIFY_WITH_TIMEOUT(kestrune::VideoPreviewPaintCount(preview) > 3 &&
                                     !kestrune::VideoPreviewPictureSize(preview).isEmpty(),
                                 10000);
        const QImage shot = preview->grab().toImage();
        QVERIFY(isRed(pixel(shot, shot.width() / 2, shot.height() / 2)));
        const QSize made = kestrune::VideoPreviewPictureSize(preview);
        // The camera frame scaled into the preview with its aspect kept; a preview of 880x500
        // gives 880x495.
        const QSize fit = QSize(1280, 720).scaled(preview->size(), Qt::KeepAspectRatio);
        // The made picture must reach four fifths of the fit in width and height and at most twice
        // its width: for 880x495 the width lies in 704..1760 and the height is at least 396, which
        // allows a JPEG decoded at a reduced scale.
        QVERIFY2(5 * made.width() >= 4 * fit.width() && made.width() <= 2 * fit.width() && 5 * made.height() >= 4 * fit.height(),
                 qPrintable(QStringLiteral("%1x%2 for %3x%4").arg(made.width()).arg(made.height()).arg(fit.width()).arg(fit.height())));
        Picture pic;
        QVERIFY(grab(form, pic));
        // However the preview is made, the sample itself keeps the camera's full 1280x720.
        QCOMPARE(pic.size(), QSize(1280, 720));
    }

    // Out of sight (another tab, minimised, hidden in the notification area) the preview neither
    // converts nor paints, while the frame tick still gets its pictures.
    void previewRestsWhileOutOfSight()
    {
        testsupport::TestCamera cam(QStringLiteral("640x480@30/yuy2:blue"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.cbAutorecord->setChecked(false);
        form.show();
        form.PageControl1->setCurrentIndex(0);
        choose(form, QStringLiteral("Test Camera 1"));
        ::FilterGraph &graph = TForm1TestAccess::Capture(form).FilterGraph;
        QWidget *preview = TForm1TestAccess::Capture(form).VideoPreview;
        QTRY_VERIFY_WITH_TIMEOUT(kestrune::VideoPreviewPaintCount(preview) > 3, 10000);

        // The three arrays run in parallel: entry i hides the preview, back[i] undoes it, and
        // gone[i] confirms it has taken effect.
        const std::function<void()> outOfSight[] = {
            [&] { form.PageControl1->setCurrentIndex(1); },
            [&] { form.showMinimized(); },
            [&] { form.hide(); }, // as the notification area does
        };
        const std::function<void()> back[] = {
            [&] { form.PageControl1->setCurrentIndex(0); },
            [&] { form.showNormal(); },
            [&] { form.show(); },
        };
        const std::function<bool()> gone[] = {
            [&] { return !preview->isVisible(); },
            [&] { return form.isMinimized(); },
            [&] { return !form.isVisible(); },
        };
        for (int i = 0; i < 3; ++i) {
            outOfSight[i]();
            // The window system may tell the widget a little later than the window's state shows.
            QTRY_VERIFY(gone[i]() && kestrune::VideoPreviewPictureSize(preview).isEmpty());
            // Repaints asked for before that are done with.
            QCoreApplication::sendPostedEvents();
            // The repaints flushed here are excluded from the baseline taken next.
            QCoreApplication::processEvents();
            const quint64 paints = kestrune::VideoPreviewPaintCount(preview);
            // More than ten new samples prove that the camera kept delivering while the preview
            // was out of sight.
            const quint64 serial = graph.NewestSerial();
            QTRY_VERIFY_WITH_TIMEOUT(graph.NewestSerial() > serial + 10, 10000);
            // One more pass lets any repaint those samples might have asked for happen before the
            // count is compared.
            QCoreApplication::processEvents();
            // The index in the message tells which of the three ways of hiding failed.
            QVERIFY2(kestrune::VideoPreviewPaintCount(preview) == paints, qPrintable(QString::number(i)));
            QVERIFY2(kestrune::VideoPreviewPictureSize(preview).isEmpty(), qPrintable(QString::number(i)));
            Picture pic;
            // The frame tick still gets the full 640x480 picture while nothing is painted.
            QVERIFY(TForm1TestAccess::SampleSource(form)->CopyNewestSample(pic));
            QCOMPARE(pic.size(), QSize(640, 480));

            back[i]();
            // Back in sight, more than three new paints must follow before the next way of hiding
            // is tried.
            QTRY_VERIFY_WITH_TIMEOUT(kestrune::VideoPreviewPaintCount(preview) > paints + 3, 10000);
        }
    }

    void choosingTheConnectedDeviceReconnects()
    {
        // The camera fails after some frames; choosing it again builds the graph anew.
        testsupport::TestCamera cam(QStringLiteral("160x120:white!10"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        choose(form, QStringLiteral("Test Camera 1"));
        ::FilterGraph &graph = TForm1TestAccess::Capture(form).FilterGraph;
        // Waits until the camera's failure has reached the graph.
        QTRY_VERIFY_WITH_TIMEOUT(graph.Failed(), 10000);
        Picture pic;
        // Once the graph has failed, no sample can be copied.
        QVERIFY(!TForm1TestAccess::SampleSource(form)->CopyNewestSample(pic));
        form.cbComboBox1CloseUp(); // the list still names it
        // The failure is cleared at once by the close-up, and grab then waits for frames from the
        // rebuilt graph.
        QVERIFY(!graph.Failed());
        QVERIFY(grab(form, pic));
    }

    void deviceInUseKeepsGraphActive()
    {
        testsupport::TestCamera cam(QStringLiteral("320x240,fail"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // Autorecord and pause are set before connecting, so the connection attempt applies them.
        form.cbAutorecord->setChecked(true);
        form.btnPause->setChecked(true);
        QString message;
        // Armed before choose, because the message box opens inside the close-up step.
        expectMessage(&message);
        choose(form, QStringLiteral("Test Camera 2 (in use)"));
        QCOMPARE(message, QStringLiteral("Error connecting to video source. It may be in use."));
        ::FilterGraph &graph = TForm1TestAccess::Capture(form).FilterGraph;
        // The graph stays active without running, and that is enough for Record and Snap to stay
        // enabled.
        QVERIFY(graph.Active());
        QVERIFY(!graph.Running());
        QVERIFY(form.btnRecord->isEnabled());
        QVERIFY(form.btnSnap->isEnabled());
        // Autorecord puts RECORD down; the folder controls follow it.
        QVERIFY(form.btnRecord->isChecked());
        QVERIFY(form.tmrFrames->isActive());
        QVERIFY(!form.Label20->isHidden());
        // Each control is checked on its own, and its object name in the message says which one
        // failed.
        for (QWidget *w : std::initializer_list<QWidget *>{form.edMovies, form.btnBrowseMJPEG, form.edSnapshots,
                                                          form.btnBrowseSnaps, form.btnBrowseRoot})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        Picture pic;
        QVERIFY(!TForm1TestAccess::SampleSource(form)->CopyNewestSample(pic));

        // The overlay preview shows the empty picture of a graph that does not run. Showing the
        // window connects the source anew, with the same message.
        message.clear();
        expectMessage(&message);
        form.show();
        QCOMPARE(message, QStringLiteral("Error connecting to video source. It may be in use."));
        // The graph is active again after the second attempt, though it still does not run.
        QVERIFY(TForm1TestAccess::CaptureGraphActive(form));
        // A non-empty 8x8 picture is put in first, so the check after switching to the Overlay tab
        // proves the tab replaced it with an empty one.
        form.Image1->setPicture(QImage(8, 8, QImage::Format_BGR888));
        form.PageControl1->setCurrentIndex(2);
        QVERIFY(!form.Image1->hasPicture());
    }

    void storedPositionPastTheListSelectsNothing()
    {
        testsupport::TestCamera cam(QStringLiteral("320x240"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // Both a position 50 past the end and a position of 1000 fall outside the list; neither
        // selects an entry.
        TForm1TestAccess::CreateDeviceList(form, form.cbComboBox1->count() + 50);
        TForm1TestAccess::CreateDeviceList(form, 1000);
        QCOMPARE(form.cbComboBox1->currentIndex(), -1);
        QCOMPARE(form.cbComboBox1->currentText(), QString());
        // Closing with nothing selected connects nothing: the graph stays inactive and Record
        // stays off.
        form.cbComboBox1CloseUp();
        QVERIFY(!TForm1TestAccess::CaptureGraphActive(form));
        QVERIFY(!form.btnRecord->isEnabled());

        const int pos = positionOf(form.cbComboBox1, QStringLiteral("Test Camera 1"));
        // A position inside the list selects that entry's name.
        TForm1TestAccess::CreateDeviceList(form, pos);
        QCOMPARE(form.cbComboBox1->currentText(), QStringLiteral("Test Camera 1"));
        // A device gone since the list was made: the fresh enumeration has nothing there.
        cam.setCameras(QString());
        // This runs only when the form's list still ends at this device and a fresh enumeration no
        // longer reaches that position; with other cameras on the machine the step is skipped.
        if (TForm1TestAccess::Capture(form).DeviceEnum.Count() == pos + 1 && ::DeviceEnum::Enumerate().size() <= pos) {
            QString message;
            expectMessage(&message);
            form.cbComboBox1CloseUp();
            QCOMPARE(message, QStringLiteral("Error connecting to video source. It may be in use."));
        }
    }

    void propertiesChangeTheNextFrame()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120:black"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        // A known window position lets the dialog's placement be checked against the form.
        form.move(100, 80);
        form.show();
        choose(form, QStringLiteral("Test Camera 1"));
        Picture pic;
        QVERIFY(grab(form, pic));
        // The camera is black, so red starts below 20.
        QVERIFY(qRed(pic.pixel(5, 5)) < 20);

        QPoint dialogPos;
        bool brighter = false;
        // The handler runs while the modal dialog is open; it moves the slider, waits for a
        // brighter frame and only then rejects, and brighter is read after btnPropertiesClick
        // returns.
        testsupport::answerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            QVERIFY(dialog);
            dialogPos = dialog->frameGeometry().topLeft();
            auto *slider = dialog->findChild<QSlider *>(QStringLiteral("Brightness"));
            QVERIFY(slider);
            // Maximum brightness must lift the black frame's red above 200 within ten seconds,
            // while the dialog is still open.
            slider->setValue(slider->maximum());
            // Changed live, while the dialog is open.
            Picture p;
            brighter = QTest::qWaitFor(
                [&] { return TForm1TestAccess::SampleSource(form)->CopyNewestSample(p) && qRed(p.pixel(5, 5)) > 200; }, 10000);
            dialog->reject();
        });
        form.btnPropertiesClick();
        QVERIFY(brighter);
        // The dialog's frame sits 30 pixels right and down from the form's client area: a client
        // top-left of (101, 110) gives (131, 140).
        QCOMPARE(dialogPos, form.geometry().topLeft() + QPoint(30, 30));
    }

    void driverPagesWithoutGraphShowTheirMessage_data()
    {
        QTest::addColumn<bool>("crossbar");
        QTest::addColumn<QString>("text");
        // Each row names the button to press and the message it must show.
        QTest::newRow("crossbar") << true << "Error reading device driver crossbar properties.";
        QTest::newRow("properties") << false << "Error reading device driver display properties.";
    }

    void driverPagesWithoutGraphShowTheirMessage()
    {
        QFETCH(bool, crossbar);
        QFETCH(QString, text);
        // No device is chosen, so there is no graph for either driver dialog.
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        QString message;
        expectMessage(&message);
        crossbar ? form.btnCrossbarClick() : form.btnPropertiesClick();
        QCOMPARE(message, text);
    }

    void overlayTimerFollowsTheTabs()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.show();
        // Returning to tab 2 must start the one-second timer again each time, and leaving it for
        // any of tabs 1, 3, 4 and 0 must stop it.
        for (int tab : {1, 3, 4, 0}) {
            form.PageControl1->setCurrentIndex(2);
            QVERIFY(form.tmrUpdateOverlay->isActive());
            QCOMPARE(form.tmrUpdateOverlay->interval(), 1000);
            form.PageControl1->setCurrentIndex(tab);
            QVERIFY2(!form.tmrUpdateOverlay->isActive(), qPrintable(QString::number(tab)));
        }
        // Hidden: a tick does nothing at all, the timer keeps its state.
        form.hide();
        // The timer is stopped by hand, and the show handler is then called on the hidden form; it
        // must leave the timer stopped.
        form.tmrUpdateOverlay->stop();
        form.TabSheet3Show();
        QVERIFY(!form.tmrUpdateOverlay->isActive());
        // No source connected: the preview keeps its picture.
        form.show();
        // The size matches the overlay preview at 96 dpi; green marks a picture the tab must not
        // replace while no source is connected.
        QImage keep(424, 318, QImage::Format_BGR888);
        keep.fill(Qt::green);
        form.Image1->setPicture(keep);
        form.PageControl1->setCurrentIndex(2);
        form.TabSheet3Show();
        // QImage equality compares size, format and pixels.
        QCOMPARE(form.Image1->picture(), keep);
    }

    void recordTabAppliesTheRecordingControlsRule()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.edMovies->setText(m_folder->home.path());
        form.edSnapshots->setText(m_folder->home.path());
        // With a device connected and both folders present, Record is enabled.
        choose(form, QStringLiteral("Test Camera 1"));
        QVERIFY(form.btnRecord->isEnabled());
        form.cbComboBox1DropDown(); // closed without a choice: no name
        form.cbComboBox1CloseUp();
        form.show();
        // Switching to tab 1 applies the rule again: with no name in the box, Record, Snap and
        // Autorecord are all off.
        form.PageControl1->setCurrentIndex(1);
        QVERIFY(!form.btnRecord->isEnabled());
        QVERIFY(!form.btnSnap->isEnabled());
        QVERIFY(!form.cbAutorecord->isEnabled());
    }

    void overlayPreviewShowsTheStampedFrame()
    {
        testsupport::TestCamera cam(QStringLiteral("640x480:red"));
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.show();
        choose(form, QStringLiteral("Test Camera 1"));
        Picture pic;
        QVERIFY(grab(form, pic));
        // Puts the stamp at the frame's top-left corner for the checks below.
        form.OverlayX = 0;
        form.OverlayY = 0;
        // Switching to the Overlay tab draws a picture at once, without waiting for the timer's
        // first tick.
        form.PageControl1->setCurrentIndex(2);
        QVERIFY(form.Image1->hasPicture());
        QImage shown = form.Image1->picture();
        QCOMPARE(shown.size(), form.Image1->size());
        QCOMPARE(shown.size(), QSize(424, 318)); // at 96 dpi
        // Inside the stamp's first 100x13 pixels, over 20 white text pixels sit on a black
        // background, while (300, 200) still shows the red frame.
        QVERIFY(whitePixels(shown, QRect(0, 0, 100, 13)) > 20);  // white text ...
        QCOMPARE(pixel(shown, 0, 0), rgb(0, 0, 0));             // ... on black
        QVERIFY(isRed(pixel(shown, 300, 200)));

        // Without the overlay: the plain scaled frame.
        form.cbUseOverlay->setChecked(false);
        // Calling the tick handler directly redraws at once without the overlay.
        form.tmrUpdateOverlayTimer();
        shown = form.Image1->picture();
        QVERIFY(isRed(pixel(shown, 0, 0)));
        QCOMPARE(whitePixels(shown, QRect(0, 0, 100, 13)), 0);

        // A drag with the left button moves the stamp by the mouse's way, in frame pixels.
        form.cbUseOverlay->setChecked(true);
        // The press at (20, 10) and the release at (220, 210) make a way of (200, 200), so the
        // stamp moves from (0, 0) to (200, 200).
        QTest::mousePress(form.Image1, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseMove(form.Image1, QPoint(120, 160));
        // This move sets Left in its held-buttons field, so the drag handler sees the button still
        // down.
        QMouseEvent move(QEvent::MouseMove, QPointF(220, 210), form.Image1->mapToGlobal(QPointF(220, 210)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &move);
        QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(220, 210));
        QCOMPARE(form.OverlayX, 200);
        QCOMPARE(form.OverlayY, 200);
        shown = form.Image1->picture();
        QVERIFY(isRed(pixel(shown, 0, 0)));
        // The old corner shows red again, and the stamp's black background and text are now at
        // (200, 200).
        QCOMPARE(pixel(shown, 200, 200), rgb(0, 0, 0));
        QVERIFY(whitePixels(shown, QRect(200, 200, 100, 13)) > 20);
        // The next frame production carries the stamp there too.
        const QString snap = m_folder->home.path() + QStringLiteral("/frame.jpg");
        // The JPEG file is written to the test folder and decoded back to check the stamp in the
        // produced frame.
        form.CreateJPEG(snap);
        QFile file(snap);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Picture frame;
        QVERIFY(DecodeJpeg(file.readAll(), &frame));
        // The produced frame has the overlay preview's 424x318, not the camera's 640x480.
        QCOMPARE(frame.size(), QSize(424, 318));
        // JPEG compression blurs colour, so a strongly red pixel with little green also passes at
        // (20, 20).
        QVERIFY(isRed(pixel(frame, 20, 20)) || (qRed(frame.pixel(20, 20)) > 200 && qGreen(frame.pixel(20, 20)) < 60));
        // Just inside the stamp, the background is dark.
        QVERIFY(qRed(frame.pixel(201, 201)) < 80);
        QVERIFY(whitePixels(frame, QRect(200, 200, 100, 13)) > 20);

        // The right button does not drag.
        QTest::mousePress(form.Image1, Qt::RightButton, {}, QPoint(10, 10));
        QMouseEvent rmove(QEvent::MouseMove, QPointF(50, 50), form.Image1->mapToGlobal(QPointF(50, 50)), Qt::NoButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &rmove);
        QTest::mouseRelease(form.Image1, Qt::RightButton, {}, QPoint(50, 50));
        QCOMPARE(form.OverlayX, 200);
    }

    void fontDialogSeedsAndStoresTheOverlayFont()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        form.OverlayFontName = QStringLiteral("DejaVu Sans");
        form.OverlayFontSize = 12;
        form.OverlayFontStyle = 1 | 4; // bold, underline
        // The charset is set only to check that an accepted dialog leaves it as it was.
        form.OverlayFontCharSet = 238;

        // Cancel changes nothing; the dialog opens with the overlay font and no effects section.
        QFont seen;
        // Starts true and is set false before the search, so a dialog without an Effects group
        // counts as hiding it.
        bool effectsShown = true;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFontDialog *>(w);
            QVERIFY(dialog);
            seen = dialog->currentFont();
            effectsShown = false;
            for (QGroupBox *g : dialog->findChildren<QGroupBox *>())
                if (g->title().remove('&') == QLatin1String("Effects"))
                    effectsShown = g->isVisible();
            dialog->reject();
        });
        form.btnFontClick();
        QCOMPARE(seen.family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(seen.pointSize(), 12);
        QVERIFY(seen.bold());
        QVERIFY(seen.underline());
        QVERIFY(!effectsShown);
        QCOMPARE(form.OverlayFontName, QStringLiteral("DejaVu Sans"));
        // Cancel leaves the stored style at 5, bold plus underline.
        QCOMPARE(form.OverlayFontStyle, 5);

        testsupport::answerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFontDialog *>(w);
            QVERIFY(dialog);
            // A different family, size and style are chosen, with bold left off.
            QFont f(QStringLiteral("Liberation Serif"));
            f.setPointSize(20);
            f.setItalic(true);
            f.setUnderline(true);
            dialog->setCurrentFont(f);
            dialog->accept();
        });
        form.btnFontClick();
        QCOMPARE(form.OverlayFontName, QStringLiteral("Liberation Serif"));
        QCOMPARE(form.OverlayFontSize, 20);
        // Italic and underline come back as 2 | 4, bold is gone, and the charset keeps the 238 set
        // above.
        QCOMPARE(form.OverlayFontStyle, 2 | 4);
        QCOMPARE(form.OverlayFontCharSet, 238);
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need and runs every private slot in
// order.
QTEST_MAIN(TestCaptureSource)
#include "tst_capture_source.moc"
