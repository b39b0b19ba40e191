// Concurrency of the server.
//
// Threads. The owner's thread calls start(), stop(), the setters and the destructor; the setters
// and setHandler() only while the server is stopped. start() makes one listener thread
// (listenLoop) and MaxConnections worker threads (workerLoop), each worker with the generation it
// was made for. Workers accept, read, call the handler and answer: up to five handlers run at
// once, each on its worker, with no lock of ours held. The listener only takes connections while
// every place is taken.
//
// m_mutex guards m_queue, m_open, m_serving, m_stopping and m_generation. Nobody holds it while
// waiting on a descriptor or while a handler runs. The descriptors m_listenFd, m_wakeFd and
// m_queuedFd are set by start() before the threads exist and closed by stop() only after the
// listener is joined and every connection ended (never, after a stop that timed out: see
// Generation); workers copy them once, at their start.
//
// Places. m_serving counts connections that hold one of the MaxConnections places: taken under
// the lock by the worker that accepts (or by the listener that queues), given back once per
// connection by releasePlace(), which may run before the last bytes of a small answer go out
// (stop() gives back the places of the queued connections it closes).
// m_open holds every served or queued descriptor not yet closed; finish() erases it under the
// lock and closes it only after, so stop(), which shuts down what m_open holds, never hits a
// reused number.
//
// Hand-off queue. m_queue holds connections the listener accepted as a place freed up: counted
// in m_serving and m_open, not yet served. A worker takes one at the top of its loop or in
// finish() (under the lock that takes its last one out of m_open); stop() closes what is left.
//
// The two condition variables, both with m_mutex:
// - m_full: only the listener waits on it, until all places are taken or stopping. A worker
//   whose accept takes the last place notifies it; stop() notifies it. Freed places notify
//   nobody: the listener's poll wakes every 20 ms and goes back to m_full once a place is free.
// - m_idle: only stop() waits on it (in 250 ms steps, 5000 ms at most) for m_open to empty;
//   finish() notifies it after each close.
//
// The two eventfds:
// - m_wakeFd: written once by stop() and never read, so it stays readable; it ends the listener's
//   poll and every worker's wait.
// - m_queuedFd (a semaphore): one count per queued connection. The listener adds one after
//   queueing; the worker that took a connection from the queue takes one off. It wakes idle
//   workers waiting on the listening socket.
//
// Per-worker epoll. Each worker waits in its own epoll instance on the listening socket
// (EPOLLEXCLUSIVE: a new connection wakes one idle worker, not all), on m_wakeFd and on
// m_queuedFd (these two wake every worker); without an epoll instance it waits with poll on
// the same three. While serving, a worker waits only on its connection's socket, within the
// request and send time limits (after a refusal, for the linger time), and on whatever its
// handler waits for (the stopping hook, which stop() runs before it closes anything, can call
// that off). No worker waits on a condition variable or on the owner's thread.
//
// Generation. start() counts m_generation up under the lock. Under the lock, before taking from
// the queue, after an accept and in finish(), a worker looks for stopping or a generation other
// than its own; finding either, it serves nothing more (a connection it just accepted is closed
// unanswered) and ends. This guards against workers of a stop that timed out: they are not
// joined (kept in m_lingering, their three descriptors in m_lingeringFds, open until the
// destructor joins them), and without the check they would take connections of a later start.
// m_stopRequested mirrors m_stopping for the listener's unlocked check and for stopping().

#include "platform/http/http_server.h"

