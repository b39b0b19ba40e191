#pragma once
// A pseudo terminal that nobody reads: its output buffer is filled up front, so every further
// write to the terminal end waits (a serial device whose line cannot send).
#include "platform/core/unique_fd.h"

#include <QString>

namespace testsupport {

class StuckPty {
public:
    StuckPty();
    StuckPty(const StuckPty &) = delete;
    StuckPty &operator=(const StuckPty &) = delete;
    bool ok() const { return m_ok; }
    QString path() const { return m_path; } // the terminal end, for the port under test

private:
    UniqueFd m_master;
    QString m_path;
    bool m_ok = false;
};

} // namespace testsupport
