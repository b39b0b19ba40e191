// The overlay stamp: white on an opaque black box at its corner, font sizes at the screen's dpi,
// clipping, and the text taken from the clock at the moment of drawing.
#include "recorder/logic/stamp.h"

#include "platform/core/clock.h"
#include "platform/datetime/format_datetime.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QtTest>

using namespace kestrune;

namespace {

// A blue with unequal channels is used, so any background pixel left inside the box fails the grey
// test, and any pixel changed outside the box stands out.
const QColor kBackground(40, 90, 200);
const QString kText = QStringLiteral("14/12/2016 13:05:09");

Picture backgroundPicture()
{
    Picture p = MakePicture(424, 318);
    p.fill(kBackground);
    return p;
}

// Arial at 10 points and 96 dpi, which is 13 pixels by the size rows below.
QFont defaultFont() { return OverlayFont(QStringLiteral("Arial"), 10, 0, 96); }

// The box that the text should cover, clipped to the picture.
QRect textBox(const QString &text, QPoint at, const QFont &font, const Picture &p)
{
    const QFontMetrics m(font, &p);
    return QRect(at, QSize(m.horizontalAdvance(text), m.height())).intersected(p.rect());
}

} // namespace

class TestStamp : public QObject {
    Q_OBJECT
private slots:
    // Puts back the real clock after each test, so the fixed moment set in stampUsesClockAndFormat
    // cannot reach other tests.
    void cleanup() { SetClockForTests({}); }

    void fontSizeAndStyle_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("pixels");
        // The pixel size is points×dpi/72 rounded to nearest: 10×96/72=13.3→13, 8×96/72=10.7→11,
        // 10×120/72=16.7→17, 10×144/72=20. The style column covers each bit alone and then all
        // four together (15).
        QTest::newRow("10pt 96dpi") << 10 << 96 << 0 << 13;
        QTest::newRow("8pt 96dpi") << 8 << 96 << 1 << 11;
        QTest::newRow("12pt 96dpi") << 12 << 96 << 2 << 16;
        QTest::newRow("10pt 120dpi") << 10 << 120 << 4 << 17;
        QTest::newRow("10pt 144dpi") << 10 << 144 << 8 << 20;
        QTest::newRow("all styles") << 10 << 96 << 15 << 13;
    }

    void fontSizeAndStyle()
    {
        QFETCH(int, points);
        QFETCH(int, dpi);
        QFETCH(int, style);
        QFETCH(int, pixels);
        const QFont f = OverlayFont(QStringLiteral("DejaVu Sans"), points, style, dpi);
        QCOMPARE(f.pixelSize(), pixels);
        QCOMPARE(f.family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(f.bold(), bool(style & 1));
        QCOMPARE(f.italic(), bool(style & 2));
        QCOMPARE(f.underline(), bool(style & 4));
        QCOMPARE(f.strikeOut(), bool(style & 8));
    }

    void screenDpiIs96() { QCOMPARE(ScreenDpi(), 96); }

    // Inside the box: only black, white and the greys of smoothed glyph edges, mostly black
    // with bright glyph strokes; outside it nothing changes.
    void boxAndColours_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("style");
        QTest::newRow("top-left") << QPoint(0, 0) << 0;
        QTest::newRow("inside") << QPoint(37, 100) << 0;
        QTest::newRow("bold underline") << QPoint(5, 5) << 5;
        QTest::newRow("cut at bottom-right") << QPoint(380, 310) << 0;
        QTest::newRow("cut at top-left") << QPoint(-40, -6) << 0;
    }

    void boxAndColours()
    {
        QFETCH(QPoint, at);
        QFETCH(int, style);
        const QFont font = OverlayFont(QStringLiteral("Arial"), 10, style, 96);
        Picture p = backgroundPicture();
        DrawOverlayText(p, kText, at, font);
        QCOMPARE(p.size(), QSize(424, 318));
        const QFontMetrics m(font, &p);
        // Makes sure the text is big enough that the white and black counts below mean something.
        QVERIFY(m.height() >= 13 && m.horizontalAdvance(kText) > 60);
        const QRect box = textBox(kText, at, font, p);
        int white = 0, black = 0;
        for (int y = 0; y < p.height(); ++y) {
            for (int x = 0; x < p.width(); ++x) {
                const QColor c = p.pixelColor(x, y);
                if (!box.contains(x, y)) {
                    if (c != kBackground)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 changed outside the box").arg(x).arg(y)));
                    continue;
                }
                // Every pixel in the box must be grey, so the box has to cover the blue background
                // completely.
                if (c.red() != c.green() || c.green() != c.blue())
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not grey").arg(x).arg(y)));
                // Pixels at 224 or brighter count as glyph strokes and pure black counts as box
                // fill; the fill must outnumber the strokes.
                white += c.red() >= 224;
                black += c.red() == 0;
            }
        }
        QVERIFY2(white > 5, qPrintable(QString::number(white)));
        QVERIFY(black > white);
    }

    void nothingDrawn_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("text");
        // Starting exactly on the right edge leaves an empty box after clipping, so the picture
        // must stay unchanged.
        QTest::newRow("beyond the right edge") << QPoint(424, 0) << kText;
        QTest::newRow("beyond the bottom") << QPoint(0, 318) << kText;
        QTest::newRow("far outside") << QPoint(100000, -100000) << kText;
        QTest::newRow("empty text") << QPoint(0, 0) << QString();
    }

    void nothingDrawn()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, text);
        Picture p = backgroundPicture();
        DrawOverlayText(p, text, at, defaultFont());
        QCOMPARE(p, backgroundPicture());

        // A null picture must stay null and not be given a size.
        Picture empty;
        DrawOverlayText(empty, kText, QPoint(0, 0), defaultFont());
        QVERIFY(empty.isNull());
    }

    // The stamp formats the clock's moment at drawing time with the overlay format.
    void stampUsesClockAndFormat()
    {
        const QDateTime moment(QDate(2016, 12, 14), QTime(13, 5, 9));
        SetClockForTests([&] { return moment; });
        // The empty format is included too, and it must still change the picture, so it also
        // produces visible text.
        for (const QString &format : {QStringLiteral("dd/mm/yyyy hh:nn:ss"), QStringLiteral("HH:MM"), QString()}) {
            Picture stamped = backgroundPicture();
            StampOverlay(stamped, format, QPoint(3, 4), QStringLiteral("Arial"), 10, 0);
            Picture drawn = backgroundPicture();
            DrawOverlayText(drawn, FormatDateTime(format, moment), QPoint(3, 4), defaultFont());
            // Stamping must match drawing the clock's formatted moment with the default font at
            // the same point, so the text comes from the clock when drawing happens.
            QCOMPARE(stamped, drawn);
            QVERIFY(stamped != backgroundPicture());
        }
    }
};

QTEST_MAIN(TestStamp)
#include "tst_stamp.moc"
