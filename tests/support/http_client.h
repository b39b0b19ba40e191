#pragma once
// A bare HTTP client on a socket to 127.0.0.1, for tests that must see the exact bytes.
#include <QByteArray>
#include <QList>
#include <QPair>

namespace testsupport {

// Whether an address text lies in 127.0.0.0/8 (the only place tests may send traffic to).
bool isLoopbackAddress(const QByteArray &address);

// A connected socket to 127.0.0.1:port, or -1.
int connectLoopback(quint16 port);

// Reads until the peer closes or timeoutMs pass; *closed tells which.
QByteArray readUntilClosed(int fd, int timeoutMs, bool *closed = nullptr);

// Connects, sends request (optionally half-closing afterwards), and returns every byte that came
// back before the server closed (at most timeoutMs).
QByteArray exchange(quint16 port, const QByteArray &request, bool halfClose = false, int timeoutMs = 5000);

struct HttpReply {
    bool valid = false;
    QByteArray statusLine;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const; // first of that name, letter case ignored
    bool hasHeader(const QByteArray &name) const;
};
HttpReply parseReply(const QByteArray &raw);

} // namespace testsupport
