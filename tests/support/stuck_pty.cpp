#include "tests/support/stuck_pty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

StuckPty::StuckPty()
{
    m_master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_master || ::grantpt(m_master.get()) != 0 || ::unlockpt(m_master.get()) != 0)
        return;
    const char *name = ::ptsname(m_master.get());
    if (!name)
        return;
    m_path = QString::fromLocal8Bit(name);
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    // Filled until the terminal takes nothing more; the bytes stay queued for the master.
    char block[4096] = {};
    int quiet = 0;
    while (quiet < 3) {
        const ssize_t n = ::write(slave, block, sizeof block);
        if (n < 0 && errno == EAGAIN) {
            // The line discipline may still move bytes along: wait until it takes more, or 20 ms.
            pollfd p {slave, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLOUT))
                ++quiet;
        } else if (n < 0) {
            break;
        } else {
            quiet = 0;
        }
    }
    ::close(slave);
    m_ok = quiet >= 3;
}

} // namespace testsupport
