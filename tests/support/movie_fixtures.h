#pragma once
// Small movies for the player's tests: JPEG frames of one colour each, written back to back.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include "tests/support/test_support.h" // ReadBytes, WriteBytes

namespace testsupport {

// A baseline JPEG of width x height in one colour.
QByteArray SolidJpeg(const QColor &colour, int width = 424, int height = 318);

// Four distinct frames A, B, C, D: red, green, blue, white.
QList<QColor> FrameColours();
QList<QByteArray> FramesABCD();

// The colour at the picture's centre, and whether two colours match within JPEG's error.
QColor CentreColour(const QImage &picture);
bool SameColour(const QColor &a, const QColor &b, int tolerance = 24);

} // namespace testsupport
