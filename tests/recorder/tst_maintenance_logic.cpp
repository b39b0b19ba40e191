#include "maintenance_logic.h"
#include "support/test_support.h"

#include <QtTest>

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0, 0));

void makeFile(const QString &path, const QDateTime &written)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\xff\xd8\xff\xd9");
    f.flush();
    QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
}

struct Entry {
    const char *name;
    qint64 ageSecs;
    bool kept;
};

// Days 7 against the fixed clock: what goes and what stays.
const Entry kEntries[] = {
    {"old.mjpeg", 7 * 86400 + 60, false},
    {"recent.mjpeg", 6 * 86400 + 23 * 3600, true},
    {"edge.mjpeg", 7 * 86400, true}, // exactly at the cutoff
    {"LOUD.MJPEG", 30 * 86400, false},
    {".hidden.mjpeg", 30 * 86400, false},
    {"short.mjpg", 30 * 86400, true},
    {"pic.jpg", 30 * 86400, true},
    {"movie.mjpeg.bak", 30 * 86400, true},
};

// A folder of the entries above plus a folder named like a movie holding an old movie.
void fill(const QString &dir)
{
    for (const Entry &e : kEntries)
        makeFile(dir + QLatin1Char('/') + QLatin1String(e.name), kNow.addSecs(-e.ageSecs));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.mjpeg")));
    makeFile(dir + QStringLiteral("/folder.mjpeg/inner.mjpeg"), kNow.addDays(-100));
}

void checkKept(const QString &dir)
{
    for (const Entry &e : kEntries)
        QVERIFY2(QFile::exists(dir + QLatin1Char('/') + QLatin1String(e.name)) == e.kept, e.name);
    QVERIFY(QFile::exists(dir + QStringLiteral("/folder.mjpeg/inner.mjpeg")));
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
        QVERIFY(QDir(home.dataHome()).removeRecursively());
        QTemporaryDir dir;
        fill(dir.path());
        DeleteOldMovies(dir.path() + QLatin1Char('/'), 7, kNow, true);
        checkKept(dir.path());
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        for (const char *name : {"old.mjpeg", "LOUD.MJPEG", ".hidden.mjpeg"}) {
            QVERIFY2(QFile::exists(trash + "/files/" + name), name);
            QVERIFY2(QFile::exists(trash + "/info/" + name + ".trashinfo"), name);
        }
        QCOMPARE(QDir(trash + "/files").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    void emptyFolderTextTouchesNothing()
    {
        QTemporaryDir dir;
        makeFile(dir.filePath(QStringLiteral("old.mjpeg")), kNow.addDays(-100));
        const QString cwd = QDir::currentPath();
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
        const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
        QCOMPARE(GetFileDateTime(dir.filePath(QStringLiteral("gone"))), zero);
        QCOMPARE(GetFileDateTime(dir.path()), zero);
    }

    void days_data()
    {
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
        QCOMPARE(IsDeletionMinute(now, QTime(9, 30, 17)), runs);
    }
};

QTEST_GUILESS_MAIN(TestMaintenanceLogic)
#include "tst_maintenance_logic.moc"
