/*
 * Helpers shared by tests: build paths taken from environment variables with compiled-in defaults,
 * TempHome, which swaps the home and XDG variables for a temporary folder, running commands with a
 * timeout, a loopback port, the text of a thrown PlatformError, whole-file reads and writes, and
 * an X11 window's outer frame from xwininfo and xprop output.
 */
#include "tests/support/test_support_core.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

QString sourceDir() { return qEnvironmentVariable("KESTRUNE_SOURCE_DIR", QStringLiteral(KESTRUNE_SOURCE_DIR_DEFAULT)); }
QString buildDir() { return qEnvironmentVariable("KESTRUNE_BUILD_DIR", QStringLiteral(KESTRUNE_BUILD_DIR_DEFAULT)); }

static const char *const kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

TempHome::TempHome()
{
    // Set and unset variables are kept apart, so the destructor unsets those that were unset
    // rather than setting them empty.
    for (const char *v : kVars) {
        if (qEnvironmentVariableIsSet(v))
            m_saved.append({v, qgetenv(v)});
        else
            m_unset.append(v);
    }
    // The folder is removed when m_dir is destroyed, after the destructor body has put the
    // variables back.
    const QString home = m_dir.path();
    QDir(home).mkpath(QStringLiteral(".local/share"));
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral(".cache"));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toLocal8Bit());
}

TempHome::~TempHome()
{
    for (const auto &p : m_saved)
        qputenv(p.first.constData(), p.second);
    for (const auto &v : m_unset)
        qunsetenv(v.constData());
}

QString TempHome::dataHome() const { return m_dir.path() + QStringLiteral("/.local/share"); }
QString TempHome::configHome() const { return m_dir.path() + QStringLiteral("/.config"); }

int runCommand(const QString &program, const QStringList &args, QByteArray *out, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // -1 when it cannot start, -2 when it is killed after the timeout, -3 when it crashes;
    // otherwise the exit code.
    if (!p.waitForStarted(timeoutMs))
        return -1;
    // Closing stdin gives a program that reads it end-of-file instead of a wait.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    // Output is read only after a normal or crashed end, never after a timeout.
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

bool haveProgram(const QString &name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

quint16 freeLoopbackPort()
{
    // Binding the zeroed port lets the kernel choose one; the socket is closed at once, so another
    // process may take the port before the test does.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

QString errorOf(const std::function<void()> &fn)
{
    // Exceptions other than PlatformError propagate to the caller.
    try {
        fn();
    } catch (const PlatformError &e) {
        return e.text();
    }
    return QString();
}

bool WriteBytes(const QString &path, const QByteArray &bytes, bool append)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return false;
    // A short write counts as failure.
    return f.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QRect OuterFrameOf(const QString &windowId)
{
    QByteArray info, extents;
    runCommand(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId}, &info, 10000);
    runCommand(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId, QStringLiteral("_NET_FRAME_EXTENTS")}, &extents,
               10000);
    auto field = [&](const char *name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)")).match(QString::fromLatin1(info));
        // A missing field becomes -100000, which puts the rectangle far off any screen.
        return m.hasMatch() ? m.captured(1).toInt() : -100000;
    };
    const QRegularExpressionMatch e =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(QString::fromLatin1(extents));
    if (!e.hasMatch())
        return QRect();
    const int left = e.captured(1).toInt(), right = e.captured(2).toInt(), top = e.captured(3).toInt(),
              bottom = e.captured(4).toInt();
    // Client area at (100, 50) of 640x480 with extents 2, 2, 30, 2 gives (98, 20) of 644x512.
    return QRect(field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
                 field("Width") + left + right, field("Height") + top + bottom);
}

} // namespace testsupport
