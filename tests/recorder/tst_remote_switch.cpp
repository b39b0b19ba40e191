/*
 * Tests remote switching of a TForm1 in its DesignOnly state over a serial port. usePort points
 * the form's ComPort1 settings at a pty pair made by socat, or at a pty that cannot send, and then
 * turns remote switching on. The tests check that the Open Port button text, the LED, Shape2 and
 * the Test button change together. The Set Port dialog and every error box are answered through
 * answerNextModal, which must be armed before the click that opens them. Further tests check that
 * stopping the server or closing a stuck port returns promptly, that key characters outside the
 * port's code page are refused, and that whole keys survive closing the port while writes are
 * under way.
 */
#include "recorder/window/form1.h"
#include "tests/support/recorder_test_access.h"
#include "recorder/window/serial_setup_dialog.h"
#include "platform/core/app_paths.h"
#include "platform/core/error.h"
#include "platform/ini/ini_file.h"
#include "platform/widgets/led_widget.h"
#include "platform/widgets/shape_widget.h"
#include "platform/serial/code_page_1252.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/http_client.h"
#include "tests/support/socat_pair.h"
#include "tests/support/stuck_pty.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kestrune;

using kestrune::TForm1;
using testsupport::SocatPair;

namespace {

using testsupport::errorOf;

// A window whose port is the pty end `port`, with remote switching on.
void usePort(TForm1 &form, const QString &iniPath, const QString &port)
{
    // The port name is written to the ComPort1 section first, so that reloading the settings picks
    // it up. Checking cbEnableRemote comes last and makes Open Port usable without opening the
    // port.
    IniFile(iniPath).writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), port);
    TForm1TestAccess::LoadComPort1Settings(form, iniPath);
    form.cbEnableRemote->setChecked(true);
}

bool shownOpen(TForm1 &form)
{
    // All four signs must agree. shownClosed requires the opposite of each one, so a half-updated
    // window fails both checks.
    return form.btnOpenPort->text() == QLatin1String("Close Port") && form.ComLed1->isLit()
           && !form.Shape2->isHidden() && form.btnTest->isEnabled();
}

bool shownClosed(TForm1 &form)
{
    return form.btnOpenPort->text() == QLatin1String("Open Port") && !form.ComLed1->isLit()
           && form.Shape2->isHidden() && !form.btnTest->isEnabled();
}

} // namespace

class TestRemoteSwitch : public QObject {
    Q_OBJECT
    std::unique_ptr<recordertest::RecorderFolder> m_folder;
    QString m_ini;

private slots:
    // Uses QFAIL, not a skip, so a machine without socat fails the run instead of passing it
    // silently.
    void initTestCase()
    {
        if (!testsupport::haveProgram(QStringLiteral("socat")))
            QFAIL("socat is not installed (scripts/install-deps installs every test peer)");
    }
    void init()
    {
        m_folder = std::make_unique<recordertest::RecorderFolder>();
        m_ini = m_folder->ini;
    }
    void cleanup() { m_folder.reset(); }

    // The key sent is edKey's design value "9695". An empty key sends nothing and raises no error,
    // whether the port is open or closed. Only a non-empty key on a closed port raises "Port Not
    // Open".
    void testSendsKeyAndUncheckCloses()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        usePort(form, m_ini, pty.a());
        QVERIFY(form.btnOpenPort->isEnabled());
        QVERIFY(shownClosed(form)); // checking the option does not open the port

        form.btnOpenPort->click();
        QVERIFY(shownOpen(form));
        form.btnTest->click();
        QCOMPARE(pty.readB(), QByteArray("9695"));

        form.edKey->setText(QString());
        form.btnTestClick(); // nothing sent, nothing reported
        QCOMPARE(pty.readB(), QByteArray());

