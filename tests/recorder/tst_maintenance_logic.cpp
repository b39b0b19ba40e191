/*
 * Tests the maintenance rules without a window: age-based deletion of movie files in one folder,
 * optionally to the Trash, the file time reader, the days-text parser and the deletion-minute
 * check. DeleteOldMovies is given the folder, the days, the current time and the recycle choice as
 * arguments, so every test passes the fixed clock here. fill builds a folder from the entry table
 * and checkKept checks the same table afterwards. The symbolic-link helpers set and test a link's
 * own times, and trashedFrom reads a Trash info file back.
 */
#include "recorder/logic/maintenance_rules.h"
#include "tests/support/test_support.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace kestrune;

namespace {

// The clock passed to every DeleteOldMovies call; no test reads the real time.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0, 0));

// QVERIFY returns from this helper only, so a caller goes on after a failure, but the test is
// still marked failed.
void makeFile(const QString &path, const QDateTime &written)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\xff\xd8\xff\xd9");
    f.flush();
    QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
}

// One file for fill to create and checkKept to check against a 7-day cutoff.
struct Entry {
    const char *name;
    int days;     // age in calendar days of local time, as the cutoff counts them...
    qint64 secs;  // ...and seconds more
    // Whether the file must still exist after the deletion.
    bool kept;
};

// Days 7 against the fixed clock: what goes and what stays. The week before it holds the start of
// daylight saving time in some zones, where 7 days are not 7 x 86400 s.
const Entry kEntries[] = {
    {"old.mjpeg", 7, 60, false},
    {"recent.mjpeg", 6, 23 * 3600, true},
    {"edge.mjpeg", 7, 0, true}, // exactly at the cutoff
    {"LOUD.MJPEG", 30, 0, false},
    {".hidden.mjpeg", 30, 0, false},
    {"short.mjpg", 30, 0, true},
    {"pic.jpg", 30, 0, true},
    {"movie.mjpeg.bak", 30, 0, true},
};

// A folder of the entries above plus a folder named like a movie holding an old movie.
void fill(const QString &dir)
{
    // Each file is written at now minus days minus secs. For example, old.mjpeg is 7 days and 60 s
    // old and goes, while edge.mjpeg is exactly 7 days old and stays, so only files older than the
    // cutoff go. The names show that matching ignores case and includes hidden files, but not
    // other extensions.
    for (const Entry &e : kEntries)
        makeFile(dir + QLatin1Char('/') + QLatin1String(e.name), kNow.addDays(-e.days).addSecs(-e.secs));
    // A folder named like a movie must stay, and so must the 100-day-old movie inside it, so the
    // deletion neither removes folders nor looks into them.
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.mjpeg")));
    makeFile(dir + QStringLiteral("/folder.mjpeg/inner.mjpeg"), kNow.addDays(-100));
}

void checkKept(const QString &dir)
{
    for (const Entry &e : kEntries)
        QVERIFY2(QFile::exists(dir + QLatin1Char('/') + QLatin1String(e.name)) == e.kept, e.name);
    QVERIFY(QFile::exists(dir + QStringLiteral("/folder.mjpeg/inner.mjpeg")));
}

