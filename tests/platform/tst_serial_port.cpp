/*
 * Tests the serial port classes against pseudo terminals, using socat pairs where bytes written at
 * one end are read at the other, and a stuck terminal that never drains. Key text is encoded to
 * Windows-1252 with no terminator; characters outside the code page are refused before anything is
 * sent. Queued writes wait behind the one holding the port and give up when the queue is called
 * off, the port closes or settings move it to another name. Further tests cover the open error
 * messages with their errno, termios settings applied on open and while open, reopen callbacks and
 * whole-key writes under concurrent close/open.
 */
#include "platform/core/error.h"
#include "platform/serial/remote_switch_port.h"
#include "platform/serial/code_page_1252.h"
#include "tests/support/socat_pair.h"
#include "tests/support/stuck_pty.h"
#include "tests/support/test_support_core.h"

#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using testsupport::SocatPair;

namespace {

using testsupport::errorOf;

// Only the port name differs from the default settings; every other line setting keeps its
// default.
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
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps open from waiting on the line. If open fails, the zeroed termios is returned, so the
    // flag checks fail.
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
            QFAIL("socat is not installed (scripts/install-deps installs every test peer)");
    }

    // Each row gives the typed key and the bytes that must arrive. The first three rows match
    // Latin-1. The last maps characters Windows-1252 places in 0x80–0x9F, such as U+20AC to 0x80,
    // to single bytes.
    void keyBytesExactlyAsTyped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("digits") << QStringLiteral("9695") << QByteArray("9695");
        QTest::newRow("blanks kept") << QStringLiteral(" a b ") << QByteArray(" a b ");
        QTest::newRow("latin letters, one byte each") << QStringLiteral("\u00e9\u00ff1") << QByteArray("\xe9\xff" "1");
        QTest::newRow("windows-1252 beyond latin-1")
            << QStringLiteral("\u20ac\u0160\u2122\u0178") << QByteArray("\x80\x8a\x99\x9f");
    }
    void keyBytesExactlyAsTyped()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, bytes);
        SocatPair pty;
        QVERIFY(pty.ok());
        RemoteSwitchPort port;
        port.setSettings(settingsFor(pty.a()));
        port.open();
        port.writeKey(key);
        // readB on the far end must return exactly the key's bytes, so any terminator would break
        // the comparison.
        QCOMPARE(pty.readB(), bytes); // and nothing after it: no terminator
    }

    // A character the code page cannot hold: refused with its name, nothing sent, port open or not.
    void keyOutsideTheCodePage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("refused");
        // Each row gives a key and the single character that must be named in the refusal. That is
        // U+0081, a slot Windows-1252 leaves undefined; an emoji, refused whole rather than as two
        // surrogates; or an unpaired surrogate.
        QTest::newRow("greek") << QStringLiteral("96\u03a995") << QStringLiteral("\u03a9");
        QTest::newRow("c1 control") << QStringLiteral("\u0081") << QStringLiteral("\u0081");
        QTest::newRow("outside the basic plane") << QStringLiteral("1\U0001F600") << QStringLiteral("\U0001F600");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QString(QChar(0xD800));
    }
    void keyOutsideTheCodePage()
    {
        QFETCH(QString, key);
        QFETCH(QString, refused);
        SocatPair pty;
        QVERIFY(pty.ok());
        RemoteSwitchPort port;
        port.setSettings(settingsFor(pty.a()));
        const QString text = KeyCharacterRefusedText(refused);
        QVERIFY(text.contains(refused) && text.contains(QStringLiteral("Windows-1252")));
        // The encoding check comes before the open check: on a closed port the refusal is given
        // instead of "Port Not Open".
        QCOMPARE(errorOf([&] { port.writeKey(key); }), text);
        port.open();
        QCOMPARE(errorOf([&] { port.writeKey(key); }), text);
        QCOMPARE(errorOf([&] { port.writeQueuedKey(key); }), text);
        // No bytes reached the far end from any of the three refused writes.
        QCOMPARE(pty.readB(), QByteArray());
    }

    // A port whose line cannot send: each write holds the lock for its time limit. Writes queued
    // behind it give up at once when the queue is called off (a server stop), when the port
    // closes, and when new settings close it for another name; the owner goes before them.
    void queuedWritesOnAStuckPort_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("queue called off") << "call off";
        QTest::newRow("close") << "close";
        QTest::newRow("new name") << "rename";
    }
    void queuedWritesOnAStuckPort()
    {
        QFETCH(QString, owner);
        testsupport::StuckPty stuck;
        QVERIFY(stuck.ok());
        SocatPair other;
        QVERIFY(other.ok());
        RemoteSwitchPort port;
        port.setSettings(settingsFor(stuck.path()));
        port.open();
        std::atomic<int> written{0}, gaveUp{0}, failed{0};
        std::vector<std::thread> writers;
        // Four writers race for the port. The first holds the lock, blocked on the stuck line.
        // Each writer counts a true result as written and a false one as gave up. A PlatformError
        // counts as failed, which the test requires never to happen.
        for (int i = 0; i < 4; ++i) {
            writers.emplace_back([&] {
                try {
                    (port.writeQueuedKey(QStringLiteral("9695")) ? written : gaveUp)++;
                } catch (const PlatformError &) {
                    ++failed; // met the port closed: it did not give up while waiting
                }
            });
        }
        // Polls for up to 5 seconds until three writers are waiting behind the one writing.
        QTRY_COMPARE_WITH_TIMEOUT(port.queuedWrites(), 3, 5000); // one writes, three wait
        QElapsedTimer t;
        t.start();
        if (owner == QLatin1String("call off")) {
            // Calling off makes the three waiters return false within a second, before the port is
            // closed.
            port.callOffQueue();
            QTRY_COMPARE_WITH_TIMEOUT(gaveUp.load(), 3, 1000);
            port.close();
        } else if (owner == QLatin1String("close")) {
            port.close();
        } else {
            // New settings with another name close the stuck port and reopen on the other
            // terminal, so the port stays connected.
            port.setSettings(settingsFor(other.a()));
            QVERIFY(port.connected());
        }
        // The owner's turn waits only for the write under way.
        QVERIFY2(t.elapsed() <= SerialPort::writeTimeLimitMs(4) + 300, qPrintable(QString::number(t.elapsed())));
        for (auto &w : writers)
            w.join();
        // The blocked write still returns true; the three waiters all give up rather than
        // throwing.
        QCOMPARE(written.load(), 1);
        QCOMPARE(gaveUp.load(), 3);
        QCOMPARE(failed.load(), 0);
        // In the rename row, no queued key was carried over to the new terminal.
        QCOMPARE(other.readB(), QByteArray());

        // A write that comes after the stop began gives up on the condition alone.
        if (!port.connected())
            port.open();
        std::atomic<bool> stopping{true};
        QVERIFY(!port.writeQueuedKey(QStringLiteral("1"), [&] { return stopping.load(); }));
    }

    void emptyKeyAndClosedPort()
    {
        // An empty key is a no-op whether the port is open or closed. A non-empty key on a closed
        // port throws "Port Not Open".
        SocatPair pty;
        QVERIFY(pty.ok());
        RemoteSwitchPort port;
        port.setSettings(settingsFor(pty.a()));
        port.writeKey(QString()); // closed: nothing, no failure
        QCOMPARE(errorOf([&] { port.writeKey(QStringLiteral("1")); }), QStringLiteral("Port Not Open"));
        port.open();
        port.writeKey(QString());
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
        // Every open failure uses the same message, differing only in the errno number: ENOENT for
        // a missing path and ENOTTY for /dev/null, which is not a terminal.
        QCOMPARE(errorOf([&] { missing.open(); }), QStringLiteral("Unable to open com port (Error: %1)").arg(ENOENT));
        SerialPort notTty;
        notTty.setSettings(settingsFor(QStringLiteral("/dev/null")));
        QCOMPARE(errorOf([&] { notTty.open(); }), QStringLiteral("Unable to open com port (Error: %1)").arg(ENOTTY));
        QVERIFY(!notTty.connected());
    }

    void bareNameMeansDev()
    {
        // A bare name is put under /dev; an absolute path is kept as given.
        QCOMPARE(SerialDevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(SerialDevicePath(QStringLiteral("/tmp/x/a")), QStringLiteral("/tmp/x/a"));
    }

    void lineSettingsApplied()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        SerialPort port;
        SerialSettings s = settingsFor(pty.a());
        // These are non-default values, so each flag checked below shows the setting was applied
        // rather than left as the default.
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
        // The port is not closed for new settings under the same name. The switch from hardware to
        // software flow must show in the live termios, with CRTSCTS cleared and IXON/IXOFF set.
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
        // The callbacks record each real open and close, to show that the rename runs close then
        // open.
        port.onAfterOpen = [&] { events << QStringLiteral("open"); };
        port.onAfterClose = [&] { events << QStringLiteral("close"); };
        port.setSettings(settingsFor(pty.a()));
        port.open();
        port.setSettings(settingsFor(pty.b())); // reopened under the new name
        QVERIFY(port.connected());
        QCOMPARE(events, QStringList({"open", "close", "open"}));

        // A rename to a missing device closes the old port first and then fails to open. The port
        // is left disconnected, with "close" as its last event.
        QCOMPARE(errorOf([&] { port.setSettings(settingsFor(pty.a() + QStringLiteral("-gone"))); }),
                 QStringLiteral("Unable to open com port (Error: %1)").arg(ENOENT));
        QVERIFY(!port.connected());
        QCOMPARE(events.last(), QStringLiteral("close"));
        events.clear();
        // Closing an already closed port fires no callback.
        port.close(); // closing a closed port runs nothing
        QVERIFY(events.isEmpty());
    }

    // Writers on several threads and the main thread closing and reopening: whole keys only.
    void concurrentWritesAndClose()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        RemoteSwitchPort port;
        port.setSettings(settingsFor(pty.a()));
        port.open();
        std::atomic<int> sent{0};
        std::vector<std::thread> writers;
        // Writers A and B use writeKey, which throws "Port Not Open" while closed. C and D use
        // writeQueuedKey, which returns false on giving up. Each sends 40 four-letter keys; sent
        // counts those that succeeded.
        for (char c : {'A', 'B', 'C', 'D'}) {
            writers.emplace_back([&, c] {
                const QString key = QString(4, QLatin1Char(c));
                for (int i = 0; i < 40; ++i) {
                    try {
                        if (c < 'C')
                            port.writeKey(key), ++sent;
                        else if (port.writeQueuedKey(key))
                            ++sent;
                    } catch (const PlatformError &e) {
                        // Any other error aborts through qFatal; QTest's failure macros work only
                        // on the test's own thread.
                        if (e.text() != QLatin1String("Port Not Open"))
                            qFatal("unexpected write error: %s", qPrintable(e.text()));
                    }
                }
            });
        }
        // 40 toggles starting from open: even steps close, odd steps reopen, so the port ends
        // open.
        for (int i = 0; i < 40; ++i) {
            if (port.connected())
                port.close(); // waiting writes give up
            else
                port.open();
        }
        for (auto &t : writers)
            t.join();
        // Every successful key is 4 bytes, so exactly sent * 4 bytes must arrive.
        const QByteArray got = pty.readB(sent * 4);
        QCOMPARE(got.size(), sent * 4);
        for (qsizetype i = 0; i < got.size(); i += 4)
            QVERIFY2(got.mid(i, 4) == QByteArray(4, got[i]), got.constData());
    }

    // The limit for a 4-byte key is 1400 ms, the value behind the stuck-port timing bound above.
    void writeTimeLimit() { QCOMPARE(SerialPort::writeTimeLimitMs(4), 1400); }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serial_port.moc"
