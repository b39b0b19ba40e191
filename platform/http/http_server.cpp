// Concurrency of the server.
//
// Threads. The owner's thread calls start(), stop(), the setters and the destructor; the setters
// and setHandler() only while the server is stopped. start() makes one reader thread
// (readerLoop) and MaxConnections worker threads (workerLoop), each worker with the generation it
// was made for. Workers accept, read the request, call the handler and answer: up to five
// handlers run at once, each on its worker, with no lock of ours held. A connection whose request
// has not come in whole within FirstBytesWaitMs of its accept goes to the reader thread, which
// waits for the rest of it, together with every other such connection, and queues it for a
// worker once it is in. The reader thread also takes new connections while every place is taken.
//
// m_mutex guards m_queue, m_handoff, m_open, m_serving, m_stopping and m_generation. Nobody holds
// it while waiting on a descriptor or while a handler runs. The descriptors m_listenFd, m_wakeFd,
// m_queuedFd, m_readerFd and m_readerEpollFd are set by start() before the threads exist and
// closed by stop() only after the reader is joined and every connection ended (never, after a
// stop that timed out: see Generation); the threads copy them once, at their start.
//
// Places. m_serving counts requests that hold one of the MaxConnections places: a request read
// whole takes one under the lock (the worker that read it, or the reader thread as it queues
// it); with none free, the connection is closed at once, without a byte. A place is given back
// once per request by releasePlace(), which may run before the last bytes of a small answer go
// out (stop() gives back the places of the queued requests it closes). Connections still waiting
// for their request hold none. m_open holds every descriptor holding a place, not yet closed;
// finish() erases it under the lock and closes it only after, so stop(), which shuts down what
// m_open holds, never hits a reused number.
//
// Waiting connections. Only the reader thread holds them (at most MaxWaiting: when one more
// comes, the one accepted first is closed), each with its request limit counted from its accept;
// a refused one stays there for its linger time after its answer. Workers hand theirs over
// through m_handoff and wake the reader through m_readerFd. The reader closes what it holds, and
// what is still handed over, as it ends.
//
// Hand-off queue. m_queue holds requests read whole by the reader thread: counted in m_serving
// and m_open, not yet answered. A worker takes one at the top of its loop or in finish() (under
// the lock that takes its last one out of m_open); stop() closes what is left.
//
// m_idle (with m_mutex): only stop() waits on it (in 250 ms steps, 5000 ms at most) for m_open
// to empty; finish() notifies it after each close.
//
// The eventfds:
// - m_wakeFd: written once by stop() and never read, so it stays readable; it ends the reader's
//   wait and every worker's wait.
// - m_queuedFd (a semaphore): one count per queued request. The reader adds one after queueing;
//   the worker that took a request from the queue takes one off. It wakes idle workers waiting
//   on the listening socket.
// - m_readerFd: written by a worker that hands a connection over or takes the last place; the
//   reader reads it and looks at m_handoff and the places.
//
// Epoll. Each worker waits in its own epoll instance on the listening socket (EPOLLEXCLUSIVE: a
// new connection wakes one idle worker, not all), on m_wakeFd and on m_queuedFd (these two wake
// every worker); without an epoll instance it waits with poll on the same three. Past that, a
// worker waits only on its connection's socket (for FirstBytesWaitMs after the accept; within the
// send time limit while it answers), and on whatever its handler waits for (the stopping hook,
// which stop() runs before it closes anything, can call that off). No worker waits on a
// condition variable or on the owner's thread. The reader waits in its epoll instance on
// m_wakeFd, m_readerFd and the waiting connections, until the nearest limit; while every place is
// taken it adds the listening socket (exclusive, after the workers', so an idle worker is woken
// first) and looks at the places again every 20 ms.
//
// Generation. start() counts m_generation up under the lock. Under the lock, before taking from
// the queue, when taking a place, when handing over and in finish(), a worker looks for stopping
// or a generation other than its own; finding either, it serves nothing more (a connection it
// holds is closed unanswered) and ends. This guards against workers of a stop that timed out:
// they are not joined (kept in m_lingering, their descriptors in m_lingeringFds, open until the
// destructor joins them), and without the check they would take connections of a later start.
// m_stopRequested mirrors m_stopping for the reader's unlocked check and for stopping().

#include "platform/http/http_server.h"

#include "platform/core/error.h"
#include "platform/core/swallowed.h"
#include "platform/core/unique_fd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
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

