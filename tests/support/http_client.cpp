#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

bool isLoopbackAddress(const QByteArray &address)
{
    in_addr a {};
    if (inet_pton(AF_INET, address.constData(), &a) != 1)
        return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

int connectLoopback(quint16 port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray readUntilClosed(int fd, int timeoutMs, bool *closed)
{
    QByteArray out;
    // The deadline is fixed once, so timeoutMs bounds the whole read, not each wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (closed)
        *closed = false;
    char buf[65536];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return out;
        pollfd p {fd, POLLIN, 0};
        // A return of 0 is the timeout: what was read so far comes back and *closed stays false.
        int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return out;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Both 0 (orderly close) and a recv error are reported as closed.
        if (n <= 0) {
            if (closed)
                *closed = true;
            return out;
        }
        out.append(buf, n);
    }
}

QByteArray exchange(quint16 port, const QByteArray &request, bool halfClose, int timeoutMs)
{
    int fd = connectLoopback(port);
    if (fd < 0)
        return QByteArray();
    qsizetype sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a reset peer into an error instead of SIGPIPE. On failure the send
        // stops, but any reply is still read.
        ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    // Shutting down only the write side lets a server that reads to end of input see the request
    // end while the reply can still arrive.
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
    QByteArray out = readUntilClosed(fd, timeoutMs);
    ::close(fd);
    return out;
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

bool HttpReply::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

HttpReply parseReply(const QByteArray &raw)
{
    HttpReply r;
    // Without the blank line ending the headers, the reply stays invalid with every field empty.
    qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    r.statusLine = lines.front().trimmed();
    const QList<QByteArray> parts = r.statusLine.split(' ');
    if (parts.size() < 2)
        return r;
    // "HTTP/1.1 404 Not Found" splits into parts[1] = "404", which gives 404. A non-numeric code
    // gives 0, yet the reply is still marked valid.
    r.status = parts[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray l = lines[i];
        if (l.endsWith('\r'))
            l.chop(1);
        qsizetype colon = l.indexOf(':');
        // Lines with no colon or a leading colon are dropped. Names keep their case and repeats
        // stay in order, so header() returns the first.
        if (colon > 0)
            r.headers.append({l.left(colon), l.mid(colon + 1).trimmed()});
    }
    // The body is every byte after the blank line; Content-Length is not applied.
    r.body = raw.mid(end + 4);
    r.valid = true;
    return r;
}

} // namespace testsupport
