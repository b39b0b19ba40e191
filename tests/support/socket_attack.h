#pragma once
// Sockets to 127.0.0.1 that send nothing, or a byte every trickleMs of a request that never ends,
// and connect again the moment the server drops them: the attack on a server's places.
#include <QtGlobal>

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class SocketAttack {
public:
    SocketAttack(quint16 port, int sockets, int trickleMs);
    ~SocketAttack();
    SocketAttack(const SocketAttack &) = delete;
    SocketAttack &operator=(const SocketAttack &) = delete;

    bool connected() const { return m_failed.load() == 0; } // every connect so far went through
    long reconnects() const { return m_reconnects.load(); }

private:
    struct Socket {
        int fd;
        int sent; // bytes of the endless request so far
    };
    void run();
    void connectAgain(Socket &s);

    const quint16 m_port;
    const int m_trickleMs;
    std::vector<Socket> m_fds;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_failed{0};
    std::atomic<long> m_reconnects{0};
    std::thread m_thread;
};

} // namespace testsupport
