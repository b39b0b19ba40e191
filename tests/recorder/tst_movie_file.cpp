// The file side of frame production without a window: names, the day's new file,
// whole-file replacement and the chunked append that cuts a failed image back off.
#include "recorder/logic/movie_file.h"

#include "platform/core/error.h"
#include "tests/support/fault_seam.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/movie_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using namespace kestrune;

namespace {

using testsupport::ReadBytes;

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// An image as the markers see it: FF D8, bytes that never hold FF D9, FF D9.
QByteArray image(qsizetype size, char seed) { return QByteArray("\xFF\xD8") + pattern(size, seed) + "\xFF\xD9"; }

} // namespace

class TestMovieFile : public QObject {
    Q_OBJECT
private slots:
    void names()
    {
        QCOMPARE(MovieFileName(QDate(2016, 12, 14), false), QStringLiteral("2016-12-14-movie.mjpeg"));
        QCOMPARE(MovieFileName(QDate(2016, 12, 14), true), QStringLiteral("14-12-2016-movie.mjpeg"));
        QCOMPARE(MovieFileName(QDate(2017, 1, 5), false), QStringLiteral("2017-01-05-movie.mjpeg"));
        QCOMPARE(MovieFileName(QDate(2017, 1, 5), true), QStringLiteral("05-01-2017-movie.mjpeg"));

        QCOMPARE(SnapshotPattern(QStringLiteral("dd/mm/yyyy hh:nn:ss")), QStringLiteral("dd-mm-yyyy-hh-nn-ss"));
        QCOMPARE(SnapshotPattern(QStringLiteral("'a b'/c:d")), QStringLiteral("'a-b'-c-d"));
    }

