// The frame road as values: what a tick writes from the recording and web state, and the frame
// that one production makes from a source, the output size, the stamp and the quality.
#include "recorder/logic/frame_road.h"
#include "recorder/logic/resample.h"
#include "recorder/logic/stamp.h"

#include "platform/datetime/format_datetime.h"
#include "platform/jpeg/jpeg_codec.h"
#include "tests/support/fake_frame_source.h"

#include <QGuiApplication>
#include <QtTest>

using namespace kestrune;

Q_DECLARE_METATYPE(kestrune::MovieStep)

namespace {

using testsupport::CameraPicture;
using testsupport::FakeGrabber;

const QSize kOutput(424, 318);
const QDateTime kMoment(QDate(2016, 12, 14), QTime(13, 5, 9));

FrameStamp stampAt(const QDateTime &moment, int dpi = 96)
{
    return FrameStamp{QStringLiteral("dd/mm/yyyy hh:nn:ss"), QPoint(7, 300), QStringLiteral("Tahoma"), 10, 1, moment, dpi};
}

// The frame composed step by step: resampled, stamped, encoded.
QByteArray composed(const Picture &source, const std::optional<FrameStamp> &stamp, int quality)
{
    Picture p = source.copy();
    ImgResize(p, kOutput.width(), kOutput.height());
    if (stamp)
        DrawOverlayText(p, FormatDateTime(stamp->format, stamp->moment), stamp->topLeft,
                        OverlayFont(stamp->fontName, stamp->fontSize, stamp->fontStyle, stamp->dpi));
    return EncodeJpeg(p, quality);
}

} // namespace

class TestFrameRoad : public QObject {
    Q_OBJECT
private slots:
    void tickPlan_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("noFolder");
        QTest::addColumn<bool>("webImage");
        QTest::addColumn<MovieStep>("movie");
        QTest::newRow("paused, not due") << false << false << false << false << false << false << MovieStep::None;
        QTest::newRow("paused, file there, not due") << false << true << false << false << false << false << MovieStep::None;
        QTest::newRow("paused, forced") << false << true << false << true << false << true << MovieStep::None;
        QTest::newRow("paused, serving") << false << false << true << false << false << true << MovieStep::None;
        QTest::newRow("paused, serving, root names no folder")
            << false << false << true << true << true << false << MovieStep::None;
        QTest::newRow("recording, new day, due") << true << false << true << true << false << false << MovieStep::Create;
        QTest::newRow("recording, new day, not due") << true << false << false << false << false << false << MovieStep::Create;
        QTest::newRow("recording, not due") << true << true << false << false << false << false << MovieStep::Append;
        QTest::newRow("recording, forced") << true << true << false << true << false << true << MovieStep::Append;
        QTest::newRow("recording, serving") << true << true << true << false << false << true << MovieStep::Append;
        QTest::newRow("recording, due, root names no folder")
            << true << true << true << true << true << false << MovieStep::Append;
    }

    void tickPlan()
    {
        QFETCH(bool, recording);
        QFETCH(bool, fileExists);
        QFETCH(bool, server);
        QFETCH(bool, force);
        QFETCH(bool, noFolder);
        QFETCH(bool, webImage);
        QFETCH(MovieStep, movie);
        const TickPlan plan = PlanTick({recording, fileExists, server, force, noFolder});
        QCOMPARE(plan.webImage, webImage);
        QVERIFY(plan.movie == movie);
    }

    // The frame is the source resampled to the output size, stamped with the moment and the dpi
    // passed in, and encoded at the quality; the same inputs give the same bytes.
    void frameBytes()
    {
        FakeGrabber grabber;
        grabber.next = CameraPicture(1);
        Picture grabbed;
        const auto produce = [&](const std::optional<FrameStamp> &stamp, int quality) {
            return EncodeFrame(GrabFrame(&grabber, grabbed, kOutput), stamp, quality);
        };
        const QByteArray stamped = produce(stampAt(kMoment), 75);
        QCOMPARE(stamped, composed(grabber.next, stampAt(kMoment), 75));
        QCOMPARE(produce(stampAt(kMoment), 75), stamped);
        QCOMPARE(grabbed.size(), QSize(640, 480)); // the grab keeps the device's size

        const QByteArray later = produce(stampAt(kMoment.addSecs(1)), 75);
        QVERIFY(later != stamped);
        QCOMPARE(later, composed(grabber.next, stampAt(kMoment.addSecs(1)), 75));
        QCOMPARE(produce(stampAt(kMoment, 192), 75), composed(grabber.next, stampAt(kMoment, 192), 75));
        QCOMPARE(produce(std::nullopt, 40), composed(grabber.next, std::nullopt, 40));

        Picture image;
        QVERIFY(image.loadFromData(stamped, "JPEG"));
        QCOMPARE(image.size(), kOutput);
    }

    // No source, or a source without a sample (even after an earlier grab): no picture, and the
    // frame encodes to no bytes, stamp or not.
    void noPicture()
    {
        Picture grabbed;
        QVERIFY(GrabFrame(nullptr, grabbed, kOutput).isNull());
        QCOMPARE(EncodeFrame(GrabFrame(nullptr, grabbed, kOutput), stampAt(kMoment), 50), QByteArray());

        FakeGrabber grabber;
        grabber.next = CameraPicture(2);
        QVERIFY(!GrabFrame(&grabber, grabbed, kOutput).isNull());
        grabber.next = Picture();
        QVERIFY(GrabFrame(&grabber, grabbed, kOutput).isNull());
        QCOMPARE(EncodeFrame(GrabFrame(&grabber, grabbed, kOutput), stampAt(kMoment), 50), QByteArray());
        QCOMPARE(grabber.calls, 3);
    }

    // The resample lets the caller run once per output row.
    void eachRowDuringTheResample()
    {
        FakeGrabber grabber;
        grabber.next = CameraPicture(3);
        Picture grabbed;
        int rows = 0;
        const Picture frame = GrabFrame(&grabber, grabbed, kOutput, [&] { ++rows; });
        QCOMPARE(frame.size(), kOutput);
        QCOMPARE(rows, kOutput.height());
    }
};

QTEST_MAIN(TestFrameRoad)
#include "tst_frame_road.moc"
