// The INI layer: reading rules, value encodings, in-place writes and safe replacement.
#include "platform/core/error.h"
#include "platform/ini/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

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
        QCOMPARE(QDir(m_dir.path()).entryList(QStringList() << "full*").size(), 1); // no temporary left
    }

    void replacesWholeFileKeepingPermissions()
    {
        const QString path = file("atomic.ini");
        const QString link = file("atomic-old.ini");
        put(path, "[S]\nK=old\n");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QFile::remove(link);
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
        IniFile(path).writeString("S", "K", "new");
        // The old file was never written to: a new one took its name.
        QCOMPARE(get(link), QByteArray("[S]\nK=old\n"));
        QCOMPARE(get(path), QByteArray("[S]\nK=new\n"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(QDir(m_dir.path()).entryList(QStringList() << "atomic*").size(), 2); // no temporary left
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
