#pragma once
// Helpers shared by the tests that need no widget: paths of the build, a temporary HOME, and
// running programs.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace testsupport {

QString sourceDir();   // the source tree
QString buildDir();    // the build tree

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME at a fresh temporary folder for
// the object's lifetime and restores the previous values afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString dataHome() const;
    QString configHome() const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
    QList<QByteArray> m_unset;
};


// Writes (or appends) bytes to a file; false on failure. Reads a whole file; empty when it cannot.
bool WriteBytes(const QString &path, const QByteArray &bytes, bool append = false);
QByteArray ReadBytes(const QString &path);

// Runs a command to completion and returns its exit code; output goes to *out (stdout and stderr).
int runCommand(const QString &program, const QStringList &args, QByteArray *out = nullptr, int timeoutMs = 60000);

// An X11 window's outer frame on the screen: its client area (xwininfo) widened by
// _NET_FRAME_EXTENTS; empty while the window manager has not framed it.
QRect OuterFrameOf(const QString &windowId);

// Whether a program is on PATH.
bool haveProgram(const QString &name);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();

// The text of the PlatformError that fn throws, or empty text when it throws none.
QString errorOf(const std::function<void()> &fn);

} // namespace testsupport
