#pragma once
// Helpers shared by the tests: paths of the build, a temporary HOME, and answering modal dialogs.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class QWidget;

namespace testsupport {

QString sourceDir();   // the source tree
QString buildDir();    // the build tree
QString fixturesDir(); // tests/fixtures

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

// Calls answer(widget) with the next modal window (dialog or message box) that opens, from the event
// loop that the modal window runs, so a test can drive a handler that opens one without sleeping.
// The watch stops after the first answer, or after timeoutMs with a failure text in *failure.
void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs = 10000);

// Runs a command to completion and returns its exit code; output goes to *out (stdout and stderr).
int runCommand(const QString &program, const QStringList &args, QByteArray *out = nullptr, int timeoutMs = 60000);

// Whether a program is on PATH.
bool haveProgram(const QString &name);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();

// The text of the PlatformError that fn throws, or empty text when it throws none.
QString errorOf(const std::function<void()> &fn);

} // namespace testsupport