#include "platform/core/error.h"
#include "platform/core/swallowed.h"
#include "platform/core/unique_fd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until a socket that took nothing takes bytes again; false when it took none for idleMs.
bool waitWritable(int fd, int idleMs)
{
    pollfd p {fd, POLLOUT, 0};
    int r;
    do
        r = ::poll(&p, 1, idleMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// Writes all of data to the (non-blocking) socket; false when the peer is gone or took no byte
// for idleMs.
bool sendAll(int fd, const char *data, std::size_t size, bool more, int idleMs)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(fd, idleMs))
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

std::string systemText(int err) { return SystemErrorText(err).toStdString(); }

// For a file that sendfile does not take: read and sent through a buffer of the heap, which
// only this rare path pays for.
void sendByReading(int sock, int f, off_t offset, std::uint64_t size, int idleMs)
{
    constexpr std::size_t BufferSize = 64 * 1024;
    std::unique_ptr<char[]> buf(new char[BufferSize]);
    while (std::uint64_t(offset) < size) {
        std::size_t want = std::size_t(std::min<std::uint64_t>(size - std::uint64_t(offset), BufferSize));
        ssize_t n = ::pread(f, buf.get(), want, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("reading failed");
        if (!sendAll(sock, buf.get(), std::size_t(n), false, idleMs))
            throw std::runtime_error("connection closed");
        offset += n;
    }
}

} // namespace

// One accepted connection while its request is being answered.
class Connection {
public:
    int fd;
    bool head;              // a HEAD request: headers only
    const std::string *product;
    int sendIdleMs; // how long the client may take no byte of the answer
    HttpServer *server;
    bool *released;

    // The place is given back just before the last bytes of an answer that the socket takes in
    // at once, so that a client reconnecting the moment it has read the answer finds it free.
    static constexpr std::uint64_t SmallAnswer = 256 * 1024;
    void releaseBeforeLastSend() { server->releasePlace(*released); }

    std::string statusHead(int status, const std::string &contentType, const std::uint64_t *contentLength,
                           const std::string &realm) const
    {
        std::string h = "HTTP/1.1 " + std::to_string(status) + " " + ReasonText(status) + "\r\n";
        h += "Connection: close\r\n";
        h += "Content-Type: " + contentType + "\r\n";
        if (contentLength)
            h += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
        if (!realm.empty())
            h += "WWW-Authenticate: Basic realm=\"" + realm + "\"\r\n";
        h += "Server: " + *product + "\r\n\r\n";
        return h;
    }
};

void HttpResponse::serveFile(const std::string &path)
{
    if (path.find('\0') != std::string::npos) {
        m_fileFailed = true;
        throw std::runtime_error("no such file");
    }
    const UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!f) {
        m_fileFailed = true;
        throw std::runtime_error("cannot open " + path + ": " + systemText(errno));
    }
    struct stat st {};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_fileFailed = true;
        throw std::runtime_error("not a file: " + path);
    }
    serveOpenFile(f.get(), std::uint64_t(st.st_size));
}

void HttpResponse::serveOpenFile(int f, std::uint64_t size)
{
    status = 200;
    const std::string h = m_conn->statusHead(200, contentType, &size, std::string());
    m_headersSent = true;
    const bool small = size <= Connection::SmallAnswer;
    if (m_conn->head || size == 0)
        m_conn->releaseBeforeLastSend();
    if (!sendAll(m_conn->fd, h.data(), h.size(), !m_conn->head && size > 0, m_conn->sendIdleMs))
        throw std::runtime_error("connection closed");
    if (m_conn->head)
        return;
    if (small)
        m_conn->releaseBeforeLastSend();

    off_t offset = 0;
    while (std::uint64_t(offset) < size) {
        std::size_t want = std::size_t(std::min<std::uint64_t>(size - std::uint64_t(offset), 1u << 30));
        ssize_t n = ::sendfile(m_conn->fd, f, &offset, want);
        if (n > 0)
            continue;
        if (n == 0)
            throw std::runtime_error("file shrank while sending");
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitWritable(m_conn->fd, m_conn->sendIdleMs))
                throw std::runtime_error("the client took nothing within the send limit");
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS)
            throw std::runtime_error("sending failed: " + systemText(errno));
        sendByReading(m_conn->fd, f, offset, size, m_conn->sendIdleMs);
        return;
    }
}

HttpServer::HttpServer(std::string productToken) : m_product(std::move(productToken)) {}

