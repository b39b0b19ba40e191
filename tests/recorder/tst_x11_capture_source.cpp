// The "Video Source" list driven as a user drives it, under a real X display: the pointer and the
// keyboard (xdotool) open the real popup and choose a row, close it with Escape or a click beside
// it; the device connected, the name shown and the stored Source agree afterwards. Also choosing
// the connected device again, and switching devices while recording.
#include "recorder/window/capture_area.h"
#include "recorder/window/form1.h"
#include "tests/support/recorder_test_access.h"
#include "recorder/window/video_preview.h"

#include "platform/core/app_paths.h"
#include "platform/widgets/drop_down_combo_box.h"
#include "tests/support/test_camera.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_support.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "platform/widgets/clamp_spin_box.h"

using namespace kestrune;

using kestrune::TForm1;

namespace {

void xdotool(const QStringList &args)
{
    QByteArray out;
    const int rc = testsupport::runCommand(QStringLiteral("xdotool"), args, &out, 10000);
    QVERIFY2(rc == 0, out.constData());
}

QStringList at(QPoint global) { return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}; }

void moveTo(QPoint global) { xdotool(at(global)); }

void clickAt(QPoint global) { xdotool(at(global) + QStringList{QStringLiteral("click"), QStringLiteral("1")}); }

void keys(const QStringList &names) { xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + names); }

QPoint centreOf(QWidget *w) { return w->mapToGlobal(w->rect().center()); }

// The Source the settings file holds after saving.
int storedSource(TForm1 &form)
{
    TForm1TestAccess::WriteSettingsFile(form);
    QFile f(form.IniFileName);
    if (!f.open(QIODevice::ReadOnly))
        return -100;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?m)^Source=(-?\\d+)")).match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1).toInt() : -100;
}

// Frames of a movie decoded by ffmpeg (-xerror: the first broken one fails), as 424 x 318 RGB.
QList<QImage> decodeMovie(const QString &movie)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                                            QStringLiteral("-f"), QStringLiteral("mjpeg"), QStringLiteral("-i"), movie,
                                            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                            QStringLiteral("rgb24"), QStringLiteral("-")});
    QList<QImage> frames;
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
        return frames;
    }
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const int bytes = 424 * 318 * 3;
    if (raw.size() % bytes != 0)
        return frames;
    for (int i = 0; i < raw.size() / bytes; ++i)
        frames << QImage(reinterpret_cast<const uchar *>(raw.constData()) + qsizetype(i) * bytes, 424, 318, 424 * 3,
                         QImage::Format_RGB888)
                      .copy();
    return frames;
}

} // namespace

class TestX11CaptureSource : public QObject {
    Q_OBJECT
    std::unique_ptr<recordertest::RecorderFolder> m_folder;
    std::unique_ptr<TForm1> m_form;

    TForm1 &form() { return *m_form; }
    DropDownComboBox *list() { return m_form->cbComboBox1; }
    ::FilterGraph &graph() { return TForm1TestAccess::Capture(*m_form).FilterGraph; }

    // The recorder's window on screen, at the Video tab, without autorecord.
    void showForm()
    {
        m_form = m_folder->start(TForm1::Creation::DesignOnly);
        form().cbAutorecord->setChecked(false);
        form().edMovies->setText(m_folder->home.path() + QStringLiteral("/movies"));
        form().edSnapshots->setText(m_folder->home.path());
        form().setGeometry(60, 60, 900, 600);
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        form().PageControl1->setCurrentIndex(0);
        form().activateWindow();
        QTRY_VERIFY(form().isActiveWindow());
    }

    // Opens the list with a click on it, as the user does; it is refilled with nothing chosen.
    void openByMouse()
    {
        clickAt(centreOf(list()));
        QTRY_VERIFY(list()->view()->isVisible());
        QCOMPARE(list()->currentIndex(), -1);
    }

