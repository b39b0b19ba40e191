// The Web Server tab: host list, starting and stopping the server, the web root and its sample
// page, the image name and the password reveal.
#include "recorder/window/embedded_files.h"
#include "platform/core/error.h"
#include "platform/widgets/password_edit.h"
#include "tests/support/test_support.h"
#include "tests/recorder/recorder_fixture.h"
#include "platform/ini/ini_file.h"
#include "tests/support/http_client.h"
#include "tests/support/socat_pair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include "tests/support/recorder_test_access.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrune;

using namespace recordertest;
using kestrune::TForm1;

namespace {

quint16 freePort() { return testsupport::freeLoopbackPort(); }

// Rejects every dialog but a message box while it lives (a folder chooser that the test cancels).
struct RejectDialogs : testsupport::ModalWatch {
    // Builds the ModalWatch predicate. A widget that is not a dialog, or that is a message box,
    // gets false and is left alone. Any other dialog is answered with answerUsually and gets true,
    // counting as handled.
    RejectDialogs()
        : ModalWatch(Answer([](QWidget *w) {
              // QMessageBox derives from QDialog, so the dialog cast alone would let message boxes
              // through; the second cast keeps them out of the rejection.
              if (!qobject_cast<QDialog *>(w) || qobject_cast<QMessageBox *>(w))
                  return false;
              answerUsually(w);
              return true;
          }))
    {
    }
};

// The server counts as shown running only when the form's flag and all three indicators agree:
// ServerActive true, Label11 visible, Server On checked and Server Off unchecked. Any one of them
// out of step fails the check.
bool serverShownRunning(TForm1 &f)
{
    return f.ServerActive() && !f.Label11->isHidden() && f.btnServerOn->isChecked() && !f.btnServerOff->isChecked();
}

// The exact mirror of serverShownRunning: flag false, Label11 hidden, Server Off checked and
// Server On unchecked.
bool serverShownStopped(TForm1 &f)
{
    return !f.ServerActive() && f.Label11->isHidden() && f.btnServerOff->isChecked() && !f.btnServerOn->isChecked();
}

} // namespace

class TestWebControl : public QObject {
    Q_OBJECT
    std::unique_ptr<RecorderFolder> m_folder;
    // Built by m_folder->start() in init. cleanup resets it before the folder, so the form is gone
    // before its folder is.
    std::unique_ptr<TForm1> m_form;

private slots:
    // QtTest calls init before every test function, so each test gets a new folder and a new form.
    void init()
    {
        m_folder = std::make_unique<RecorderFolder>();
        m_form = m_folder->start();
        TForm1TestAccess::LocalAddressSource(*m_form) = [] { return QStringList{QStringLiteral("127.0.0.1")}; };
    }
    // Runs after every test function, even a failed one, so a running server or an open port dies
    // with its form.
    void cleanup()
    {
        m_form.reset();
        m_folder.reset();
    }

