// The INI layer: reading rules, value encodings, in-place writes and safe replacement.
#include "platform/core/error.h"
#include "platform/ini/ini_file.h"
#include "tests/support/fault_seam.h"
#include "tests/support/unprivileged.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every name in a folder, hidden ones included.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// One key written while the fault seam fails the given calls: the failure shown (empty when the
// write succeeded) and how many faults were injected.
struct FaultedWrite {
    QString failure;
    long faults = 0;
};

FaultedWrite writeWithFault(const QString &path, const QString &value, const char *calls, const QByteArray &match,
                            int times, int error, int shortBytes)
{
    FaultedWrite result;
    fault_seam_arm(calls, match.constData(), 1, times, error, shortBytes);
    try {
        IniFile(path).writeString("S", "K", value);
    } catch (const PlatformError &e) {
        result.failure = e.text();
    }
    result.faults = fault_seam_faults();
    fault_seam_disarm();
    return result;
}


// The lines that hold something: every line but blank and comment ones, each as it stands.
QList<QByteArray> keyLines(const QByteArray &data)
{
    QList<QByteArray> kept;
    for (const QByteArray &line : data.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(';') && !t.startsWith('#'))
            kept.append(line);
    }
    return kept;
}

// What a child writing one key in place left when the seam killed it right after its Nth call on
// the file: the call (empty when the child got past its last call and ended by itself) and the file.
struct KilledWrite {
    QByteArray call;
    QByteArray file;
};

