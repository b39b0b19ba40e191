#pragma once
// Two linked pseudo terminals from socat: what is written to one end can be read at the other.
#include "platform/core/unique_fd.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SocatPair {
public:
    SocatPair();  // starts socat and waits (at most 10 s) for both links
    ~SocatPair(); // stops it
    bool ok() const { return m_ok; }
    QString a() const { return m_dir.path() + QStringLiteral("/a"); }
    QString b() const { return m_dir.path() + QStringLiteral("/b"); }

    // The bytes that arrive at end b (held open from the start), read until `bytes` have come or
    // nothing more came for quietMs.
    QByteArray readB(int bytes = -1, int quietMs = 300);

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    UniqueFd m_fdB;
    bool m_ok = false;
};

} // namespace testsupport
