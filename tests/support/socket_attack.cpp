/*
 * Holds several loopback TCP connections open from a background thread: every 10 ms it polls each,
 * reconnects any the server closed or that failed to connect, and when trickleMs is positive sends
 * each socket one more byte of an HTTP request that never ends. Failure and reconnect counts are
 * atomics read from the test thread.
 */
#include "tests/support/socket_attack.h"

#include "tests/support/http_client.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

SocketAttack::SocketAttack(quint16 port, int sockets, int trickleMs) : m_port(port), m_trickleMs(trickleMs)
{
    for (int i = 0; i < sockets; ++i) {
        // A failed connect is kept with fd -1 and retried by run.
        m_fds.push_back({connectLoopback(port), 0});
        if (m_fds.back().fd < 0)
            ++m_failed;
    }
    // Started last, after m_fds is filled; from then on only this thread touches m_fds.
    m_thread = std::thread([this] { run(); });
}

SocketAttack::~SocketAttack()
{
    // Joined before closing, so run never uses a closed descriptor.
    m_stop = true;
    m_thread.join();
    for (const Socket &s : m_fds)
        if (s.fd >= 0)
            ::close(s.fd);
}

void SocketAttack::connectAgain(Socket &s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    s = {connectLoopback(m_port), 0};
    if (s.fd < 0)
        ++m_failed;
    ++m_reconnects;
}

void SocketAttack::run()
{
    using Clock = std::chrono::steady_clock;
    static const char start[] = "GET /image1.jpg HTTP/1.1\r\nX-Pad: ";
    auto nextByte = Clock::now() + std::chrono::milliseconds(m_trickleMs);
    std::vector<pollfd> p;
    while (!m_stop) {
        p.clear();
        for (const Socket &s : m_fds)
            p.push_back({s.fd, POLLIN, 0});
        ::poll(p.data(), p.size(), 10);
        for (std::size_t i = 0; i < p.size(); ++i) {
            // A socket without a descriptor falls through to connectAgain, so failed connects are
            // retried on each pass.
            if (m_fds[i].fd >= 0) {
                if (!p[i].revents)
                    continue;
                char c;
                const ssize_t n = ::recv(m_fds[i].fd, &c, 1, MSG_DONTWAIT);
                // A byte or a would-block keeps the socket; 0 (the server closed it) or any other
                // error reconnects it.
                if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
                    continue; // (no byte ever comes)
            }
            connectAgain(m_fds[i]);
        }
        if (m_trickleMs > 0 && Clock::now() >= nextByte) {
            // Advanced by a fixed step, so passes that run late keep sending until the schedule is
            // met again.
            nextByte += std::chrono::milliseconds(m_trickleMs);
            for (Socket &s : m_fds) {
                // After the request line and header name, 'a' forever: the header line never ends;
                // a reconnect restarts at byte 0.
                const char c = s.sent < int(sizeof start - 1) ? start[s.sent] : 'a';
                if (s.fd >= 0 && ::send(s.fd, &c, 1, MSG_NOSIGNAL) == 1)
                    ++s.sent;
            }
        }
    }
}

} // namespace testsupport
