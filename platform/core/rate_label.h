#pragma once
#include <QString>

#include <optional>

// "(" + rate + " fps)" for a frame delay in ms: the rate 1000 / delay rounded, halves upward, to
// two significant digits or one decimal place, whichever is coarser, written with one digit after
// decimalPoint ("(30.0 fps)" for 33, "(6.7 fps)" for 150). None for a delay of 0.
std::optional<QString> RateLabelText(int delayMs, const QString &decimalPoint = QStringLiteral("."));
