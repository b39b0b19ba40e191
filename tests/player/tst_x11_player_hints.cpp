// The player's two-line tool-tips shown on an X display: the mouse moved over the control with
// xdotool, the tool-tip read from the screen. The texts keep their LF CR; the second line starts
// where the first does.
#include "tests/player/player_fixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {

void xdotool(const QStringList &args)
{
    QByteArray out;
    QVERIFY2(testsupport::runCommand("xdotool", args, &out, 20000) == 0, out.constData());
}

QLabel *ShownTip()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return static_cast<QLabel *>(w);
    return nullptr;
}

// The left edge of the ink of each line of text in a screen picture of the tool-tip: the rows
// with a pixel far from the background (the picture's most common colour), grouped where blank
// rows part them. The frame's outer two pixels are left out.
QList<int> LineInkLefts(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++counts[img.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const auto ink = [&](int x, int y) {
        const QRgb p = img.pixel(x, y);
        return qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background)) +
                   qAbs(qBlue(p) - qBlue(background)) > 150;
    };
    QList<int> lefts;
    bool inLine = false;
    for (int y = 2; y < img.height() - 2; ++y) {
        int left = -1;
        for (int x = 2; x < img.width() - 2 && left < 0; ++x)
            if (ink(x, y))
                left = x;
        if (left < 0) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lefts.append(left);
        else
            lefts.last() = qMin(lefts.last(), left);
        inLine = true;
    }
    return lefts;
}

} // namespace

class TestX11PlayerHints : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram("xdotool"))
            QFAIL("xdotool is needed (scripts/install-deps installs every test peer)");
    }

    void twoLineTipsShowALineBreak_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("FWD") << "btnJogForward" << "Jog forward one frame." << "Hold down to fast-forward.";
        QTest::newRow("BACK") << "btnJogBack" << "Jog back one frame." << "Hold down to fast-reverse.";
        QTest::newRow("position bar") << "ProgressBar1" << "Left-click and drag to move slider."
                                      << "Right-click to set 'avi export' end-marker.";
    }
    void twoLineTipsShowALineBreak()
    {
        QFETCH(QString, control);
        QFETCH(QString, first);
        QFETCH(QString, second);
        PlayerFixture f;
        f.form->OpenMovie(f.movie("ABCD")); // the controls are enabled with a movie
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        f.form->activateWindow(); // tool-tips come to the active window
        QTRY_VERIFY(f.form->isActiveWindow());
        QWidget *w = f.form->findChild<QWidget *>(control);
        QVERIFY(w);
        // The control keeps the text with its LF CR.
        QCOMPARE(w->toolTip(), first + "\n\r" + second);

        // The mouse comes from elsewhere and rests on the control.
        const QPoint away = f.form->mapToGlobal(QPoint(-40, -40));
        xdotool({"mousemove", "--sync", QString::number(away.x()), QString::number(away.y())});
        const QPoint p = w->mapToGlobal(w->rect().center());
        xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
        QTRY_VERIFY_WITH_TIMEOUT(ShownTip() && ShownTip()->text().startsWith(first), 10000);
        QLabel *tip = ShownTip();
        QCOMPARE(tip->text(), first + "\n" + second);

        // On the screen: two lines, the second one not indented. Their first letters' own
        // bearings are all that may part their left edges.
        QTRY_VERIFY(tip->windowHandle() && tip->windowHandle()->isExposed());
        QImage shot;
        QList<int> lefts;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = tip->screen()->grabWindow(0, tip->x(), tip->y(), tip->width(), tip->height()).toImage(),
             lefts = LineInkLefts(shot), lefts.size() == 2),
            5000);
        const QFontMetrics fm(tip->font());
        const int bearings = fm.leftBearing(second.at(0)) - fm.leftBearing(first.at(0));
        QVERIFY2(qAbs(lefts[1] - lefts[0] - bearings) <= 1,
                 qPrintable(QStringLiteral("first line at %1, second at %2, bearings part them by %3")
                                .arg(lefts[0]).arg(lefts[1]).arg(bearings)));
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestX11PlayerHints)
#include "tst_x11_player_hints.moc"