        // Unchecking the option closes an open port and disables Open Port, and a later start-up
        // open must leave it that way.
        form.cbEnableRemote->setChecked(false);
        QVERIFY(shownClosed(form));
        QVERIFY(!form.btnOpenPort->isEnabled());
        QVERIFY(!TForm1TestAccess::ComPort1(form).connected());
        TForm1TestAccess::OpenComPort1AtStart(form); // option off: stays closed, Open Port stays disabled
        QVERIFY(shownClosed(form));
        QVERIFY(!form.btnOpenPort->isEnabled());
        form.btnTestClick(); // empty key, closed port: still no failure
        form.edKey->setText(QStringLiteral("9695"));
        // errorOf runs the call and returns the text of the error it raised.
        QCOMPARE(errorOf([&] { form.btnTestClick(); }), QStringLiteral("Port Not Open"));
    }

    void openHeldPortShowsError()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        // A second SerialPort holds pty.a until the end of the test, so every open by the form
        // fails with EBUSY.
        SerialPort other;
        SerialSettings s;
        s.port = pty.a();
        other.setSettings(s);
        other.open();

        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        usePort(form, m_ini, pty.a());
        TForm1TestAccess::OpenComPort1AtStart(form); // at start the failure is silent
        QVERIFY(shownClosed(form));
        QString shown;
        // The handler records the text of a QMessageBox and closes whatever modal appears, so the
        // click returns. A failure at start-up raises no box, so this handler is only armed before
        // the button click.
        testsupport::answerNextModal([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                shown = box->text();
            w->close();
        });
        form.btnOpenPort->click();
        QCOMPARE(shown, QStringLiteral("Unable to open com port (Error: %1)").arg(EBUSY));
        QVERIFY(shownClosed(form));
    }

    // No port has been written to this folder's ini, so the dialog opens on /dev/ttyS0. After
    // Cancel, the file and the labels hold the unchanged 9600 and None, and the 115200 chosen in
    // the dialog is dropped.
    void setPortCancelStoresUnchanged()
    {
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        QCOMPARE(form.Label33->text(), QStringLiteral("COM"));
        testsupport::answerNextModal([](QWidget *w) {
            auto *d = qobject_cast<SerialSetupDialog *>(w);
            QVERIFY(d);
            QCOMPARE(d->windowTitle(), QStringLiteral("Setup"));
            QCOMPARE(d->cbPort->currentText(), QStringLiteral("/dev/ttyS0"));
            d->cbBaudRate->setCurrentText(QStringLiteral("115200"));
            d->btnCancel->click();
        });
        form.btnSetPortClick();
        const IniFile ini(m_ini);
        QCOMPARE(ini.readString("ComPort1", "Port", QString()), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(ini.readString("ComPort1", "BaudRate", QString()), QStringLiteral("9600"));
        QCOMPARE(ini.readString("ComPort1", "FlowControl", QString()), QStringLiteral("None"));
        QCOMPARE(form.Label33->text(), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(form.Label34->text(), QStringLiteral("9600 Bd"));
    }

    // The port is already open, so OK with a new port and baud rate must close it, open pty.b at
    // 115200, update the labels and write the new rate to the ini.
    void setPortOkAppliesAndReopens()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        usePort(form, m_ini, pty.a());
        form.btnOpenPortClick();
        QVERIFY(shownOpen(form));
        const QString b = pty.b();
        testsupport::answerNextModal([b](QWidget *w) {
            auto *d = qobject_cast<SerialSetupDialog *>(w);
            QVERIFY(d);
            d->cbPort->addItem(b);
            d->cbPort->setCurrentText(b);
            d->cbBaudRate->setCurrentText(QStringLiteral("115200"));
            d->btnOK->click();
        });
        form.btnSetPortClick();
        QVERIFY(TForm1TestAccess::ComPort1(form).connected());
        QCOMPARE(TForm1TestAccess::ComPort1(form).settings().port, b);
        QVERIFY(shownOpen(form));
        QCOMPARE(form.Label33->text(), b);
        QCOMPARE(form.Label34->text(), QStringLiteral("115200 Bd"));
        QCOMPARE(IniFile(m_ini).readString("ComPort1", "BaudRate", QString()), QStringLiteral("115200"));

        // A name that cannot be opened: the error box, the port shown closed, nothing written.
        const QString gone = pty.a() + QStringLiteral("-gone");
        QString shown;
        testsupport::answerNextModal([&](QWidget *w) {
            auto *d = qobject_cast<SerialSetupDialog *>(w);
            QVERIFY(d);
            d->cbPort->addItem(gone);
            d->cbPort->setCurrentText(gone);
            // The error box opens while the dialog's OK is being handled, so its handler is armed
            // inside the dialog handler, just before OK is clicked.
            testsupport::answerNextModal([&](QWidget *box) {
                if (auto *m = qobject_cast<QMessageBox *>(box))
                    shown = m->text();
                box->close();
            });
            d->btnOK->click();
        });
        form.btnSetPort->click();
        // After the failure, the labels and the ini still hold pty.b, the last port that opened.
        QCOMPARE(shown, QStringLiteral("Unable to open com port (Error: %1)").arg(ENOENT));
        QVERIFY(shownClosed(form));
        QCOMPARE(form.Label33->text(), b);
        QCOMPARE(IniFile(m_ini).readString("ComPort1", "Port", QString()), b);
    }

    // A port whose line cannot send: each trigger holds the port for its write limit. Stopping
    // the server sends the queued triggers away, so the stop ends within its wait and without
    // an error; closing the port does the same and the triggers still get their 204.
    void stuckPortDoesNotHoldTheStopOrTheClose()
    {
        testsupport::StuckPty stuck;
        QVERIFY(stuck.ok());
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        TForm1TestAccess::LocalAddressSource(form) = [] { return QStringList{QStringLiteral("127.0.0.1")}; };
        usePort(form, m_ini, stuck.path());
        form.btnOpenPort->click();
        QVERIFY(shownOpen(form));
        form.edPort->setText(QString::number(testsupport::freeLoopbackPort()));
        testsupport::ModalWatch watch;
        // The stop or close must return within this limit plus 500 ms, as checked below.
        const int limit = SerialPort::writeTimeLimitMs(4);

        // Both rounds use the same form. The first stops the server and leaves the stuck port
        // open; the second closes the port and then stops the server.
        for (const bool stopServer : {true, false}) {
            form.btnServerOn->click();
            QVERIFY(form.ServerActive());
            const quint16 port = TForm1TestAccess::HTTPServer1(form).boundPort();
            int clients[5];
            // Five clients each send the trigger /9695. The port takes one write, and the other
            // four queue behind it.
            for (int &fd : clients) {
                fd = testsupport::connectLoopback(port);
                QVERIFY(fd >= 0);
                const QByteArray rq = "GET /9695 HTTP/1.1\r\n\r\n";
                QCOMPARE(::send(fd, rq.constData(), size_t(rq.size()), MSG_NOSIGNAL), ssize_t(rq.size()));
            }
            QTRY_COMPARE_WITH_TIMEOUT(TForm1TestAccess::ComPort1(form).queuedWrites(), 4, 5000); // one writes, four wait
            QElapsedTimer t;
            t.start();
            if (stopServer)
                form.btnServerOff->click();
            else
                form.btnOpenPort->click(); // Close Port
            QVERIFY2(t.elapsed() < limit + 500, qPrintable(QString::number(t.elapsed())));
            for (int fd : clients) {
                bool closed = false;
                // In both rounds, every connection must be closed by the server within 3 s. Only
                // when the port is closed must each trigger still receive a 204 reply.
                const QByteArray got = testsupport::readUntilClosed(fd, 3000, &closed);
                QVERIFY(closed);
                if (!stopServer)
                    QVERIFY2(got.startsWith("HTTP/1.1 204 No Content\r\n"), got.constData());
                ::close(fd);
            }
            if (!stopServer) {
                QVERIFY(shownClosed(form));
                form.btnServerOff->click();
            }
            QVERIFY(!form.ServerActive());
            QCOMPARE(watch.texts, QStringList()); // no "Terminate Thread Timeout"
            if (stopServer)
                QVERIFY(shownOpen(form)); // and still stuck for the next round
        }
    }

    // The key box refuses a character that the port cannot send, with a message; a key stored
    // with one (from the settings file) is refused by Test, with nothing sent.
    void keyOutsideTheCodePageIsRefused()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        usePort(form, m_ini, pty.a());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.edKey->clear();
        form.edKey->setFocus();
        testsupport::ModalWatch watch;
        // Each character is sent as its own key event with Key_unknown, so the key box judges it
        // by its text alone. Ω is refused, and € is accepted and goes out as the single code page
        // byte 0x80.
        for (QChar c : QStringLiteral("96\u03a995\u20ac")) // typed as a keyboard layout delivers it
            QTest::sendKeyEvent(QTest::Click, form.edKey, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(form.edKey->text(), QStringLiteral("9695\u20ac"));
        QTRY_COMPARE(watch.texts, QStringList{KeyCharacterRefusedText(QStringLiteral("\u03a9"))});

        form.btnOpenPort->click();
        form.btnTest->click();
        QCOMPARE(pty.readB(), QByteArray("9695\x80"));

        // setText bypasses the typing check, as loading from the settings file would. The
        // Backspace removes the "1" and shows the box is still editable. Test must then refuse the
        // key with the same message and write nothing.
        form.edKey->setText(QStringLiteral("\u03a91")); // as the settings file may hold it
        form.edKey->end(false);
        QTest::keyClick(form.edKey, Qt::Key_Backspace); // still editable
        QCOMPARE(form.edKey->text(), QStringLiteral("\u03a9"));
        form.btnTest->click();
        QTRY_COMPARE(watch.texts.size(), 2);
        QCOMPARE(watch.texts.last(), KeyCharacterRefusedText(QStringLiteral("\u03a9")));
        QCOMPARE(pty.readB(), QByteArray());
    }

    // One thread writes the key 60 times while the main thread toggles the port 30 times. An even
    // number of toggles leaves the port open again at the end. A write that fails throws
    // PlatformError and is not counted.
    void triggerAndClosePortAtOnce()
    {
        SocatPair pty;
        QVERIFY(pty.ok());
        TForm1 form(nullptr, TForm1::Creation::DesignOnly);
        usePort(form, m_ini, pty.a());
        form.btnOpenPortClick();
        std::atomic<int> sent{0};
        std::thread trigger([&] {
            for (int i = 0; i < 60; ++i) {
                try {
                    TForm1TestAccess::WriteRemoteKey(form, QStringLiteral("9695"));
                    ++sent;
                } catch (const PlatformError &) {
                }
            }
        });
        for (int i = 0; i < 30; ++i)
            form.btnOpenPortClick();
        trigger.join();
        // Reads exactly four bytes for each counted write. The comparison requires every one of
        // those writes to arrive whole and in order, with no part of a key lost or interleaved.
        const QByteArray got = pty.readB(sent * 4);
        QCOMPARE(got, QByteArray("9695").repeated(sent));
    }
};

QTEST_MAIN(TestRemoteSwitch)
#include "tst_remote_switch.moc"
