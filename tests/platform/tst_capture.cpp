// The capture layer against the GStreamer test camera: device list, graph, grabber, driver controls.
#include "platform/capture/device_enum.h"
#include "platform/capture/filter_graph.h"
#include "platform/core/error.h"
#include "support/test_camera.h"

#include <QFile>
#include <QtTest>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime: bytes the program holds allocated now (freed memory in
// quarantine not counted).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Names of the test cameras in the enumeration, in its order.
QStringList testCameraNames(const DeviceEnum &e)
{
    QStringList names;
    for (int i = 0; i < e.Count(); ++i)
        if (e.FriendlyName(i).startsWith(QLatin1String("Test Camera")))
            names << e.FriendlyName(i);
    return names;
}

int positionOf(const DeviceEnum &e, const QString &name)
{
    for (int i = 0; i < e.Count(); ++i)
        if (e.FriendlyName(i) == name)
            return i;
    return -1;
}

// Connects the named test camera: SetSource, Activate, RenderStream, Run.
void connectCamera(FilterGraph &graph, const QString &name)
{
    DeviceEnum e;
    const int pos = positionOf(e, name);
    QVERIFY2(pos >= 0, qPrintable(name));
    graph.SetSource(e.DeviceAt(pos));
    graph.Activate();
    graph.RenderStream();
    graph.Run();
}

// Waits (without sleeping blindly) until the grabber hands out a picture matching pred.
template <typename Pred> bool grabUntil(const FilterGraph &graph, Picture &pic, Pred pred, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (graph.CopyNewestSample(pic) && pred(pic))
            return true;
        QTest::qWait(5);
    }
    return false;
}

double meanBrightness(const Picture &pic)
{
    quint64 sum = 0;
    for (int y = 0; y < pic.height(); ++y) {
        const uchar *row = pic.constScanLine(y);
        for (int x = 0; x < pic.width() * 3; ++x)
            sum += row[x];
    }
    return double(sum) / (double(pic.width()) * pic.height() * 3);
}

int threadCount()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

