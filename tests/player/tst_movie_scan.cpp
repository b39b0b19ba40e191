// The movie reader and its marker scans, on movies made of tagged fake images (FF D8 ... FF D9):
// the scans never decode, so the payload only has to tell the frames apart.
#include "player/logic/movie_scan.h"
#include "platform/core/error.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using namespace tovaline;

namespace {

// An image of total bytes: SOI, a header, the tag repeated, EOI.
QByteArray Img(char tag, qint64 total = 40)
{
    QByteArray b("\xFF\xD8\xFF\xE0", 4);
    b += QByteArray(std::max<qint64>(0, total - 6), tag);
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

// The tag of a scanned frame: its byte after the header, or '?' for a frame that lacks its start.
char Tag(const QByteArray &frame)
{
    if (frame.size() < 6 || !frame.startsWith(QByteArray("\xFF\xD8\xFF\xE0", 4)))
        return '?';
    return frame.at(4);
}

struct Movie {
    QTemporaryDir dir;
    QString path;
    explicit Movie(const QByteArray &bytes = {})
    {
        path = dir.filePath(QStringLiteral("movie.mjpeg"));
        write(bytes);
    }
    void write(const QByteArray &bytes) const
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void append(const QByteArray &bytes) const
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(bytes);
    }
};

// The navigator's position bookkeeping over the scans, as the window's handlers keep it.
struct Nav {
    MovieFile file;
    qint64 next = 0;
    qint64 size = 0;
    char shown = 0; // tag of the frame last handed over, 0 for none

    void take(const MovieScan &s)
    {
        next = s.nextFramePos;
        if (s.movieSize >= 0)
            size = s.movieSize;
        if (s.found)
            shown = Tag(s.frame);
    }
    void open(const QString &path)
    {
        file.open(path);
        take(ScanFirstFrame(file));
    }
    void home() { take(ScanFirstFrame(file)); }
    void fwd() { take(ScanForward(file, next)); }
    void back() { take(ScanBack(file, next)); }
    void end() { take(ScanEnd(file, next)); }
    void seek(int percent)
    {
        size = file.size();
        next = ScanSeekStart(file, SeekTarget(percent, size));
        fwd();
    }
};

} // namespace

class TestMovieScan : public QObject {
    Q_OBJECT
private slots:
    void markerSearches_data();
    void markerSearches();
    void markerSearchesMatchPlainScan();
    void navigationSequences_data();
    void navigationSequences();
    void emptyMovie();
    void frameLongerThanWindow();
    void twoFramesOverWindowForBack();
    void growingMovie();
    void imageStillBeingWrittenAtEnd();
    void shrinkingAndRemovedFile();
    void positionsBeyond4GiB();
    void openFailures();
    void barPosition_data();
    void barPosition();
    void seekArithmetic();
};

void TestMovieScan::markerSearches_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("eoiFrom");
    QTest::addColumn<int>("firstEoi");
    QTest::addColumn<int>("soiLimit");
    QTest::addColumn<int>("lastSoi");
    QTest::newRow("none") << QByteArray("abc") << 0 << -1 << -1 << -1;
    QTest::newRow("empty") << QByteArray() << 0 << -1 << -1 << -1;
    QTest::newRow("lone FF at end") << QByteArray("ab\xFF") << 0 << -1 << -1 << -1;
    QTest::newRow("marker at start") << QByteArray("\xFF\xD8\xFF\xD9") << 0 << 3 << -1 << 0;
    QTest::newRow("FF FF D9") << QByteArray("x\xFF\xFF\xD9") << 0 << 3 << -1 << -1;
    QTest::newRow("FF FF D8") << QByteArray("\xFF\xFF\xD8y") << 0 << -1 << -1 << 1;
    QTest::newRow("first of two EOI") << QByteArray("\xFF\xD9\xFF\xD9") << 0 << 1 << -1 << -1;
    QTest::newRow("EOI FF before from skipped") << QByteArray("\xFF\xD9..\xFF\xD9") << 1 << 5 << -1 << -1;
    QTest::newRow("last of two SOI") << QByteArray("\xFF\xD8..\xFF\xD8") << 0 << -1 << -1 << 4;
    // A D8 at index limit - 1 still lies before the limit; one at limit does not.
    QTest::newRow("SOI wholly before limit") << QByteArray("\xFF\xD8\xFF\xD8") << 0 << -1 << 2 << 0;
    QTest::newRow("SOI straddling limit") << QByteArray(".\xFF\xD8\xFF\xD8") << 0 << -1 << 2 << -1;
}

