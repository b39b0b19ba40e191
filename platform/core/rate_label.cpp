#include "platform/core/rate_label.h"

std::optional<QString> RateLabelText(int delayMs, const QString &decimalPoint)
{
    if (delayMs == 0)
        return std::nullopt;
    const bool negative = delayMs < 0;
    const quint64 d = negative ? quint64(-qint64(delayMs)) : quint64(delayMs);
    // The rate in tenths, rounded halves upward in whole numbers: below 10 fps to tenths
    // (two significant digits), below 100 to units, from 100 on to tens.
    quint64 tenths;
    if (d > 100)
        tenths = (20000 + d) / (2 * d);
    else if (d > 10)
        tenths = (2000 + d) / (2 * d) * 10;
    else
        tenths = (200 + d) / (2 * d) * 100;
    QString text = QString::number(tenths / 10) + decimalPoint + QString::number(tenths % 10);
    if (negative && tenths != 0)
        text.prepend(QLatin1Char('-'));
    return QStringLiteral("(%1 fps)").arg(text);
}
