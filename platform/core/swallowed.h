#pragma once
#include <QLoggingCategory>

// Failures that are deliberately not reported (a close that fails while closing, a hook that
// throws on a server thread). Off by default; QT_LOGGING_RULES="kestrune.swallowed.debug=true"
// shows them.
Q_DECLARE_LOGGING_CATEGORY(lcSwallowed)

// Logs the exception being handled, with where it was caught. Call it inside a catch block only.
void LogSwallowed(const char *where) noexcept;