HttpServer::~HttpServer()
{
    try {
        stop();
    } catch (...) {
        LogSwallowed("HttpServer::~HttpServer");
    }
    for (auto &t : m_lingering)
        t.join();
    for (int fd : m_lingeringFds)
        ::close(fd);
}

void HttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void HttpServer::start()
{
    if (m_active)
        return;
    if (!m_binding)
        throw PlatformError(QStringLiteral("No binding to listen on"));
    const HttpBinding b = *m_binding;

    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(b.port);
    if (::inet_pton(AF_INET, b.address.c_str(), &addr.sin_addr) != 1)
        throw PlatformError(QStringLiteral("Not an IPv4 address: %1").arg(QString::fromStdString(b.address)));

    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        throw PlatformError(QString::fromStdString("Cannot create a socket: " + systemText(errno)));
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd.get(), ListenQueue) != 0)
        throw PlatformError(QString::fromStdString("Could not bind " + b.address + ":" + std::to_string(b.port) +
                                                   ": " + systemText(errno)));
    sockaddr_in bound {};
    socklen_t len = sizeof bound;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&bound), &len);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
    UniqueFd queued(wake ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE) : -1);
    if (!wake || !queued)
        throw PlatformError(QString::fromStdString("Cannot create an event: " + systemText(errno)));

    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
    m_listenFd = fd.release();
    m_wakeFd = wake.release();
    m_queuedFd = queued.release();
    m_boundPort = ntohs(bound.sin_port);
    m_boundAddress = text;
    {
        std::lock_guard lk(m_mutex);
        m_stopping = false;
        ++m_generation;
    }
    m_stopRequested = false;
    m_active = true;
    for (int i = 0; i < MaxConnections; ++i)
        m_workers.emplace_back([this, gen = m_generation] { workerLoop(gen); });
    m_listener = std::thread([this] { listenLoop(); });
}