void TestMovieScan::markerSearches()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, eoiFrom);
    QFETCH(int, firstEoi);
    QFETCH(int, soiLimit);
    QFETCH(int, lastSoi);
    QCOMPARE(FindFirstEoi(bytes.constData(), bytes.size(), eoiFrom), qint64(firstEoi));
    QCOMPARE(FindLastSoi(bytes.constData(), bytes.size(), soiLimit), qint64(lastSoi));
}

// Short buffers made of FF, D8, D9 and one other byte, with every start and limit: the searches find
// what a byte-by-byte scan finds, at both ends of the buffer as well.
void TestMovieScan::markerSearchesMatchPlainScan()
{
    const char alphabet[] = {'\xFF', '\xD8', '\xD9', '\x00'};
    QRandomGenerator rng(101);
    for (int i = 0; i < 3000; ++i) {
        QByteArray b(int(rng.bounded(24)), '\0');
        for (char &c : b)
            c = alphabet[rng.bounded(4)];
        const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
        const qint64 n = b.size();
        for (qint64 from = 0; from <= n; ++from) {
            qint64 want = -1;
            for (qint64 j = from; j + 1 < n && want < 0; ++j)
                if (p[j] == 0xFF && p[j + 1] == 0xD9)
                    want = j + 1;
            QCOMPARE(FindFirstEoi(b.constData(), n, from), want);
        }
        for (qint64 limit = -1; limit <= n + 1; ++limit) {
            const qint64 end = (limit < 0 || limit > n) ? n : limit;
            qint64 want = -1;
            for (qint64 j = end - 2; j >= 0 && want < 0; --j)
                if (p[j] == 0xFF && p[j + 1] == 0xD8)
                    want = j;
            QCOMPARE(FindLastSoi(b.constData(), n, limit), want);
        }
    }
}

void TestMovieScan::navigationSequences_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("steps"); // O open, H home, F fwd, B back, E end, S0/S100 seek
    QTest::addColumn<QString>("shown"); // the tag shown after each step
    QTest::newRow("ABCD") << "ABCD" << "OFFBBBFEBH" << "ABCBAABDCA";
    QTest::newRow("one frame") << "A" << "OHEFB" << "AAAAA";
    QTest::newRow("seek ends") << "ABCD" << "O0E0" << "ABDB"; // a seek at 0 % shows the second frame
}

void TestMovieScan::navigationSequences()
{
    QFETCH(QString, frames);
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    QByteArray bytes;
    for (QChar c : frames)
        bytes += Img(c.toLatin1(), 30 + 7 * (c.toLatin1() - 'A'));
    Movie m(bytes);
    Nav nav;
    for (int i = 0; i < steps.size(); ++i) {
        switch (steps.at(i).toLatin1()) {
        case 'O': nav.open(m.path); break;
        case 'H': nav.home(); break;
        case 'F': nav.fwd(); break;
        case 'B': nav.back(); break;
        case 'E': nav.end(); break;
        case '0': nav.seek(0); break;
        }
        QCOMPARE(QChar(nav.shown), shown.at(i));
        QVERIFY2(nav.next > 0 && nav.next <= bytes.size(), qPrintable(QString::number(nav.next)));
        // Every shown frame ends just before the position.
        QCOMPARE(bytes.mid(nav.next - 2, 2), QByteArray("\xFF\xD9", 2));
    }
    QCOMPARE(nav.size, qint64(bytes.size()));

    // One frame: FWD changes nothing, BACK leaves the position where it was.
    if (frames.size() == 1) {
        QCOMPARE(nav.next, qint64(bytes.size()));
        const MovieScan f = ScanForward(nav.file, nav.next);
        QVERIFY(!f.found);
        QCOMPARE(f.nextFramePos, nav.next);
    }
}

void TestMovieScan::emptyMovie()
{
    Movie m;
    Nav nav;
    nav.open(m.path);
    QCOMPARE(nav.shown, char(0));
    QCOMPARE(nav.next, qint64(0));
    nav.fwd();
    nav.back();
    nav.end();
    nav.home();
    nav.seek(0);
    nav.seek(100);
    QCOMPARE(nav.shown, char(0));
    QCOMPARE(nav.next, qint64(0));
    QCOMPARE(nav.size, qint64(0));
    QCOMPARE(BarPosition(nav.next, nav.size), 0);
}

