// The HTTP server layer: request parsing, what goes on the wire, files, limits, start and stop.
#include "platform/core/error.h"
#include "platform/http/http_server.h"
#include "tests/support/http_client.h"
#include "tests/support/socket_attack.h"
#include "tests/support/test_support_core.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace testsupport;
using http::HttpRequest;
using http::HttpResponse;
using http::HttpServer;

namespace {

// A server on 127.0.0.1 and a free port, with a handler the test chooses.
struct RunningServer {
    // Named TestServer, which is the Server header value the wire tests expect.
    HttpServer server{"TestServer"};
    // Counts handler calls; tests that expect a request to be dropped or refused check that it
    // stays 0.
    std::atomic<int> calls{0};
    std::mutex lock;
    // The last request seen, written on the server's side and read by the test, hence guarded by
    // lock.
    HttpRequest last;

    // Wraps the test's handler so that every call is recorded and counted first; a null handler
    // leaves the response as the server built it. The timeout and the binding are set before
    // start(), and port 0 lets the system pick a free port, read back through port().
    explicit RunningServer(std::function<void(const HttpRequest &, HttpResponse &)> handler, int timeoutMs = 10000)
    {
        server.setHandler([this, handler](const HttpRequest &rq, HttpResponse &rs) {
            {
                std::lock_guard lk(lock);
                last = rq;
            }
            ++calls;
            if (handler)
                handler(rq, rs);
        });
        server.setRequestTimeoutMs(timeoutMs);
        server.addBinding({"127.0.0.1", 0});
        server.start();
    }
    quint16 port() const { return server.boundPort(); }
    bool loopback() const { return isLoopbackAddress(QByteArray::fromStdString(server.boundAddress())); }
    // Returns a copy taken under the lock, so the test never reads last while a handler writes it.
    HttpRequest lastRequest()
    {
        std::lock_guard lk(lock);
        return last;
    }
};

// One request through a raw socket, sent whole with blocking writes (a server that stops reading
// holds them up), then every byte until the close; whether a write failed and whether the
// connection ended in a reset rather than a close.
struct RawExchange {
    // Every byte read before the connection ended, whether or not it forms a whole answer.
    QByteArray reply;
    // True only when every request byte was written, so a server that stops reading shows up as
    // false.
    bool sentAll = false;
    bool closed = false; // the peer's orderly close
    int error = 0;       // errno of a failed write or read
};
// Returns an all-default result when the connect fails, which callers see as sentAll false.
RawExchange rawExchange(quint16 port, const QByteArray &request)
{
    RawExchange x;
    const int fd = connectLoopback(port);
    if (fd < 0)
        return x;
    // Ten-second timeouts in both directions bound each blocking call, so a server that neither
    // reads nor answers fails the test instead of hanging it.
    const timeval limit {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    qsizetype sent = 0;
    // send may write only part of the buffer, so the loop goes on from sent. MSG_NOSIGNAL turns a
    // write to a closed peer into an errno instead of SIGPIPE. A failed write stops sending, but
    // the reply is still read, so an answer sent before the failure is kept.
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            x.error = errno;
            break;
        }
        sent += n;
    }
    x.sentAll = sent == request.size();
    char buf[65536];
    // Reads until end of stream: 0 is the orderly close; a negative result other than EINTR, such
    // as a reset or the receive timeout, ends the loop with closed false and its errno kept.
    while (true) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            x.reply.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        x.closed = n == 0;
        if (n < 0)
            x.error = errno;
        break;
    }
    ::close(fd);
    return x;
}