void HttpServer::stop()
{
    if (!m_active)
        return;
    {
        std::lock_guard lk(m_mutex);
        m_stopping = true;
    }
    m_stopRequested = true;
    if (m_stoppingHook) {
        try {
            m_stoppingHook();
        } catch (...) {
            LogSwallowed("HttpServer::stop: the stopping hook");
        }
    }
    m_full.notify_all();
    // No more connections: the listener goes, and every thread waiting on it wakes.
    ::shutdown(m_listenFd, SHUT_RDWR);
    std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    m_listener.join();

    std::unique_lock lk(m_mutex);
    while (!m_queue.empty()) {
        int fd = m_queue.front();
        m_queue.pop_front();
        m_open.erase(fd);
        --m_serving;
        ::close(fd);
    }
    for (int fd : m_open)
        ::shutdown(fd, SHUT_RDWR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(TerminateWaitTimeMs);
    while (!m_open.empty() && Clock::now() < deadline)
        m_idle.wait_for(lk, std::chrono::milliseconds(TerminateCheckMs));
    const bool timedOut = !m_open.empty();
    lk.unlock();

    m_active = false;
    m_boundPort = 0;
    m_boundAddress.clear();
    if (timedOut) {
        // The descriptors stay open for the workers that still run; they go with the server.
        for (auto &t : m_workers)
            m_lingering.push_back(std::move(t));
        m_workers.clear();
        m_lingeringFds.insert(m_lingeringFds.end(), {m_listenFd, m_wakeFd, m_queuedFd});
        m_listenFd = m_wakeFd = m_queuedFd = -1;
        throw PlatformError(QStringLiteral("Terminate Thread Timeout"));
    }
    for (auto &t : m_workers)
        t.join();
    m_workers.clear();
    ::close(m_listenFd);
    ::close(m_wakeFd);
    ::close(m_queuedFd);
    m_listenFd = m_wakeFd = m_queuedFd = -1;
}

// Idle workers take connections from the listening socket themselves. The listener thread
// accepts only while all five places are taken, and closes what it accepts then at once; a
// connection it accepts just as a place frees up is queued for the next free worker.
void HttpServer::listenLoop()
{
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (true) {
        {
            std::unique_lock lk(m_mutex);
            m_full.wait(lk, [this] { return m_stopping || m_serving >= MaxConnections; });
            if (m_stopping)
                return;
        }
        int r = ::poll(fds, 2, 20); // look at the places again now and then
        if (r < 0 && errno != EINTR)
            return;
        if (fds[1].revents || m_stopRequested.load(std::memory_order_relaxed))
            return;
        if (r <= 0 || !(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        std::unique_lock lk(m_mutex);
        if (m_stopping || m_serving >= MaxConnections) {
            lk.unlock();
            ::close(fd); // no place: closed at once, without a byte
            continue;
        }
        m_open.insert(fd);
        ++m_serving;
        m_queue.push_back(fd);
        lk.unlock();
        std::uint64_t one = 1;
        (void)!::write(m_queuedFd, &one, sizeof one);
    }
}

void HttpServer::workerLoop(unsigned generation)
{
    // A peer that went away turns writes into EPIPE errors, not signals.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    const int listenFd = m_listenFd, queuedFd = m_queuedFd, wakeFd = m_wakeFd;
    // A connection wakes one idle worker, not all of them; stopping and the queue wake every one.
    // Without an epoll instance (out of descriptors) the worker waits with poll instead.
    const UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
    const int ep = epoll.get();
    pollfd fds[3] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {queuedFd, POLLIN, 0}};
    if (ep >= 0) {
        epoll_event e {};
        e.events = EPOLLIN | EPOLLEXCLUSIVE;
        e.data.fd = listenFd;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, listenFd, &e);
        e.events = EPOLLIN;
        e.data.fd = wakeFd;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, wakeFd, &e);
        e.data.fd = queuedFd;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, queuedFd, &e);
    }
    int next = NextLook; // what the last finish found under its lock
    while (true) {
        int fd = -1;
        if (next == NextLook) {
            std::lock_guard lk(m_mutex);
            if (m_stopping || generation != m_generation)
                return;
            if (!m_queue.empty()) {
                fd = m_queue.front();
                m_queue.pop_front();
            }
        } else if (next == NextStop) {
            return;
        } else if (next >= 0) {
            fd = next;
        }
        next = NextLook;
        if (fd >= 0) {
            std::uint64_t n;
            (void)!::read(queuedFd, &n, sizeof n); // one queued connection taken
        } else {
            fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                    ::usleep(10000); // out of descriptors or the like: do not spin
                if (ep < 0) {
                    int r = ::poll(fds, 3, -1);
                    if ((r < 0 && errno != EINTR) || fds[1].revents)
                        return;
                    continue;
                }
                epoll_event ev[3];
                int r = ::epoll_wait(ep, ev, 3, -1);
                if (r < 0 && errno != EINTR)
                    return;
                for (int i = 0; i < r; ++i)
                    if (ev[i].data.fd == wakeFd)
                        return;
                continue;
            }
            std::unique_lock lk(m_mutex);
            if (m_stopping || generation != m_generation || m_serving >= MaxConnections) {
                lk.unlock();
                ::close(fd);
                continue;
            }
            m_open.insert(fd);
            if (++m_serving >= MaxConnections) {
                lk.unlock();
                m_full.notify_one();
            }
        }
        bool released = false;
        try {
            serve(fd, released);
        } catch (...) {
            LogSwallowed("HttpServer worker: serve");
        }
        releasePlace(released);
        next = finish(fd, generation);
    }
}

void HttpServer::releasePlace(bool &released)
{
    if (released)
        return;
    released = true;
    std::lock_guard lk(m_mutex);
    --m_serving;
}

int HttpServer::finish(int fd, unsigned generation)
{
    int next = NextAccept;
    {
        std::lock_guard lk(m_mutex);
        m_open.erase(fd);
        if (m_stopping || generation != m_generation) {
            next = NextStop;
        } else if (!m_queue.empty()) {
            next = m_queue.front();
            m_queue.pop_front();
        }
    }
    // Closed outside the lock (the closing handshake can take a while); the number cannot be
    // handed out again before this, so no other connection's entry is at stake.
    ::close(fd);
    m_idle.notify_all();
    return next;
}

