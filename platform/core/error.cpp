#include "platform/core/error.h"

#include <cstring>

QString SystemErrorText(int error)
{
    // The GNU strerror_r: safe on the web server's worker threads too.
    char buffer[256];
    QString text = QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}
