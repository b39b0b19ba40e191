/*
 * Tests LoadSerialSettings, which fills a SerialSettings from one named ini section, and
 * StoreSerialSettings, which writes it back. Load starts from the caller's current settings: a
 * missing section or key keeps the current value, while unrecognised text falls back to the
 * default. Section names and values match without regard to case. Store rewrites the fields in a
 * fixed key order and keeps other keys. CustomBaudRate is written only while the baud rate is
 * Custom; FlowControl is written as Custom when the flow flags match no preset.
 */
#include "platform/core/error.h"
#include "platform/ini/ini_file.h"
#include "platform/serial/serial_settings.h"

#include <QtTest>

Q_DECLARE_METATYPE(SerialSettings)

namespace {

void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The keys of the file in the order they stand.
QStringList keysOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    // Only lines with '=' count, so section headers and comments are skipped. The key is the
    // trimmed text before the first '='.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.contains('='))
            keys << QString::fromLatin1(line.left(line.indexOf('=')).trimmed());
    return keys;
}

} // namespace

class TestSerialSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<SerialSettings>("current");
        QTest::addColumn<SerialSettings>("expected");

        const SerialSettings design;
        // odd differs from the defaults only in parity and data bits; the rows use it to show
        // which loads keep current values.
        SerialSettings odd; // a current setting that a missing key keeps
        odd.parity = Parity::Odd;
        odd.dataBits = DataBits::Seven;
        // These flow flags match no preset; the last row shows that loading a named flow control
        // replaces them all.
        SerialSettings customFlags;
        customFlags.flow.outDsrFlow = true;
        customFlags.flow.controlDtr = DtrControl::Enable;

        // with copies s, applies the change and returns the copy, so one base can serve several
        // rows.
        auto with = [](SerialSettings s, auto change) { change(s); return s; };

        // The section is looked up as "ComPort1", so a file with only another section leaves
        // current untouched.
        QTest::newRow("no section: current kept") << QByteArray("[Video]\nPort=81\n") << odd << odd;
        QTest::newRow("section name in any case")
            << QByteArray("[comport1]\nPort=ttyUSB3\nBaudRate=115200\n") << design
            << with(design, [](SerialSettings &s) { s.port = "ttyUSB3"; s.baudRate = BaudRate::br115200; });
        QTest::newRow("Custom without CustomBaudRate")
            << QByteArray("[ComPort1]\nBaudRate=Custom\n") << design
            << with(design, [](SerialSettings &s) { s.baudRate = BaudRate::Custom; s.customBaudRate = 9600; });
        QTest::newRow("custom with its rate")
            << QByteArray("[ComPort1]\nBaudRate=custom\nCustomBaudRate=250000\n") << design
            << with(design, [](SerialSettings &s) { s.baudRate = BaudRate::Custom; s.customBaudRate = 250000; });
        QTest::newRow("CustomBaudRate ignored unless Custom")
            << QByteArray("[ComPort1]\nBaudRate=300\nCustomBaudRate=250000\n") << design
            << with(design, [](SerialSettings &s) { s.baudRate = BaudRate::br300; });
        QTest::newRow("letter case of values")
            << QByteArray("[ComPort1]\nParity=even\nFlowControl=SOFTWARE\nStopBits=1.5\nDataBits=6\n") << design
            << with(design, [](SerialSettings &s) {
                   s.parity = Parity::Even;
                   s.setFlowControl(FlowControl::Software);
                   s.stopBits = StopBits::OnePointFive;
                   s.dataBits = DataBits::Six;
               });
        QTest::newRow("text not recognised")
            << QByteArray("[ComPort1]\nPort=\nBaudRate=12345\nStopBits=3\nDataBits=9\nParity=x\nFlowControl=hw\n")
            << with(odd, [](SerialSettings &s) { s.stopBits = StopBits::Two; s.flow.xonXoffIn = true; })
            << with(odd, [](SerialSettings &s) {
                   s.port = QString(); // taken as it stands
                   s.baudRate = BaudRate::br9600;
                   s.stopBits = StopBits::One;
                   s.dataBits = DataBits::Eight;
                   s.parity = Parity::None;
                   s.flow.xonXoffIn = true; // Custom: the flags stay
               });
        QTest::newRow("missing keys keep the current setting")
            << QByteArray("[ComPort1]\nBaudRate=4800\n") << odd
            << with(odd, [](SerialSettings &s) { s.baudRate = BaudRate::br4800; });
        QTest::newRow("None and Hardware set the flags")
            << QByteArray("[ComPort1]\nFlowControl=Hardware\n") << customFlags
            << with(design, [](SerialSettings &s) { s.setFlowControl(FlowControl::Hardware); });
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(SerialSettings, current);
        QFETCH(SerialSettings, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrune.ini"));
        writeText(path, file);
        // The ini file is opened from the path, and current is updated in place.
        LoadSerialSettings(IniFile(path), QStringLiteral("ComPort1"), current);
        QCOMPARE(current.port, expected.port);
        QCOMPARE(current.baudRate, expected.baudRate);
        // bitsPerSecond is compared as well, which catches custom rate differences the enum alone
        // would miss.
        QCOMPARE(current.bitsPerSecond(), expected.bitsPerSecond());
        QCOMPARE(current.stopBits, expected.stopBits);
        QCOMPARE(current.dataBits, expected.dataBits);
        QCOMPARE(current.parity, expected.parity);
        // The flow flags are compared as one value.
        QVERIFY(current.flow == expected.flow);
    }

    void designRecord()
    {
        const SerialSettings s;
        // The default settings are /dev/ttyS0 at 9600 with no flow control.
        QCOMPARE(s.port, QStringLiteral("/dev/ttyS0"));
        QCOMPARE(s.bitsPerSecond(), 9600);
        QCOMPARE(s.flowControl(), FlowControl::None);
    }

    void storeOrderAndRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kestrune.ini"));
        // The existing section is spelled in lower case and holds FlowControl=Hardware plus an
        // unrelated key Extra. The store must update that section in place.
        writeText(path, "; kept\n[comport1]\nFlowControl=Hardware\nExtra=1\n");
        IniFile ini(path);

        SerialSettings s;
        s.port = QStringLiteral("/dev/ttyUSB1");
        s.baudRate = BaudRate::br115200;
        s.parity = Parity::Mark;
        StoreSerialSettings(ini, QStringLiteral("ComPort1"), s);
        // FlowControl is overwritten with the default "None", and the unrelated Extra key is kept.
        QCOMPARE(ini.readString("ComPort1", "FlowControl", QString()), QStringLiteral("None"));
        QCOMPARE(ini.readString("ComPort1", "Extra", QString()), QStringLiteral("1"));
        // No CustomBaudRate is written while the rate is not Custom.
        QVERIFY(!ini.readString("ComPort1", "CustomBaudRate"));
        SerialSettings back;
        // back starts with odd parity, so equality shows the stored Mark parity was read back, not
        // kept.
        back.parity = Parity::Odd;
        LoadSerialSettings(ini, QStringLiteral("ComPort1"), back);
        QVERIFY(back == s);

        // A fresh section: the keys in the table's order, CustomBaudRate only while Custom.
        s.baudRate = BaudRate::Custom;
        s.customBaudRate = 31250;
        s.flow.outDsrFlow = true;
        StoreSerialSettings(ini, QStringLiteral("Other"), s);
        // The outDsrFlow flag fits no preset, so FlowControl is stored as "Custom".
        QCOMPARE(ini.readString("Other", "FlowControl", QString()), QStringLiteral("Custom"));
        QCOMPARE(ini.readInteger("Other", "CustomBaudRate", 0), 31250);
        // The new section comes last in the file, and ComPort1 has no CustomBaudRate. Stepping
        // back two keys from the only CustomBaudRate (Port, BaudRate) gives all seven keys of
        // "Other" in stored order.
        const QStringList keys = keysOf(path).mid(keysOf(path).indexOf(QStringLiteral("CustomBaudRate")) - 2);
        QCOMPARE(keys, QStringList({"Port", "BaudRate", "CustomBaudRate", "StopBits", "DataBits", "Parity", "FlowControl"}));
    }

    void storeFailure()
    {
        QTemporaryDir dir;
        writeText(dir.filePath(QStringLiteral("file")), "x");
        // Writing must fail because the ini file's folder path is a regular file.
        IniFile ini(dir.filePath(QStringLiteral("file/Kestrune.ini"))); // its folder is a file
        try {
            StoreSerialSettings(ini, QStringLiteral("ComPort1"), SerialSettings());
            // Reaching this line means no error was thrown, so the test fails.
            QFAIL("no error");
        } catch (const PlatformError &e) {
            // The thrown text is the fixed store failure message.
            QCOMPARE(e.text(), QStringLiteral("Failed to store settings"));
        }
    }
};

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSerialSettings)
#include "tst_serial_settings.moc"
