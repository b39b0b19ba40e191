/*
 * Turns termination signals into a Qt signal. The handler writes each signal number as a byte into
 * a non-blocking pipe, and a notifier on the pipe's read end emits received from the event loop.
 * The pipe and the record of which signals were caught are file-scope state, shared with the one
 * live object.
 */
#include "platform/core/process_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
bool g_caught[std::size(kSignals)] = {};

void onSignal(int number)
{
    // write may change errno under the code the signal interrupted, so errno is restored.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (g_pipe[1] >= 0)
        (void)::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// A SIGINT ignored when the program started (as a shell starts a background job) stays ignored,
// as its starter asked.
bool IgnoredAtStart(int number)
{
    struct sigaction current = {};
    return number == SIGINT && ::sigaction(number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO)
           && current.sa_handler == SIG_IGN;
}

} // namespace

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // An open pipe means another object is live; this one then stays inert, without a notifier,
    // which the destructor checks.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        g_caught[i] = !IgnoredAtStart(kSignals[i]);
        if (g_caught[i])
            ::sigaction(kSignals[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // Only handlers installed here are reset, so an ignored SIGINT stays ignored.
        if (g_caught[i])
            std::signal(kSignals[i], SIG_DFL);
        g_caught[i] = false;
    }
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char byte = 0;
    // Drains every queued byte, since one activation may cover several signals.
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit received(byte);
}
