#include "platform/widgets/program_start.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// Descriptors open now (the standard ones, and any the caller inherited).
int OpenDescriptors()
{
    const int count = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    return count > 0 ? count - 1 : 3; // less the one that lists them
}

// What a bare application with one box takes beyond those: the display connection, the event
// loop's wake-up and a few for fonts and the platform plugin.
constexpr int kForABox = 12;

} // namespace

bool EnoughFilesToRun(int argc, char **argv, const QString &program, int needed)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(needed))
        return true;

    const QString text = QStringLiteral("%1 cannot start: it may open only %2 files at once and needs %3. "
                                        "Raise the limit of open files (ulimit -n) to %3 or more.")
                             .arg(program)
                             .arg(qulonglong(limit.rlim_cur))
                             .arg(needed);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    if (rlim_t(OpenDescriptors() + kForABox) <= limit.rlim_cur) {
        // Qt's own event loop: GLib's needs descriptors of its own and aborts without them.
        qputenv("QT_NO_GLIB", "1");
        QApplication app(argc, argv);
        QMessageBox box(QMessageBox::Critical, program, text, QMessageBox::Ok);
        box.exec();
    }
    return false;
}

SignalShutdown::SignalShutdown()
{
    m_dismiss.setInterval(10);
    connect(&m_dismiss, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    connect(&m_signals, &TerminationSignals::received, this, [this](int) {
        const bool first = !m_requested;
        m_requested = true;
        m_dismiss.start();
        if (first && m_save)
            m_save();
        QCoreApplication::exit(0); // ends every event loop, those of open boxes included
    });
}
