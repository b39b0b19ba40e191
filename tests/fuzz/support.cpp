/*
 * Shared process setup and file helpers for the fuzz targets: SetUpProcess makes a temporary home
 * once, points HOME and the XDG folders into it, forces the offscreen platform and the C.UTF-8
 * locale, and creates the QApplication before any window is built. WriteFile and Fail abort on
 * trouble, while ReadFile answers empty.
 */
#include "tests/fuzz/support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {
QTemporaryDir *g_home = nullptr;
int g_argc = 1;
char g_arg0[] = "fuzz";
// QApplication keeps references to argc and argv, so they are statics that outlive it.
char *g_argv[] = {g_arg0, nullptr};

void RemoveHome()
{
    delete g_home;
    g_home = nullptr;
}
} // namespace

QString SetUpProcess()
{
    // Later calls return the same folder, so a second QApplication is never made.
    if (g_home)
        return g_home->path();
    g_home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kestrune-fuzz-XXXXXX"));
    if (!g_home->isValid())
        Fail("no temporary folder");
    // Deleting the QTemporaryDir at normal exit removes the folder with its contents.
    std::atexit(RemoveHome);
    const QByteArray home = QFile::encodeName(g_home->path());
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_RUNTIME_DIR", home);
    QDir().mkpath(g_home->path() + QStringLiteral("/.local/share"));
    QDir().mkpath(g_home->path() + QStringLiteral("/.config"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    new QApplication(g_argc, g_argv); // lives as long as the process
    return g_home->path();
}

QString TempDir()
{
    return SetUpProcess();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fail("cannot write a fixture file", QFile::encodeName(path));
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void Fail(const char *what, const QByteArray &detail)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what);
    // Percent-encoding keeps binary bytes readable in the log, leaving spaces, slashes, newlines
    // and ini punctuation as they are.
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", detail.toPercentEncoding(" /=[]:;.,-_\n").constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
