#include "platform/core/error.h"
#include "platform/serial/serial_port.h"
#include "support/socat_pair.h"
#include "support/test_support.h"

#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using testsupport::SocatPair;

namespace {

using testsupport::errorOf;

SerialSettings settingsFor(const QString &port)
{
    SerialSettings s;
    s.port = port;
    return s;
}

// The line settings of the terminal, read through a descriptor of our own.
termios lineOf(const QString &path)
{
    termios t{};
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        tcgetattr(fd, &t);
        ::close(fd);
    }
    return t;
}

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!testsupport::haveProgram(QStringLiteral("socat")))
            QSKIP("socat is not installed");
    }

    void keyBytesExactlyAsTyped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("digits") << QStringLiteral("9695") << QByteArray("9695");
        QTest::newRow("blanks kept") << QStringLiteral(" a b ") << QByteArray(" a b ");
        QTest::newRow("latin-1, one byte each") << QStringLiteral("\u00e9\u00ff1") << QByteArray("\xe9\xff" "1");
    }
    void keyBytesExactlyAsTyped()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, bytes);
        SocatPair pty;
        QVERIFY(pty.ok());
        SerialPort port;
        port.setSettings(settingsFor(pty.a()));
        port.open();
        std::mutex lock;
        WriteKey(lock, port, key);
        QCOMPARE(pty.readB(), bytes); // and nothing after it: no terminator
    }

    void emptyKeyAndClosedPort()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        SerialPort port;
        port.setSettings(settingsFor(pty.a()));
        std::mutex lock;
        WriteKey(lock, port, QString()); // closed: nothing, no failure
        QCOMPARE(errorOf([&] { WriteKey(lock, port, QStringLiteral("1")); }), QStringLiteral("Port Not Open"));
        port.open();
        WriteKey(lock, port, QString());
        QCOMPARE(pty.readB(), QByteArray());
    }

    void openFailures()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        SerialPort first, second;
        first.setSettings(settingsFor(pty.a()));
        second.setSettings(settingsFor(pty.a()));
        first.open();
        // Held by another: refused even for root, with the system's "busy" code.
        QCOMPARE(errorOf([&] { second.open(); }), QStringLiteral("Unable to open com port (Error: %1)").arg(EBUSY));
        QVERIFY(!second.connected());
        first.close();
        second.open(); // the device is free again once closed
        QVERIFY(second.connected());

        SerialPort missing;
        missing.setSettings(settingsFor(pty.a() + QStringLiteral("-none")));
        QCOMPARE(errorOf([&] { missing.open(); }), QStringLiteral("Unable to open com port (Error: %1)").arg(ENOENT));
        SerialPort notTty;
        notTty.setSettings(settingsFor(QStringLiteral("/dev/null")));
        QCOMPARE(errorOf([&] { notTty.open(); }), QStringLiteral("Unable to open com port (Error: %1)").arg(ENOTTY));
        QVERIFY(!notTty.connected());
    }

    void bareNameMeansDev()
    {
        QCOMPARE(SerialDevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(SerialDevicePath(QStringLiteral("/tmp/x/a")), QStringLiteral("/tmp/x/a"));
    }

    void lineSettingsApplied()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        SerialPort port;
        SerialSettings s = settingsFor(pty.a());
        s.baudRate = BaudRate::br115200;
        s.dataBits = DataBits::Seven;
        s.parity = Parity::Even;
        s.stopBits = StopBits::Two;
        s.setFlowControl(FlowControl::Hardware);
        port.setSettings(s);
        port.open();
        termios t = lineOf(pty.a());
        QCOMPARE(cfgetospeed(&t), speed_t(B115200));
        // (A pseudo terminal always keeps 8 data bits without parity.)
        QVERIFY(t.c_cflag & CSTOPB);
        QVERIFY(t.c_cflag & CRTSCTS);
        QVERIFY(!(t.c_iflag & (IXON | IXOFF)));

        // While open, new settings take effect at once.
        s.parity = Parity::Odd;
        s.setFlowControl(FlowControl::Software);
        s.baudRate = BaudRate::Custom;
        s.customBaudRate = 250000;
        port.setSettings(s);
        QVERIFY(port.connected());
        t = lineOf(pty.a());
        QVERIFY(!(t.c_cflag & CRTSCTS));
        QVERIFY((t.c_iflag & IXON) && (t.c_iflag & IXOFF));
    }

    void newNameReopens()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        SerialPort port;
        QStringList events;
        port.onAfterOpen = [&] { events << QStringLiteral("open"); };
        port.onAfterClose = [&] { events << QStringLiteral("close"); };
        port.setSettings(settingsFor(pty.a()));
        port.open();
        port.setSettings(settingsFor(pty.b())); // reopened under the new name
        QVERIFY(port.connected());
        QCOMPARE(events, QStringList({"open", "close", "open"}));

        QCOMPARE(errorOf([&] { port.setSettings(settingsFor(pty.a() + QStringLiteral("-gone"))); }),
                 QStringLiteral("Unable to open com port (Error: %1)").arg(ENOENT));
        QVERIFY(!port.connected());
        QCOMPARE(events.last(), QStringLiteral("close"));
        events.clear();
        port.close(); // closing a closed port runs nothing
        QVERIFY(events.isEmpty());
    }

    // Writers on several threads and the main thread closing and reopening: whole keys only.
    void concurrentWritesAndClose()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        SerialPort port;
        port.setSettings(settingsFor(pty.a()));
        port.open();
        std::mutex lock;
        std::atomic<int> sent{0};
        std::vector<std::thread> writers;
        for (char c : {'A', 'B', 'C', 'D'}) {
            writers.emplace_back([&, c] {
                const QString key = QString(4, QLatin1Char(c));
                for (int i = 0; i < 40; ++i) {
                    try {
                        WriteKey(lock, port, key);
                        ++sent;
                    } catch (const PlatformError &e) {
                        if (e.text() != QLatin1String("Port Not Open"))
                            qFatal("unexpected write error: %s", qPrintable(e.text()));
                    }
                }
            });
        }
        for (int i = 0; i < 40; ++i) {
            std::lock_guard<std::mutex> g(lock);
            if (port.connected())
                port.close();
            else
                port.open();
        }
        for (auto &t : writers)
            t.join();
        const QByteArray got = pty.readB(sent * 4);
        QCOMPARE(got.size(), sent * 4);
        for (qsizetype i = 0; i < got.size(); i += 4)
            QVERIFY2(got.mid(i, 4) == QByteArray(4, got[i]), got.constData());
    }

    void writeTimeLimit() { QCOMPARE(SerialPort::writeTimeLimitMs(4), 1400); }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serial_port.moc"