// A request that is not taken gets its small page, and the connection closes; what the client
// still sends (the rest of the head, a body) is read and dropped until it closes, so that the close
// sends no reset, which could destroy the answer on its way or fail the client's writes.
void HttpServer::refuse(int fd, int status, bool head, bool &released)
{
    Connection conn {fd, head, &m_product, m_sendTimeoutMs, this, &released};
    const std::string body = "<HTML><BODY><B>" + std::to_string(status) + " " + ReasonText(status) + "</B></BODY></HTML>";
    const std::uint64_t length = body.size();
    std::string out = conn.statusHead(status, "text/html", &length, std::string());
    if (!head)
        out += body;
    conn.releaseBeforeLastSend();
    if (!sendAll(fd, out.data(), out.size(), false, m_sendTimeoutMs))
        return;
    ::shutdown(fd, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(LingerMs);
    char chunk[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return; // a client that sends on and on is cut off all the same
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return;
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) < 0 && errno != EINTR)
            return;
    }
}

namespace {

// One request as it comes in: the request line, headers and body, within one deadline and the
// head's size cap. The bytes have mostly arrived by the time a worker takes the connection, so
// every step reads before it waits.
class RequestReader {
public:
    enum Phase {
        Head,       // the head is not in yet
        Body,       // "Content-Length" bytes still to come
        UntilClose, // a body that ends when the client closes
        Complete,   // the request is in: answer it
        Refused,    // answer refusal, then close
        Dropped,    // close without an answer
    };

    RequestReader(int fd, int timeoutMs)
        : m_fd(fd), m_deadline(Clock::now() + std::chrono::milliseconds(timeoutMs))
    {
    }

    // Reads until the request is in, refused or given up; the phase it ends in.
    Phase read()
    {
        while (reading()) {
            const ssize_t n = receive(wanted());
            if (n > 0) {
                take(std::size_t(n));
                if (reading() && Clock::now() >= m_deadline)
                    m_phase = Dropped;
            } else if (n < 0) {
                // Closed or failed: the end of a body that runs to the close, else given up.
                m_phase = m_phase == UntilClose ? Complete : Dropped;
            } else if (!waitReadable()) {
                m_phase = Dropped; // out of time
            }
        }
        return m_phase;
    }

    const ParsedHead &parsed() const { return m_parsed; }
    int refusal() const { return m_refusal; }
    bool refusalForHead() const { return m_refusalForHead; }
    // Bytes beyond the request may still be unread.
    bool pending() const { return m_pending; }

private:
    static constexpr std::size_t ChunkSize = 4096;

    // How much the next read may take: no byte past a body of known length.
    std::size_t wanted() const
    {
        if (m_phase == Body)
            return std::size_t(std::min<std::uint64_t>(ChunkSize, m_parsed.contentLength - m_bodyHave));
        return ChunkSize;
    }

    bool reading() const { return m_phase == Head || m_phase == Body || m_phase == UntilClose; }

    // One read without waiting: the count, 0 when nothing is there yet, -1 when the connection
    // closed or failed.
    ssize_t receive(std::size_t want)
    {
        ssize_t n;
        do
            n = ::recv(m_fd, m_chunk, want, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return n > 0 ? n : -1;
    }

    // Waits for bytes within what is left of the deadline.
    bool waitReadable() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p {m_fd, POLLIN, 0};
        int r;
        do
            r = ::poll(&p, 1, int(left));
        while (r < 0 && errno == EINTR);
        return r > 0;
    }

    // n bytes read into m_chunk, taken by the step the phase names.
    void take(std::size_t n)
    {
        const bool filled = n == ChunkSize;
        if (m_phase == Head)
            takeHead(n, filled);
        else if (m_phase == Body)
            takeBody(n, filled);
        // UntilClose: read and dropped
    }