KilledWrite writeKilledAfter(const QString &path, long nth, const QString &section, const QString &key,
                             const QString &value, const QString &log)
{
    KilledWrite result;
    QFile::remove(log);
    const QByteArray exact = "=" + QFile::encodeName(path);
    const QByteArray logName = QFile::encodeName(log);
    const pid_t child = ::fork();
    if (child == 0) {
        fault_seam_log(logName.constData());
        fault_seam_arm_kill("all", exact.constData(), nth);
        bool written = true;
        try {
            IniFile(path).writeString(section, key, value);
        } catch (...) {
            written = false;
        }
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return result;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        for (const QByteArray &line : get(log).split('\n'))
            if (line.endsWith(" KILL"))
                result.call = line.split(' ').value(1);
        if (result.call.isEmpty())
            result.call = "?";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.call = "failed";
    }
    result.file = get(path);
    return result;
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");

        const QByteArray base = "; comment\n[Video]\nFrames=20\n Overlay =  dd/mm  \nEmpty=\n"
                                "Quoted=\"  a b \"\nSingle='x'\nMixed=\"x'\nTwice=\"\"x\"\"\nLone=\"\n"
                                ";Hidden=1\n[ComPort1]\nPort=COM3\n[comport1]\nPort=COM9\nBaud=1\n";
        QTest::newRow("plain") << base << "Video" << "Frames" << true << "20";
        QTest::newRow("names without regard to case") << base << "vIDEO" << "frames" << true << "20";
        QTest::newRow("blanks around name and value") << base << "Video" << "overlay" << true << "dd/mm";
        QTest::newRow("present but empty") << base << "Video" << "Empty" << true << "";
        QTest::newRow("double quotes, inner blanks kept") << base << "Video" << "Quoted" << true << "  a b ";
        QTest::newRow("single quotes") << base << "Video" << "Single" << true << "x";
        QTest::newRow("unmatched quotes stay") << base << "Video" << "Mixed" << true << "\"x'";
        QTest::newRow("only one pair removed") << base << "Video" << "Twice" << true << "\"x\"";
        QTest::newRow("lone quote stays") << base << "Video" << "Lone" << true << "\"";
        QTest::newRow("commented key is no key") << base << "Video" << "Hidden" << false << "";
        QTest::newRow("missing key") << base << "Video" << "Nope" << false << "";
        QTest::newRow("missing section") << base << "Web" << "Frames" << false << "";
        QTest::newRow("key of another section") << base << "Video" << "Port" << false << "";
        QTest::newRow("first of same-named sections") << base << "COMPORT1" << "port" << true << "COM3";
        QTest::newRow("CRLF file") << QByteArray("[A]\r\nk = v \r\n") << "a" << "K" << true << "v";
        // Only the file's first bytes can be its byte-order mark; elsewhere U+FEFF is text.
        QTest::newRow("byte-order mark starting a value") << QByteArray("[A]\nk=\xEF\xBB\xBFv\n") << "A" << "k" << true
                                                          << QString(QChar(0xFEFF)) + "v";
        QTest::newRow("byte-order mark starting a key") << QByteArray("[A]\n\xEF\xBB\xBFk=v\n") << "A" << "k" << false << "";
    }
    void readsValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        const QString path = file("read.ini");
        put(path, content);
        const auto v = IniFile(path).readString(section, key);
        QCOMPARE(v.has_value(), present);
        if (present)
            QCOMPARE(*v, expected);
        QCOMPARE(IniFile(path).readString(section, key, QStringLiteral("def")), present ? expected : QStringLiteral("def"));
    }

    void missingFileReadsDefaults()
    {
        IniFile ini(file("none.ini"));
        QVERIFY(!ini.readString("Video", "Frames"));
        QCOMPARE(ini.readInteger("Video", "Frames", 1000), 1000);
        QCOMPARE(ini.readBool("Video", "Prompt", true), true);
        QVERIFY(!QFile::exists(ini.path()));
    }

    void readsAtMost2047Characters()
    {
        const QString path = file("long.ini");
        const QByteArray longValue(3000, 'x');
        put(path, "[S]\nK=" + longValue + "\nQ=\"" + QByteArray(2047, 'y') + "z\"\n");
        IniFile ini(path);
        QCOMPARE(ini.readString("S", "K")->size(), IniFile::kMaxValueLength);
        // The quotes go first, then the limit applies.
        QCOMPARE(*ini.readString("S", "Q"), QString(2047, u'y'));
    }

    void integersAndBooleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isInteger");
        QTest::addColumn<qint64>("value");
        QTest::newRow("decimal") << "1000" << true << qint64(1000);
        QTest::newRow("negative") << "-1" << true << qint64(-1);
        QTest::newRow("blanks") << "  42 " << true << qint64(42);
        QTest::newRow("dollar hex") << "$1F" << true << qint64(31);
        QTest::newRow("0x hex") << "0x64" << true << qint64(100);
        QTest::newRow("0X hex") << "0Xff" << true << qint64(255);
        QTest::newRow("quoted") << "\"7\"" << true << qint64(7);
        QTest::newRow("word") << "abc" << false << qint64(0);
        QTest::newRow("yes") << "yes" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("trailing letters") << "12abc" << false << qint64(0);
        QTest::newRow("bare prefix") << "0x" << false << qint64(0);
        QTest::newRow("hex without prefix") << "1F" << false << qint64(0);
        QTest::newRow("inner blank") << "1 2" << false << qint64(0);
        QTest::newRow("too large") << "99999999999999999999" << false << qint64(0);
        QTest::newRow("wider than 32 bits") << "99999999999" << false << qint64(0);
        QTest::newRow("just past 32 bits") << "2147483648" << false << qint64(0);
        QTest::newRow("hex wider than 32 bits") << "$100000000" << false << qint64(0);
        QTest::newRow("largest 32-bit") << "2147483647" << true << qint64(2147483647);
        QTest::newRow("smallest 32-bit") << "-2147483648" << true << qint64(-2147483648LL);
    }
    void integersAndBooleans()
    {
        QFETCH(QString, text);
        QFETCH(bool, isInteger);
        QFETCH(qint64, value);
        const QString path = file("int.ini");
        put(path, "[S]\nK=" + text.toUtf8() + "\n");
        IniFile ini(path);
        QCOMPARE(ini.readInteger("S", "K").has_value(), isInteger);
        QCOMPARE(ini.readInteger("S", "K", -77), isInteger ? value : -77);
        // A boolean is read as an integer: non-zero is true, no integer takes the default.
        QCOMPARE(ini.readBool("S", "K", true), isInteger ? value != 0 : true);
        QCOMPARE(ini.readBool("S", "K", false), isInteger ? value != 0 : false);
    }

    void writeKeepsEverythingElse()
    {
        const QString path = file("keep.ini");
        put(path, "; top comment\n[ComPort1]\nPort=COM1\n\n[Video]\n; about frames\n  FRAMES = 20\nUnknown=keep me\n\n"
                  "[Other]\nx=1\n");
        IniFile ini(path);
        ini.writeInteger("video", "Frames", 500); // in place, key spelling kept
        ini.writeString("Video", "Overlay", "hh:nn"); // new key at the end of its section
        ini.writeString("ComPort1", "BaudRate", "9600");
        ini.writeBool("Web", "Auth", true); // new section at the end
        ini.writeString("Web", "Root", "/srv/web/");
        QCOMPARE(get(path), QByteArray("; top comment\n[ComPort1]\nPort=COM1\nBaudRate=9600\n\n[Video]\n; about frames\n"
                                       "  FRAMES =500\nUnknown=keep me\nOverlay=hh:nn\n\n[Other]\nx=1\n"
                                       "[Web]\nAuth=1\nRoot=/srv/web/\n"));
        QCOMPARE(ini.readInteger("Video", "Frames", 0), 500);
    }

    void writesAsItStands()
    {
        const QString path = file("raw.ini");
        IniFile ini(path);
        ini.writeString("S", "Q", "\"quoted\"");
        ini.writeString("S", "E", "");
        ini.writeString("S", "B", "a=b; c");
        ini.writeString("S", "N", "one\ntwo"); // cannot add a line of its own
        QCOMPARE(get(path), QByteArray("[S]\nQ=\"quoted\"\nE=\nB=a=b; c\nN=one two\n"));
        QCOMPARE(*ini.readString("S", "E"), QString());
        QCOMPARE(*ini.readString("S", "B"), QStringLiteral("a=b; c"));
        QVERIFY(!ini.readString("S", "two"));
    }

    void keepsCrlfAndAddsMissingLineEnd()
    {
        const QString path = file("crlf.ini");
        put(path, "[A]\r\nk=1\r\n[B]\r\nz=2");
        IniFile ini(path);
        ini.writeString("A", "n", "x");
        ini.writeString("B", "z", "3");
        QCOMPARE(get(path), QByteArray("[A]\r\nk=1\r\nn=x\r\n[B]\r\nz=3\r\n"));
    }

    void firstWriteCreatesFile()
    {
        const QString path = file("new.ini");
        QFile::remove(path);
        IniFile(path).writeInteger("ComPort1", "CustomBaudRate", 9600);
        QCOMPARE(get(path), QByteArray("[ComPort1]\nCustomBaudRate=9600\n"));
    }

    void readOnlyFileFailsAndStaysWhole()
    {
        const QString path = file("ro.ini");
        const QByteArray before = "[Video]\nFrames=20\n";
        put(path, before);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        IniFile ini(path);
        try {
            ini.writeInteger("Video", "Frames", 30);
            QFAIL("no error");
        } catch (const PlatformError &e) {
            QCOMPARE(e.text(), QStringLiteral("Unable to write to %1").arg(path));
        }
        QCOMPARE(get(path), before);
        ini.writeInteger("video", "Frames", 20); // nothing to change: no write, no error
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0444);
    }

    void unwritablePlaceFails()
    {
        const QString path = file("no-such-folder/x.ini");
        try {
            IniFile(path).writeString("S", "K", "v");
            QFAIL("no error");
        } catch (const PlatformError &e) {
            QCOMPARE(e.text(), QStringLiteral("Unable to write to %1").arg(path));
        }
        QVERIFY(!QFile::exists(path));
    }

    void fullDiskFailsAndKeepsOldFile()
    {
        // A file-size limit stands in for a full disk: the new file cannot be written whole.
        const QString path = file("full.ini");
        const QByteArray before = "[S]\nK=old\n";
        put(path, before);
        IniFile ini(path);
        const QString big(IniFile::kMaxValueLength, QLatin1Char('x'));
        for (int i = 0; i < 8; ++i)
            ini.writeString("S", QStringLiteral("K%1").arg(i), big);
        const QByteArray full = get(path);
        rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        bool failed = false;
        try {
            ini.writeString("S", "K", "new");
        } catch (const PlatformError &e) {
            failed = e.text() == QStringLiteral("Unable to write to %1").arg(path);
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(failed);
        QCOMPARE(get(path), full);
        QCOMPARE(namesIn(m_dir.path()).filter("full").size(), 1); // no temporary left
    }

    // Replaced (a new file renamed over the old one) where that keeps the file's owner, mode and
    // links; written in place where the folder is closed to the user or a rename would change the
    // file. The write runs as an unprivileged user, since root passes every permission check.
    void writeKeepsOwnerModeAndLinks_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<bool>("folderOfNobody");
        QTest::addColumn<bool>("fileOfNobody");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("own file, own folder: replaced") << true << true << true << 0640 << true;
        QTest::newRow("own file, folder closed to the user: in place") << true << false << true << 0644 << false;
        QTest::newRow("another's file, writable by all: in place") << true << true << false << 0666 << false;
        QTest::newRow("as root, own file: replaced") << false << false << false << 0600 << true;
    }
    void writeKeepsOwnerModeAndLinks()
    {
        QFETCH(bool, asNobody);
        QFETCH(bool, folderOfNobody);
        QFETCH(bool, fileOfNobody);
        QFETCH(int, mode);
        QFETCH(bool, replaced);
        const bool root = ::geteuid() == 0;
        if ((asNobody || folderOfNobody || fileOfNobody) && !testsupport::canActAsNobody())
            QSKIP("needs root to act as the user nobody");
        if (!asNobody && !root && !replaced)
            QSKIP("needs root");
        QTemporaryDir top;
        QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
        const QString folder = top.path() + "/exe";
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/Kestrune.ini";
        const QByteArray before = "; mine\n[Video]\nFrames=20\n";
        put(path, before);
        const testsupport::NobodyIds nobody = testsupport::nobodyIds();
        const QByteArray nativeFolder = QFile::encodeName(folder), nativePath = QFile::encodeName(path);
        if (folderOfNobody)
            QVERIFY(::chown(nativeFolder.constData(), nobody.uid, nobody.gid) == 0);
        if (fileOfNobody)
            QVERIFY(::chown(nativePath.constData(), nobody.uid, nobody.gid) == 0);
        QVERIFY(::chmod(nativePath.constData(), mode_t(mode)) == 0);
        const struct stat old = statOf(path);

        {
            std::optional<testsupport::AsNobody> user;
            if (asNobody) {
                user.emplace();
                QVERIFY(user->ok());
            }
            IniFile(path).writeInteger("Video", "Frames", 500); // throws on failure
        }
        QCOMPARE(get(path), QByteArray("; mine\n[Video]\nFrames=500\n"));
        const struct stat now = statOf(path);
        QCOMPARE(now.st_ino != old.st_ino, replaced);
        QCOMPARE(now.st_uid, old.st_uid);
        QCOMPARE(now.st_gid, old.st_gid);
        QCOMPARE(int(now.st_mode & 07777), mode);
        QCOMPARE(namesIn(folder), QStringList() << "Kestrune.ini"); // no temporary left
    }

    // A file written in place (it has a second link) whose writing fails at any step: the old bytes
    // and the old length are put back, for longer and for shorter contents. When even that fails,
    // the write still reports the failure.
    void failedInPlaceWriteLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<int>("times"); // 0: every later call fails
        QTest::addColumn<int>("shortBytes");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("restored");
        const QString longer(300, QLatin1Char('n'));
        QTest::newRow("longer: no room") << longer << "fallocate" << 1 << -1 << ENOSPC << true;
        QTest::newRow("longer: a short write, then a failed one") << longer << "pwrite" << 2 << 40 << ENOSPC << true;
        QTest::newRow("longer: the sync fails") << longer << "fsync" << 1 << -1 << EIO << true;
        QTest::newRow("shorter: a short write, then a failed one") << "" << "pwrite" << 2 << 7 << EIO << true;
        QTest::newRow("shorter: the cut fails") << "" << "ftruncate" << 1 << -1 << EIO << true;
        QTest::newRow("shorter: the sync fails") << "" << "fsync" << 1 << -1 << EIO << true;
        QTest::newRow("the restore fails too") << longer << "pwrite,ftruncate,fsync" << 0 << 9 << EIO << false;
        // Nothing of the new contents is written: the old bytes stay, whether the fault passes or lasts.
        QTest::newRow("longer: the first write fails") << longer << "pwrite" << 1 << -1 << EIO << true;
        QTest::newRow("shorter: the first write fails") << "" << "pwrite" << 1 << -1 << EIO << true;
        QTest::newRow("longer: every write from the first fails") << longer << "pwrite,ftruncate,fsync" << 0 << -1 << EIO
                                                                  << true;
        QTest::newRow("shorter: every write from the first fails") << "" << "pwrite,ftruncate,fsync" << 0 << -1 << EIO
                                                                   << true;
    }
    void failedInPlaceWriteLeavesTheOldFile()
    {
        QFETCH(QString, value);
        QFETCH(QString, calls);
        QFETCH(int, times);
        QFETCH(int, shortBytes);
        QFETCH(int, error);
        QFETCH(bool, restored);
        QTemporaryDir dir;
        const QString path = dir.filePath("inplace.ini");
        const QByteArray before = "; mine\r\n[S]\r\nK=old value\r\nL=keep\r\n";
        put(path, before);
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("second.ini")).constData()) == 0);
        const ino_t inode = statOf(path).st_ino;
        const QByteArray exact = "=" + QFile::encodeName(path);
        const auto [failure, faults] =
            writeWithFault(path, value, calls.toLatin1().constData(), exact, times, error, shortBytes);
        QVERIFY(faults >= 1);
        QCOMPARE(failure, QStringLiteral("Unable to write to %1").arg(path));
        QCOMPARE(statOf(path).st_ino, inode); // written in place
        if (restored)
            QCOMPARE(get(path), before);

        // Once the disk takes writes again the next write gives the new file.
        if (restored) {
            IniFile(path).writeString("S", "K", value);
            QCOMPARE(get(path), QByteArray("; mine\r\n[S]\r\nK=") + value.toUtf8() + "\r\nL=keep\r\n");
        }
    }

    // A crash at any moment of a write in place (the file has a second link): the file holds the
    // old value or the new one of every key and nothing else but blank lines, never a NUL byte or a
    // piece of an old line. The child is killed right after its Nth call on the file, for every N
    // until it gets past its last call.
    void crashDuringInPlaceWriteLeavesOldOrNew_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QByteArray port = "; mine\n[ComPort1]\nPort=COM1\nBaudRate=9600   \nStopBits=1\n";
        QTest::newRow("longer value") << port << "ComPort1" << "Port" << "/dev/ttyUSB0";
        QTest::newRow("shorter value") << port << "ComPort1" << "BaudRate" << "9600";
        QTest::newRow("new key") << port << "ComPort1" << "Parity" << "None";
        QTest::newRow("new section") << port << "Video" << "Source" << "0";
        QTest::newRow("CRLF, longer") << QByteArray("[A]\r\nk=1\r\nz=2\r\n") << "A" << "k" << "12345";
        QTest::newRow("CRLF, shorter") << QByteArray("[A]\r\nk=12345\r\nz=2\r\n") << "A" << "k" << "1";
        QTest::newRow("no final line end, longer") << QByteArray("[A]\nk=1\nz=2") << "A" << "z" << "3";
        QTest::newRow("no final line end, shorter") << QByteArray("[A]\nk=12345\nz=2") << "A" << "k" << "1";
    }
    void crashDuringInPlaceWriteLeavesOldOrNew()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).canonicalPath();
        const QString path = folder + "/inplace.ini", log = folder + "/calls.log";
        // What the write gives when nothing goes wrong.
        const QString plain = folder + "/plain.ini";
        put(plain, before);
        IniFile(plain).writeString(section, key, value);
        const QByteArray after = get(plain);
        QVERIFY(after != before);
        put(path, before);
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder + "/second.ini").constData()) == 0);

        QStringList table, torn;
        for (long n = 1;; ++n) {
            QVERIFY2(n < 100, "the write never ends");
            const KilledWrite run = writeKilledAfter(path, n, section, key, value, log);
            QVERIFY2(run.call != "failed", qPrintable(table.join('\n')));
            if (run.call.isEmpty()) {
                QCOMPARE(run.file, after);
                break;
            }
            const bool whole = !run.file.contains('\0')
                               && (keyLines(run.file) == keyLines(before) || keyLines(run.file) == keyLines(after));
            const QString state = run.file == before ? "old"
                                  : run.file == after ? "new"
                                  : whole             ? "old or new, with blank lines"
                                                      : "TORN";
            table << QStringLiteral("%1 %2: %3").arg(n).arg(QString::fromLatin1(run.call), state);
            if (!whole)
                torn << table.last() + ": " + QString::fromLatin1(run.file.toPercentEncoding("=;[] "));
            put(path, before); // the same file, both links
        }
        qInfo("%s", qPrintable(table.join("; ")));
        QVERIFY2(torn.isEmpty(), qPrintable(torn.join('\n')));
    }

    // The replacing file cannot be made: only a folder that refuses it sends the write in place;
    // a lack of descriptors, room or memory fails the write and leaves the old file.
    void inPlaceOnlyWhenTheFolderRefuses_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("EMFILE") << EMFILE << false;
        QTest::newRow("ENOSPC") << ENOSPC << false;
        QTest::newRow("EDQUOT") << EDQUOT << false;
        QTest::newRow("ENOMEM") << ENOMEM << false;
        QTest::newRow("EIO") << EIO << false;
        QTest::newRow("EACCES") << EACCES << true;
        QTest::newRow("EPERM") << EPERM << true;
    }
    void inPlaceOnlyWhenTheFolderRefuses()
    {
        QFETCH(int, error);
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        const QString path = dir.filePath("temp.ini");
        const QByteArray before = "[S]\nK=old\n";
        put(path, before);
        const ino_t inode = statOf(path).st_ino;
        // Only the hidden replacing file beside it.
        const QByteArray beside = QFile::encodeName(dir.filePath(".temp.ini."));
        const auto [failure, faults] = writeWithFault(path, "new", "open", beside, 0, error, -1);
        QCOMPARE(faults, 1L);
        QCOMPARE(statOf(path).st_ino, inode);
        if (inPlace) {
            QCOMPARE(failure, QString());
            QCOMPARE(get(path), QByteArray("[S]\nK=new\n"));
        } else {
            QCOMPARE(failure, QStringLiteral("Unable to write to %1").arg(path));
            QCOMPARE(get(path), before);
        }
        QCOMPARE(namesIn(dir.path()), QStringList() << "temp.ini");
    }

    // A file that is there but cannot be read (no descriptor left, a read error): the write fails
    // rather than write a file holding its one key, and the file stays as it was.
    void unreadableFileIsNotWritten_data()
    {
        QTest::addColumn<QString>("calls");
        QTest::addColumn<int>("error");
        QTest::newRow("open: EMFILE") << "open" << EMFILE;
        QTest::newRow("read: EIO") << "read" << EIO;
    }
    void unreadableFileIsNotWritten()
    {
        QFETCH(QString, calls);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("unread.ini");
        const QByteArray before = "; mine\n[S]\nK=old\nL=keep\n";
        put(path, before);
        const QByteArray exact = "=" + QFile::encodeName(path);
        const auto [failure, faults] = writeWithFault(path, "new", calls.toLatin1().constData(), exact, 1, error, -1);
        QCOMPARE(faults, 1L);
        QCOMPARE(failure, QStringLiteral("Unable to write to %1").arg(path));
        QCOMPARE(get(path), before);
    }

    // A copy read whole: one open and one read of the file, every key from that copy afterwards. A
    // missing file is an empty copy; one that is there but cannot be read is an error with the
    // path and the system's reason, never a copy of nothing.
    void copyReadWhole_data()
    {
        QTest::addColumn<QString>("calls");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read") << "" << 0 << "";
        QTest::newRow("open: EACCES") << "open" << EACCES << "Permission denied";
        QTest::newRow("open: EMFILE") << "open" << EMFILE << "Too many open files";
        QTest::newRow("read: EIO") << "read" << EIO << "Input/output error";
    }
    void copyReadWhole()
    {
        QFETCH(QString, calls);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).canonicalPath() + "/whole.ini";
        put(path, "[S]\nK=old\nN=5\n");
        const QByteArray exact = "=" + QFile::encodeName(path);
        QString failure;
        std::optional<IniFile> copy;
        fault_seam_arm(calls.isEmpty() ? "open,read" : calls.toLatin1().constData(), exact.constData(),
                       error ? 1 : 0, 1, error, -1);
        try {
            copy.emplace(IniFile::ReadWhole(path));
        } catch (const PlatformError &e) {
            failure = e.text();
        }
        const long seen = fault_seam_calls();
        fault_seam_disarm();
        if (error) {
            QCOMPARE(failure, QStringLiteral("Cannot read file \"%1\". %2.").arg(path, reason));
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(seen, 3L); // the open, one read, the read of the end
        put(path, "[S]\nK=changed\n");
        QCOMPARE(copy->readString("s", "k", "def"), QStringLiteral("old"));
        QCOMPARE(copy->readInteger("S", "N", 0), 5);
        QVERIFY(!copy->readString("S", "M"));

        QFile::remove(path);
        const IniFile none = IniFile::ReadWhole(path);
        QCOMPARE(none.readString("S", "K", "def"), QStringLiteral("def"));
        QVERIFY(!QFile::exists(path));
    }

    void writeThroughLinks()
    {
        // A second hard link sees the new contents; a symbolic link stays a link to its file.
        const QString path = file("linked.ini");
        const QString hard = file("linked-hard.ini");
        const QString soft = file("linked-soft.ini");
        put(path, "[S]\nK=old\n");
        QFile::remove(hard);
        QFile::remove(soft);
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()) == 0);
        QVERIFY(QFile::link(path, soft));
        IniFile(hard).writeString("S", "K", "new");
        QCOMPARE(get(path), QByteArray("[S]\nK=new\n"));
        IniFile(soft).writeString("S", "K", "newer");
        QVERIFY(S_ISLNK(statOf(soft).st_mode));
        QCOMPARE(get(path), QByteArray("[S]\nK=newer\n"));
        QCOMPARE(get(hard), QByteArray("[S]\nK=newer\n"));
        QCOMPARE(namesIn(m_dir.path()).filter("linked").size(), 3); // no temporary left
    }

    void byteOrderMarkIsPassedOver()
    {
        const QString path = file("bom.ini");
        put(path, "\xEF\xBB\xBF[Player]\r\nFrames=250\r\n");
        IniFile ini(path);
        QCOMPARE(ini.readInteger("Player", "Frames", 0), qint64(250));
        ini.writeInteger("Player", "Frames", 300);
        ini.writeInteger("Player", "Beep", 1);
        // Still one section, the mark and the line ends kept.
        QCOMPARE(get(path), QByteArray("\xEF\xBB\xBF[Player]\r\nFrames=300\r\nBeep=1\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
