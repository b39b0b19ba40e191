// Protected values: round trip, values taken as they stand, the private key file.
#include "platform/protect/protect.h"
#include "tests/support/test_support_core.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>

class TestProtect : public QObject {
    Q_OBJECT
private slots:
    void roundTrip()
    {
        // TempHome supplies the data home whose folder receives the key file (see
        // keyFileIsPrivate).
        testsupport::TempHome home;
        // The three texts are plain ASCII, non-ASCII with quotes, a semicolon and an equals sign,
        // and a 300-character run. Together they cover escaping and length.
        for (const QString &text : {QStringLiteral("secret"), QStringLiteral("p\u00e4ss w=rd;\"'"), QString(300, u'k')}) {
            const QString value = Protect(text);
            // The protected form must not carry the plain text anywhere inside it.
            QVERIFY(!value.contains(text));
            QVERIFY(Protect(text) != value); // a fresh nonce each time
            QCOMPARE(Unprotect(value), text);
        }
    }

    void keyFileIsPrivate()
    {
        testsupport::TempHome home;
        // The key file's place comes from the data home: its "kestrune" folder, file "secret.key".
        QCOMPARE(ProtectKeyFilePath(), home.dataHome() + "/kestrune/secret.key");
        // Protecting a value creates the key on first use.
        Protect("x");
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(ProtectKeyFilePath()).constData(), &st) == 0);
        // Only the owner may read or write the key (mode 0600).
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // The key is exactly 32 bytes; unusableKeyFile shows that 31 bytes is refused.
        QCOMPARE(int(st.st_size), 32);
        QVERIFY(::stat(QFile::encodeName(home.dataHome() + "/kestrune").constData(), &st) == 0);
        // The key's folder grants nothing to group or others (all of the 0077 bits are clear).
        QCOMPARE(int(st.st_mode & 0077), 0);
        // The same key serves later calls.
        QFile f(ProtectKeyFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray key = f.readAll();
        // A second Protect must reuse the stored key, not overwrite it.
        Protect("y");
        f.seek(0);
        QCOMPARE(f.readAll(), key);
    }

    void otherValuesTakenAsTheyStand_data()
    {
        // Unprotect returns any value it cannot authenticate unchanged. This holds even for a
        // base64-looking value and a lone blank.
        QTest::addColumn<QString>("value");
        QTest::newRow("clear text") << "hunter2";
        QTest::newRow("looks like base64") << "aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8=";
        QTest::newRow("not ascii") << "p\u00e4ss";
        QTest::newRow("blank") << " ";
    }
    void otherValuesTakenAsTheyStand()
    {
        QFETCH(QString, value);
        testsupport::TempHome home;
        QCOMPARE(Unprotect(value), value);
        // Unprotect never creates a key, even when none exists yet.
        QVERIFY(!QFile::exists(ProtectKeyFilePath())); // reading makes no key
    }

    void valueOfAnotherKeyTakenAsItStands()
    {
        QString foreign;
        {
            // Leaving this scope drops the other home, so its key is unavailable when the value is
            // read back.
            testsupport::TempHome other;
            foreign = Protect("secret");
        }
        testsupport::TempHome home;
        Protect("own key");
        // The value was sealed with a different key, so it fails to authenticate and comes back as
        // given.
        QCOMPARE(Unprotect(foreign), foreign);
        // A tampered value of our own does not authenticate either.
        QByteArray raw = QByteArray::fromBase64(Protect("secret").toLatin1());
        // Flipping the lowest bit of the last decoded byte changes the sealed data, so
        // authentication must fail.
        raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
        const QString tampered = QString::fromLatin1(raw.toBase64());
        QCOMPARE(Unprotect(tampered), tampered);
    }

    // An unusable key file: Protect refuses with the path and what to do; nothing is replaced, and
    // Unprotect takes values as they stand.
    void unusableKeyFile_data()
    {
        // Each row writes a key file (or a file in place of the folder) that Protect must reject,
        // with the message expected.
        QTest::addColumn<QByteArray>("key"); // the key file's contents
        QTest::addColumn<bool>("fileForFolder"); // a file where the key's folder should be
        QTest::addColumn<QString>("error");     // %1: the key file's path
        const QString damaged = QStringLiteral("The key file \"%1\" is damaged. Delete it and type the secrets again.");
        QTest::newRow("empty") << QByteArray() << false << damaged;
        // 31 bytes is one short of the 32-byte key, so it counts as damaged, like an empty file.
        QTest::newRow("short") << QByteArray(31, 'k') << false << damaged;
        QTest::newRow("file in place of the folder") << QByteArray() << true
                                                      << QStringLiteral("Cannot use the key file \"%1\". Not a directory.");
    }
    void unusableKeyFile()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, fileForFolder);
        QFETCH(QString, error);
        testsupport::TempHome home;
        const QString folder = home.dataHome() + "/kestrune";
        // For the folder row only the data home is made, and a plain file is then written where
        // the key's folder should be.
        QVERIFY(QDir().mkpath(fileForFolder ? home.dataHome() : folder));
        QFile f(fileForFolder ? folder : ProtectKeyFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(key);
        f.close();
        // Either message names the key file's path, even when the problem is its folder.
        QCOMPARE(testsupport::errorOf([] { Protect("9695"); }), error.arg(ProtectKeyFilePath()));
        QFile again(f.fileName());
        QVERIFY(again.open(QIODevice::ReadOnly));
        // The failed Protect leaves the existing file's bytes untouched.
        QCOMPARE(again.readAll(), key);
        // With an unusable key, Unprotect still takes the value as it stands instead of failing.
        QCOMPARE(Unprotect("aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8="),
                 QStringLiteral("aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8="));
    }

    void emptyStaysEmpty()
    {
        testsupport::TempHome home;
        // Empty text is passed through both ways without creating a key.
        QCOMPARE(Protect(QString()), QString());
        QCOMPARE(Unprotect(QString()), QString());
        QVERIFY(!QFile::exists(ProtectKeyFilePath()));
    }
};

// QTEST_APPLESS_MAIN runs the tests without any Qt application object.
QTEST_APPLESS_MAIN(TestProtect)
#include "tst_protect.moc"