void TestMovieScan::frameLongerThanWindow()
{
    // The window is 150000 bytes, not 150 KiB: an image of exactly 150000 still fits, 150001 not.
    const QByteArray fits = Img('B', kMovieWindowSize);
    const QByteArray big = Img('X', kMovieWindowSize + 1);
    const QByteArray bytes = Img('A') + fits + Img('C') + big + Img('D') + Img('E');
    Movie m(bytes);
    Nav nav;
    nav.open(m.path);
    nav.fwd();
    QCOMPARE(nav.shown, 'B');
    nav.fwd();
    QCOMPARE(nav.shown, 'C');
    const qint64 beforeBig = nav.next;
    nav.fwd();
    nav.fwd();
    QCOMPARE(nav.shown, 'C');
    QCOMPARE(nav.next, beforeBig);

    // A seek into the big image continues behind it.
    const qint64 inside = beforeBig + 1000;
    const int percent = int(std::ceil(100.0 * inside / bytes.size()));
    QVERIFY(SeekTarget(percent, bytes.size()) < beforeBig + big.size() - 2);
    nav.seek(percent);
    QCOMPARE(nav.shown, 'D'); // the first end-of-image marker found is the big image's
}

void TestMovieScan::twoFramesOverWindowForBack()
{
    const QByteArray a = Img('A', 80000), b = Img('B', 80000);
    Movie m(a + b + Img('C'));
    Nav nav;
    nav.open(m.path);
    nav.fwd();
    QCOMPARE(nav.shown, 'B');
    const qint64 pos = nav.next;
    nav.back();
    QCOMPARE(nav.shown, 'B');
    QCOMPARE(nav.next, pos);
    // Just fitting: two images of 75000 together make the window.
    Movie fit(Img('A', 75000) + Img('B', 75000));
    Nav nav2;
    nav2.open(fit.path);
    nav2.fwd();
    nav2.back();
    QCOMPARE(nav2.shown, 'A');
    QCOMPARE(nav2.next, qint64(75000));
}

void TestMovieScan::growingMovie()
{
    Movie m(Img('A') + Img('B'));
    Nav nav;
    nav.open(m.path);
    nav.fwd();
    const qint64 atEnd = nav.next;
    nav.fwd(); // the end of the movie changes nothing
    QCOMPARE(nav.next, atEnd);
    // An image appended in two parts is not taken before its end-of-image marker is there.
    const QByteArray c = Img('C');
    m.append(c.left(20));
    nav.fwd();
    QCOMPARE(nav.shown, 'B');
    QCOMPARE(nav.next, atEnd);
    m.append(c.mid(20));
    nav.fwd();
    QCOMPARE(nav.shown, 'C');
    QCOMPARE(nav.size, atEnd + c.size());
    m.append(Img('D'));
    nav.fwd();
    QCOMPARE(nav.shown, 'D');
}

void TestMovieScan::imageStillBeingWrittenAtEnd()
{
    const QByteArray c = Img('C', 100);
    Movie m(Img('A') + Img('B'));
    m.append(c.left(50));
    const qint64 sizeNow = 80 + 50;
    Nav nav;
    nav.open(m.path);
    const MovieScan e = ScanEnd(nav.file, nav.next);
    QVERIFY(e.found);
    QCOMPARE(e.frame, c.left(50)); // the part written so far
    QCOMPARE(e.nextFramePos, sizeNow);
    nav.take(e);
    nav.fwd(); // nothing new yet
    QCOMPARE(nav.next, sizeNow);
    // Once the image is finished, the next step hands over its rest (which the decoder rejects)
    // and the one after it starts cleanly at the following image.
    m.append(c.mid(50) + Img('D'));
    const MovieScan rest = ScanForward(nav.file, nav.next);
    QVERIFY(rest.found);
    QCOMPARE(rest.frame, c.mid(50));
    nav.take(rest);
    nav.fwd();
    QCOMPARE(nav.shown, 'D');
}