// The status line and headers of an answer.
std::string StatusHead(const std::string &product, int status, const std::string &contentType,
                       const std::uint64_t *contentLength, const std::string &realm)
{
    std::string h = "HTTP/1.1 " + std::to_string(status) + " " + ReasonText(status) + "\r\n";
    h += "Connection: close\r\n";
    h += "Content-Type: " + contentType + "\r\n";
    if (contentLength)
        h += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
    if (!realm.empty())
        h += "WWW-Authenticate: Basic realm=\"" + realm + "\"\r\n";
    h += "Server: " + product + "\r\n\r\n";
    return h;
}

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
        return StatusHead(*product, status, contentType, contentLength, realm);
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

// One request as it comes in: the request line, headers and body, within one limit counted from
// the accept and the head's size cap. A read takes what has arrived and never waits: a worker
// reads once, as it accepts; the reader thread reads again whenever more comes.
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
    static constexpr std::size_t ChunkSize = 4096;
    // Chunks one read takes at most, so that one client cannot hold the reader thread.
    static constexpr int MaxReads = 16;

    RequestReader(int fd, Clock::time_point accepted, int timeoutMs)
        : m_fd(fd), m_accepted(accepted), m_deadline(accepted + std::chrono::milliseconds(timeoutMs))
    {
    }

    // Reads what has arrived, through chunk (ChunkSize bytes); the phase it ends in.
    Phase readSome(char *chunk)
    {
        for (int i = 0; i < MaxReads && reading(); ++i) {
            const ssize_t n = receive(chunk, wanted());
            if (n == 0)
                break;
            if (n < 0) {
                // Closed or failed: the end of a body that runs to the close, else given up.
                m_phase = m_phase == UntilClose ? Complete : Dropped;
                break;
            }
            take(chunk, std::size_t(n));
        }
        if (reading() && Clock::now() >= m_deadline)
            m_phase = Dropped; // out of time
        return m_phase;
    }

    bool reading() const { return m_phase == Head || m_phase == Body || m_phase == UntilClose; }
    int fd() const { return m_fd; }
    Clock::time_point accepted() const { return m_accepted; }
    Clock::time_point deadline() const { return m_deadline; }
    HttpRequest &request() { return m_parsed.request; }
    int refusal() const { return m_refusal; }
    bool refusalForHead() const { return m_refusalForHead; }
    // Bytes beyond the request may still be unread.
    bool pending() const { return m_pending; }