// A symbolic link whose own last-write time is `written`.
void makeLink(const QString &target, const QString &link, const QDateTime &written)
{
    QVERIFY(QFile::link(target, link));
    // Both the access and modification times are set, in whole seconds.
    const qint64 secs = written.toSecsSinceEpoch();
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    // AT_SYMLINK_NOFOLLOW changes the link's own times and leaves the target's as written.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

bool entryExists(const QString &path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link still counts as present, unlike
    // QFile::exists, which follows the link.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Reads the Path of a .trashinfo back as a file manager does, percent-decoding it.
QString trashedFrom(const QString &infoFile)
{
    QFile f(infoFile);
    // An unreadable file, a wrong first line or a missing Path line all give an empty string.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.value(0) != "[Trash Info]")
        return QString();
    for (const QByteArray &line : lines)
        if (line.startsWith("Path="))
            return QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
    return QString();
}

} // namespace

class TestMaintenanceLogic : public QObject {
    Q_OBJECT
private slots:
    void deleteByAge()
    {
        QTemporaryDir dir;
        fill(dir.path());
        DeleteOldMovies(dir.path(), 7, kNow, false);
        checkKept(dir.path());
    }

    // The Trash in a user data folder that does not exist yet.
    void recycleToTrash()
    {
        testsupport::TempHome home;
        // The data folder is removed, so the deletion has to create the Trash with its files and
        // info folders.
        QVERIFY(QDir(home.dataHome()).removeRecursively());
        QTemporaryDir dir;
        fill(dir.path());
        // A trailing separator on the folder gives the same result.
        DeleteOldMovies(dir.path() + QLatin1Char('/'), 7, kNow, true);
        checkKept(dir.path());
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        for (const char *name : {"old.mjpeg", "LOUD.MJPEG", ".hidden.mjpeg"}) {
            QVERIFY2(QFile::exists(trash + "/files/" + name), name);
            QVERIFY2(QFile::exists(trash + "/info/" + name + ".trashinfo"), name);
        }
        // Exactly the three files that go reach the Trash, and nothing from the subfolder.
        QCOMPARE(QDir(trash + "/files").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    // Links named like movies go themselves, by their own age, and never take their target along;
    // a link to a folder is a folder.
    void symbolicLinks_data()
    {
        QTest::addColumn<bool>("recycle");
        QTest::newRow("deleted") << false;
        QTest::newRow("to the Trash") << true;
    }
    void symbolicLinks()
    {
        QFETCH(bool, recycle);
        testsupport::TempHome home;
        QTemporaryDir dir, elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target.mjpeg"));
        // The target is 100 days old, but it lives outside the folder being cleaned.
        makeFile(target, kNow.addDays(-100));
        QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("sub")));
        const QString d = dir.path() + QLatin1Char('/');
        makeLink(target, d + "old-link.mjpeg", kNow.addDays(-30));
        // Only one day old, so it stays even though its target is 100 days old: a link's own time
        // decides.
        makeLink(target, d + "new-link.mjpeg", kNow.addDays(-1));
        makeLink(elsewhere.filePath(QStringLiteral("gone")), d + "dangling.mjpeg", kNow.addDays(-30));
        // A link to a folder is treated as a folder, so it stays despite its age.
        makeLink(elsewhere.filePath(QStringLiteral("sub")), d + "folder-link.mjpeg", kNow.addDays(-30));

        DeleteOldMovies(dir.path(), 7, kNow, recycle);
        QVERIFY(!entryExists(d + "old-link.mjpeg"));
        QVERIFY(!entryExists(d + "dangling.mjpeg"));
        QVERIFY(entryExists(d + "new-link.mjpeg"));
        QVERIFY(entryExists(d + "folder-link.mjpeg"));
        QVERIFY(QFileInfo(target).isFile());
        QVERIFY(QFileInfo(elsewhere.filePath(QStringLiteral("sub"))).isDir());
        if (recycle) {
            const QFileInfo trashed(home.dataHome() + QStringLiteral("/Trash/files/old-link.mjpeg"));
            QVERIFY(trashed.isSymLink());
            // A link moved to the Trash is still a link to the same target.
            QCOMPARE(trashed.symLinkTarget(), target);
        }
    }

    // The Path of a .trashinfo is percent-encoded: a restore puts each file back under its own name,
    // and a second file of the same name gets a name of its own in the Trash.
    void trashInfoRestoresTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("percent") << QStringLiteral("a %25 b.mjpeg");
        QTest::newRow("signs") << QStringLiteral("x#y?z&=+;.mjpeg");
        QTest::newRow("non-ASCII") << QStringLiteral("K\u00fcche \u0436.mjpeg");
    }
    void trashInfoRestoresTheName()
    {
        QFETCH(QString, name);
        testsupport::TempHome home;
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        // The same name is deleted twice, so the second trashed file must get a different name in
        // the Trash.
        for (int round = 0; round < 2; ++round) {
            makeFile(path, kNow.addDays(-30));
            DeleteOldMovies(dir.path(), 7, kNow, true);
            QVERIFY(!QFile::exists(path));
        }
        const QStringList infos = QDir(trash + "/info").entryList({QStringLiteral("*.trashinfo")}, QDir::Files);
        QCOMPARE(infos.size(), 2);
        for (const QString &info : infos) {
            // Each info file leads back to the original path, whatever characters the name holds.
            QCOMPARE(trashedFrom(trash + "/info/" + info), path);
            // An info file's name without ".trashinfo" is the name of its file in the files
            // folder.
            const QString inTrash = trash + "/files/" + info.chopped(int(strlen(".trashinfo")));
            QVERIFY2(QFile::exists(inTrash), qPrintable(inTrash));
        }
        // Restore the first one as a file manager would.
        const QString first = trash + "/files/" + infos.first().chopped(int(strlen(".trashinfo")));
        QVERIFY(QFile::rename(first, trashedFrom(trash + "/info/" + infos.first())));
        QVERIFY(QFile::exists(path));
    }

    void emptyFolderTextTouchesNothing()
    {
        QTemporaryDir dir;
        makeFile(dir.filePath(QStringLiteral("old.mjpeg")), kNow.addDays(-100));
        const QString cwd = QDir::currentPath();
        // If the empty folder text were taken as the current directory, old.mjpeg would go; a
        // missing folder must be left alone as well.
        QDir::setCurrent(dir.path());
        DeleteOldMovies(QString(), 7, kNow, false);
        DeleteOldMovies(dir.filePath(QStringLiteral("missing")), 7, kNow, false);
        QDir::setCurrent(cwd);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("old.mjpeg"))));
    }

    void fileDateTime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.mjpeg"));
        makeFile(path, kNow);
        QCOMPARE(GetFileDateTime(path), kNow);
        // The value returned when there is no file time to give: for a missing path and for a
        // folder.
        const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
        QCOMPARE(GetFileDateTime(dir.filePath(QStringLiteral("gone"))), zero);
        QCOMPARE(GetFileDateTime(dir.path()), zero);
    }

    void days_data()
    {
        // The text is clamped to 1 through 999999. Zero, negatives, fractions, empty text and
        // non-numbers give 1. Anything above the top, even past the 64-bit range, gives 999999.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days");
        QTest::newRow("plain") << "7" << 7;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-5" << 1;
        QTest::newRow("no number") << "abc" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("fraction") << "2.5" << 1;
        QTest::newRow("top") << "999999" << 999999;
        QTest::newRow("above") << "1000000" << 999999;
        QTest::newRow("beyond any integer") << "99999999999999999999999" << 999999;
    }
    void days()
    {
        QFETCH(QString, text);
        QFETCH(int, days);
        QCOMPARE(MaintenanceDays(text), days);
    }

    void deletionMinute_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("runs");
        QTest::newRow("09:29:59") << QTime(9, 29, 59) << false;
        QTest::newRow("09:30:00") << QTime(9, 30, 0) << true;
        QTest::newRow("09:30:59") << QTime(9, 30, 59) << true;
        QTest::newRow("09:31:00") << QTime(9, 31, 0) << false;
        QTest::newRow("21:30:00") << QTime(21, 30, 0) << false;
    }
    void deletionMinute()
    {
        QFETCH(QTime, now);
        QFETCH(bool, runs);
        // The set time carries 17 seconds, yet the whole minute from 9:30:00 to 9:30:59 matches,
        // so seconds are ignored. The 21:30 row shows the hour is compared on the 24-hour clock.
        QCOMPARE(IsDeletionMinute(now, QTime(9, 30, 17)), runs);
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestMaintenanceLogic)
#include "tst_maintenance_logic.moc"
