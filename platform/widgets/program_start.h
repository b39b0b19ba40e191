#pragma once
// What both programs' main blocks do around their windows: the descriptor limit at start, and the
// end that a termination signal asks for.
#include "platform/core/process_signals.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// Raises the soft limit of open files to the hard limit. When even that leaves fewer than
// `needed`, says so on the standard error and, where a box can still be shown, in a box titled
// `program`, and returns false: the program ends without starting. Call it before the application
// object exists.
bool EnoughFilesToRun(int argc, char **argv, const QString &program, int needed);

// SIGTERM, SIGHUP and SIGINT (unless ignored at start) end the program as a logout does: `save` (once the main window exists) stores
// the settings without the question, every event loop ends, those of open boxes included, and any
// box that opens after it is closed at once. The main block runs no further loop once `requested`.
class SignalShutdown : public QObject {
public:
    SignalShutdown();
    void setSave(std::function<void()> save) { m_save = std::move(save); }
    bool requested() const { return m_requested; }

private:
    TerminationSignals m_signals;
    QTimer m_dismiss;
    std::function<void()> m_save;
    bool m_requested = false;
};
