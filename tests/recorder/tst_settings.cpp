// The recorder's settings file: reading into the controls with defaults, ranges and encodings,
// writing at close in order, protected values, and a settings file that cannot be written.
#include "platform/ini/ini_file.h"
#include "platform/protect/protect.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/password_edit.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/unprivileged.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include "tests/support/recorder_test_access.h"

#include <QtTest>
#include <sys/stat.h>

using namespace recordertest;
using kestrune::TForm1;
using kestrune::TForm1TestAccess;

namespace {

// Closes the window without the prompt and returns whether it closed.
bool closeWithoutPrompt(TForm1 &w)
{
    // The unchecked box is also what the close writes, so files saved through this helper carry
    // Prompt=0.
    w.cbPrompt->setChecked(false);
    return w.close();
}

// Lists each section header (trimmed, brackets kept) and each key name in file order. Other lines
// without '=', such as comments, are skipped. Example: "[A]\nx=1\n; c\n" gives "[A]", "x".
QStringList keysOf(const QByteArray &file)
{
    QStringList keys;
    for (const QByteArray &line : file.split('\n')) {
        if (line.startsWith('['))
            keys << QString::fromUtf8(line.trimmed());
        else if (line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('=')));
    }
    return keys;
}

} // namespace

// Lets a std::function serve as a QTest data column, as edgeCases_data uses.
Q_DECLARE_METATYPE(std::function<void(kestrune::TForm1 &)>)

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void noFileGivesDefaults()
    {
        // No settings file is written into the folder, so every control shows its built-in value.
        RecorderFolder f;
        testsupport::ModalWatch boxes;
        auto w = f.start();
        // A missing file raises no message box.
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(w->IniFileName, f.ini);
        QVERIFY(!w->cbAutorecord->isChecked());
        QCOMPARE(w->spQuality->value(), 50);
        QCOMPARE(w->spFrames->value(), 1000);
        QVERIFY(w->rbYMD->isChecked());
        QVERIFY(!w->rbDMY->isChecked());
        QCOMPARE(w->edOverlay->text(), QStringLiteral("dd/mm/yyyy hh:nn:ss"));
        QCOMPARE(w->edPort->text(), QStringLiteral("80"));
        QCOMPARE(w->edImage->text(), QStringLiteral("image1.jpg"));
        QCOMPARE(w->spDays->value(), 7);
        QVERIFY(!w->cbDelete->isChecked());
        QVERIFY(w->cbRecycle->isChecked());
        QVERIFY(w->cbPrompt->isChecked());
        QVERIFY(!w->cbServer->isChecked());
        QCOMPARE(w->edKey->text(), QStringLiteral("9695"));
        QCOMPARE(w->DateTimePicker1->time().toString("HH:mm"), QStringLiteral("13:05")); // the time it was read
        QCOMPARE(w->OverlayFontName, QStringLiteral("Tahoma"));
        QCOMPARE(w->OverlayFontStyle, 1);
        QCOMPARE(w->edPlayer->text(), f.player());
        QCOMPARE(w->Label33->text(), QStringLiteral("COM"));
        QCOMPARE(w->Label34->text(), QStringLiteral("9600 Bd"));
        QCOMPARE(TForm1TestAccess::ComPort1(*w).settings(), SerialSettings()); // design settings kept
        // Reading alone creates no file; only the close writes it.
        QVERIFY(!QFile::exists(f.ini));
    }

    void edgeCases_data()
    {
        using Check = std::function<void(TForm1 &)>;
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Check>("check");
        struct Case {
            const char *name;
            QByteArray file;
            Check check;
        };
        // Each case writes one small file and checks only what that file changes. Frames 5 and
        // 20000 land on 33 and 10000, and text or an empty value keeps 1000. 0x64 is read as 100.
        // Section and key names match in any case, and quality 20 rises to 40.
        const QList<Case> cases = {
            {"Frames 5", "[Video]\nFrames=5\n", [](TForm1 &w) { QCOMPARE(w.spFrames->value(), 33); }},
            {"Frames 20000", "[Video]\nFrames=20000\n", [](TForm1 &w) { QCOMPARE(w.spFrames->value(), 10000); }},
            {"Frames abc", "[Video]\nFrames=abc\n", [](TForm1 &w) { QCOMPARE(w.spFrames->value(), 1000); }},
            {"Frames empty", "[Video]\nFrames=\n", [](TForm1 &w) { QCOMPARE(w.spFrames->value(), 1000); }},
            {"Quality 0x64", "[Video]\nQuality=0x64\n", [](TForm1 &w) { QCOMPARE(w.spQuality->value(), 100); }},
            {"Quality 20", "[video]\nquality=20\n", [](TForm1 &w) { QCOMPARE(w.spQuality->value(), 40); }},
            {"Overlay empty", "[Video]\nOverlay=\n", [](TForm1 &w) { QCOMPARE(w.edOverlay->text(), QString()); }},
            {"Overlay quoted", "[Video]\nOverlay=\" hh:nn \"\n",
             [](TForm1 &w) { QCOMPARE(w.edOverlay->text(), QStringLiteral(" hh:nn ")); }},
            {"Autorecord yes", "[Video]\nAutorecord=yes\n", [](TForm1 &w) { QVERIFY(!w.cbAutorecord->isChecked()); }},
            {"Autorecord 2", "[Video]\nAutorecord=2\n", [](TForm1 &w) { QVERIFY(w.cbAutorecord->isChecked()); }},
            {"YMD and DMY 0", "[Video]\nYMD=0\nDMY=0\n",
             [](TForm1 &w) { QVERIFY(!w.rbYMD->isChecked() && !w.rbDMY->isChecked()); }},
            {"YMD and DMY 1", "[Video]\nYMD=1\nDMY=1\n",
             [](TForm1 &w) { QVERIFY(!w.rbYMD->isChecked() && w.rbDMY->isChecked()); }},
            {"FontStyle 257, FontCharSet 511", "[Video]\nFontStyle=257\nFontCharSet=511\n",
             [](TForm1 &w) {
                 // 257 and 511 come out as 1 and 255, which are their low eight bits.
                 QCOMPARE(w.OverlayFontStyle, 1);
                 QCOMPARE(w.OverlayFontCharSet, 255);
             }},
            {"Time unparsable", "[Video]\nTime=9h51\n",
             [](TForm1 &w) { QCOMPARE(w.DateTimePicker1->time().toString("HH:mm"), QStringLiteral("13:05")); }},
            {"Time", "[Video]\nTime=09:51:46\n",
             [](TForm1 &w) { QCOMPARE(w.DateTimePicker1->time().toString("HH:mm"), QStringLiteral("09:51")); }},
            {"Player elsewhere", "[Video]\nPlayer=/usr/bin/true\n",
             [](TForm1 &w) { QCOMPARE(w.edPlayer->text(), AppExecutableDir() + "/Tovaline/Tovaline"); }},
            {"Password in clear", "[Video]\nPassword=hunter2\nRemoteKey=k1\n",
             [](TForm1 &w) {
                 // A password written in clear is accepted as it stands. writesBackWhatItRead
                 // shows it is stored protected after the close.
                 QCOMPARE(w.edPassword->text(), QStringLiteral("hunter2"));
                 QCOMPARE(w.edKey->text(), QStringLiteral("k1"));
             }},
            {"RemoteKey empty", "[Video]\nRemoteKey=\n", [](TForm1 &w) { QCOMPARE(w.edKey->text(), QString()); }},
            {"comport1 is ComPort1", "[comport1]\nport=ttyUSB7\nBAUDRATE=115200\n",
             [](TForm1 &w) {
                 // Port section and key names also match in any case, like those of Video.
                 QCOMPARE(w.Label33->text(), QStringLiteral("ttyUSB7"));
                 QCOMPARE(w.Label34->text(), QStringLiteral("115200 Bd"));
                 QCOMPARE(TForm1TestAccess::ComPort1(w).settings().port, QStringLiteral("ttyUSB7"));
                 QCOMPARE(TForm1TestAccess::ComPort1(w).settings().baudRate, BaudRate::br115200);
             }},
            {"Custom baud without CustomBaudRate, parity even", "[ComPort1]\nBaudRate=Custom\nParity=even\n",
             [](TForm1 &w) {
                 QCOMPARE(w.Label34->text(), QStringLiteral("Custom Bd"));
                 QCOMPARE(TForm1TestAccess::ComPort1(w).settings().baudRate, BaudRate::Custom);
                 // Custom with no CustomBaudRate key keeps 9600 bits per second, while the label
                 // shows Custom.
                 QCOMPARE(TForm1TestAccess::ComPort1(w).settings().bitsPerSecond(), 9600);
                 QCOMPARE(TForm1TestAccess::ComPort1(w).settings().parity, Parity::Even);
             }},
            {"OvX and OvY wider than 32 bits", "[Video]\nOvX=-99999999999\nOvY=99999999999\nFrames=4294967296\n",
             [](TForm1 &w) {
                 // Numbers beyond 32 bits are not wrapped. OvX and OvY fall to 0, and Frames falls
                 // to its default 1000, although 4294967296 would wrap to 0 in 32 bits.
                 QCOMPARE(w.OverlayX, 0);
                 QCOMPARE(w.OverlayY, 0);
                 QCOMPARE(w.spFrames->value(), 1000);
             }},
            {"Show and Remote", "[Video]\nShow=1\nRemote=1\n",
             [](TForm1 &w) {
                 QCOMPARE(w.edPassword->passwordChar(), QChar()); // shown unmasked
                 QVERIFY(w.btnOpenPort->isEnabled());
             }},
        };
        for (const Case &c : cases)
            QTest::newRow(c.name) << c.file << c.check;
    }

    void edgeCases()
    {
        QFETCH(QByteArray, file);
        QFETCH(std::function<void(TForm1 &)>, check);
        RecorderFolder f;
        // The file is in place before start(), which reads it.
        QVERIFY(WriteBytes(f.ini, file));
        testsupport::ModalWatch boxes;
        auto w = f.start();
        // None of these files, however odd, produces a message box.
        QVERIFY(boxes.texts.isEmpty());
        check(*w);
    }

    void writesBackWhatItRead()
    {
        RecorderFolder f;
        // The file mixes a comment, an unknown section, an unknown key and odd values. This checks
        // what the close keeps and what it rewrites.
        QVERIFY(WriteBytes(f.ini, "; kept comment\n[Extra]\nmine=1\n[Video]\nUnknown=stays\nAutorecord=2\nYMD=0\nDMY=0\n"
                                "FontStyle=257\nFontCharSet=511\nPassword=hunter2\nOvX=12\nOvY=-3\nTime=07:08:09\n"
                                "Frames=abc\n[Other]\n; note\nx=y\n"));
        auto w = f.start();
        QVERIFY(closeWithoutPrompt(*w));
        const IniFile ini(f.ini);
        const QByteArray file = ReadBytes(f.ini);
        // Everything the program does not own keeps its place and text: the comment, [Extra], the
        // unknown Video key, and [Other] with its comment.
        QVERIFY(file.startsWith("; kept comment\n[Extra]\nmine=1\n[Video]\nUnknown=stays\n"));
        QVERIFY(file.contains("[Other]\n; note\nx=y\n"));
        // Values come back in the form the controls hold them: Autorecord 2 as 1, FontStyle and
        // FontCharSet as 1 and 255, Frames abc as 1000, and both date boxes unchecked as 0.
        QCOMPARE(*ini.readString("Video", "Autorecord"), QStringLiteral("1"));
        QCOMPARE(*ini.readString("Video", "YMD"), QStringLiteral("0"));
        QCOMPARE(*ini.readString("Video", "DMY"), QStringLiteral("0"));
        QCOMPARE(*ini.readString("Video", "FontStyle"), QStringLiteral("1"));
        QCOMPARE(*ini.readString("Video", "FontCharSet"), QStringLiteral("255"));
        QCOMPARE(*ini.readString("Video", "OvX"), QStringLiteral("12"));
        QCOMPARE(*ini.readString("Video", "OvY"), QStringLiteral("-3"));
        QCOMPARE(*ini.readString("Video", "Frames"), QStringLiteral("1000"));
        // Only hours and minutes are compared; the seconds are left unchecked.
        QCOMPARE(ini.readString("Video", "Time")->left(5), QStringLiteral("07:08"));
        // The password is now stored protected only.
        const QString stored = *ini.readString("Video", "Password");
        QVERIFY(!stored.contains("hunter2"));
        QCOMPARE(Unprotect(stored), QStringLiteral("hunter2"));
        // The default remote key, never in the file, is written protected too.
        QCOMPARE(Unprotect(*ini.readString("Video", "RemoteKey")), QStringLiteral("9695"));
    }

    void firstCloseWritesInOrder()
    {
        RecorderFolder f;
        auto w = f.start();
        // An empty password is written as an empty value, not as a protected empty string.
        w->edPassword->setText(QString());
        QVERIFY(closeWithoutPrompt(*w));
        const QByteArray file = ReadBytes(f.ini);
        // Port appears twice, once under ComPort1 and once under Video. This is the order the
        // close writes a new file, port section first.
        const QStringList expected = {
            "[ComPort1]", "Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl",
            "[Video]", "Source", "OvX", "OvY", "Overlay", "FontSize", "FontName", "FontStyle", "FontCharSet",
            "Autorecord", "Quality", "Frames", "YMD", "DMY", "MoviesFolder", "Snapshots", "Port", "Server", "Root",
            "Auth", "Username", "Password", "Show", "Image", "ForceImage", "Days", "Delete", "Recycle", "Time",
            "Minimize", "StartMinimized", "Prompt", "Player", "Remote", "RemoteKey"};
        QCOMPARE(keysOf(file), expected);
        QVERIFY(file.contains("\nPassword=\n")); // an empty password stays empty
        QVERIFY(file.contains("\nPrompt=0\n"));
        // Source=-1 and Time=13:05 come from the untouched controls.
        QVERIFY(file.contains("\nSource=-1\n"));
        QVERIFY(file.contains("\nTime=13:05:"));
        QVERIFY(file.contains("\nPlayer=" + f.player().toUtf8() + "\n"));
    }

    void spinBoxesWriteTheirValue()
    {
        RecorderFolder f;
        auto w = f.start();
        // The text typed but not yet committed is what the close writes. 50000 goes in as it
        // stands, above the 10000 that reading allows, and text with no number gives the minimum
        // 40.
        w->spFrames->setText("50000"); // typed, not yet brought into range
        w->spQuality->setText("x");    // no number: the minimum
        QVERIFY(closeWithoutPrompt(*w));
        const IniFile ini(f.ini);
        QCOMPARE(ini.readInteger("Video", "Frames", 0), 50000);
        QCOMPARE(ini.readInteger("Video", "Quality", 0), 40);
    }

    void protectedValueOfAnotherKeyTakenAsItStands()
    {
        // The protected value is made under another home, so it belongs to a key the recorder does
        // not have.
        QString foreign;
        {
            testsupport::TempHome other;
            foreign = Protect("secret");
        }
        RecorderFolder f;
        // This creates the recorder's own key before start(), so the foreign value meets a working
        // key that does not fit it.
        Protect("make our own key");
        QVERIFY(WriteBytes(f.ini, "[Video]\nPassword=" + foreign.toLatin1() + "\n"));
        auto w = f.start();
        // The foreign value is shown as its raw text, neither decoded nor rejected.
        QCOMPARE(w->edPassword->text(), foreign);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(ProtectKeyFilePath()).constData(), &st) == 0);
        // The key file is readable and writable by its owner only.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void byteOrderMark()
    {
        // A file saved by an editor that puts a byte-order mark first: its Video section is found,
        // and the close changes it where it stands instead of adding a second one.
        RecorderFolder f;
        // The file also uses CRLF line ends, which the close keeps.
        QVERIFY(WriteBytes(f.ini, "\xEF\xBB\xBF[Video]\r\nFrames=500\r\nPrompt=0\r\n"));
        auto w = f.start();
        QCOMPARE(w->spFrames->value(), 500);
        QVERIFY(!w->cbPrompt->isChecked());
        w->spFrames->setValue(700);
        // Prompt=0 was read from the file, so the close goes through without asking.
        QVERIFY(w->close());
        const QByteArray file = ReadBytes(f.ini);
        QVERIFY(file.startsWith("\xEF\xBB\xBF[Video]\r\nFrames=700\r\nPrompt=0\r\n"));
        // A single [Video] means the marked header was matched rather than a new section appended.
        QCOMPARE(file.count("[Video]"), 1);
    }

    void readOnlyFolderStillSaves()
    {
        // The settings file is the user's and writable, its folder is not: the close writes the
        // file where it stands, and it stays the user's.
        if (!testsupport::canActAsNobody())
            QSKIP("needs root to act as the user nobody");
        RecorderFolder f;
        QVERIFY(WriteBytes(f.ini, "[Video]\nPrompt=0\n"));
        auto w = f.start();
        w->edPort->setText("8081");
        const testsupport::NobodyIds nobody = testsupport::nobodyIds();
        // The user's own home and key, a folder of the program that the user may only read.
        QVERIFY(Protect("x").size() > 0);
        // Home, data folders, key file and settings file all go to nobody, so acting as nobody the
        // program can reach its key and its file.
        for (const QString &p : {f.home.path(), f.home.dataHome(), f.home.dataHome() + "/kestrune", ProtectKeyFilePath(), f.ini})
            QVERIFY(::chown(QFile::encodeName(p).constData(), nobody.uid, nobody.gid) == 0);
        // The program's folder keeps its owner and is only readable and enterable for nobody, so
        // no new file can be created beside the settings file.
        QVERIFY(::chmod(QFile::encodeName(f.exeDir).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(f.ini).constData(), 0644) == 0);
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(f.ini).constData(), &before) == 0);
        testsupport::ModalWatch boxes;
        bool closed = false;
        {
            testsupport::AsNobody user;
            QVERIFY(user.ok());
            // The close runs as nobody, and leaving the block returns to the test's own user.
            closed = w->close();
        }
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(closed);
        struct stat after {};
        QVERIFY(::stat(QFile::encodeName(f.ini).constData(), &after) == 0);
        // The same inode shows the file was rewritten in place rather than replaced by a new file,
        // which the folder would not allow. Its owner stays nobody.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, nobody.uid);
        const IniFile ini(f.ini);
        QCOMPARE(ini.readString("Video", "Port", ""), QStringLiteral("8081"));
        // The remote key could still be protected with nobody's key file.
        QCOMPARE(Unprotect(ini.readString("Video", "RemoteKey", "")), QStringLiteral("9695"));
    }

    void unusableKeyFileDoesNotBlockTheClose()
    {
        // The key file is damaged: one box says so, the stored secrets stay as they are (never in
        // clear), every other key is written, and the window closes.
        RecorderFolder f;
        // Both secrets are protected with the current key before the recorder starts, so they read
        // back in clear.
        const QString password = Protect("hunter2");
        const QString key = Protect("1234");
        QVERIFY(WriteBytes(f.ini, "[Video]\nPrompt=0\nPassword=" + password.toLatin1() + "\nRemoteKey=" + key.toLatin1() + "\n"));
        auto w = f.start();
        QCOMPARE(w->edPassword->text(), QStringLiteral("hunter2"));
        // A few bytes over the key file make the key unusable after the values were read but
        // before the close.
        QVERIFY(WriteBytes(ProtectKeyFilePath(), "short"));
        w->edPassword->setText("changed");
        w->edPort->setText("8082");
        testsupport::ModalWatch boxes;
        QVERIFY(w->close());
        // Exactly one box is shown, although two secrets fail to be protected.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith(
                     QStringLiteral("The key file \"%1\" is damaged. Delete it and type the secrets again.").arg(ProtectKeyFilePath())),
                 qPrintable(boxes.texts.first()));
        const IniFile ini(f.ini);
        // The stored protected values are kept byte for byte. The changed password is dropped
        // rather than written in clear.
        QCOMPARE(ini.readString("Video", "Password", ""), password);
        QCOMPARE(ini.readString("Video", "RemoteKey", ""), key);
        // Keys that need no key, such as Port, are still written.
        QCOMPARE(ini.readString("Video", "Port", ""), QStringLiteral("8082"));
        QVERIFY(!ReadBytes(f.ini).contains("changed"));
        QVERIFY(!ReadBytes(f.ini).contains("1234"));
    }

    // The port's section goes first: on a file that cannot take it, its own error shows. When it is
    // already as the port has it, the first Video key that changes meets the file.
    void readOnlyFileKeepsWindowOpen_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        const QByteArray port = "[ComPort1]\nPort=/dev/ttyS0\nBaudRate=9600\nStopBits=1\nDataBits=8\nParity=None\n"
                                "FlowControl=None\n";
        // With no ComPort1 section, the port's section is written first and fails with the port's
        // message.
        QTest::newRow("port changes") << QByteArray("[Video]\nPrompt=0\nFrames=500\n")
                                      << QStringLiteral("Failed to store settings");
        // With the port section already matching, writing it changes nothing, so the first write
        // is a Video key and its message names the file.
        QTest::newRow("port as it is") << port + "[Video]\nPrompt=0\nFrames=500\n"
                                       << QStringLiteral("Unable to write to %1");
    }

    void readOnlyFileKeepsWindowOpen()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        RecorderFolder f;
        QVERIFY(WriteBytes(f.ini, file));
        // Read-only for everyone, so every write to the file fails.
        QVERIFY(QFile::setPermissions(f.ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        auto w = f.start();
        // Shown, so that it being still visible after the refused close can be checked.
        w->show();
        testsupport::ModalWatch boxes;
        // close() returns false: the window stays open when the settings cannot be stored.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        // Exactly one box, whose text depends on which section reached the file first.
        QCOMPARE(boxes.texts, QStringList() << error.arg(f.ini));
        // The failed save leaves the file byte for byte as it was written.
        QCOMPARE(ReadBytes(f.ini), file);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