    void createNewFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("day.mjpeg"));
        QVERIFY(CreateNewFile(path, "first"));
        QCOMPARE(ReadBytes(path), QByteArray("first"));
        // An existing file is never replaced.
        QVERIFY(!CreateNewFile(path, "second"));
        QCOMPARE(ReadBytes(path), QByteArray("first"));
        // No picture: an empty file.
        QVERIFY(CreateNewFile(dir.filePath(QStringLiteral("empty.mjpeg")), QByteArray()));
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("empty.mjpeg"))).size(), 0);
        // A missing folder.
        QVERIFY(!CreateNewFile(dir.filePath(QStringLiteral("missing/day.mjpeg")), "x"));
        QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("day.mjpeg"), QStringLiteral("empty.mjpeg")}));
    }

    void replaceFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image1.jpg"));
        QVERIFY(ReplaceFile(path, "old"));
        QFile reader(path); // a reader holding the old file keeps reading the old bytes
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QVERIFY(ReplaceFile(path, "new image"));
        QCOMPARE(ReadBytes(path), QByteArray("new image"));
        QCOMPARE(reader.readAll(), QByteArray("old"));

        // A target that cannot be replaced (here a folder of that name) stays, and no temporary
        // file is left behind.
        const QString blocked = dir.filePath(QStringLiteral("blocked.jpg"));
        QVERIFY(QDir().mkdir(blocked));
        QVERIFY(!ReplaceFile(blocked, "x"));
        QVERIFY(QFileInfo(blocked).isDir());
        QVERIFY(!ReplaceFile(dir.filePath(QStringLiteral("missing/x.jpg")), "x"));
        QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("blocked.jpg"), QStringLiteral("image1.jpg")}));
    }

    void appendInChunks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("day.mjpeg"));
        MovieAppender missing;
        QVERIFY(!missing.open(path));
        QVERIFY(!QFile::exists(path)); // the append path never creates the file

        writeAll(path, "head");
        const QByteArray image = pattern(2500, 3);
        QList<qint64> sizes;
        {
            MovieAppender movie;
            QVERIFY(movie.open(path));
            movie.append(image, [&] { sizes << QFileInfo(path).size(); });
        }
        QCOMPARE(ReadBytes(path), QByteArray("head") + image);
        QCOMPARE(sizes, (QList<qint64>{4 + 1024, 4 + 2048, 4 + 2500}));

        MovieAppender folder;
        QVERIFY(!folder.open(dir.path()));
    }

    // A write that fails midway cuts the file back to its last complete image.
    void failedAppendCutsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("day.mjpeg"));
        const QByteArray before = pattern(3000, 1);
        writeAll(path, before);
        {
            MovieAppender movie;
            QVERIFY(movie.open(path));
            testsupport::FileSizeLimit limit(4500);
            int chunks = 0;
            try {
                movie.append(pattern(2500, 9), [&] { ++chunks; });
                QFAIL("no error");
            } catch (const PlatformError &e) {
                QCOMPARE(e.text(), QStringLiteral("Stream write error"));
            }
            QCOMPARE(chunks, 1); // the first chunk went in before the limit was hit
        }
        QCOMPARE(ReadBytes(path), before);

        // The next append goes on from the complete image.
        MovieAppender movie;
        QVERIFY(movie.open(path));
        movie.append("next");
        QCOMPARE(ReadBytes(path), before + "next");
    }

    // A failed append whose cut back fails too (the disk refusing the write and the ftruncate):
    // the bytes left are cut off before the next append, and an append that cannot cut them off
    // writes nothing; the next start's cut back leaves whole images only.
    void failedCutBackIsCutBeforeTheNextAppend()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("day.mjpeg"));
        const QByteArray exact = "=" + QFile::encodeName(path);
        const QByteArray first = image(3000, 1), second = image(2500, 9), third = image(2600, 5);
        writeAll(path, first);
        MovieAppender movie;
        QVERIFY(movie.open(path));
        const auto append = [&](const QByteArray &bytes) {
            return testsupport::errorOf([&] { movie.append(bytes); });
        };

        fault_seam_arm("write,ftruncate", exact.constData(), 2, 2, EIO, -1); // the second chunk, then the cut back
        QCOMPARE(append(second), QStringLiteral("Stream write error"));
        QCOMPARE(fault_seam_faults(), 2L);
        fault_seam_disarm();
        QVERIFY(movie.tailUnverified());
        QCOMPARE(ReadBytes(path), first + second.left(1024));

        fault_seam_arm("ftruncate", exact.constData(), 1, 0, EIO, -1); // the disk still refuses the cut
        QCOMPARE(append(third), QStringLiteral("Stream write error"));
        fault_seam_disarm();
        QCOMPARE(ReadBytes(path), first + second.left(1024));

        QCOMPARE(append(third), QString());
        QVERIFY(!movie.tailUnverified());
        QCOMPARE(ReadBytes(path), first + third);

        // The same left at a close: the next start's cut back removes it.
        fault_seam_arm("write,ftruncate", exact.constData(), 2, 2, EIO, -1);
        QCOMPARE(append(second), QStringLiteral("Stream write error"));
        fault_seam_disarm();
        movie.close();
        QCOMPARE(ReadBytes(path), first + third + second.left(1024));
        MovieAppender next;
        QVERIFY(next.open(path));
        QVERIFY(next.cutToLastCompleteImage());
        next.append(second);
        QCOMPARE(ReadBytes(path), first + third + second);
    }

    // Cut back to the last end-of-image marker, found from the end also across read blocks.
    void cutToLastCompleteImage_data()
    {
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("tail"); // cut off
        const QByteArray image = "\xFF\xD8" + QByteArray(100, 'a') + "\xFF\xD9";
        const QByteArray big = "\xFF\xD8" + QByteArray(200 * 1024, 'b') + "\xFF\xD9";
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("whole") << image + image << QByteArray();
        QTest::newRow("cut image") << image << QByteArray("\xFF\xD8" + QByteArray(50, 'c'));
        QTest::newRow("cut inside the marker") << image << QByteArray("\xFF\xD8" "ccc" "\xFF");
        QTest::newRow("no complete image") << QByteArray() << QByteArray("\xFF\xD8" + QByteArray(3000, 'c'));
        QTest::newRow("cut image longer than a block") << big << QByteArray("\xFF\xD8" + QByteArray(150 * 1024, 'c'));
        // The marker's two bytes on either side of a 64 KiB block edge counted from the end.
        const QByteArray tail = "\xFF\xD8" + QByteArray(64 * 1024 - 3, 'c');
        QTest::newRow("marker across a block edge") << big << tail;
    }
    void cutToLastCompleteImage()
    {
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, tail);
        QTemporaryDir dir;
        const QString path = dir.filePath("movie.mjpeg");
        writeAll(path, kept + tail);
        MovieAppender movie;
        QVERIFY(movie.open(path));
        QVERIFY(movie.cutToLastCompleteImage());
        QCOMPARE(QFileInfo(path).size(), kept.size());
        QVERIFY(ReadBytes(path) == kept);
        movie.append("\xFF\xD8new\xFF\xD9");
        QVERIFY(ReadBytes(path) == kept + "\xFF\xD8new\xFF\xD9");
    }

    void removeLeftTemporaries()
    {
        QTemporaryDir dir;
        for (const char *name : {".image1.jpg.0123456789abcdef.tmp", ".2016-12-14-movie.mjpeg.ffffffffffffffff.tmp",
                                 ".image1.jpg.0123.tmp", ".image1.jpg.0123456789ABCDEF.tmp", ".x.tmp", "image1.jpg",
                                 "a.0123456789abcdef.tmp", ".notes"})
            writeAll(dir.filePath(QString::fromLatin1(name)), "x");
        RemoveLeftTemporaries(dir.path());
        QCOMPARE(entries(dir.path()), QStringList() << ".image1.jpg.0123.tmp" << ".image1.jpg.0123456789ABCDEF.tmp"
                                                    << ".notes" << ".x.tmp" << "a.0123456789abcdef.tmp" << "image1.jpg");
        RemoveLeftTemporaries(dir.filePath("missing")); // nothing to do, no error
    }
};

QTEST_GUILESS_MAIN(TestMovieFile)
#include "tst_movie_file.moc"