    void takeHead(std::size_t n, bool filled)
    {
        m_buf.append(m_chunk, n);
        const HeadScan scan = ScanHead(m_buf, HttpServer::MaxHeadBytes);
        if (scan.kind == HeadScan::TooLarge) {
            refuse(scan.status, false);
            return;
        }
        if (scan.kind != HeadScan::Head)
            return;
        m_parsed = ParseRequestHead(std::string_view(m_buf).substr(0, scan.end));
        if (!m_parsed.ok) {
            if (m_parsed.refusal != 0)
                refuse(m_parsed.refusal, m_parsed.request.method == "HEAD");
            else
                m_phase = Dropped;
            return;
        }
        m_bodyHave = m_buf.size() - scan.end;
        m_pending = filled;
        switch (m_parsed.body) {
        case BodyKind::None:
            m_pending = m_pending || m_bodyHave > 0;
            m_phase = Complete;
            break;
        case BodyKind::Length:
            m_pending = m_pending || m_bodyHave > m_parsed.contentLength;
            m_phase = m_bodyHave < m_parsed.contentLength ? Body : Complete;
            break;
        case BodyKind::UntilClose:
            m_pending = false; // read to the close
            m_phase = UntilClose;
            break;
        }
    }

    // The body is read and dropped.
    void takeBody(std::size_t n, bool filled)
    {
        m_bodyHave += n;
        m_pending = filled;
        if (m_bodyHave >= m_parsed.contentLength)
            m_phase = Complete;
    }

    void refuse(int status, bool forHead)
    {
        m_refusal = status;
        m_refusalForHead = forHead;
        m_phase = Refused;
    }

    const int m_fd;
    const Clock::time_point m_deadline;
    Phase m_phase = Head;
    char m_chunk[ChunkSize];
    std::string m_buf; // the head and what came with it
    ParsedHead m_parsed;
    std::uint64_t m_bodyHave = 0;
    bool m_pending = false;
    int m_refusal = 0;
    bool m_refusalForHead = false;
};

// Whatever the client sent beyond the request is read, so that closing sends no reset.
void DropUnread(int fd)
{
    char chunk[4096];
    for (int i = 0; i < 16 && ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0; ++i) {
    }
}

} // namespace

void HttpServer::serve(int fd, bool &released)
{
    RequestReader reader(fd, m_requestTimeoutMs);
    switch (reader.read()) {
    case RequestReader::Complete:
        break;
    case RequestReader::Refused:
        refuse(fd, reader.refusal(), reader.refusalForHead(), released);
        return;
    default:
        return; // closed without an answer
    }
    if (!respond(fd, reader.parsed().request, released))
        return;
    // The answer is out: the place is free for the client's next connection.
    releasePlace(released);
    if (reader.pending())
        DropUnread(fd);
}

// Runs the handler and sends what it left, unless it sent a file already; false when the
// connection failed while sending.
bool HttpServer::respond(int fd, const HttpRequest &request, bool &released)
{
    Connection conn {fd, request.method == "HEAD", &m_product, m_sendTimeoutMs, this, &released};
    HttpResponse resp(&conn);
    if (m_handler) {
        try {
            m_handler(request, resp);
        } catch (...) {
            LogSwallowed("HttpServer::serve: the handler");
        }
    }
    if (resp.m_headersSent)
        return true;
    int status = resp.status;
    std::string body = resp.body;
    if (!resp.realm.empty()) {
        status = 401;
        body = "<HTML><BODY><B>" + std::to_string(status) + " " + ReasonText(status) + "</B></BODY></HTML>";
    }
    if (status == 204)
        body.clear();
    const std::uint64_t length = body.size();
    const bool withLength = status != 204 && !resp.m_fileFailed;
    std::string out = conn.statusHead(status, resp.contentType, withLength ? &length : nullptr, resp.realm);
    if (!conn.head)
        out += body;
    if (out.size() <= Connection::SmallAnswer)
        conn.releaseBeforeLastSend();
    return sendAll(fd, out.data(), out.size(), false, m_sendTimeoutMs);
}

} // namespace http
