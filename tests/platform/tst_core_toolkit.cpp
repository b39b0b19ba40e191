// The small pieces both programs share: the trailing separator, the descriptor owner, the
// write-all loop, the atomic replace, the error text, the user's folders and the settings file,
// the frame-rate label and the log of swallowed failures.
#include "platform/core/app_paths.h"
#include "platform/core/atomic_file.h"
#include "platform/core/error.h"
#include "platform/core/path_text.h"
#include "platform/core/rate_label.h"
#include "platform/core/swallowed.h"
#include "platform/core/unique_fd.h"
#include "platform/core/write_all.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support_core.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file fails any comparison
// with nonempty expected contents.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists every entry, hidden ones included, without . and .., sorted by name; comparing two
// listings shows any file left behind, whatever its name.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// F_GETFD fails only when the number is not an open descriptor, so this tests for closure without
// changing anything.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Each byte depends on its position: the i*131 term repeats every 256 bytes and i/4096 adds one
// for each 4096-byte block. For i=2 the byte is the low byte of 262, that is 6. A lost, doubled or
// reordered block therefore changes the content.
QByteArray pattern(qsizetype size)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(i * 131 + i / 4096);
    return b;
}

// Does nothing; it is installed so that SIGUSR1, whose default action ends the process, only
// interrupts a blocked write.
void onSignal(int) {}

} // namespace