private:
    // How much the next read may take: no byte past a body of known length.
    std::size_t wanted() const
    {
        if (m_phase == Body)
            return std::size_t(std::min<std::uint64_t>(ChunkSize, m_parsed.contentLength - m_bodyHave));
        return ChunkSize;
    }

    // One read without waiting: the count, 0 when nothing is there yet, -1 when the connection
    // closed or failed.
    ssize_t receive(char *chunk, std::size_t want) const
    {
        ssize_t n;
        do
            n = ::recv(m_fd, chunk, want, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return n > 0 ? n : -1;
    }

    // n bytes read into chunk, taken by the step the phase names.
    void take(const char *chunk, std::size_t n)
    {
        const bool filled = n == ChunkSize;
        if (m_phase == Head)
            takeHead(chunk, n, filled);
        else if (m_phase == Body)
            takeBody(n, filled);
        // UntilClose: read and dropped
    }

    void takeHead(const char *chunk, std::size_t n, bool filled)
    {
        m_buf.append(chunk, n);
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
        m_buf = std::string(); // the head is parsed: a waiting body keeps no copy of it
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

    int m_fd;
    Clock::time_point m_accepted;
    Clock::time_point m_deadline;
    Phase m_phase = Head;
    std::string m_buf; // the head and what came with it
    ParsedHead m_parsed;
    std::uint64_t m_bodyHave = 0;
    bool m_pending = false;
    int m_refusal = 0;
    bool m_refusalForHead = false;
};

namespace {

// Whatever the client sent beyond the request is read, so that closing sends no reset.
void DropUnread(int fd)
{
    char chunk[4096];
    for (int i = 0; i < 16 && ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0; ++i) {
    }
}

// Reads and drops what a refused client still sends; false once it closed or failed.
bool DrainSome(int fd, char *chunk)
{
    for (int i = 0; i < RequestReader::MaxReads; ++i) {
        const ssize_t n = ::recv(fd, chunk, RequestReader::ChunkSize, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// How long a worker waits for the request of a connection it accepted before the reader thread
// takes the connection over: long enough for a client that sends at once, short enough that
// sockets that send nothing cost a worker next to nothing.
constexpr int FirstBytesWaitMs = 2;

void BlockSigpipe()
{
    // A peer that went away turns writes into EPIPE errors, not signals.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

} // namespace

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
    const auto made = [](int event) {
        if (event < 0)
            throw PlatformError(QString::fromStdString("Cannot create an event: " + systemText(errno)));
        return UniqueFd(event);
    };
    UniqueFd wake = made(::eventfd(0, EFD_CLOEXEC));
    UniqueFd queued = made(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE));
    UniqueFd readerWake = made(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    UniqueFd readerEpoll = made(::epoll_create1(EPOLL_CLOEXEC));

    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
    m_listenFd = fd.release();
    m_wakeFd = wake.release();
    m_queuedFd = queued.release();
    m_readerFd = readerWake.release();
    m_readerEpollFd = readerEpoll.release();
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
    m_reader = std::thread([this] { readerLoop(); });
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
    // No more connections: the listener goes, and every thread waiting on it wakes. The reader
    // closes the connections still waiting for their request as it ends.
    ::shutdown(m_listenFd, SHUT_RDWR);
    std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    m_reader.join();
    ::close(m_readerEpollFd);
    m_readerEpollFd = -1;

    std::unique_lock lk(m_mutex);
    while (!m_queue.empty()) {
        const int fd = m_queue.front().fd;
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
        m_lingeringFds.insert(m_lingeringFds.end(), {m_listenFd, m_wakeFd, m_queuedFd, m_readerFd});
        m_listenFd = m_wakeFd = m_queuedFd = m_readerFd = -1;
        throw PlatformError(QStringLiteral("Terminate Thread Timeout"));
    }
    for (auto &t : m_workers)
        t.join();
    m_workers.clear();
    for (int *fd : {&m_listenFd, &m_wakeFd, &m_queuedFd, &m_readerFd}) {
        ::close(*fd);
        *fd = -1;
    }
}

// The connections whose request is not in yet wait here, each until its request has come in
// whole (then it is queued for a worker, or closed when every place is taken), until its
// request limit, or until MaxWaiting newer ones push it out. While every place is taken this
// thread also accepts: a request that then comes in whole finds no place and is closed.
void HttpServer::readerLoop()
{
    BlockSigpipe();
    const int ep = m_readerEpollFd, listenFd = m_listenFd, wakeFd = m_wakeFd, readerFd = m_readerFd;
    enum : std::uint64_t { WakeId, ReaderId, ListenId, FirstConnectionId };
    for (const auto &[fd, id] : {std::pair{wakeFd, WakeId}, std::pair{readerFd, ReaderId}}) {
        epoll_event e {};
        e.events = EPOLLIN;
        e.data.u64 = id;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
    }

    struct Waiting {
        std::unique_ptr<RequestReader> reader;
        Clock::time_point until; // its request limit, or the end of its linger time once refused
        bool refused = false;
    };
    std::map<std::uint64_t, Waiting> waiting; // by the id its epoll events carry
    std::uint64_t nextId = FirstConnectionId;
    bool listening = false;
    char chunk[RequestReader::ChunkSize];

    const auto drop = [&](std::map<std::uint64_t, Waiting>::iterator it) {
        ::close(it->second.reader->fd());
        return waiting.erase(it);
    };
    // Reads what came; a request now in whole leaves for a worker.
    const auto advance = [&](std::map<std::uint64_t, Waiting>::iterator it) {
        Waiting &w = it->second;
        if (w.refused) {
            if (!DrainSome(w.reader->fd(), chunk))
                drop(it);
            return;
        }
        switch (w.reader->readSome(chunk)) {
        case RequestReader::Complete:
            ::epoll_ctl(ep, EPOLL_CTL_DEL, w.reader->fd(), nullptr);
            queueRequest(std::move(w.reader));
            waiting.erase(it);
            break;
        case RequestReader::Refused:
            if (!refuse(*w.reader)) {
                drop(it);
                break;
            }
            w.refused = true;
            w.until = Clock::now() + std::chrono::milliseconds(LingerMs);
            break;
        case RequestReader::Dropped:
            drop(it);
            break;
        default:
            break;
        }
    };
    const auto admit = [&](std::unique_ptr<RequestReader> reader) {
        if (waiting.size() >= std::size_t(MaxWaiting)) {
            // The one that has waited longest makes room.
            drop(std::min_element(waiting.begin(), waiting.end(), [](const auto &a, const auto &b) {
                return a.second.reader->accepted() < b.second.reader->accepted();
            }));
        }
        const int fd = reader->fd();
        epoll_event e {};
        e.events = EPOLLIN;
        e.data.u64 = nextId;
        if (::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e) != 0) {
            ::close(fd);
            return;
        }
        const Clock::time_point until = reader->deadline();
        advance(waiting.emplace(nextId++, Waiting {std::move(reader), until}).first);
    };

    while (!m_stopRequested.load(std::memory_order_relaxed)) {
        int timeout = -1;
        if (!waiting.empty()) {
            const auto nearest = std::min_element(waiting.begin(), waiting.end(), [](const auto &a, const auto &b) {
                return a.second.until < b.second.until;
            })->second.until;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
            timeout = int(std::clamp<decltype(left)>(left, 0, 60000));
        }
        if (listening && (timeout < 0 || timeout > 20))
            timeout = 20; // look at the places again now and then
        epoll_event events[64];
        const int n = ::epoll_wait(ep, events, 64, timeout);
        bool stopping = false;
        for (int i = 0; i < n; ++i) {
            const std::uint64_t id = events[i].data.u64;
            if (id == WakeId) {
                stopping = true;
            } else if (id == ReaderId) {
                std::uint64_t count;
                (void)!::read(readerFd, &count, sizeof count);
                std::vector<std::unique_ptr<RequestReader>> taken;
                {
                    std::lock_guard lk(m_mutex);
                    taken.swap(m_handoff);
                }
                for (auto &r : taken)
                    admit(std::move(r));
            } else if (id == ListenId) {
                for (int k = 0; k < RequestReader::MaxReads; ++k) {
                    const Clock::time_point at = Clock::now();
                    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (fd < 0) {
                        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                            ::usleep(10000); // out of descriptors or the like: do not spin
                        break;
                    }
                    admit(std::make_unique<RequestReader>(fd, at, m_requestTimeoutMs));
                }
            } else if (const auto it = waiting.find(id); it != waiting.end()) {
                advance(it);
            }
        }
        if (stopping)
            break;
        // Past the limit: unanswered, or at the end of the linger time, closed.
        const auto now = Clock::now();
        for (auto it = waiting.begin(); it != waiting.end();)
            it = now >= it->second.until ? drop(it) : std::next(it);
        bool full;
        {
            std::lock_guard lk(m_mutex);
            full = m_serving >= MaxConnections;
        }
        if (full && !listening) {
            epoll_event e {};
            e.events = EPOLLIN | EPOLLEXCLUSIVE;
            e.data.u64 = ListenId;
            listening = ::epoll_ctl(ep, EPOLL_CTL_ADD, listenFd, &e) == 0;
        } else if (!full && listening) {
            ::epoll_ctl(ep, EPOLL_CTL_DEL, listenFd, nullptr);
            listening = false;
        }
    }
    for (auto &entry : waiting)
        ::close(entry.second.reader->fd());
    std::vector<std::unique_ptr<RequestReader>> taken;
    {
        std::lock_guard lk(m_mutex);
        taken.swap(m_handoff);
    }
    for (auto &r : taken)
        ::close(r->fd());
}

void HttpServer::queueRequest(std::unique_ptr<RequestReader> reader)
{
    const int fd = reader->fd();
    {
        std::unique_lock lk(m_mutex);
        if (!m_stopping && m_serving < MaxConnections) {
            ++m_serving;
            m_open.insert(fd);
            m_queue.push_back({fd, std::move(reader->request()), reader->pending()});
            lk.unlock();
            std::uint64_t one = 1;
            (void)!::write(m_queuedFd, &one, sizeof one);
            return;
        }
    }
    ::close(fd); // five in service: closed at once, without a byte
}

void HttpServer::handOff(std::unique_ptr<RequestReader> reader, unsigned generation, int readerFd)
{
    {
        std::lock_guard lk(m_mutex);
        if (!m_stopping && generation == m_generation) {
            m_handoff.push_back(std::move(reader));
            reader = nullptr;
        }
    }
    if (reader) {
        ::close(reader->fd());
        return;
    }
    std::uint64_t one = 1;
    (void)!::write(readerFd, &one, sizeof one);
}

bool HttpServer::takePlace(int fd, unsigned generation, bool *last)
{
    {
        std::lock_guard lk(m_mutex);
        if (!m_stopping && generation == m_generation && m_serving < MaxConnections) {
            m_open.insert(fd);
            *last = ++m_serving >= MaxConnections;
            return true;
        }
    }
    ::close(fd); // five in service: closed at once, without a byte
    return false;
}

void HttpServer::workerLoop(unsigned generation)
{
    BlockSigpipe();
    const int listenFd = m_listenFd, queuedFd = m_queuedFd, wakeFd = m_wakeFd, readerFd = m_readerFd;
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
    char chunk[RequestReader::ChunkSize];
    std::optional<ReadyRequest> ready; // what the last finish took from the queue
    bool look = true;                  // whether the queue may hold one that finish did not see
    while (true) {
        if (!ready && look) {
            std::lock_guard lk(m_mutex);
            if (m_stopping || generation != m_generation)
                return;
            if (!m_queue.empty()) {
                ready = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        look = true;
        int fd;
        bool released = false;
        if (ready) {
            std::uint64_t n;
            (void)!::read(queuedFd, &n, sizeof n); // one queued request taken
            fd = ready->fd;
            try {
                answer(fd, ready->request, ready->pending, released);
            } catch (...) {
                LogSwallowed("HttpServer worker: answer");
            }
            ready.reset();
        } else {
            const Clock::time_point at = Clock::now(); // the request limit counts from the accept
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
            // A client sends its request as soon as it has connected: the worker gives it a
            // moment, and one that has not sent it whole by then waits on the reader thread.
            RequestReader reader(fd, at, m_requestTimeoutMs);
            RequestReader::Phase phase = reader.readSome(chunk);
            if (reader.reading()) {
                pollfd p {fd, POLLIN, 0};
                if (::poll(&p, 1, FirstBytesWaitMs) > 0)
                    phase = reader.readSome(chunk);
            }
            if (phase == RequestReader::Dropped) {
                ::close(fd);
                continue;
            }
            if (phase != RequestReader::Complete) {
                handOff(std::make_unique<RequestReader>(std::move(reader)), generation, readerFd);
                continue;
            }
            bool last = false;
            if (!takePlace(fd, generation, &last))
                continue;
            if (last) {
                std::uint64_t one = 1;
                (void)!::write(readerFd, &one, sizeof one); // the reader takes new connections now
            }
            try {
                answer(fd, reader.request(), reader.pending(), released);
            } catch (...) {
                LogSwallowed("HttpServer worker: answer");
            }
        }
        releasePlace(released);
        if (!finish(fd, generation, &ready))
            return;
        look = false;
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

bool HttpServer::finish(int fd, unsigned generation, std::optional<ReadyRequest> *next)
{
    bool goOn = true;
    {
        std::lock_guard lk(m_mutex);
        m_open.erase(fd);
        if (m_stopping || generation != m_generation) {
            goOn = false;
        } else if (!m_queue.empty()) {
            *next = std::move(m_queue.front());
            m_queue.pop_front();
        }
    }
    // Closed outside the lock (the closing handshake can take a while); the number cannot be
    // handed out again before this, so no other connection's entry is at stake.
    ::close(fd);
    m_idle.notify_all();
    return goOn;
}

// A request that is not taken gets its small page, and the connection closes for writing; what
// the client still sends (the rest of the head, a body) is read and dropped until it closes or
// the linger time ends, so that the close sends no reset, which could destroy the answer on its
// way or fail the client's writes. False when the page did not go out whole.
bool HttpServer::refuse(const RequestReader &reader) const
{
    const int status = reader.refusal();
    const std::string body = "<HTML><BODY><B>" + std::to_string(status) + " " + ReasonText(status) + "</B></BODY></HTML>";
    const std::uint64_t length = body.size();
    std::string out = StatusHead(m_product, status, "text/html", &length, std::string());
    if (!reader.refusalForHead())
        out += body;
    // Nothing was sent on the connection before: its send buffer takes a page this small at once.
    ssize_t n;
    do
        n = ::send(reader.fd(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(out.size()))
        return false;
    ::shutdown(reader.fd(), SHUT_WR);
    return true;
}

void HttpServer::answer(int fd, const HttpRequest &request, bool pending, bool &released)
{
    if (!respond(fd, request, released))
        return;
    // The answer is out: the place is free for the client's next connection.
    releasePlace(released);
    if (pending)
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
