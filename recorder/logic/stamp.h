#pragma once
#include "platform/picture.h"

#include <QFont>
#include <QPoint>
#include <QString>

namespace kestrune {

// Style bits of the overlay font as the settings store them.
enum OverlayFontStyleBit { OverlayBold = 1, OverlayItalic = 2, OverlayUnderline = 4, OverlayStrikeOut = 8 };

// The screen's dots per inch for font sizes (96 when there is no screen).
int ScreenDpi();

// The overlay font: face name, size in points at dpi (its pixel height is size x dpi / 72, rounded:
// 13 pixels for 10 points at 96 dpi) and style bits.
QFont OverlayFont(const QString &name, int sizePoints, int styleBits, int dpi);

// Draws text as one line, white glyphs on opaque black character cells (the line's full height,
// the glyphs' advance widths), its box's top-left corner at topLeft; clipped to the picture.
void DrawOverlayText(Picture &bmp, const QString &text, QPoint topLeft, const QFont &font);

// The overlay stamp: the current local date and time (read now) formatted by format, drawn as above
// with the font at the screen's dots per inch.
void StampOverlay(Picture &bmp, const QString &format, QPoint topLeft, const QString &fontName,
                  int fontSize, int fontStyle);

} // namespace kestrune