    // Clicks the row naming name in the open list and waits for the close-up to have run.
    void clickRow(const QString &name)
    {
        QAbstractItemView *view = list()->view();
        const int row = list()->findText(name, Qt::MatchExactly);
        QVERIFY2(row >= 0, qPrintable(name));
        const QPoint p = view->viewport()->mapToGlobal(view->visualRect(list()->model()->index(row, 0)).center());
        moveTo(p);
        QTRY_COMPARE(view->currentIndex().row(), row); // the row under the pointer is highlighted
        QSignalSpy closed(list(), &DropDownComboBox::closeUp);
        clickAt(p);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 15000);
    }

    void chooseByMouse(const QString &name)
    {
        openByMouse();
        clickRow(name);
    }

    // The name shown, the device connected and the stored position agree.
    void verifyConnected(const QString &name)
    {
        QCOMPARE(list()->currentText(), name);
        QVERIFY(graph().Running());
        QCOMPARE(graph().Source().displayName(), name);
        const int position = list()->currentIndex();
        QCOMPARE(TForm1TestAccess::Capture(form()).DeviceEnum.FriendlyName(position), name);
        QCOMPARE(storedSource(form()), position);
    }

private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram(QStringLiteral("xdotool")))
            QFAIL("xdotool is needed (scripts/install-deps installs every test peer)");
    }

    void init()
    {
        m_folder = std::make_unique<recordertest::RecorderFolder>();
        QDir(m_folder->home.path()).mkpath(QStringLiteral("movies"));
    }

    void cleanup()
    {
        m_form.reset();
        m_folder.reset();
    }

    void clickingARowConnectsIt()
    {
        testsupport::TestCamera cam(QStringLiteral("320x240:red,640x480/yuy2:blue"));
        showForm();
        chooseByMouse(QStringLiteral("Test Camera 2"));
        verifyConnected(QStringLiteral("Test Camera 2"));
        QVERIFY(form().btnRecord->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(kestrune::VideoPreviewPaintCount(TForm1TestAccess::Capture(form()).VideoPreview) > 2, 10000);

        chooseByMouse(QStringLiteral("Test Camera 1"));
        verifyConnected(QStringLiteral("Test Camera 1"));
        Picture pic;
        QTRY_VERIFY_WITH_TIMEOUT(TForm1TestAccess::SampleSource(form())->CopyNewestSample(pic) && pic.size() == QSize(320, 240), 10000);
    }

    // Presses Down in the open list until the row naming name is highlighted, then Return.
    void pickByKeys(const QString &name)
    {
        QAbstractItemView *view = list()->view();
        const int row = list()->findText(name, Qt::MatchExactly);
        QVERIFY2(row >= 0, qPrintable(name));
        for (int i = 0; i <= list()->count() && view->currentIndex().row() != row; ++i) {
            const int before = view->currentIndex().row();
            keys({QStringLiteral("Down")});
            QTRY_VERIFY(view->currentIndex().row() != before);
        }
        QCOMPARE(view->currentIndex().row(), row);
        QCOMPARE(list()->currentIndex(), -1); // moving in the list chooses nothing yet
        QSignalSpy closed(list(), &DropDownComboBox::closeUp);
        keys({QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 15000);
    }

    void choosingByKeyboardConnects()
    {
        testsupport::TestCamera cam(QStringLiteral("320x240:red,320x240:green,320x240:blue"));
        showForm();
        list()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list()));
        // F4 opens the list, refilled with nothing chosen.
        keys({QStringLiteral("F4")});
        QTRY_VERIFY(list()->view()->isVisible());
        QCOMPARE(list()->currentText(), QString());
        pickByKeys(QStringLiteral("Test Camera 3"));
        verifyConnected(QStringLiteral("Test Camera 3"));

        // Alt+Down opens it as well.
        keys({QStringLiteral("alt+Down")});
        QTRY_VERIFY(list()->view()->isVisible());
        pickByKeys(QStringLiteral("Test Camera 2"));
        verifyConnected(QStringLiteral("Test Camera 2"));

        // Keys while the list is closed change the name but connect nothing.
        keys({QStringLiteral("Down")});
        QTRY_COMPARE(list()->currentText(), QStringLiteral("Test Camera 3"));
        QCOMPARE(graph().Source().displayName(), QStringLiteral("Test Camera 2"));
    }

    void closingWithoutAChoiceChangesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("a click beside the list") << false;
    }

    // The list shows no name; the source connected before keeps running; Source is stored as -1.
    void closingWithoutAChoiceChangesNothing()
    {
        QFETCH(bool, escape);
        testsupport::TestCamera cam(QStringLiteral("320x240:red,320x240:blue"));
        showForm();
        chooseByMouse(QStringLiteral("Test Camera 2"));
        verifyConnected(QStringLiteral("Test Camera 2"));
        QWidget *preview = TForm1TestAccess::Capture(form()).VideoPreview;

        openByMouse();
        QSignalSpy closed(list(), &DropDownComboBox::closeUp);
        if (escape)
            keys({QStringLiteral("Escape")});
        else
            clickAt(preview->mapToGlobal(QPoint(20, preview->height() - 20)));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 15000);
        QVERIFY(!list()->view()->isVisible());
        QCOMPARE(list()->currentText(), QString());
        QCOMPARE(list()->currentIndex(), -1);
        QVERIFY(graph().Running());
        QCOMPARE(graph().Source().displayName(), QStringLiteral("Test Camera 2"));
        const quint64 paints = kestrune::VideoPreviewPaintCount(preview);
        QTRY_VERIFY_WITH_TIMEOUT(kestrune::VideoPreviewPaintCount(preview) > paints + 2, 10000);
        QCOMPARE(storedSource(form()), -1);
    }

    // The device already connected, chosen again, is connected anew: a camera that has failed
    // delivers pictures again.
    void choosingTheConnectedDeviceReconnects()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120:white!20"));
        showForm();
        chooseByMouse(QStringLiteral("Test Camera 1"));
        QTRY_VERIFY_WITH_TIMEOUT(graph().Failed(), 10000);
        Picture pic;
        QVERIFY(!TForm1TestAccess::SampleSource(form())->CopyNewestSample(pic));
        chooseByMouse(QStringLiteral("Test Camera 1"));
        QVERIFY(!graph().Failed());
        QCOMPARE(list()->currentText(), QStringLiteral("Test Camera 1"));
        QTRY_VERIFY_WITH_TIMEOUT(TForm1TestAccess::SampleSource(form())->CopyNewestSample(pic), 10000);
    }

    // Recording goes on across a switch, from the new device; every frame decodes.
    void switchingWhileRecordingRecordsTheNewDevice()
    {
        if (!testsupport::haveProgram(QStringLiteral("ffmpeg")))
            QFAIL("ffmpeg is needed (scripts/install-deps installs every test peer)");
        testsupport::TestCamera cam(QStringLiteral("320x240:red,320x240:blue"));
        showForm();
        form().spFrames->setValue(100);
        form().cbUseOverlay->setChecked(false);
        chooseByMouse(QStringLiteral("Test Camera 1"));
        clickAt(centreOf(form().btnRecord));
        QTRY_VERIFY(form().btnRecord->isChecked());
        const QString movies = form().edMovies->text();
        auto movieSize = [&] {
            const QFileInfoList files = QDir(movies).entryInfoList({QStringLiteral("*.mjpeg")}, QDir::Files);
            return files.isEmpty() ? qint64(-1) : files.first().size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(movieSize() > 3000, 15000);

        chooseByMouse(QStringLiteral("Test Camera 2"));
        verifyConnected(QStringLiteral("Test Camera 2"));
        QVERIFY(form().btnRecord->isChecked());
        const qint64 atSwitch = movieSize();
        QTRY_VERIFY_WITH_TIMEOUT(movieSize() > atSwitch + 3000, 15000);
        clickAt(centreOf(form().btnPause));
        QTRY_VERIFY(!form().btnRecord->isChecked());

        const QStringList names = QDir(movies).entryList({QStringLiteral("*.mjpeg")}, QDir::Files);
        QCOMPARE(names.size(), 1);
        const QList<QImage> frames = decodeMovie(movies + QLatin1Char('/') + names.first());
        QVERIFY(frames.size() >= 4);
        auto colourAtCentre = [](const QImage &f) { return f.pixelColor(212, 159); };
        QVERIFY2(colourAtCentre(frames.first()).red() > 200 && colourAtCentre(frames.first()).blue() < 60,
                 qPrintable(colourAtCentre(frames.first()).name()));
        QVERIFY2(colourAtCentre(frames.last()).blue() > 200 && colourAtCentre(frames.last()).red() < 60,
                 qPrintable(colourAtCentre(frames.last()).name()));
    }
};

QTEST_MAIN(TestX11CaptureSource)
#include "tst_x11_capture_source.moc"
