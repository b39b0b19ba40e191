/*
 * Builds and draws the date-and-time overlay that is stamped onto a picture. StampOverlay formats
 * the current time, builds the font from the screen's DPI through OverlayFont and ScreenDpi, and
 * hands both to DrawOverlayText, which paints the text on a black box.
 */
#include "recorder/logic/stamp.h"

#include "platform/core/clock.h"
#include "platform/datetime/format_datetime.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace kestrune {

int ScreenDpi()
{
    // The cast fails when only a QCoreApplication runs, so screen queries are skipped and 96 is
    // used.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInchY());
    }
    return 96;
}

QFont OverlayFont(const QString &name, int sizePoints, int styleBits, int dpi)
{
    QFont font(name);
    // For example, 10 points at 96 dpi gives 13.33, rounded to 13 pixels; qMax keeps a zero or
    // negative size at 1 pixel.
    font.setPixelSize(qMax(1, int(std::lround(double(sizePoints) * dpi / 72.0))));
    font.setBold(styleBits & OverlayBold);
    font.setItalic(styleBits & OverlayItalic);
    font.setUnderline(styleBits & OverlayUnderline);
    font.setStrikeOut(styleBits & OverlayStrikeOut);
    return font;
}

void DrawOverlayText(Picture &bmp, const QString &text, QPoint topLeft, const QFont &font)
{
    if (bmp.isNull() || text.isEmpty())
        return;
    const QFontMetrics metrics(font, &bmp);
    const QRect box(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height()));
    // A box lying wholly outside the picture draws nothing; a partly covered one is clipped by the
    // painter.
    if (!box.intersects(bmp.rect()))
        return;
    QPainter painter(&bmp);
    painter.setFont(font);
    painter.fillRect(box, Qt::black);
    painter.setPen(Qt::white);
    // drawText places the baseline, so the ascent is added to put the box's top at topLeft.
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

void StampOverlay(Picture &bmp, const QString &format, QPoint topLeft, const QString &fontName,
                  int fontSize, int fontStyle)
{
    if (bmp.isNull())
        return;
    DrawOverlayText(bmp, FormatDateTime(format, Now()), topLeft,
                    OverlayFont(fontName, fontSize, fontStyle, ScreenDpi()));
}

} // namespace kestrune
