/*
 * Starts socat to link two raw pseudo terminals, exposed as symlinks a and b in a temporary
 * folder, and opens b non-blocking at once so bytes written to a queue up for readB.
 */
#include "tests/support/socat_pair.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

SocatPair::SocatPair()
{
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a(),
                                           QStringLiteral("pty,raw,echo=0,link=") + b()});
    // When socat cannot start, ok stays false.
    if (!m_socat.waitForStarted(10000))
        return;
    QElapsedTimer t;
    t.start();
    // Waits up to 10 s for both links; waitForFinished(20) is the pause and also ends the wait if
    // socat exits early.
    while (t.elapsed() < 10000) {
        if (QFileInfo::exists(a()) && QFileInfo::exists(b())) {
            m_fdB.reset(::open(b().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
            m_ok = m_fdB.valid();
            break;
        }
        if (m_socat.waitForFinished(20))
            return;
    }
}

SocatPair::~SocatPair()
{
    // End b is closed before socat is stopped.
    m_fdB.reset();
    m_socat.terminate();
    // Killed only when terminate is ignored for 5 s.
    if (!m_socat.waitForFinished(5000))
        m_socat.kill();
    m_socat.waitForFinished(5000);
}

QByteArray SocatPair::readB(int bytes, int quietMs)
{
    QByteArray out;
    if (!m_fdB)
        return out;
    for (;;) {
        // A negative count reads until the line is quiet.
        if (bytes >= 0 && out.size() >= bytes)
            return out;
        pollfd p{m_fdB.get(), POLLIN, 0};
        // A poll timeout or error ends the read with what came so far.
        if (poll(&p, 1, quietMs) <= 0)
            return out;
        char buf[4096];
        const ssize_t n = ::read(m_fdB.get(), buf, sizeof buf);
        if (n <= 0)
            return out;
        out.append(buf, n);
    }
}

} // namespace testsupport
