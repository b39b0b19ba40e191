// The content-type table: the built-in pairs, the system's registrations, and lookups by path.
#include "platform/http/mime_table.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using http::MimeTable;

class TestMimeTable : public QObject {
    Q_OBJECT
private slots:
    // builtIn gives the extension/type pairs in a fixed order. There are 136 pairs but only 134
    // distinct extensions, so two extensions appear twice. The xml and xbm rows of tellingPairs
    // pin which type each duplicated extension gets.
    void builtInList()
    {
        const auto &pairs = MimeTable::builtIn();
        QCOMPARE(pairs.size(), std::size_t(136));
        QSet<QByteArray> exts;
        for (const auto &p : pairs) {
            // Every key is stored with its leading dot and in lower case, which the
            // case-insensitive lookups below rely on.
            QVERIFY(QByteArray(p.first).startsWith('.'));
            QCOMPARE(QByteArray(p.first), QByteArray(p.first).toLower());
            exts.insert(p.first);
        }
        QCOMPARE(exts.size(), 134);
        // Checking both ends of the list catches any reordering or truncation of the table.
        QCOMPARE(QByteArray(pairs.front().first), QByteArray(".aiff"));
        QCOMPARE(QByteArray(pairs.back().first), QByteArray(".sgml"));
    }

    // Each row gives a path and the type typeOf should return. Only the text after the last dot of
    // the final path segment counts, and case is ignored. With no usable extension, the result
    // falls back to "application/octet-stream".
    void tellingPairs_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("jpg") << QByteArray("/w/image1.jpg") << QByteArray("image/jpeg");
        QTest::newRow("jpeg") << QByteArray("a.jpeg") << QByteArray("image/jpeg");
        QTest::newRow("jpe") << QByteArray("a.jpe") << QByteArray("image/jpeg");
        QTest::newRow("htm") << QByteArray("/w/sample.htm") << QByteArray("text/html");
        QTest::newRow("html") << QByteArray("a.html") << QByteArray("text/html");
        QTest::newRow("css") << QByteArray("a.css") << QByteArray("text/css");
        QTest::newRow("txt") << QByteArray("a.txt") << QByteArray("text/plain");
        QTest::newRow("xml first pair kept") << QByteArray("a.xml") << QByteArray("text/xml");
        QTest::newRow("xbm first pair kept") << QByteArray("a.xbm") << QByteArray("image/xbm");
        QTest::newRow("gif") << QByteArray("a.gif") << QByteArray("image/gif");
        QTest::newRow("png") << QByteArray("a.png") << QByteArray("image/x-png");
        QTest::newRow("bmp") << QByteArray("a.bmp") << QByteArray("image/bmp");
        QTest::newRow("ico") << QByteArray("a.ico") << QByteArray("image/x-icon");
        QTest::newRow("mid") << QByteArray("a.mid") << QByteArray("midi/mid");
        QTest::newRow("mp3") << QByteArray("a.mp3") << QByteArray("audio/x-mpg");
        QTest::newRow("avi") << QByteArray("a.avi") << QByteArray("video/x-msvideo");
        QTest::newRow("zip") << QByteArray("a.zip") << QByteArray("application/x-zip-compressed");
        QTest::newRow("pdf") << QByteArray("a.pdf") << QByteArray("application/pdf");
        QTest::newRow("shtml") << QByteArray("a.shtml") << QByteArray("server-parsed-html");
        QTest::newRow("upper case") << QByteArray("/w/IMAGE1.JPG") << QByteArray("image/jpeg");
        QTest::newRow("unknown") << QByteArray("/w/a.qqq") << QByteArray("application/octet-stream");
        QTest::newRow("no extension") << QByteArray("/w/README") << QByteArray("application/octet-stream");
        // The dot sits in a folder name, so README itself has no extension.
        QTest::newRow("dot only in folder") << QByteArray("/w.jpg/README") << QByteArray("application/octet-stream");
        QTest::newRow("trailing dot") << QByteArray("/w/a.") << QByteArray("application/octet-stream");
        // For "a.jpg.gz" the extension is ".gz", not ".jpg".
        QTest::newRow("last dot counts") << QByteArray("/w/a.jpg.gz") << QByteArray("application/x-gzip");
    }
    void tellingPairs()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, type);
        const MimeTable table(""); // the built-in list alone
        QCOMPARE(QByteArray::fromStdString(table.typeOf(path.toStdString())), type);
    }

    void systemRegistrationsReplaceAndAdd()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("mime.types"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The test file mixes a comment line, tab and multiple-space separators, and an upper-case
        // extension with a trailing comment. It also has a type line with no extensions, a blank
        // line, and one extension registered twice.
        f.write("# comment line\n"
                "image/png\t\t\t\tpng\n"
                "application/x-kestrune-test  kqt KQ2 # trailing comment\n"
                "application/no-extensions\n"
                "\n"
                "text/first  dup\n"
                "text/second dup\n");
        f.close();
        const MimeTable table(f.fileName().toStdString());
        // A system registration replaces the built-in "image/x-png" for png.
        QCOMPARE(table.typeOf("a.png"), std::string("image/png"));
        QCOMPARE(table.typeOf("a.kqt"), std::string("application/x-kestrune-test"));
        // "KQ2" in the file is found through the lower-case path "a.kq2".
        QCOMPARE(table.typeOf("a.kq2"), std::string("application/x-kestrune-test"));
        // With an extension listed twice, the later line wins.
        QCOMPARE(table.typeOf("a.dup"), std::string("text/second"));
        // Built-in pairs the file does not mention stay in force.
        QCOMPARE(table.typeOf("a.jpg"), std::string("image/jpeg"));
        // lookup takes a dotted extension and returns an empty string when it is unknown, with no
        // octet-stream fallback.
        QCOMPARE(table.lookup(".zzz"), std::string());
        // A missing file adds nothing.
        const MimeTable none(dir.filePath("absent").toStdString());
        QCOMPARE(none.typeOf("a.png"), std::string("image/x-png"));
    }
};

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestMimeTable)
#include "tst_mime_table.moc"