void TestMovieScan::shrinkingAndRemovedFile()
{
    Movie m(Img('A') + Img('B') + Img('C'));
    Nav nav;
    nav.open(m.path);
    nav.fwd();
    nav.fwd();
    QCOMPARE(nav.shown, 'C');
    // The recorder cuts off a failed append: a read delivers only what remains.
    QVERIFY(QFile::resize(m.path, 50));
    nav.fwd();
    QCOMPARE(nav.next, qint64(120));
    QCOMPARE(nav.size, qint64(50));
    QCOMPARE(BarPosition(nav.next, nav.size), 100);
    nav.back(); // the window would end past the end: only what was delivered is searched
    QCOMPARE(nav.shown, 'A');
    QCOMPARE(nav.next, qint64(40));
    nav.end();
    QCOMPARE(nav.shown, 'B'); // END: the last start marker, B's, with what is left of it
    QCOMPARE(nav.next, qint64(50));
    QVERIFY(QFile::remove(m.path));
    nav.fwd();
    nav.back();
    nav.end();
    nav.home();
    QCOMPARE(nav.shown, 'A');
}

void TestMovieScan::positionsBeyond4GiB()
{
    // A sparse file: 5 GiB of holes, then A B C D.
    Movie m;
    const qint64 base = qint64(5) << 30;
    QByteArray tail;
    for (char t : {'A', 'B', 'C', 'D'})
        tail += Img(t, 1000);
    {
        const int fd = ::open(QFile::encodeName(m.path).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, tail.constData(), size_t(tail.size()), off_t(base)), ssize_t(tail.size()));
        ::close(fd);
    }
    const qint64 total = base + tail.size();
    Nav nav;
    nav.open(m.path);
    QCOMPARE(nav.shown, char(0));
    nav.end();
    QCOMPARE(nav.shown, 'D');
    QCOMPARE(nav.next, total);
    nav.back();
    QCOMPARE(nav.shown, 'C');
    QCOMPARE(nav.next, base + 3000);
    QCOMPARE(BarPosition(nav.next, nav.size), 100);
    // Seek start inside A: the step shows B.
    nav.size = nav.file.size();
    nav.next = ScanSeekStart(nav.file, base + 10);
    QCOMPARE(nav.next, base + 1000);
    nav.fwd();
    QCOMPARE(nav.shown, 'B');
    QCOMPARE(nav.next, base + 2000);
    nav.seek(100);
    QCOMPARE(nav.next, total);
    QCOMPARE(nav.shown, 'B');
    QCOMPARE(SeekTarget(99, total), qint64(std::nearbyint(0.99 * double(total))));
}

void TestMovieScan::openFailures()
{
    QTemporaryDir dir;
    MovieFile f;
    for (const QString &path : {dir.filePath("missing.mjpeg"), dir.path()}) {
        try {
            f.open(path);
            QFAIL("opened");
        } catch (const PlatformError &e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(path)), qPrintable(e.text()));
        }
        QVERIFY(!f.isOpen());
        QCOMPARE(f.read(0).size(), 0);
    }
}

void TestMovieScan::barPosition_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("bar");
    QTest::newRow("12.5 to even") << qint64(1) << qint64(8) << 12;
    QTest::newRow("13.5 to even") << qint64(27) << qint64(200) << 14;
    QTest::newRow("0.5 to even") << qint64(1) << qint64(200) << 0;
    QTest::newRow("end") << qint64(77) << qint64(77) << 100;
    QTest::newRow("past end") << qint64(120) << qint64(50) << 100;
    QTest::newRow("empty") << qint64(0) << qint64(0) << 0;
    QTest::newRow("10 GiB half") << (qint64(5) << 30) << (qint64(10) << 30) << 50;
}

void TestMovieScan::barPosition()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, size);
    QFETCH(int, bar);
    QCOMPARE(BarPosition(pos, size), bar);
}

void TestMovieScan::seekArithmetic()
{
    // Bar position under the mouse: half to even, clamped by the bar.
    QCOMPARE(BarPositionAt(0, 465), 0);
    QCOMPARE(BarPositionAt(465, 465), 100);
    QCOMPARE(BarPositionAt(-30, 465), 0);
    QCOMPARE(BarPositionAt(900, 465), 100);
    QCOMPARE(BarPositionAt(1, 8), 12);  // 12.5
    QCOMPARE(BarPositionAt(27, 200), 14); // 13.5
    // The target byte: half to even, 64-bit.
    QCOMPARE(SeekTarget(50, 5), qint64(2));   // 2.5
    QCOMPARE(SeekTarget(50, 7), qint64(4));   // 3.5
    QCOMPARE(SeekTarget(100, qint64(10) << 30), qint64(10) << 30);
    QCOMPARE(SeekTarget(0, 12345), qint64(0));
    QCOMPARE(RepeatInterval(false), 500);
    QCOMPARE(RepeatInterval(true), 100);
}

QTEST_GUILESS_MAIN(TestMovieScan)
#include "tst_movie_scan.moc"