// Each slot tests one shared helper; each _data slot supplies rows that QtTest runs through the
// slot of the same name.
class TestCoreToolkit : public QObject {
    Q_OBJECT
private slots:
    // An empty text becomes the root, a separator already present is kept as is, even doubled, and
    // blanks are not trimmed.
    void trailingSeparator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty gives the root") << "" << "/";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("without") << "/srv/web" << "/srv/web/";
        QTest::newRow("with") << "/srv/web/" << "/srv/web/";
        QTest::newRow("doubled kept") << "/srv//" << "/srv//";
        QTest::newRow("relative") << "web" << "web/";
        QTest::newRow("blank") << " " << " /";
    }
    void trailingSeparator()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(WithTrailingSeparator(text), result);
    }

    // Moving passes the descriptor on, so only the last owner closes it, and release hands it back
    // without closing it.
    void uniqueFdOwnsOneDescriptor()
    {
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        const int readEnd = ends[0];
        {
            UniqueFd a(readEnd);
            UniqueFd b(std::move(a));
            // A moved-from owner holds nothing.
            QVERIFY(!a.valid());
            QCOMPARE(b.get(), readEnd);
            UniqueFd c;
            c = std::move(b); // the moved-from object closes nothing when it goes
            // Still open: c owns it now, and neither a nor b closed anything.
            QVERIFY(isOpen(readEnd));
        }
        // Leaving the block destroyed c, the only owner, which closed the read end.
        QVERIFY(!isOpen(readEnd));

        UniqueFd w(ends[1]);
        // Ownership is given up without closing, so the descriptor outlives anything w does next.
        const int released = w.release();
        QVERIFY(!w.valid());
        QVERIFY(w.close()); // nothing held
        QVERIFY(isOpen(released));
        // Taking the descriptor back makes the next close shut it.
        w.reset(released);
        QVERIFY(w.close());
        QVERIFY(!isOpen(released));
    }

    // A pipe with a small buffer, drained in small pieces by a reader that interrupts the writer
    // with a signal after every piece: the writes come back short or with EINTR, and every byte
    // must still arrive once and in order.
    void writeAllThroughShortWrites()
    {
        struct sigaction action = {}, old = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no restart: interrupted writes return
        // The previous action is kept so it can be put back once the reader has finished.
        QVERIFY(::sigaction(SIGUSR1, &action, &old) == 0);

        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
        ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 4096);
        // 524291 bytes is a multiple of neither the 1000-byte read nor the 4096-byte pipe, so the
        // last piece is partial.
        const QByteArray data = pattern(512 * 1024 + 3);
        // The reader signals this thread, the one blocked inside WriteAll, rather than the whole
        // process.
        const pthread_t writer = ::pthread_self();
        std::atomic<int> interrupts{0};
        QByteArray got;
        std::thread reader([&] {
            char piece[1000];
            for (;;) {
                const ssize_t n = ::read(readEnd.get(), piece, sizeof piece);
                // A read cut short by a signal is retried rather than taken as the end.
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero means the write end was closed after WriteAll returned; any other failure
                // also ends the reader.
                if (n <= 0)
                    return;
                got.append(piece, n);
                // A signal goes out only while bytes are still missing, so each one can land on a
                // write still in progress.
                if (got.size() < data.size()) {
                    ::pthread_kill(writer, SIGUSR1);
                    ++interrupts;
                }
            }
        });
        // Must keep writing after a short write and after EINTR until every byte is in the pipe.
        const bool ok = WriteAll(writeEnd.get(), data.constData(), size_t(data.size()));
        // Closing the write end gives the reader end of file; without it the reader would block
        // and join would never return.
        writeEnd.reset();
        reader.join();
        ::sigaction(SIGUSR1, &old, nullptr);
        QVERIFY(ok);
        // Each read takes at most 1000 bytes, so at least 525 reads and at least 524 signals
        // happen; 100 leaves a wide margin.
        QVERIFY(interrupts > 100);
        QCOMPARE(got.size(), data.size());
        QVERIFY(got == data);
    }

    void writeAllFailures()
    {
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        UniqueFd writeEnd(ends[1]);
        ::close(ends[0]);
        // With the read end closed, a write fails with EPIPE; SIGPIPE is ignored so that the
        // failure comes back as an error instead of ending the process.
        const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
        // Cleared first so the check below proves that WriteAll left EPIPE in errno.
        errno = 0;
        QVERIFY(!WriteAll(writeEnd.get(), "x", 1));
        QCOMPARE(errno, EPIPE);
        std::signal(SIGPIPE, oldPipe);

        // Released so the owner does not close the number a second time; closing it by hand leaves
        // a number that is not open, which gives EBADF.
        const int closed = writeEnd.release();
        ::close(closed);
        QVERIFY(!WriteAll(closed, "x", 1));
        QCOMPARE(errno, EBADF);
        QVERIFY(WriteAll(closed, "", 0)); // nothing to write: no call at all
    }

    // Each row makes the replacement fail in its own way; every case must leave the old file and
    // no temporary file.
    void replaceKeepsTheOldFileOnFailure_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder not writable (as nobody)") << "nobody";
        QTest::newRow("write cut by the file-size limit") << "limit";
        QTest::newRow("prepare refuses") << "prepare";
        QTest::newRow("target is a folder") << "folder";
    }
    void replaceKeepsTheOldFileOnFailure()
    {
        QFETCH(QString, how);
        // Acting as another user needs root and that account, so without them the row is skipped.
        if (how == "nobody" && !testsupport::canActAsNobody())
            QSKIP("needs root and the user nobody");
        QTemporaryDir dir;
        // QTemporaryDir makes the folder private to its owner; 0755 lets the user nobody reach the
        // target but not create a file beside it, so the failure comes at making the temporary
        // file.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        // For the folder row the target is a directory named sub; otherwise it is a file seeded
        // with the old contents.
        const QString path = dir.filePath(how == "folder" ? "sub" : "settings.ini");
        if (how == "folder")
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(ReplaceFile(path, "old contents"));
        // The snapshot is taken after seeding, so a temporary file left by the failed call would
        // make the listing differ.
        const QStringList before = entries(dir.path());

        ReplaceOptions options;
        options.sync = true;
        // Starts true so that the rows expecting false prove the call cleared it.
        bool begun = true;
        int error = 0;
        // 64 KiB, far past the 1000-byte limit of the limit row.
        const QByteArray bytes = pattern(64 * 1024);
        if (how == "nobody") {
            testsupport::AsNobody user;
            QVERIFY(user.ok());
            error = ReplaceFileAtomically(path, bytes, options, &begun);
            QVERIFY(!begun);
            QCOMPARE(error, EACCES);
        } else if (how == "limit") {
            {
                // The limit is scoped so it is lifted before the checks read and compare files.
                testsupport::FileSizeLimit limit(1000);
                error = ReplaceFileAtomically(path, bytes, options, &begun);
            }
            QVERIFY(begun); // the temporary file was made: the failure came while writing
            QCOMPARE(error, EFBIG);
        } else if (how == "prepare") {
            // A prepare step that returns false with errno set makes the call return that errno
            // before the replacement counts as begun.
            options.prepare = [](int) {
                errno = EPERM;
                return false;
            };
            error = ReplaceFileAtomically(path, bytes, options, &begun);
            QVERIFY(!begun);
            QCOMPARE(error, EPERM);
        } else {
            // For a directory target only a nonzero error is required; the exact code is not
            // checked.
            error = ReplaceFileAtomically(path, bytes, options, &begun);
            QVERIFY(error != 0);
        }
        if (how == "folder")
            QVERIFY(QFileInfo(path).isDir());
        else
            QCOMPARE(readAll(path), QByteArray("old contents"));
        QCOMPARE(entries(dir.path()), before); // no temporary file left
    }

    void replaceWithExactModeAndPrepare()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tool");
        // A mask of 077 would strip the group and other bits from a mode given at creation; the
        // check below still expects 0755.
        const mode_t oldMask = ::umask(077);
        const int error = ReplaceFileSynced(path, "#!/bin/sh\n", 0755, true);
        ::umask(oldMask);
        QCOMPARE(error, 0);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0755); // exactly, whatever the mask

        // The prepare step sees the fresh, empty temporary file beside the target.
        ReplaceOptions options;
        // Starts at -1 so that reading 0 proves the prepare step ran on an empty file.
        off_t sizeSeen = -1;
        options.prepare = [&](int fd) {
            struct stat now {};
            ::fstat(fd, &now);
            sizeSeen = now.st_size;
            // The mode set here must survive the rename, as the check for 0640 below shows.
            return ::fchmod(fd, 0640) == 0;
        };
        bool begun = false;
        QCOMPARE(ReplaceFileAtomically(path, "new", options, &begun), 0);
        QVERIFY(begun);
        QCOMPARE(sizeSeen, off_t(0));
        QCOMPARE(readAll(path), QByteArray("new"));
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        // Only the target remains; no temporary file is left beside it.
        QCOMPARE(entries(dir.path()), QStringList{"tool"});
    }

    void errorText()
    {
        // Compared with the C library's own wording for ENOENT.
        QCOMPARE(SystemErrorText(ENOENT), QStringLiteral("No such file or directory"));
        QVERIFY(!SystemErrorText(EACCES).endsWith(u'.'));
        QVERIFY(!SystemErrorText(123456).isEmpty()); // an unknown number still gets a text
    }

    // Only the last extension of the file name is replaced with .ini, and dots in folder names are
    // ignored. A name that starts with a dot counts wholly as an extension, so the last row keeps
    // only .ini.
    void settingsFilePath_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("settings");
        QTest::newRow("no extension") << "/opt/k/Kestrune" << "/opt/k/Kestrune.ini";
        QTest::newRow("extension replaced") << "/opt/k/Kestrune.bin" << "/opt/k/Kestrune.ini";
        QTest::newRow("last extension only") << "/opt/k/Kestrune.1.3" << "/opt/k/Kestrune.1.ini";
        QTest::newRow("dot in the folder") << "/opt/k.d/Kestrune" << "/opt/k.d/Kestrune.ini";
        QTest::newRow("hidden name") << "/opt/k/.Kestrune" << "/opt/k/.ini";
    }
    void settingsFilePath()
    {
        QFETCH(QString, executable);
        QFETCH(QString, settings);
        QCOMPARE(SettingsFilePathFor(executable), settings);
    }

    void settingsFileOfTheRunningExecutable()
    {
        // Overrides the executable path that the settings path is built from.
        SetAppExecutablePathForTests(QStringLiteral("/tmp/copy/Tovaline"));
        const QString path = AppSettingsFilePath();
        // Cleared before the compare, since a failing compare returns at once and would leave the
        // override in place for later slots.
        SetAppExecutablePathForTests(QString());
        QCOMPARE(path, QStringLiteral("/tmp/copy/Tovaline.ini"));
    }

    // Absolute values are used after cleaning; unset or relative ones fall back to the standard
    // folders under the home folder.
    void userFolders_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("dataHome");   // "~" for the home folder
        QTest::addColumn<QString>("configHome");
        QTest::newRow("set") << QByteArray("/x/data") << QByteArray("/x/conf") << "/x/data" << "/x/conf";
        QTest::newRow("cleaned") << QByteArray("/x//data/") << QByteArray("/x/./conf/") << "/x/data" << "/x/conf";
        // A default QByteArray is null, which the slot turns into an unset variable rather than an
        // empty one.
        QTest::newRow("unset") << QByteArray() << QByteArray() << "~/.local/share" << "~/.config";
        QTest::newRow("relative ignored") << QByteArray("data") << QByteArray("conf") << "~/.local/share" << "~/.config";
    }
    void userFolders()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, config);
        QFETCH(QString, dataHome);
        QFETCH(QString, configHome);
        // The fallbacks are expected under home.path() for as long as this object lives.
        testsupport::TempHome home;
        auto set = [](const char *name, const QByteArray &value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("XDG_DATA_HOME", data);
        set("XDG_CONFIG_HOME", config);
        // Every ~ in the expected text becomes the temporary home folder.
        dataHome.replace(QLatin1Char('~'), home.path());
        configHome.replace(QLatin1Char('~'), home.path());
        QCOMPARE(XdgDataHome(), dataHome);
        QCOMPARE(XdgConfigHome(), configHome);
    }

    // The rows expect 1000 divided by the delay, rounded half up to two significant digits and
    // then to one decimal. So 33 gives 30.30 and then 30.0, 80 gives 12.5 and then 13.0, 3000
    // gives 0.333 and then 0.3, and 4000 gives 0.25 and then 0.3.
    void rateLabel_data()
    {
        QTest::addColumn<int>("delay");
        // The separator passed in stands in the label where the point would be.
        QTest::addColumn<QString>("decimalPoint");
        QTest::addColumn<QString>("label");
        QTest::newRow("33") << 33 << "." << "(30.0 fps)";
        QTest::newRow("35") << 35 << "." << "(29.0 fps)";
        QTest::newRow("40") << 40 << "." << "(25.0 fps)";
        QTest::newRow("66") << 66 << "." << "(15.0 fps)";
        QTest::newRow("70") << 70 << "." << "(14.0 fps)";
        QTest::newRow("80 half up") << 80 << "." << "(13.0 fps)";
        QTest::newRow("100") << 100 << "." << "(10.0 fps)";
        QTest::newRow("101") << 101 << "." << "(9.9 fps)";
        QTest::newRow("105") << 105 << "." << "(9.5 fps)";
        QTest::newRow("150") << 150 << "." << "(6.7 fps)";
        QTest::newRow("150 comma") << 150 << "," << "(6,7 fps)";
        QTest::newRow("1000") << 1000 << "." << "(1.0 fps)";
        QTest::newRow("3000") << 3000 << "." << "(0.3 fps)";
        QTest::newRow("4000 half up") << 4000 << "." << "(0.3 fps)";
        QTest::newRow("10000") << 10000 << "." << "(0.1 fps)";
        QTest::newRow("999999") << 999999 << "." << "(0.0 fps)";
        QTest::newRow("typed 4") << 4 << "." << "(250.0 fps)";
        QTest::newRow("typed 3") << 3 << "." << "(330.0 fps)";
        QTest::newRow("typed 1") << 1 << "." << "(1000.0 fps)";
        QTest::newRow("negative") << -150 << "." << "(-6.7 fps)";
        // A delay of 0 gives no label; the null QString marks that no value is expected.
        QTest::newRow("no rate") << 0 << "." << QString();
    }
    void rateLabel()
    {
        QFETCH(int, delay);
        QFETCH(QString, decimalPoint);
        QFETCH(QString, label);
        const std::optional<QString> text = RateLabelText(delay, decimalPoint);
        // has_value must match whether the row gave a non-null label.
        QCOMPARE(text.has_value(), !label.isNull());
        if (text)
            QCOMPARE(*text, label);
    }
    // Silent by default; with the category on, each swallowed failure is one line with its text.
    void swallowedFailures()
    {
        // Static because the handler is a capture-less lambda, which converts to the function
        // pointer Qt expects only when it reaches nothing from the enclosing scope.
        static QStringList lines;
        // Cleared because a static list keeps its lines if the slot runs again.
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &text) {
                // Messages of any other category are dropped.
                if (QLatin1String(context.category) == QLatin1String("kestrune.swallowed"))
                    lines << text;
            });
        // LogSwallowed is called inside the catch. The expected lines show it puts its argument
        // before the PlatformError text, before what() of a standard exception, or before a fixed
        // phrase for anything else.
        const auto swallow = [](auto failure) {
            try {
                failure();
            } catch (...) {
                LogSwallowed("here");
            }
        };
        const auto platformError = [] { throw PlatformError(QStringLiteral("Cannot close")); };
        swallow(platformError);
        // The category is off by default, so the first failure writes nothing.
        QVERIFY(lines.isEmpty());

        QLoggingCategory::setFilterRules(QStringLiteral("kestrune.swallowed.debug=true"));
        swallow(platformError);
        swallow([] { throw std::runtime_error("bad state"); });
        swallow([] { throw 7; });
        // The rules and the handler are restored before the compare, which could return early.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        QCOMPARE(lines, (QStringList{QStringLiteral("here Cannot close"), QStringLiteral("here bad state"),
                                     QStringLiteral("here an unknown exception")}));
    }
};

// No widgets are used, so a core application is enough.
QTEST_GUILESS_MAIN(TestCoreToolkit)
#include "tst_core_toolkit.moc"