// The sockets this process holds: the test's own and the server's.
int openSockets()
{
    // Returns -1 when /proc/self/fd cannot be opened; entries that are not symbolic links fail
    // readlinkat and are not counted.
    DIR *d = ::opendir("/proc/self/fd");
    if (!d)
        return -1;
    int n = 0;
    while (const dirent *e = ::readdir(d)) {
        // readlinkat writes no terminating NUL; reading at most size-1 bytes into a zeroed buffer
        // keeps the text terminated for strncmp.
        char target[64] = {};
        if (::readlinkat(::dirfd(d), e->d_name, target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
            ++n;
    }
    ::closedir(d);
    return n;
}

// QSKIP returns from the enclosing function, so this only works when used directly inside a test
// function.
#define REQUIRE_LOOPBACK(s)                                                                        \
    if (!(s).loopback())                                                                           \
        QSKIP("the server is not bound to a 127.0.0.0/8 address");

} // namespace

// Each test builds its own server on a fresh port and lets it go at the end of the function, so no
// server state is shared between tests.
class TestHttpServer : public QObject {
    Q_OBJECT
private slots:
    // The path is cut at the first '?', '+' becomes a blank, %XX escapes with two hex digits are
    // decoded, and raw backslashes become '/' while an encoded one stays a backslash. Dot segments
    // are kept, not resolved.
    void decodesRequestPath_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("query cut") << QByteArray("/image1.jpg?1700000000") << QByteArray("/image1.jpg");
        QTest::newRow("first question mark") << QByteArray("/a?b=c?d") << QByteArray("/a");
        QTest::newRow("blank") << QByteArray("/a%20b.jpg") << QByteArray("/a b.jpg");
        QTest::newRow("plus is blank") << QByteArray("/a+b.jpg") << QByteArray("/a b.jpg");
        QTest::newRow("encoded plus") << QByteArray("/a%2Bb.jpg") << QByteArray("/a+b.jpg");
        QTest::newRow("dots") << QByteArray("/%2e%2e/x") << QByteArray("/../x");
        QTest::newRow("backslashes") << QByteArray("\\..\\x") << QByteArray("/../x");
        QTest::newRow("encoded backslash stays") << QByteArray("/a%5Cb") << QByteArray("/a\\b");
        // From the first '=' on nothing is decoded: the second %41 and the '+' stay as sent, while
        // an '=' that arrives encoded does not stop decoding.
        QTest::newRow("after = undecoded") << QByteArray("/%41=%41+b") << QByteArray("/A=%41+b");
        QTest::newRow("encoded = decoded") << QByteArray("/%3D%41") << QByteArray("/=A");
        // Escapes without two hex digits are copied unchanged, including one cut short by the end
        // of the target or by '='.
        QTest::newRow("short escape") << QByteArray("/x%4") << QByteArray("/x%4");
        QTest::newRow("bad escape") << QByteArray("/%zz%g1") << QByteArray("/%zz%g1");
        QTest::newRow("escape cut by =") << QByteArray("/%4=1") << QByteArray("/%4=1");
        QTest::newRow("nul byte") << QByteArray("/a%00b") << QByteArray("/a\0b", 4);
        QTest::newRow("utf-8 bytes") << QByteArray("/%C3%A9.txt") << QByteArray("/\xC3\xA9.txt");
        // An absolute target loses its scheme, in any letter case, and its authority; with no
        // path, or with a '?' before the first '/', the path is /.
        QTest::newRow("absolute form") << QByteArray("http://127.0.0.1/hello.txt") << QByteArray("/hello.txt");
        QTest::newRow("absolute form, port and query") << QByteArray("HTTP://127.0.0.1:8080/a%20b?x=/y")
                                                       << QByteArray("/a b");
        QTest::newRow("absolute form, https") << QByteArray("https://h/../x") << QByteArray("/../x");
        QTest::newRow("absolute form, no path") << QByteArray("http://127.0.0.1") << QByteArray("/");
        QTest::newRow("absolute form, query only") << QByteArray("http://h?/etc/passwd") << QByteArray("/");
        // Only a scheme at the very start counts; a target that starts with '/' is a plain path.
        QTest::newRow("scheme inside a path stays") << QByteArray("/http://h/x") << QByteArray("/http://h/x");
    }
    void decodesRequestPath()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, path);
        // Goes through std::string both ways, so the NUL row checks the length as well as the
        // bytes.
        QCOMPARE(QByteArray::fromStdString(http::DecodeRequestPath(target.toStdString())), path);
    }

    // The method is upper-cased, the target is what lies between the first and the last blank, and
    // empty lines before the request line are skipped. GET, HEAD and POST are accepted here; PUT
    // and OPTIONS fail the head.
    void parsesRequestHead_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("body"); // BodyKind
        QTest::addColumn<int>("length");
        // The columns hold ints so QTEST can compare them with int(p.body).
        const int none = int(http::BodyKind::None), len = int(http::BodyKind::Length),
                  untilClose = int(http::BodyKind::UntilClose);
        QTest::newRow("get") << QByteArray("GET /x HTTP/1.1\r\nHost: a\r\n") << true << QByteArray("GET")
                             << QByteArray("/x") << QByteArray() << QByteArray() << none << 0;
        QTest::newRow("lower-case method, LF lines") << QByteArray("head /x HTTP/1.0\n") << true << QByteArray("HEAD")
                                                     << QByteArray("/x") << QByteArray() << QByteArray() << none << 0;
        QTest::newRow("split at last blank") << QByteArray("GET /a b.jpg HTTP/1.1\r\n") << true << QByteArray("GET")
                                             << QByteArray("/a b.jpg") << QByteArray() << QByteArray() << none << 0;
        // With a single blank the head still parses, with an empty path.
        QTest::newRow("one blank: no target") << QByteArray("GET /x\r\n") << true << QByteArray("GET") << QByteArray()
                                              << QByteArray() << QByteArray() << none << 0;
        QTest::newRow("no blank") << QByteArray("GET\r\n") << false << QByteArray() << QByteArray() << QByteArray()
                                  << QByteArray() << none << 0;
        QTest::newRow("empty line before the request line")
            << QByteArray("\r\nGET /x HTTP/1.1\r\nHost: a\r\n") << true << QByteArray("GET") << QByteArray("/x")
            << QByteArray() << QByteArray() << none << 0;
        QTest::newRow("empty lines, LF alone") << QByteArray("\n\r\n\nHEAD /x HTTP/1.0\n") << true << QByteArray("HEAD")
                                               << QByteArray("/x") << QByteArray() << QByteArray() << none << 0;
        // Repeated Content-Length headers with the same value are taken, the name matched in any
        // case.
        QTest::newRow("same length twice") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 4\r\ncontent-length:4\r\n")
                                           << true << QByteArray("POST") << QByteArray("/k") << QByteArray()
                                           << QByteArray() << len << 4;
        QTest::newRow("empty line") << QByteArray("\r\n") << false << QByteArray() << QByteArray() << QByteArray()
                                    << QByteArray() << none << 0;
        QTest::newRow("PUT") << QByteArray("PUT /x HTTP/1.1\r\n") << false << QByteArray() << QByteArray()
                             << QByteArray() << QByteArray() << none << 0;
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS * HTTP/1.1\r\n") << false << QByteArray() << QByteArray()
                                 << QByteArray() << QByteArray() << none << 0;
        // "user:pa:ss" and "user" and ":" in Base64
        QTest::newRow("colon in password") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n")
                                           << true << QByteArray("GET") << QByteArray("/") << QByteArray("user")
                                           << QByteArray("pa:ss") << none << 0;
        QTest::newRow("scheme letter case") << QByteArray("GET / HTTP/1.1\r\nauthorization: bAsIc dXNlcjpwYTpzcw==\r\n")
                                            << true << QByteArray("GET") << QByteArray("/") << QByteArray("user")
                                            << QByteArray("pa:ss") << none << 0;
        // Without a colon the decoded text is all user name and the password is empty.
        QTest::newRow("no colon") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcg==\r\n") << true
                                  << QByteArray("GET") << QByteArray("/") << QByteArray("user") << QByteArray()
                                  << none << 0;
        QTest::newRow("empty credentials") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic Og==\r\n") << true
                                           << QByteArray("GET") << QByteArray("/") << QByteArray() << QByteArray()
                                           << none << 0;
        // A Basic value whose length is not a multiple of four fails the whole head; compare
        // malformedBasicCredentials, where the length fits and only the characters are wrong.
        QTest::newRow("base64 length 3") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic dXN\r\n") << false
                                         << QByteArray() << QByteArray() << QByteArray() << QByteArray() << none << 0;

        // Any scheme other than Basic fails the head.
        QTest::newRow("digest") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Digest username=\"a\"\r\n") << false
                                << QByteArray() << QByteArray() << QByteArray() << QByteArray() << none << 0;
        QTest::newRow("bearer") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Bearer dXNlcg==\r\n") << false
                                << QByteArray() << QByteArray() << QByteArray() << QByteArray() << none << 0;
        QTest::newRow("post with length") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 12\r\n") << true
                                          << QByteArray("POST") << QByteArray("/k") << QByteArray() << QByteArray()
                                          << len << 12;
        // A POST with no length has a body that lasts until the client closes; a GET with a length
        // still has a body of that length.
        QTest::newRow("post without length") << QByteArray("POST /k HTTP/1.1\r\n") << true << QByteArray("POST")
                                             << QByteArray("/k") << QByteArray() << QByteArray() << untilClose << 0;
        QTest::newRow("get with length") << QByteArray("GET /k HTTP/1.1\r\ncontent-length: 3\r\n") << true
                                         << QByteArray("GET") << QByteArray("/k") << QByteArray() << QByteArray()
                                         << len << 3;
        // A length that is not a plain decimal number means no body here, not a refusal; a bad
        // length after a good one is refused instead, as refusesUnclearHeads shows.
        QTest::newRow("negative length: no body") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: -1\r\n") << true
                                                  << QByteArray("POST") << QByteArray("/k") << QByteArray() << QByteArray()
                                                  << none << 0;
        QTest::newRow("length no number: no body") << QByteArray("GET /k HTTP/1.1\r\nContent-Length: 1e3\r\n") << true
                                                   << QByteArray("GET") << QByteArray("/k") << QByteArray() << QByteArray()
                                                   << none << 0;
        QTest::newRow("empty length: no body") << QByteArray("POST /k HTTP/1.1\r\nContent-Length:\r\n") << true
                                               << QByteArray("POST") << QByteArray("/k") << QByteArray() << QByteArray()
                                               << none << 0;
        QTest::newRow("absolute target") << QByteArray("GET http://127.0.0.1/hello.txt HTTP/1.1\r\n") << true
                                         << QByteArray("GET") << QByteArray("/hello.txt") << QByteArray() << QByteArray()
                                         << none << 0;
    }
    void parsesRequestHead()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, ok);
        // When ok is false only ok is checked; QTEST reads the other expected values by column
        // name.
        const http::ParsedHead p = http::ParseRequestHead(head.toStdString());
        QCOMPARE(p.ok, ok);
        if (!ok)
            return;
        QTEST(QByteArray::fromStdString(p.request.method), "method");
        QTEST(QByteArray::fromStdString(p.request.path), "path");
        QTEST(QByteArray::fromStdString(p.request.username), "user");
        QTEST(QByteArray::fromStdString(p.request.password), "password");
        QTEST(int(p.body), "body");
        QTEST(int(p.contentLength), "length");
    }

    // Heads whose body or credentials are not clear are refused with 400; the others are not.
    void refusesUnclearHeads_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("refusal");
        QTest::newRow("lengths differ") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n") << 400;
        QTest::newRow("length, then no number") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: x\r\n")
                                                << 400;
        QTest::newRow("length and chunked") << QByteArray("POST /k HTTP/1.1\r\nTransfer-Encoding: chunked\r\ncontent-length: 3\r\n")
                                            << 400;
        QTest::newRow("two Authorization") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n"
                                                         "AUTHORIZATION: Basic Og==\r\n")
                                           << 400;
        QTest::newRow("two Authorization alike") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic Og==\r\n"
                                                               "Authorization: Basic Og==\r\n")
                                                 << 400;
        QTest::newRow("two Authorization, one Digest") << QByteArray("GET / HTTP/1.1\r\nAuthorization: Digest a=b\r\n"
                                                                     "Authorization: Basic Og==\r\n")
                                                       << 400;
        // Transfer-Encoding: chunked alone is not refused; curlChunkedPostEndsWithinTheDeadline
        // shows what becomes of such a request.
        QTest::newRow("chunked alone") << QByteArray("POST /k HTTP/1.1\r\nTransfer-Encoding: chunked\r\n") << 0;
        // The method is judged before the lengths: an unknown method with clashing lengths is
        // dropped without a 400.
        QTest::newRow("unknown method first") << QByteArray("PUT /k HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n")
                                              << 0;
    }
    void refusesUnclearHeads()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, refusal);
        const http::ParsedHead p = http::ParseRequestHead(head.toStdString());
        QCOMPARE(p.refusal, refusal);
        // A refusal always comes with ok false; with no refusal either outcome is allowed.
        if (refusal != 0)
            QVERIFY(!p.ok);
    }

    // Where the reader's head ends, and what it does with a head over the limit.
    void scansTheHead_data()
    {
        QTest::addColumn<QByteArray>("buf");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("end"); // Head: the offset; TooLarge: the status
        const int more = http::HeadScan::More, head = http::HeadScan::Head, tooLarge = http::HeadScan::TooLarge;
        // Run with a limit of 28 bytes. A head ends at the first empty line after the request
        // line, and end is the offset just past it, skipped empty lines included: 14 + 4 = 18
        // here, 3 + 16 = 19 in the next row.
        QTest::newRow("whole") << QByteArray("GET / HTTP/1.1\r\n\r\nxyz") << head << 18;
        QTest::newRow("empty lines first") << QByteArray("\r\n\nGET / HTTP/1.1\n\n") << head << 19;
        // An empty line alone is skipped as leading, so the scan waits for more.
        QTest::newRow("only an empty line") << QByteArray("\r\n") << more << 0;
        QTest::newRow("not yet") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << more << 0;
        // The request line is 24 bytes, so with both line ends the head is exactly 28: a head that
        // fits the limit to the byte is accepted.
        QTest::newRow("ends at the limit") << QByteArray("GET /abcdefghij HTTP/1.1\r\n\r\nmore") << head << 28;
        // 35 bytes and no empty line yet: passing the limit after the request line has ended gives
        // 431.
        QTest::newRow("headers over the limit") << QByteArray("GET / HTTP/1.1\r\nX-Pad: abcdefghijkl") << tooLarge << 431;
        // 33 bytes with the request line still open gives 414; 40 line ends and no request line
        // give 400.
        QTest::newRow("request line over the limit") << QByteArray("GET /abcdefghijklmnopqrstuvwxyz01") << tooLarge << 414;
        QTest::newRow("nothing but line ends") << QByteArray(40, '\n') << tooLarge << 400;
    }
    void scansTheHead()
    {
        QFETCH(QByteArray, buf);
        // The end column holds the offset for Head and the status for TooLarge; for More nothing
        // more is checked.
        const http::HeadScan scan = http::ScanHead(buf.toStdString(), 28);
        QTEST(int(scan.kind), "kind");
        if (scan.kind == http::HeadScan::Head)
            QTEST(int(scan.end), "end");
        if (scan.kind == http::HeadScan::TooLarge)
            QTEST(scan.status, "end");
    }

    // Base64 of a length that is a multiple of four but no Base64: the request goes on, with
    // empty credentials marked as malformed; well-formed ones are not marked.
    void malformedBasicCredentials()
    {
        // The texts are 4, 8, 12 and 4 characters long, each a multiple of four, so only their
        // characters are wrong.
        for (const char *text : {"dX*l", "dXNl=ABC", "dXNlcjpw====", "****"}) {
            const http::ParsedHead p = http::ParseRequestHead(std::string("GET / HTTP/1.1\r\nAuthorization: Basic ") + text);
            QVERIFY2(p.ok, text);
            QVERIFY2(p.request.credentialsMalformed, text);
            QVERIFY(p.request.username.empty() && p.request.password.empty());
        }
        const http::ParsedHead good = http::ParseRequestHead("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpw\r\n");
        QVERIFY(good.ok && !good.request.credentialsMalformed);
        QCOMPARE(good.request.username, std::string("user"));
        // The length rule still closes the connection.
        QVERIFY(!http::ParseRequestHead("GET / HTTP/1.1\r\nAuthorization: Basic dX*\r\n").ok);
    }

    void hugeLengthIsKeptAtTheLargest()
    {
        // A length past the uint64_t range is clamped to the largest value rather than refused or
        // wrapped.
        const http::ParsedHead p = http::ParseRequestHead("POST /k HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n");
        QVERIFY(p.ok);
        QCOMPARE(int(p.body), int(http::BodyKind::Length));
        QCOMPARE(p.contentLength, std::numeric_limits<std::uint64_t>::max());
    }

    // Header order on the wire is Connection, Content-Type, Content-Length, WWW-Authenticate,
    // Server; every row has Connection: close and Content-Type text/html.
    void answersOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("realm");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray page = "<p>x</p>";
        // A 204 goes out with no Content-Length and no body, even when the handler sets a body.
        QTest::newRow("204") << QByteArray("GET") << 204 << QByteArray() << QByteArray()
                             << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                           "Server: TestServer\r\n\r\n");
        QTest::newRow("204 drops a body") << QByteArray("GET") << 204 << page << QByteArray()
                                          << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n"
                                                        "Content-Type: text/html\r\nServer: TestServer\r\n\r\n");
        // Setting realm turns any answer into a 401 with a fixed page and the challenge header; 49
        // is that page's length: 15 bytes of opening tags, 16 of status text and 18 of closing
        // tags.
        QTest::newRow("challenge") << QByteArray("GET") << 200 << page << QByteArray("Kestrune")
                                   << QByteArray("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                                 "Content-Length: 49\r\nWWW-Authenticate: Basic realm=\"Kestrune\"\r\n"
                                                 "Server: TestServer\r\n\r\n"
                                                 "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");
        // HEAD gets the same headers, Content-Length included, and no body.
        QTest::newRow("challenge to HEAD") << QByteArray("HEAD") << 200 << QByteArray() << QByteArray("Kestrune")
                                           << QByteArray("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n"
                                                         "Content-Type: text/html\r\nContent-Length: 49\r\n"
                                                         "WWW-Authenticate: Basic realm=\"Kestrune\"\r\n"
                                                         "Server: TestServer\r\n\r\n");
        QTest::newRow("404") << QByteArray("POST") << 404 << page << QByteArray()
                             << QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                           "Content-Length: 8\r\nServer: TestServer\r\n\r\n<p>x</p>");
        QTest::newRow("404 to HEAD") << QByteArray("HEAD") << 404 << page << QByteArray()
                                     << QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                                   "Content-Length: 8\r\nServer: TestServer\r\n\r\n");
        // Unlike a 204, an empty 403 still states Content-Length: 0.
        QTest::newRow("403 empty") << QByteArray("GET") << 403 << QByteArray() << QByteArray()
                                   << QByteArray("HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                                 "Content-Length: 0\r\nServer: TestServer\r\n\r\n");
    }
    void answersOnTheWire()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, realm);
        QFETCH(QByteArray, expected);
        // The handler captures the fetched values by reference; they are declared before s, so
        // they outlive the server that calls it.
        RunningServer s([&](const HttpRequest &, HttpResponse &r) {
            r.status = status;
            r.body = body.toStdString();
            r.realm = realm.toStdString();
        });
        REQUIRE_LOOPBACK(s);
        // A POST without a length would have a body lasting until the close, so the POST row sends
        // Content-Length: 0.
        const QByteArray extra = method == "POST" ? QByteArray("Content-Length: 0\r\n") : QByteArray();
        QCOMPARE(exchange(s.port(), method + " /x HTTP/1.1\r\nHost: a\r\n" + extra + "\r\n"), expected);
    }

    void closesWithoutAnswer_data()
    {
        // Heads that fail without a refusal: an unknown method in any case, no blank, a scheme
        // other than Basic, a Basic value of bad length, and a head the client stops before its
        // empty line. Each must end with no byte back.
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("PUT") << QByteArray("PUT /x HTTP/1.1\r\n\r\n");
        QTest::newRow("DELETE lower case") << QByteArray("delete /x HTTP/1.1\r\n\r\n");
        QTest::newRow("no blank") << QByteArray("GET/x\r\n\r\n");
        QTest::newRow("digest") << QByteArray("GET /x HTTP/1.1\r\nAuthorization: Digest a=b\r\n\r\n");
        QTest::newRow("base64 length 5") << QByteArray("GET /x HTTP/1.1\r\nAuthorization: Basic abcde\r\n\r\n");
        QTest::newRow("closed before the empty line") << QByteArray("GET /x HTTP/1.1\r\nHost: a\r\n");
    }
    void closesWithoutAnswer()
    {
        QFETCH(QByteArray, request);
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "never"; });
        REQUIRE_LOOPBACK(s);
        QCOMPARE(exchange(s.port(), request, true), QByteArray());
        // 0 calls shows the handler never ran for any of these.
        QCOMPARE(s.calls.load(), 0);
    }

    void readsAndDiscardsTheBody_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("halfClose");
        // The body is read and dropped whatever its size or form; the handler's answer and the
        // path /k must still come through.
        QTest::newRow("post with length") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << false;
        QTest::newRow("post with a large body")
            << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 300000\r\n\r\n") + QByteArray(300000, 'b') << false;
        // The only row marked halfClose, since a body with no length ends only when the client
        // stops sending.
        QTest::newRow("post until close") << QByteArray("POST /k HTTP/1.1\r\n\r\nsome body") << true;
        QTest::newRow("get with a body") << QByteArray("GET /k HTTP/1.1\r\nContent-Length: 2\r\n\r\nab") << false;
        QTest::newRow("same length twice")
            << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab") << false;
        // Empty lines ahead of the request line do not disturb the parse.
        QTest::newRow("empty lines before the request line") << QByteArray("\r\n\r\nGET /k HTTP/1.1\r\n\r\n") << false;
    }
    void readsAndDiscardsTheBody()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, halfClose);
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "ok"; });
        REQUIRE_LOOPBACK(s);
        const HttpReply reply = parseReply(exchange(s.port(), request, halfClose));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("ok"));
        QCOMPARE(QByteArray::fromStdString(s.lastRequest().path), QByteArray("/k"));
    }

    // A request that is not taken gets its answer and a close: the client's writes all go through,
    // the whole answer arrives, and the connection ends in a close, not a reset.
    void refusalsOnTheWire_data()
    {
        // HEAD gets its refusal without the page. The megabyte rows never finish their head or
        // request line, so the server has to keep taking bytes after it has answered; otherwise
        // the blocking sends fail or time out and sentAll is false.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withBody");
        const QByteArray pad = QByteArray(1024 * 1024, 'a');
        QTest::newRow("lengths differ") << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nhello")
                                        << 400 << true;
        QTest::newRow("length and chunked")
            << QByteArray("POST /k HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
            << 400 << true;
        QTest::newRow("two Authorization to HEAD")
            << QByteArray("HEAD / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\nAuthorization: Basic Og==\r\n\r\n")
            << 400 << false;
        QTest::newRow("head too large") << QByteArray("GET /x HTTP/1.1\r\nX-Pad: ") + QByteArray(70000, 'a') + "\r\n\r\n"
                                        << 431 << true;
        QTest::newRow("head too large, a megabyte on") << QByteArray("GET /x HTTP/1.1\r\nX-Pad: ") + pad << 431 << true;
        QTest::newRow("request line too long") << QByteArray("GET /") + pad + " HTTP/1.1\r\n\r\n" << 414 << true;
    }
    void refusalsOnTheWire()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, withBody);
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "never"; });
        REQUIRE_LOOPBACK(s);
        // Plain blocking sockets rather than exchange, so a failed write, or a reset in place of a
        // close, is seen.
        const RawExchange x = rawExchange(s.port(), request);
        QVERIFY2(x.sentAll, qPrintable(QString::fromLocal8Bit(strerror(x.error))));
        QVERIFY2(x.closed, qPrintable(QString::fromLocal8Bit(strerror(x.error))));
        const HttpReply reply = parseReply(x.reply);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Connection"), QByteArray("close"));
        // The refusal page is rebuilt from the status and its reason text; Content-Length must
        // match its length even for HEAD, which gets no body.
        const QByteArray page = "<HTML><BODY><B>" + QByteArray::number(status) + " " + http::ReasonText(status)
                                + "</B></BODY></HTML>";
        QCOMPARE(reply.header("Content-Length"), QByteArray::number(page.size()));
        QCOMPARE(reply.body, withBody ? page : QByteArray());
        QCOMPARE(s.calls.load(), 0);
    }

    // A refused client that sends on and on is cut off after the linger time, not drained forever.
    void refusedFloodIsCutOff()
    {
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "never"; });
        REQUIRE_LOOPBACK(s);
        const int fd = connectLoopback(s.port());
        QVERIFY(fd >= 0);
        // A 1 s send timeout makes each send return EAGAIN once the server stops reading, instead
        // of blocking; that alone does not count as a cut.
        const timeval limit {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const QByteArray pad(64 * 1024, 'a');
        const QByteArray start = "GET /x HTTP/1.1\r\nX-Pad: ";
        QCOMPARE(::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL), ssize_t(start.size()));
        QElapsedTimer clock;
        clock.start();
        bool cut = false;
        while (!cut && clock.elapsed() < 20000) {
            const ssize_t n = ::send(fd, pad.constData(), size_t(pad.size()), MSG_NOSIGNAL);
            // Only a hard error, such as a reset or a broken pipe, shows the server has dropped
            // the connection; 20 s is the bound.
            cut = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        }
        ::close(fd);
        QVERIFY2(cut, "the server still takes bytes after 20 s");
        QCOMPARE(s.calls.load(), 0);
    }

    void servesFiles()
    {
        QTemporaryDir dir;
        // 3 MiB plus 17 random bytes, so a short or shifted body cannot match by chance; it is
        // compared byte for byte.
        QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (char &c : big)
            c = char(QRandomGenerator::global()->generate());
        QFile f(dir.filePath("big.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(big);
        f.close();
        QFile e(dir.filePath("empty.jpg"));
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();

        // The path without its leading '/' names a file in dir, which is declared before s and
        // outlives it.
        RunningServer s([&](const HttpRequest &rq, HttpResponse &r) {
            r.contentType = "image/x-test";
            r.serveFile(dir.filePath(QString::fromStdString(rq.path).mid(1)).toStdString());
        });
        REQUIRE_LOOPBACK(s);

        HttpReply get = parseReply(exchange(s.port(), "GET /big.bin HTTP/1.1\r\n\r\n"));
        QCOMPARE(get.statusLine, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(get.header("Content-Type"), QByteArray("image/x-test"));
        QCOMPARE(get.header("Content-Length"), QByteArray::number(big.size()));
        QCOMPARE(get.header("Connection"), QByteArray("close"));
        QVERIFY(get.body == big);

        // HEAD must send headers that end with the blank line and carry the file's length, but no
        // file bytes.
        const QByteArray headRaw = exchange(s.port(), "HEAD /big.bin HTTP/1.1\r\n\r\n");
        QVERIFY(headRaw.endsWith("\r\n\r\n"));
        HttpReply head = parseReply(headRaw);
        QCOMPARE(head.header("Content-Length"), QByteArray::number(big.size()));
        QVERIFY(head.body.isEmpty());

        // An empty file still gets Content-Length: 0.
        HttpReply empty = parseReply(exchange(s.port(), "GET /empty.jpg HTTP/1.1\r\n\r\n"));
        QCOMPARE(empty.status, 200);
        QCOMPARE(empty.header("Content-Length"), QByteArray("0"));
        QVERIFY(empty.body.isEmpty());

        // A file that cannot be opened: the answer as it stood, without a length or body.
        HttpReply missing = parseReply(exchange(s.port(), "GET /gone.jpg HTTP/1.1\r\n\r\n"));
        QCOMPARE(missing.status, 200);
        QCOMPARE(missing.header("Content-Type"), QByteArray("image/x-test"));
        QVERIFY(!missing.hasHeader("Content-Length"));
        QVERIFY(missing.body.isEmpty());
    }

    void curlAsPeer()
    {
        // A missing curl fails the test rather than skipping it.
        if (!haveProgram("curl"))
            QFAIL("curl is not installed (scripts/install-deps installs every test peer)");
        QTemporaryDir dir;
        QFile f(dir.filePath("a b.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello from disk\n");
        f.close();
        RunningServer s([&](const HttpRequest &rq, HttpResponse &r) {
            if (rq.path == "/a b.txt") {
                r.contentType = "text/plain";
                r.serveFile(dir.filePath("a b.txt").toStdString());
            } else {
                r.status = 404;
                r.body = "nf";
            }
        });
        REQUIRE_LOOPBACK(s);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(s.port());
        QByteArray out;
        // --noproxy keeps proxy settings from the environment out of the way, and -D - writes the
        // headers to stdout ahead of the body so parseReply sees a whole reply. The %20 and the
        // query must decode to /a b.txt.
        QCOMPARE(runCommand("curl", {"-sS", "--noproxy", "*", "-D", "-", base + "/a%20b.txt?t=1"}, &out), 0);
        HttpReply r = parseReply(out);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Server"), QByteArray("TestServer"));
        QCOMPARE(r.body, QByteArray("hello from disk\n"));
        // -I sends HEAD; '+' must decode to a blank, and 16 is the length of the file's text,
        // newline included.
        QCOMPARE(runCommand("curl", {"-sS", "--noproxy", "*", "-I", base + "/a+b.txt"}, &out), 0);
        r = parseReply(out);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Length"), QByteArray("16"));
        // -w prints only the status, with the body sent to /dev/null.
        QCOMPARE(runCommand("curl", {"-sS", "--noproxy", "*", "-o", "/dev/null", "-w", "%{http_code}", base + "/x"}, &out), 0);
        QCOMPARE(out, QByteArray("404"));
        // A head over the limit: curl reads the refusal.
        const QString pad = QStringLiteral("X-Pad: ") + QString(70000, QLatin1Char('a'));
        // A 70000-byte header line is over the head limit, so curl must read the 431 refusal
        // rather than a dropped connection.
        QCOMPARE(runCommand("curl", {"-sS", "--noproxy", "*", "-H", pad, "-o", "/dev/null", "-w", "%{http_code}", base + "/x"},
                            &out),
                 0);
        QCOMPARE(out, QByteArray("431"));
    }

    // Five requests in service take every place: a sixth request is closed at once without a
    // byte, while the five still get their answers and connections without a request wait on.
    void sixthRequestClosedAtOnce()
    {
        std::mutex lock;
        std::condition_variable changed;
        bool release = false;
        // Each handler blocks until release, for at most 20 s so a failed test cannot hold it
        // forever; the mutex, condition and flag are declared before s and outlive it.
        RunningServer s([&](const HttpRequest &, HttpResponse &r) {
            std::unique_lock lk(lock);
            changed.wait_for(lk, std::chrono::seconds(20), [&] { return release; });
            r.body = "ok";
        });
        REQUIRE_LOOPBACK(s);
        // Connected first and never sends until the end, to show that a connection waiting for its
        // request takes no place.
        const int idle = connectLoopback(s.port());
        QVERIFY(idle >= 0);
        const QByteArray rq = "GET /x HTTP/1.1\r\n\r\n";
        int served[HttpServer::MaxConnections];
        for (int &fd : served) {
            fd = connectLoopback(s.port());
            QVERIFY(fd >= 0);
            QCOMPARE(::send(fd, rq.constData(), size_t(rq.size()), MSG_NOSIGNAL), ssize_t(rq.size()));
        }
        // Waits until all MaxConnections handlers are running and blocked, so every place is
        // taken.
        QTRY_COMPARE(s.calls.load(), HttpServer::MaxConnections);
        // A plain GET and a POST with its whole body must both be closed with nothing read and
        // without reaching the handler.
        for (const QByteArray &sixth : {rq, QByteArray("POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab")}) {
            bool closed = false;
            const int fd = connectLoopback(s.port());
            QVERIFY(fd >= 0);
            QCOMPARE(::send(fd, sixth.constData(), size_t(sixth.size()), MSG_NOSIGNAL), ssize_t(sixth.size()));
            QCOMPARE(readUntilClosed(fd, 5000, &closed), QByteArray());
            QVERIFY(closed);
            ::close(fd);
        }
        QCOMPARE(s.calls.load(), HttpServer::MaxConnections);
        {
            std::lock_guard lk(lock);
            // release is set under the lock so a handler between its check and its wait cannot
            // miss the notify.
            release = true;
        }
        changed.notify_all();
        for (int fd : served) {
            QCOMPARE(parseReply(readUntilClosed(fd, 5000)).body, QByteArray("ok"));
            ::close(fd);
        }
        // With the places free again, the connection that waited all along is served.
        QCOMPARE(::send(idle, rq.constData(), size_t(rq.size()), MSG_NOSIGNAL), ssize_t(rq.size()));
        QCOMPARE(parseReply(readUntilClosed(idle, 5000)).body, QByteArray("ok"));
        ::close(idle);
    }

    // Sockets that connect and send nothing, or a byte at a time, and connect again the moment
    // they are dropped, take no place: an honest client that connects and asks every 100 ms gets
    // every answer, within a second, while they are connected.
    void honestClientServedUnderAttack_data()
    {
        QTest::addColumn<int>("sockets");
        QTest::addColumn<int>("trickleMs"); // 0: they send nothing
        // trickleMs is the pause between single bytes; 0 means the sockets send nothing.
        QTest::newRow("6 idle") << 6 << 0;
        QTest::newRow("6 sending a byte at a time") << 6 << 100;
        QTest::newRow("50 idle") << 50 << 0;
    }
    void honestClientServedUnderAttack()
    {
        QFETCH(int, sockets);
        QFETCH(int, trickleMs);
        constexpr int Limit = 1000; // the request limit: the attackers are dropped and come back
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "ok"; }, Limit);
        REQUIRE_LOOPBACK(s);
        testsupport::SocketAttack attack(s.port(), sockets, trickleMs);
        QVERIFY(attack.connected());
        QElapsedTimer t;
        t.start();
        int answered = 0, tries = 0;
        // Runs for at least 2.5 s, past two request limits, and until reconnects() reaches the
        // socket count, so the sockets have been dropped and come back while the client asks; 20 s
        // is the bound.
        while (t.elapsed() < 2 * Limit + 500 || attack.reconnects() < sockets) {
            QVERIFY2(t.elapsed() < 20 * Limit, "the attackers were never dropped");
            ++tries;
            QElapsedTimer one;
            one.start();
            // A try counts as answered only with body ok in under a second; any other outcome
            // leaves answered below tries.
            const HttpReply r = parseReply(exchange(s.port(), "GET /image1.jpg HTTP/1.1\r\n\r\n", false, 1000));
            if (r.body == "ok" && one.elapsed() < 1000)
                ++answered;
            QTest::qWait(100); // the client's pace, not a wait for the server
        }
        QCOMPARE(answered, tries);
        // The idle or trickling sockets must still be connected at the end, so the answers came
        // while they held connections.
        QVERIFY(attack.connected());
    }

    // The connections waiting for their request are at most MaxWaiting: one more, and the one
    // that has waited longest is closed, without an answer; the others are still served.
    void fullPoolClosesTheOldestWaiter()
    {
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "ok"; });
        REQUIRE_LOOPBACK(s);
        // Counts the test's and the server's sockets alike, so a new connection raises the count
        // by two once the server has accepted it.
        const int before = openSockets();
        const int oldest = connectLoopback(s.port());
        QVERIFY(oldest >= 0);
        // Waiting here makes oldest the longest waiter before the others connect.
        QTRY_COMPARE(openSockets(), before + 2); // the server took it
        std::vector<int> newer;
        // MaxWaiting more connections make one too many, so oldest must be closed with no bytes.
        for (int i = 0; i < HttpServer::MaxWaiting; ++i) {
            newer.push_back(connectLoopback(s.port()));
            QVERIFY(newer.back() >= 0);
        }
        bool closed = false;
        QCOMPARE(readUntilClosed(oldest, 5000, &closed), QByteArray());
        QVERIFY2(closed, "the oldest waiter is still open");
        ::close(oldest);
        const QByteArray rq = "GET /x HTTP/1.1\r\n\r\n";
        for (int fd : newer) {
            QCOMPARE(::send(fd, rq.constData(), size_t(rq.size()), MSG_NOSIGNAL), ssize_t(rq.size()));
            QCOMPARE(parseReply(readUntilClosed(fd, 5000)).body, QByteArray("ok"));
            ::close(fd);
        }
        // Each newer connection is served once it sends, and only those reach the handler.
        QCOMPARE(s.calls.load(), HttpServer::MaxWaiting);
    }
    void slowClientTimedOut()
    {
        // A 300 ms request limit; the head is sent in part and never finished.
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "ok"; }, 300);
        REQUIRE_LOOPBACK(s);
        int fd = connectLoopback(s.port());
        QVERIFY(fd >= 0);
        const QByteArray part = "GET /x HTTP/1.1\r\nHost: a\r\n";
        ::send(fd, part.constData(), size_t(part.size()), MSG_NOSIGNAL);
        QElapsedTimer t;
        t.start();
        bool closed = false;
        QCOMPARE(readUntilClosed(fd, 5000, &closed), QByteArray());
        QVERIFY(closed);
        // t starts after the partial send, a little after the connect, so the lower bound sits
        // below 300 ms.
        QVERIFY2(t.elapsed() >= 250 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        ::close(fd);
        QCOMPARE(s.calls.load(), 0);
    }

    // Clients whose request has not come in whole take no place: a seventh is served at once.
    // Each is closed without an answer once the request limit has passed since its connect.
    void incompleteRequestsWaitApart_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("head in part") << QByteArray("GET /x HTTP/1.1\r\nHost: a\r\n");
        // Bodies announced but never finished: 100 bytes with 2 sent, 9 with none, and a body with
        // no length whose client never closes.
        QTest::newRow("body that never comes") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\nab");
        QTest::newRow("get with a body that never comes") << QByteArray("GET /x HTTP/1.1\r\nContent-Length: 9\r\n\r\n");
        QTest::newRow("post without length, never closed") << QByteArray("POST /x HTTP/1.1\r\n\r\nsome");
    }
    void incompleteRequestsWaitApart()
    {
        QFETCH(QByteArray, request);
        constexpr int Limit = 1000;
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "ok"; }, Limit);
        REQUIRE_LOOPBACK(s);
        QElapsedTimer t;
        t.start();
        // MaxConnections + 1 held connections, one more than the places, yet the next request must
        // be served within half the limit.
        int held[HttpServer::MaxConnections + 1];
        for (int &fd : held) {
            fd = connectLoopback(s.port());
            QVERIFY(fd >= 0);
            QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        }
        QCOMPARE(parseReply(exchange(s.port(), "GET /ok HTTP/1.1\r\n\r\n")).body, QByteArray("ok"));
        QVERIFY2(t.elapsed() < Limit / 2, qPrintable(QString::number(t.elapsed())));
        for (int fd : held) {
            bool closed = false;
            QCOMPARE(readUntilClosed(fd, 5 * Limit, &closed), QByteArray());
            QVERIFY(closed);
            // t starts before the connects, so each close must come about one limit after
            // connecting, even for rows whose head has arrived whole.
            QVERIFY2(t.elapsed() >= Limit - 50 && t.elapsed() < 3 * Limit, qPrintable(QString::number(t.elapsed())));
            ::close(fd);
        }
        // Only the /ok request reached the handler.
        QCOMPARE(s.calls.load(), 1);
    }

    // Five clients that never read their answer hold the places only until the send limit: a
    // sixth client is served soon after.
    void stalledReadersFreeThePlaces()
    {
        // A server of its own, since RunningServer sets no send limit.
        constexpr int Limit = 1000;
        QTemporaryDir dir;
        QFile big(dir.filePath("big"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(256 * 1024 * 1024)); // sparse
        big.close();
        HttpServer server("TestServer");
        std::atomic<int> calls{0};
        server.setHandler([&](const HttpRequest &rq, HttpResponse &r) {
            ++calls;
            if (rq.path == "/big")
                r.serveFile(big.fileName().toStdString());
            else
                r.body = "ok";
        });
        server.setRequestTimeoutMs(Limit);
        server.setSendTimeoutMs(Limit);
        server.addBinding({"127.0.0.1", 0});
        server.start();
        if (!isLoopbackAddress(QByteArray::fromStdString(server.boundAddress())))
            QSKIP("the server is not bound to a 127.0.0.0/8 address");

        const QByteArray request = "GET /big HTTP/1.1\r\n\r\n";
        int held[HttpServer::MaxConnections];
        for (int &fd : held) {
            // Built by hand rather than with connectLoopback so SO_RCVBUF is set before connect
            // and governs the window from the start; these sockets are never read.
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int small = 4096; // a small window, so the answer stalls soon
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(server.boundPort());
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
            QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        }
        // All five handlers have run, so the answers are being sent and stall on the full windows.
        QTRY_COMPARE(calls.load(), HttpServer::MaxConnections);
        QElapsedTimer t;
        t.start();
        // Until the send limit the places are taken; then the sixth is served.
        QByteArray reply;
        (void)QTest::qWaitFor([&] {
            // Polls until a reply arrives; an empty one means the sixth was closed while the
            // places were taken. The timeout result is ignored because the checks below fail on an
            // empty reply.
            reply = exchange(server.boundPort(), "GET /ok HTTP/1.1\r\n\r\n");
            return !reply.isEmpty();
        }, 5 * Limit);
        QCOMPARE(parseReply(reply).body, QByteArray("ok"));
        // The sixth must wait about one send limit: not much less, not much more.
        QVERIFY2(t.elapsed() >= Limit / 2 && t.elapsed() < 3 * Limit, qPrintable(QString::number(t.elapsed())));
        // (A stalled reader's socket still holds what the server had queued before it gave up;
        // the free place above shows the give-up.)
        for (int fd : held)
            ::close(fd);
        // Five /big requests and the one /ok.
        QCOMPARE(calls.load(), 6);
    }
    void curlChunkedPostEndsWithinTheDeadline()
    {
        if (!haveProgram("curl"))
            QFAIL("curl is not installed (scripts/install-deps installs every test peer)");
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "ok"; }, 1000);
        REQUIRE_LOOPBACK(s);
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // curl sends the body chunked and keeps its side open, so a body without a length never
        // ends; the 1 s request limit must close it well within 4 s, and 20000 bounds curl itself.
        const int rc = runCommand("curl", {"-sS", "--noproxy", "*", "-H", "Transfer-Encoding: chunked", "--data-binary",
                                           "some body", QStringLiteral("http://127.0.0.1:%1/x").arg(s.port())},
                                  &out, 20000);
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        // The body never ends by closing: the connection is closed without an answer.
        QCOMPARE(rc, 52);
        // curl must report an empty reply: no byte came back.
        QVERIFY2(out.contains("Empty reply"), out.constData());
        QCOMPARE(s.calls.load(), 0);
    }

    void stopClosesConnectionsAndRestarts()
    {
        RunningServer s([](const HttpRequest &, HttpResponse &r) { r.body = "ok"; });
        REQUIRE_LOOPBACK(s);
        const quint16 port = s.port();
        int idle[3];
        for (int &fd : idle) {
            fd = connectLoopback(port);
            QVERIFY(fd >= 0);
        }
        // Make sure the server has taken the connections before stopping.
        QCOMPARE(parseReply(exchange(port, "GET /x HTTP/1.1\r\n\r\n")).body, QByteArray("ok"));
        QElapsedTimer t;
        t.start();
        // stop() must return within 2 s with three connections open and waiting for requests.
        s.server.stop();
        QVERIFY(t.elapsed() < 2000);
        QVERIFY(!s.server.active());
        for (int fd : idle) {
            bool closed = false;
            QCOMPARE(readUntilClosed(fd, 2000, &closed), QByteArray());
            QVERIFY(closed);
            ::close(fd);
        }
        // Nothing listens on the port after stop().
        QCOMPARE(connectLoopback(port), -1);
        // The old binding is cleared and the same port bound by number; start must succeed on it
        // right after the stop.
        s.server.clearBindings();
        s.server.addBinding({"127.0.0.1", port});
        s.server.start();
        QCOMPARE(s.server.boundPort(), port);
        QCOMPARE(parseReply(exchange(port, "GET /x HTTP/1.1\r\n\r\n")).body, QByteArray("ok"));
    }

    void startFailures()
    {
        // A null handler is enough, since this server only holds the port.
        RunningServer s(nullptr);
        REQUIRE_LOOPBACK(s);
        HttpServer second("TestServer");
        second.addBinding({"127.0.0.1", s.port()});
        // A second server on a port in use must throw and stay inactive.
        QVERIFY_THROWS_EXCEPTION(PlatformError, second.start());
        QVERIFY(!second.active());
        // Text that is not an address, an empty address and a well-formed IPv4 address must each
        // make start throw and leave the server inactive.
        for (const char *address : {"abc", "", "3.0.0.0"}) {
            HttpServer other("TestServer");
            other.addBinding({address, 0});
            QVERIFY_THROWS_EXCEPTION(PlatformError, other.start());
            QVERIFY(!other.active());
        }
        HttpServer unbound("TestServer");
        // With no binding at all, start throws too.
        QVERIFY_THROWS_EXCEPTION(PlatformError, unbound.start());
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, whose event loop the QTRY_ macros, qWait and
// qWaitFor spin while they wait.
QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