qint64 liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void deviceListInOrder()
    {
        testsupport::TestCamera cam(QStringLiteral("320x240,640x480:red,fail"));
        DeviceEnum e;
        QCOMPARE(testCameraNames(e), QStringList({QStringLiteral("Test Camera 1"), QStringLiteral("Test Camera 2"),
                                                  QStringLiteral("Test Camera 3 (in use)")}));
        const int first = positionOf(e, QStringLiteral("Test Camera 1"));
        QCOMPARE(positionOf(e, QStringLiteral("Test Camera 3 (in use)")), first + 2);
        QCOMPARE(e.DeviceAt(first + 1).displayName(), QStringLiteral("Test Camera 2"));
        QVERIFY(e.DeviceAt(e.Count()).isNull());
        QVERIFY(e.DeviceAt(-1).isNull());
        QCOMPARE(e.FriendlyName(e.Count()), QString());

        // The enumeration is kept until refreshed; a position is looked up in a fresh one.
        cam.setCameras(QStringLiteral("320x240"));
        QCOMPARE(testCameraNames(e).size(), 3);
        QVERIFY(e.DeviceAt(e.Count() - 1).isNull() || !e.DeviceAt(e.Count() - 1).displayName().startsWith("Test"));
        e.Refresh();
        QCOMPARE(testCameraNames(e), QStringList({QStringLiteral("Test Camera 1")}));

        cam.setCameras(QString());
        e.Refresh();
        QVERIFY(testCameraNames(e).isEmpty());
        if (DeviceEnum::Enumerate().isEmpty()) {
            DeviceEnum stale;
            cam.setCameras(QStringLiteral("320x240"));
            stale.Refresh();
            cam.setCameras(QString());
            QVERIFY_THROWS_EXCEPTION(PlatformError, stale.DeviceAt(0));
        }
    }

    void grabsBgrAtDeviceSize_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        // 322 x 3 bytes is no multiple of 4: rows are padded in the sample, not in the picture.
        QTest::newRow("red 322x240") << "322x240:red" << QSize(322, 240) << QColor(255, 0, 0);
        QTest::newRow("green 640x480") << "640x480:green" << QSize(640, 480) << QColor(0, 255, 0);
        QTest::newRow("blue 175x97") << "175x97:blue" << QSize(175, 97) << QColor(0, 0, 255);
    }

    void grabsBgrAtDeviceSize()
    {
        QFETCH(QString, camera);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        testsupport::TestCamera cam(camera);
        FilterGraph graph;
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        QVERIFY(graph.Running());
        Picture pic;
        QVERIFY(grabUntil(graph, pic, [](const Picture &) { return true; }));
        QCOMPARE(pic.size(), size);
        QCOMPARE(pic.format(), QImage::Format_BGR888);
        for (QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(size.width() / 2, 7)}) {
            const uchar *px = pic.constScanLine(p.y()) + p.x() * 3;
            // Byte order blue, green, red.
            QVERIFY2(qAbs(px[0] - colour.blue()) <= 2 && qAbs(px[1] - colour.green()) <= 2 &&
                         qAbs(px[2] - colour.red()) <= 2,
                     qPrintable(QStringLiteral("%1,%2: %3 %4 %5").arg(p.x()).arg(p.y()).arg(px[0]).arg(px[1]).arg(px[2])));
        }
    }

    void noSampleLeavesPictureAsItWas()
    {
        testsupport::TestCamera cam(QStringLiteral("320x240"));
        FilterGraph graph;
        Picture empty;
        QVERIFY(!graph.CopyNewestSample(empty));
        QVERIFY(empty.isNull());

        Picture kept = MakePicture(4, 4);
        kept.fill(Qt::yellow);
        const Picture before = kept.copy();
        graph.Activate(); // active, not connected
        QVERIFY(graph.Active());
        QVERIFY(!graph.CopyNewestSample(kept));
        QCOMPARE(kept, before);

        // Deactivation releases the last sample.
        graph.Deactivate();
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        QVERIFY(grabUntil(graph, kept, [](const Picture &) { return true; }));
        graph.Deactivate();
        QVERIFY(!graph.Active());
        QVERIFY(!graph.CopyNewestSample(empty));
    }

    void failuresKeepGraphActive()
    {
        testsupport::TestCamera cam(QStringLiteral("fail,320x240"));
        DeviceEnum e;
        const int busy = positionOf(e, QStringLiteral("Test Camera 1 (in use)"));
        QVERIFY(busy >= 0);
        FilterGraph graph;

        // A device that is in use: links, but cannot start.
        graph.SetSource(e.DeviceAt(busy));
        graph.Activate();
        graph.RenderStream();
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.Run());
        QVERIFY(graph.Active());
        QVERIFY(!graph.Running());
        Picture pic;
        QVERIFY(!graph.CopyNewestSample(pic));

        // No source at all: rendering fails, the graph stays active.
        graph.SetSource(CaptureDevice());
        graph.Activate();
        QVERIFY(graph.Active());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.RenderStream());
        QVERIFY(graph.Active());
        QVERIFY(!graph.FindPictureControls());
        QVERIFY(!graph.FindCrossbar());
        graph.Deactivate();
        QVERIFY(!graph.Active());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.RenderStream());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.FindPictureControls());
        QVERIFY_THROWS_EXCEPTION(PlatformError, graph.FindCrossbar());
    }

    void deviceErrorStopsSamplesUntilReconnected()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120@30:white!15"));
        FilterGraph graph;
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        Picture pic;
        QVERIFY(grabUntil(graph, pic, [](const Picture &) { return true; }));
        QTRY_VERIFY_WITH_TIMEOUT(graph.Failed(), 10000);
        QVERIFY(!graph.Running());
        QVERIFY(!graph.ErrorText().isEmpty());
        Picture after;
        QVERIFY(!graph.CopyNewestSample(after));
        QVERIFY(after.isNull());

        connectCamera(graph, QStringLiteral("Test Camera 1"));
        QVERIFY(!graph.Failed());
        QVERIFY(grabUntil(graph, after, [](const Picture &) { return true; }));
    }

    void pictureControlsChangeTheNextFrame()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120:black"));
        FilterGraph graph;
        connectCamera(graph, QStringLiteral("Test Camera 1"));
        QVERIFY(!graph.FindCrossbar()); // no inputs
        auto controls = graph.FindPictureControls();
        QVERIFY(controls);
        const QList<PictureControl> list = controls->List();
        auto it = std::find_if(list.begin(), list.end(), [](const PictureControl &c) { return c.name == "Brightness"; });
        QVERIFY(it != list.end());
        QVERIFY(it->minimum < it->value && it->value < it->maximum);

        Picture pic;
        QVERIFY(grabUntil(graph, pic, [](const Picture &p) { return meanBrightness(p) < 20; }));
        controls->Set(it->id, it->maximum);
        QVERIFY(grabUntil(graph, pic, [](const Picture &p) { return meanBrightness(p) > 200; }));
        auto again = graph.FindPictureControls()->List();
        QCOMPARE(std::find_if(again.begin(), again.end(), [](const PictureControl &c) { return c.name == "Brightness"; })->value,
                 it->maximum);
    }

    void repeatedConnectionsDoNotGrow()
    {
        testsupport::TestCamera cam(QStringLiteral("160x120@30"));
        DeviceEnum e;
        const CaptureDevice dev = e.DeviceAt(positionOf(e, QStringLiteral("Test Camera 1")));
        QVERIFY(!dev.isNull());
        FilterGraph graph;
        graph.SetSource(dev);
        auto cycle = [&] {
            graph.Activate();
            graph.RenderStream();
            graph.Run();
            Picture pic;
            graph.CopyNewestSample(pic);
            graph.Deactivate();
        };
        for (int i = 0; i < 20; ++i)
            cycle();
        const int threads = threadCount();
        const qint64 heap = liveHeapBytes();
        for (int i = 0; i < 200; ++i)
            cycle();
        QVERIFY2(threadCount() <= threads + 2, qPrintable(QStringLiteral("%1 -> %2").arg(threads).arg(threadCount())));
        const qint64 growth = liveHeapBytes() - heap;
        QVERIFY2(growth < 2 * 1024 * 1024, qPrintable(QStringLiteral("heap grew by %1 bytes").arg(growth)));
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