    // Each row gives what the address source returns, the combo items expected afterwards, and the
    // current text expected afterwards.
    void hostList_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        // The combo lists the source's addresses in order and then 127.0.0.1. The first address
        // becomes the current text.
        QTest::newRow("two addresses") << QStringList{"192.168.1.5", "10.0.0.2"}
                                       << QStringList{"192.168.1.5", "10.0.0.2", "127.0.0.1"} << "192.168.1.5";
        QTest::newRow("3.0.0.0 first") << QStringList{"3.0.0.0", "10.0.0.2"}
                                       << QStringList{"3.0.0.0", "10.0.0.2", "127.0.0.1"} << "127.0.0.1";
        QTest::newRow("3.0.0.0 second") << QStringList{"10.0.0.2", "3.0.0.0"}
                                        << QStringList{"10.0.0.2", "3.0.0.0", "127.0.0.1"} << "10.0.0.2";
        QTest::newRow("loopback") << QStringList{"127.0.0.1"} << QStringList{"127.0.0.1", "127.0.0.1"} << "127.0.0.1";
    }
    void hostList()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        TForm1TestAccess::LocalAddressSource(*m_form) = [addresses] { return addresses; };
        // A hand-typed text is placed first so the test shows that GetLocalIP replaces it rather
        // than keeping it.
        m_form->cbLocalHost->setEditText("picked by hand");
        m_form->GetLocalIP();
        // Reads the items back one by one, because the list comparison needs them in combo order.
        QStringList shown;
        for (int i = 0; i < m_form->cbLocalHost->count(); ++i)
            shown << m_form->cbLocalHost->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(m_form->cbLocalHost->currentText(), text);
    }

    void ownHostNameResolves()
    {
        // The real resolver gives at least one IPv4 address for this machine's name, or fails loudly.
        try {
            const QStringList list = kestrune::ResolveOwnHostAddresses();
            QVERIFY(!list.isEmpty());
            for (const QString &a : list)
                QVERIFY2(QHostAddressCheck(a), qPrintable(a));
        } catch (const PlatformError &e) {
            // A resolver failure is accepted only when the PlatformError carries a message.
            QVERIFY(!e.text().isEmpty());
        }
    }

    void noAddressStopsTheRoutine()
    {
        // An empty address list leaves the routine nothing to bind to.
        TForm1TestAccess::LocalAddressSource(*m_form) = [] { return QStringList(); };
        m_form->edPort->setText(QString::number(freePort()));
        // The button is put in the checked state first, so the later check can show that the
        // failed routine left the indicators alone.
        m_form->btnServerOn->setChecked(true);
        // The failure surfaces as a PlatformError thrown out of FormActivate, not as a message
        // box, and the server flag stays false.
        QVERIFY_THROWS_EXCEPTION(PlatformError, m_form->FormActivate());
        QVERIFY(!m_form->ServerActive());
        QVERIFY(m_form->btnServerOn->isChecked()); // indicators stay as they were
    }

    // PortFromText falls back to 80 whenever the text is not one number: letters, empty text, a
    // trailing blank, a bare $ or an overflowing value. A leading blank and a + sign are accepted.
    // No port range is applied, so -1 and 99999 come back unchanged.
    void portText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("port");
        QTest::newRow("8080") << "8080" << qint64(8080);
        QTest::newRow("abc") << "abc" << qint64(80);
        QTest::newRow("empty") << "" << qint64(80);
        // "$1F90" and "0x1f90" are both read as hexadecimal. 0x1F90 = 4096 + 15·256 + 9·16 = 4096
        // + 3840 + 144 = 8080.
        QTest::newRow("dollar hex") << "$1F90" << qint64(8080);
        QTest::newRow("0x hex") << "0x1f90" << qint64(8080);
        QTest::newRow("leading blank") << " 81" << qint64(81);
        QTest::newRow("trailing blank") << "81 " << qint64(80);
        QTest::newRow("sign") << "+82" << qint64(82);
        QTest::newRow("negative") << "-1" << qint64(-1);
        QTest::newRow("too large for a port") << "99999" << qint64(99999);
        // 99999999999 is above 2147483647, and the expected result for it is the fallback 80,
        // while 99999 is returned as it stands.
        QTest::newRow("overflow") << "99999999999" << qint64(80);
        QTest::newRow("bare dollar") << "$" << qint64(80);
    }
    void portText()
    {
        QFETCH(QString, text);
        // QTEST fetches the "port" column with the type of PortFromText's result, so the column is
        // declared qint64 to match it.
        QTEST(kestrune::PortFromText(text), "port");
    }

    void serverOnAndOff()
    {
        const quint16 port = freePort();
        m_form->edPort->setText(QString::number(port));
        QVERIFY(serverShownStopped(*m_form));
        m_form->btnServerOn->click();
        QVERIFY(serverShownRunning(*m_form));
        QCOMPARE(TForm1TestAccess::HTTPServer1(*m_form).boundPort(), port);
        QCOMPARE(TForm1TestAccess::HTTPServer1(*m_form).boundAddress(), std::string("127.0.0.1"));
        // The frame timer runs only while the server does; here it must be active after Server On.
        QVERIFY(m_form->tmrFrames->isActive());
        QVERIFY(testsupport::isLoopbackAddress(QByteArray::fromStdString(TForm1TestAccess::HTTPServer1(*m_form).boundAddress())));
        // The recorder's own handler answers: the sample page that start-up wrote.
        const auto reply = testsupport::parseReply(testsupport::exchange(port, "GET /sample.htm HTTP/1.1\r\n\r\n"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), QByteArray("text/html"));
        // The reply body equals the embedded sample byte for byte. This shows the page was written
        // at start-up and served from the web root.
        QCOMPARE(reply.body, EmbeddedSample().toByteArray());

        // Another port typed while it runs changes nothing until Server Off and Server On.
        const quint16 other = freePort();
        m_form->edPort->setText(QString::number(other));
        // Clicking Server On again while running does not rebind, so boundPort still reports the
        // first port.
        m_form->btnServerOn->click();
        QCOMPARE(TForm1TestAccess::HTTPServer1(*m_form).boundPort(), port);

        m_form->btnServerOff->click();
        QVERIFY(serverShownStopped(*m_form));
        // connectLoopback returns -1, which shows the listening socket was really closed and not
        // just the indicators switched.
        QCOMPARE(testsupport::connectLoopback(port), -1);
        m_form->btnServerOn->click();
        QVERIFY(serverShownRunning(*m_form));
        // Only a fresh start reads edPort again, so the second run binds the other port.
        QCOMPARE(TForm1TestAccess::HTTPServer1(*m_form).boundPort(), other);
        m_form->btnServerOff->click();
    }

    void hostIsRefreshedBeforeBinding()
    {
        TForm1TestAccess::LocalAddressSource(*m_form) = [] { return QStringList{QStringLiteral("3.0.0.0")}; };
        m_form->edPort->setText(QString::number(freePort()));
        m_form->cbLocalHost->setEditText("10.9.8.7"); // picked by hand: holds only until the next run
        m_form->btnServerOn->click();
        QCOMPARE(m_form->cbLocalHost->currentText(), QString("127.0.0.1"));
        QVERIFY(serverShownRunning(*m_form));
        QCOMPARE(TForm1TestAccess::HTTPServer1(*m_form).boundAddress(), std::string("127.0.0.1"));
        m_form->btnServerOff->click();
    }

    // Every failure here ends in the same message, naming the address whatever the cause: a taken
    // port, a foreign or malformed address, or a port out of range.
    void startFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("portText");
        QTest::newRow("port taken") << "127.0.0.1" << true << "";
        QTest::newRow("no address of this machine") << "192.0.2.1" << false << "";
        QTest::newRow("no address at all") << "not-an-address" << false << "";
        // 70000 is above 65535, the largest TCP port, so the start fails even though the address
        // itself is fine.
        QTest::newRow("port out of range") << "127.0.0.1" << false << "70000";
    }
    void startFailures()
    {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        QFETCH(QString, portText);
        TForm1TestAccess::LocalAddressSource(*m_form) = [address] { return QStringList{address}; };
        // holder binds port 0 on loopback, so the system picks a free port for it. It lives to the
        // end of the function, so that port stays taken during both clicks of the "port taken"
        // row.
        http::HttpServer holder("other");
        holder.addBinding({"127.0.0.1", 0});
        holder.start();
        // The "port taken" row types holder's port, the out-of-range row its own text, and every
        // other row a free port.
        m_form->edPort->setText(taken ? QString::number(holder.boundPort())
                                      : portText.isEmpty() ? QString::number(freePort()) : portText);
        testsupport::ModalWatch watch;
        m_form->btnServerOn->click();
        // QTRY_COMPARE keeps processing events until the watch has recorded exactly this one text,
        // or the wait times out.
        QTRY_COMPARE(watch.texts, QStringList{"Unable to assign address " + address});
        QVERIFY(serverShownStopped(*m_form));
        // After a failed start no binding is left behind in the server object.
        QVERIFY(!TForm1TestAccess::HTTPServer1(*m_form).binding());
        // Pressing Server On again tries again, with one message more.
        m_form->btnServerOn->click();
        // Each new press makes a full new attempt, so the watch gathers a second, equal message.
        QTRY_COMPARE(watch.texts.size(), 2);
        QVERIFY(serverShownStopped(*m_form));
    }

    // Checking cbServer (start automatically) starts the server. While it stays checked,
    // FormActivate starts it again after a manual stop.
    void startAutomaticallyComesBackOnActivation()
    {
        m_form->edPort->setText(QString::number(freePort()));
        m_form->cbServer->setChecked(true); // the click runs the routine
        QVERIFY(serverShownRunning(*m_form));
        m_form->btnServerOff->click();
        QVERIFY(serverShownStopped(*m_form));
        m_form->FormActivate(); // the user comes back to the main window
        QVERIFY(serverShownRunning(*m_form));
        m_form->cbServer->setChecked(false); // unchecking stops nothing
        QVERIFY(serverShownRunning(*m_form));
        m_form->btnServerOff->click();
    }

    // Cancelling the folder chooser still makes the root end in '/'. Because that changed the
    // text, sample.htm is written. The second cancel finds the text already ending in '/', so
    // nothing is written.
    void browseCancelledAddsTheSeparatorAndTheSamplePage()
    {
        QTemporaryDir root;
        m_form->edRoot->setText(root.path());
        {
            // The watch lives only inside the braces, so only the chooser opened by this call is
            // rejected.
            RejectDialogs cancel;
            m_form->btnBrowseRootClick();
        }
        QCOMPARE(m_form->edRoot->text(), root.path() + "/");
        QCOMPARE(ReadBytes(root.filePath("sample.htm")), EmbeddedSample().toByteArray());
        // Unchanged text: no page is written, even when missing.
        QFile::remove(root.filePath("sample.htm"));
        {
            RejectDialogs cancel;
            m_form->btnBrowseRootClick();
        }
        QVERIFY(!QFile::exists(root.filePath("sample.htm")));
    }

    void leavingBrowseWritesTheSamplePageInsideTheRoot()
    {
        QTemporaryDir root;
        m_form->edRoot->setText(root.path()); // typed by hand, no trailing separator
        // btnBrowseRootExit is what leaving the box runs. It adds the separator itself before
        // writing, so the page lands inside the root and not next to it.
        m_form->btnBrowseRootExit();
        QCOMPARE(ReadBytes(root.filePath("sample.htm")), EmbeddedSample().toByteArray());
        // An existing page is never replaced.
        QVERIFY(WriteBytes(root.filePath("sample.htm"), "mine"));
        // A second exit finds sample.htm present and leaves the user's "mine" content untouched.
        m_form->btnBrowseRootExit();
        QCOMPARE(ReadBytes(root.filePath("sample.htm")), QByteArray("mine"));
    }

    // A root whose folders do not exist makes the page write fail. Exactly one message is
    // expected, naming the full path of the page.
    void samplePageThatCannotBeWritten()
    {
        QTemporaryDir root;
        const QString missing = root.filePath("no/such/folder");
        m_form->edRoot->setText(missing);
        testsupport::ModalWatch watch;
        m_form->btnBrowseRootExit();
        QTRY_COMPARE(watch.texts.size(), 1);
        QVERIFY2(watch.texts.front().contains(missing + "/sample.htm"), qPrintable(watch.texts.front()));
        // The box keeps the text as typed, without the trailing '/' that a successful exit would
        // add.
        QCOMPARE(m_form->edRoot->text(), missing);
    }

    void rootToolTipFollowsTheText()
    {
        const QString path = "/a/very/long/path/to/the/web/root/that/does/not/fit/into/the/box/";
        m_form->edRoot->setText(path);
        // The test moves the mouse with no button and arbitrary coordinates. The tool tip must
        // then hold the whole text, so a path cut off in the box can still be read.
        m_form->edRootMouseMove(Qt::NoButton, Qt::NoModifier, 3, 4);
        QCOMPARE(m_form->edRoot->toolTip(), path);
    }

    // edImageExit makes the name end in ".jpg". The last extension is replaced whatever its case,
    // and a name without one gets ".jpg" appended. A dot before the last '/' does not count as an
    // extension.
    void imageName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("capitals") << "image1.JPG" << "image1.jpg";
        QTest::newRow("no extension") << "image1" << "image1.jpg";
        // Only the last dot counts: "my.image.png" keeps "my.image" and swaps "png" for "jpg".
        QTest::newRow("two dots, png") << "my.image.png" << "my.image.jpg";
        // An empty name is not refused; it becomes the bare extension ".jpg".
        QTest::newRow("empty") << "" << ".jpg";
        QTest::newRow("kept") << "image1.jpg" << "image1.jpg";
        QTest::newRow("dot in a folder") << "web.d/image" << "web.d/image.jpg";
        QTest::newRow("trailing dot") << "image." << "image.jpg";
    }
    void imageName()
    {
        QFETCH(QString, typed);
        m_form->edImage->setText(typed);
        m_form->edImageExit();
        QTEST(m_form->edImage->text(), "stored");
    }

    // The password asked before the characters show: cancelled, empty, wrong case, right.
    void showCharacters_data()
    {
        // cancel rejects the input dialog. typed is what an accepted dialog returns. shown is the
        // expected final state of cbShow. messages are the texts the watch must see.
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancel") << true << QString() << false << QStringList();
        // An accepted but empty answer is refused like a wrong one, yet no message appears.
        QTest::newRow("empty") << false << QString() << false << QStringList();
        // The comparison is case-sensitive: "PA:SS" against the stored "pa:ss" is refused, with a
        // message.
        QTest::newRow("wrong case") << false << "PA:SS" << false << QStringList{"Incorrect Password."};
        QTest::newRow("right") << false << "pa:ss" << true << QStringList();
    }
    void showCharacters()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(bool, shown);
        QFETCH(QStringList, messages);
        m_form->show();
        // The form must be shown and exposed so the input dialog and message boxes have a visible
        // parent to open over.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        testsupport::ModalWatch watch;

        // An empty password shows at once, without a question.
        m_form->edPassword->setText("");
        m_form->cbShow->setChecked(true);
        // A null passwordChar means the characters are shown; '+' is the mask used when they are
        // hidden.
        QCOMPARE(m_form->edPassword->passwordChar(), QChar());
        m_form->cbShow->setChecked(false);
        QCOMPARE(m_form->edPassword->passwordChar(), QChar('+'));

        m_form->edPassword->setText("pa:ss");
        QString caption, prompt;
        bool masked = false;
        // Answers the input dialog that checking cbShow opens. Caption, prompt and echo mode are
        // saved so they can be compared after the modal returns. A QVERIFY failing inside still
        // fails the test but only leaves the lambda.
        testsupport::answerNextModal([&](QWidget *w) {
            auto *d = qobject_cast<QInputDialog *>(w);
            QVERIFY(d);
            caption = d->windowTitle();
            prompt = d->labelText();
            masked = d->textEchoMode() == QLineEdit::Password;
            // The dialog opens empty, so the stored password is never put into the field.
            QCOMPARE(d->textValue(), QString());
            if (!cancel) {
                d->setTextValue(typed);
                d->accept();
            } else {
                d->reject();
            }
        });
        // With a non-empty password, checking cbShow asks for it first.
        m_form->cbShow->setChecked(true);
        QCOMPARE(caption, QString("Password..."));
        QCOMPARE(prompt, QString("Type Password"));
        QVERIFY(masked);
        QTRY_COMPARE(watch.texts, messages);
        // A refused or cancelled answer unchecks cbShow again, and the mask stays '+'.
        QCOMPARE(m_form->cbShow->isChecked(), shown);
        QCOMPARE(m_form->edPassword->passwordChar(), shown ? QChar() : QChar('+'));
        // Unchecking never asks and always restores the '+' mask.
        m_form->cbShow->setChecked(false);
        QCOMPARE(m_form->edPassword->passwordChar(), QChar('+'));
    }

    void triggerWritesTheKeyToTheSerialPort()
    {
        // A missing socat fails the test instead of skipping it, so the trigger path cannot go
        // untested unnoticed.
        if (!testsupport::haveProgram("socat"))
            QFAIL("socat is not installed (scripts/install-deps installs every test peer)");
        testsupport::SocatPair pty;
        QVERIFY(pty.ok());
        // The form's serial port is pointed at one end of the socat pair through the settings
        // file. The test then reads what arrives at the other end.
        IniFile(m_folder->ini).writeString("ComPort1", "Port", pty.a());
        TForm1TestAccess::LoadComPort1Settings(*m_form, m_folder->ini);
        m_form->edKey->setText("9695");
        m_form->cbEnableRemote->setChecked(true);
        m_form->cbAuth->setChecked(true);
        m_form->edUsername->setText("u");
        m_form->edPassword->setText("p");
        m_form->edPort->setText(QString::number(freePort()));
        m_form->btnServerOn->click();
        QVERIFY(serverShownRunning(*m_form));
        const quint16 port = TForm1TestAccess::HTTPServer1(*m_form).boundPort();
        // Basic credentials are "user:password" in base64. bad differs from the stored "p" only in
        // the letter case of the password, so it must be refused.
        const QByteArray good = "Authorization: Basic " + QByteArray("u:p").toBase64() + "\r\n";
        const QByteArray bad = "Authorization: Basic " + QByteArray("u:P").toBase64() + "\r\n";

        // The port closed: the trigger still answers 204.
        QCOMPARE(testsupport::parseReply(testsupport::exchange(port, "GET /9695 HTTP/1.1\r\n" + good + "\r\n")).status, 204);
        // An empty readB shows that no key reached the other end while the port was closed, even
        // though the reply was 204.
        QCOMPARE(pty.readB(), QByteArray());

        m_form->btnOpenPortClick();
        QVERIFY(TForm1TestAccess::ComPort1(*m_form).connected());
        // The wrong credentials get 401, and no key is written even though the port is now open.
        QCOMPARE(testsupport::parseReply(testsupport::exchange(port, "GET /9695 HTTP/1.1\r\n" + bad + "\r\n")).status, 401);
        QCOMPARE(pty.readB(), QByteArray());
        // The query part is ignored, so the path still matches the key. The four key bytes then
        // arrive at the other end.
        QCOMPARE(testsupport::parseReply(testsupport::exchange(port, "GET /9695?x=1 HTTP/1.1\r\n" + good + "\r\n")).status, 204);
        QCOMPARE(pty.readB(4), QByteArray("9695"));
        // Extra characters after the key make the path a file name, which does not exist here, so
        // the answer is 404 and nothing is written.
        QCOMPARE(testsupport::parseReply(testsupport::exchange(port, "GET /9695x HTTP/1.1\r\n" + good + "\r\n")).status, 404);
        QCOMPARE(pty.readB(), QByteArray());
        m_form->btnServerOff->click();
        m_form->btnOpenPortClick();
    }

    // A root that is empty or separators only (stored so, or "/" left by Browse and Cancel on an
    // empty box) serves nothing and gets neither the sample page nor the web image.
    void rootOfSeparatorsOnlyServesAndWritesNothing_data()
    {
        QTest::addColumn<QString>("stored"); // the Root of the settings file
        QTest::addColumn<bool>("browseCancel");
        QTest::addColumn<QString>("shown");
        // Each row gives the Root stored in the settings file, whether Browse and Cancel is used
        // instead, and the text the box must show afterwards.
        QTest::newRow("stored /") << "/" << false << "/";
        QTest::newRow("stored //") << "//" << false << "//";
        // Browse and Cancel on an empty box leaves just "/", which must be treated like a stored
        // "/".
        QTest::newRow("empty box, Browse, Cancel") << "" << true << "/";
    }
    void rootOfSeparatorsOnlyServesAndWritesNothing()
    {
        QFETCH(QString, stored);
        QFETCH(bool, browseCancel);
        // The test checks the real file system root afterwards, so it first makes sure neither
        // file is there already. Otherwise the later checks would prove nothing.
        for (const char *f : {"/sample.htm", "/image1.jpg"})
            QVERIFY2(!QFile::exists(f), "the file system root holds a sample page or web image already");
        QTemporaryDir other;
        // A file outside any web root, asked for by its absolute path below, must be refused.
        QVERIFY(WriteBytes(other.filePath("secret.txt"), "secret"));
        // The form is destroyed before the settings file is written, so the restart reads the new
        // Root.
        m_form.reset();
        if (!browseCancel)
            IniFile(m_folder->ini).writeString("Video", "Root", stored);
        m_form = m_folder->start(); // the restart reads the stored root
        // The restarted form is a new object, so the loopback-only address source has to be set on
        // it again.
        TForm1TestAccess::LocalAddressSource(*m_form) = [] { return QStringList{QStringLiteral("127.0.0.1")}; };
        if (browseCancel) {
            m_form->edRoot->setText(stored);
            RejectDialogs cancel;
            m_form->btnBrowseRoot->click();
        }
        QFETCH(QString, shown);
        // QTRY_COMPARE lets the rejected chooser and the button's handling finish before the text
        // is read.
        QTRY_COMPARE(m_form->edRoot->text(), shown);
        m_form->btnBrowseRootExit();
        // A root that is only separators reaches the web settings as an empty Root.
        QCOMPARE(TForm1TestAccess::WebSettings(*m_form).copy()->Root, QString());

        m_form->edPort->setText(QString::number(freePort()));
        m_form->btnServerOn->click();
        QVERIFY(serverShownRunning(*m_form));
        m_form->tmrFramesTimer(); // the web image of a running server
        QVERIFY(!QFile::exists("/sample.htm"));
        QVERIFY(!QFile::exists("/image1.jpg"));
        const quint16 port = TForm1TestAccess::HTTPServer1(*m_form).boundPort();
        // An absolute path elsewhere, a system file and a climb with ".." each get 403.
        for (const QByteArray &path : {QFile::encodeName(other.filePath("secret.txt")), QByteArray("/etc/passwd"),
                                       QByteArray("/../etc/passwd")}) {
            const testsupport::HttpReply r = testsupport::parseReply(testsupport::exchange(port, "GET " + path + " HTTP/1.1\r\n\r\n"));
            QCOMPARE(r.status, 403);
        }
        // The sample page was never written, so asking for it gives 404.
        QCOMPARE(testsupport::parseReply(testsupport::exchange(port, "GET /sample.htm HTTP/1.1\r\n\r\n")).status, 404);
        m_form->btnServerOff->click();
    }

    // The real server's deadline: five clients whose bodies never come keep no sixth out, and
    // they are closed without an answer after about 10 s.
    void heldBodiesClosedAfterTenSeconds()
    {
        m_form->edPort->setText(QString::number(freePort()));
        m_form->btnServerOn->click();
        QVERIFY(serverShownRunning(*m_form));
        const quint16 port = TForm1TestAccess::HTTPServer1(*m_form).boundPort();
        // Five connections are held open at once. The sixth request below must still get through.
        int held[5];
        // The header promises 100 body bytes but only "ab" follows, so each connection waits for a
        // body that never completes.
        const QByteArray rq = "POST /sample.htm HTTP/1.1\r\nContent-Length: 100\r\n\r\nab";
        for (int &fd : held) {
            fd = testsupport::connectLoopback(port);
            QVERIFY(fd >= 0);
            // MSG_NOSIGNAL keeps a send to a closed socket from raising SIGPIPE in the test
            // process.
            QCOMPARE(::send(fd, rq.constData(), size_t(rq.size()), MSG_NOSIGNAL), ssize_t(rq.size()));
        }
        QElapsedTimer t;
        t.start();
        QByteArray reply;
        (void)QTest::qWaitFor([&] {
            // Repeats the exchange until a reply arrives, for up to 20 s.
            reply = testsupport::exchange(port, "GET /sample.htm HTTP/1.1\r\n\r\n");
            return !reply.isEmpty();
        }, 20000);
        QCOMPARE(testsupport::parseReply(reply).status, 200);
        // The sixth client must be answered within 5 s, well before the roughly 10 s deadline
        // frees the held ones. This shows the five do not block it.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        for (int fd : held) {
            bool closed = false;
            // Each held socket must close with no bytes sent back. readUntilClosed waits up to 15
            // s.
            QCOMPARE(testsupport::readUntilClosed(fd, 15000, &closed), QByteArray());
            QVERIFY(closed);
            // Each close must land between 8 s and 12.5 s after the timer started, around the 10 s
            // deadline. The first socket's wait usually covers the others, which close at about
            // the same time.
            QVERIFY2(t.elapsed() > 8000 && t.elapsed() < 12500, qPrintable(QString::number(t.elapsed())));
            ::close(fd);
        }
        m_form->btnServerOff->click();
    }

    // "Unable to assign address" and "Incorrect Password." are plain messages.
    void plainMessagesCarryTheInformationIcon()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Records what the watch saw, so it can be checked after the modal returns.
        struct Seen {
            QString text;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            int buttons = 0;
        } seen;
        auto watch = [&seen](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            seen = {box->text(), box->icon(), int(box->buttons().size())};
            // The box must offer Ok as its only standard button.
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            box->button(QMessageBox::Ok)->click();
        };
        // holder occupies a loopback port, and typing that port makes Server On fail with the
        // address message.
        http::HttpServer holder("other");
        holder.addBinding({"127.0.0.1", 0});
        holder.start();
        m_form->edPort->setText(QString::number(holder.boundPort()));
        testsupport::answerNextModal(watch);
        m_form->btnServerOn->click();
        QCOMPARE(seen.text, QString("Unable to assign address 127.0.0.1"));
        QCOMPARE(seen.icon, QMessageBox::Information);

        m_form->edPassword->setText("p");
        // The input dialog's handler arms the message-box watch before accepting. The "Incorrect
        // Password." box that the accept opens is therefore the one the watch answers.
        testsupport::answerNextModal([&](QWidget *w) {
            auto *d = qobject_cast<QInputDialog *>(w);
            QVERIFY(d);
            d->setTextValue("wrong");
            testsupport::answerNextModal(watch);
            d->accept();
        });
        m_form->cbShow->click();
        QTRY_COMPARE(seen.text, QString("Incorrect Password."));
        QCOMPARE(seen.icon, QMessageBox::Information);
        // After the refused password, cbShow ends unchecked.
        QVERIFY(!m_form->cbShow->isChecked());
    }

    void webSettingsFollowTheControls()
    {
        m_form->cbAuth->setChecked(true);
        m_form->edUsername->setText("u");
        m_form->edPassword->setText("p");
        m_form->edRoot->setText("/srv/web");
        m_form->edKey->setText("9695");
        m_form->cbEnableRemote->setChecked(true);
        // A snapshot of the web settings, taken after the controls changed, reflects every control
        // at once.
        const auto s = TForm1TestAccess::WebSettings(*m_form).copy();
        QVERIFY(s->Auth);
        QCOMPARE(s->Username, QString("u"));
        QCOMPARE(s->Password, QString("p"));
        // The root gains a trailing '/', just as WebRootFromText gives it.
        QCOMPARE(s->Root, QString("/srv/web/"));
        QCOMPARE(s->RemoteKey, QString("9695"));
        QVERIFY(s->Remote);
        // The extension is matched regardless of case, so ".JPG" still maps to image/jpeg.
        QCOMPARE(m_form->GetMIMEType("/srv/web/IMAGE1.JPG"), QString("image/jpeg"));
        // A name without an extension gets the generic type.
        QCOMPARE(m_form->GetMIMEType("/srv/web/notes"), QString("application/octet-stream"));
    }

private:
    // inet_pton with AF_INET returns 1 only for a dotted IPv4 address. It returns 0 for anything
    // else, so IPv6 or malformed text fails the check.
    static bool QHostAddressCheck(const QString &a)
    {
        in_addr out {};
        return inet_pton(AF_INET, a.toLatin1().constData(), &out) == 1;
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets of the form need.
QTEST_MAIN(TestWebControl)
#include "tst_web_control.moc"
