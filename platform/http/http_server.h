#pragma once
// A small HTTP/1.1 server on POSIX sockets: one IPv4 binding, one request per connection, at most
// five requests in service at once, each on a worker thread of its own. Connections whose request
// has not come in yet wait apart, on one thread, without taking a place.
#include "platform/http/http_request.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace http {

class Connection;
class RequestReader;

// The answer a handler leaves; sent after the handler returns unless a file went out already.
class HttpResponse {
public:
    int status = 200;
    std::string contentType = "text/html";
    std::string body;
    std::string realm; // non-empty: the answer becomes the 401 challenge

    // Sends status 200, the content type, the file's size as "Content-Length" and then the file,
    // streamed from disk (headers only for HEAD). Throws std::runtime_error when the file cannot
    // be opened (nothing sent then) or the connection fails while sending.
    void serveFile(const std::string &path);
    // The same for a regular file the caller has open already and keeps (its size as fstat gave
    // it): the descriptor it checked is the one sent, with no second open. Throws as above.
    void serveOpenFile(int fd, std::uint64_t size);
    bool headersSent() const { return m_headersSent; }

private:
    friend class HttpServer;
    explicit HttpResponse(Connection *c) : m_conn(c) {}
    Connection *m_conn;
    bool m_headersSent = false;
    bool m_fileFailed = false; // opening the file failed: no "Content-Length" then
};

struct HttpBinding {
    std::string address; // IPv4 dotted text
    std::uint16_t port = 80;
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;

    // Requests in service at once; one more that comes in meanwhile is closed without a byte.
    static constexpr int MaxConnections = 5;
    // Connections still waiting for their request; when more come, the one that waited longest
    // is closed. Each costs a descriptor and its head so far (at most MaxHeadBytes), so the pool
    // stays small, yet it holds many times the connections a few browsers open at once.
    static constexpr int MaxWaiting = 64;
    // Room for as many connections as may wait and the five: a crowd that comes at once (waiting
    // ones dropped together and connecting again) is not refused while the workers take it up.
    static constexpr int ListenQueue = MaxWaiting + MaxConnections;
    static constexpr int TerminateWaitTimeMs = 5000;
    static constexpr int TerminateCheckMs = 250;
    static constexpr int DefaultRequestTimeoutMs = 10000;
    static constexpr int DefaultSendTimeoutMs = 10000;
    // A longer request line and headers are answered 414 or 431, then the connection closed.
    static constexpr std::size_t MaxHeadBytes = 64 * 1024;
    // How long a refused client may go on sending after its answer, read and dropped, before the close.
    static constexpr int LingerMs = 2000;

    explicit HttpServer(std::string productToken);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    void setHandler(Handler handler); // only while stopped

    // The binding list, kept at one binding at most.
    void clearBindings() { m_binding.reset(); }
    void addBinding(const HttpBinding &b) { m_binding = b; }
    const std::optional<HttpBinding> &binding() const { return m_binding; }

    // Listens on the binding. Throws PlatformError when that fails (no binding, no such address,
    // the port taken, no rights); the server is stopped then.
    void start();
    // Closes the listener and every connection, then waits for the workers (checking every
    // 250 ms, at most 5000 ms; past that it throws PlatformError "Terminate Thread Timeout").
    void stop();
    bool active() const { return m_active; }

    // The port the listener got (useful with port 0) and its address; 0 / empty while stopped.
    std::uint16_t boundPort() const { return m_boundPort; }
    std::string boundAddress() const { return m_boundAddress; }

    // How long a client may take, from its connect, to send its whole request (line, headers and
    // body); past it the connection is closed without an answer.
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }
    // How long an answer may go without a byte taken by the client before the connection is
    // closed.
    void setSendTimeoutMs(int ms) { m_sendTimeoutMs = ms; }

    // Runs on the stopping thread as a stop begins, before the connections are closed: work that
    // a handler waits for can be called off here. stopping() is true from then on until the next start.
    void setStoppingHook(std::function<void()> hook) { m_stoppingHook = std::move(hook); }
    bool stopping() const { return m_stopRequested.load(); }

    const std::string &productToken() const { return m_product; }

private:
    friend class Connection;
    // A request that has come in whole, waiting for a worker; it holds a place.
    struct ReadyRequest {
        int fd;
        HttpRequest request;
        bool pending; // bytes beyond the request may still be unread
    };

    void readerLoop();
    void workerLoop(unsigned generation);
    // A worker's request read whole: a place for it (*last: the last one free), or none (false,
    // the connection closed).
    bool takePlace(int fd, unsigned generation, bool *last);
    // A request read whole by the reader thread: queued for a worker, or closed without a place.
    void queueRequest(std::unique_ptr<RequestReader> reader);
    // A connection whose request is not in yet goes to the reader thread.
    void handOff(std::unique_ptr<RequestReader> reader, unsigned generation, int readerFd);
    bool refuse(const RequestReader &reader) const;
    void answer(int fd, const HttpRequest &request, bool pending, bool &released);
    bool respond(int fd, const HttpRequest &request, bool &released);
    void releasePlace(bool &released);
    // Closes a served connection; then, under the same lock, a queued request to take next
    // (into *next). False when this worker ends.
    bool finish(int fd, unsigned generation, std::optional<ReadyRequest> *next);

    std::string m_product;
    Handler m_handler;
    std::optional<HttpBinding> m_binding;
    int m_requestTimeoutMs = DefaultRequestTimeoutMs;
    int m_sendTimeoutMs = DefaultSendTimeoutMs;
    std::function<void()> m_stoppingHook;

    bool m_active = false;
    int m_listenFd = -1;
    int m_wakeFd = -1;   // readable once stopping
    int m_queuedFd = -1; // counts the queued requests, for workers waiting on the listener
    int m_readerEpollFd = -1; // the reader thread's epoll instance
    int m_readerFd = -1;      // wakes the reader thread: a hand-off, or every place taken
    std::uint16_t m_boundPort = 0;
    std::string m_boundAddress;
    std::thread m_reader;
    std::vector<std::thread> m_workers;
    std::vector<std::thread> m_lingering; // workers of a stop that timed out
    std::vector<int> m_lingeringFds;      // and the descriptors they may still wait on

    std::mutex m_mutex;
    std::condition_variable m_idle;  // a connection ended
    std::deque<ReadyRequest> m_queue; // read whole, waiting for a worker
    std::vector<std::unique_ptr<RequestReader>> m_handoff; // for the reader thread to take up
    std::set<int> m_open;            // every connection holding a place, not yet closed
    int m_serving = 0;               // requests whose answer has not gone out yet
    bool m_stopping = false;
    unsigned m_generation = 0; // one per start: workers of an earlier one end
    std::atomic<bool> m_stopRequested{false}; // m_stopping, for the reader's unlocked check
};

} // namespace http
