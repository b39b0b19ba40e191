/*
 * Runs the Web Server tab of the main form: the host list, starting and stopping the HTTP server,
 * the web root's sample page, the image name and the password box. The Server On button and the
 * automatic-start box both run FormActivate. It rebuilds the host list, binds and starts a stopped
 * server on the chosen host and port, and then sets the SERVER ACTIVE label and the On/Off buttons
 * from whether the server really runs.
 */
#include "recorder/window/form1.h"

#include "recorder/window/embedded_files.h"
#include "platform/core/error.h"
#include "platform/core/path_text.h"
#include "platform/core/swallowed.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/password_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kestrune {

void TForm1::GetLocalIP()
{
    // LocalAddressSource, when set, replaces the address lookup; the throw below leaves
    // FormActivate before any server state changes.
    const QStringList addresses = LocalAddressSource ? LocalAddressSource() : ResolveOwnHostAddresses();
    if (addresses.isEmpty())
        throw PlatformError(QStringLiteral("Cannot find the addresses of this computer"));
    cbLocalHost->clear();
    cbLocalHost->addItems(HostList(addresses));
    cbLocalHost->setCurrentText(DefaultHost(addresses));
}

// The server-control routine: activation, Server On, "Start server automatically", start-up.
void TForm1::FormActivate()
{
    GetLocalIP();
    // With automatic start ticked, On is forced, so each activation restarts a stopped server.
    if (cbServer->isChecked())
        btnServerOn->setChecked(true);
    if (btnServerOn->isChecked() && !HTTPServer1.active()) {
        const QString host = cbLocalHost->currentText();
        const qint64 port = PortFromText(edPort->text());
        HTTPServer1.clearBindings();
        bool started = false;
        // A port outside 0..65535, such as 99999, binds nothing and skips the start, so the
        // failure branch below runs.
        if (port >= 0 && port <= 65535) {
            HTTPServer1.addBinding({host.toStdString(), quint16(port)});
            try {
                HTTPServer1.start();
                started = true;
            } catch (...) {
                LogSwallowed("FormActivate: starting the server");
            }
        }
        // A failed start is undone: the server is stopped, errors from stopping are logged, and
        // its bindings are cleared for the next try.
        if (!started) {
            ShowMessageBox(this, QStringLiteral("Unable to assign address ") + host, QMessageBox::Information);
            try {
                HTTPServer1.stop();
            } catch (...) {
                LogSwallowed("FormActivate: stopping the server");
            }
            HTTPServer1.clearBindings();
        }
    } else if (!btnServerOn->isChecked()) {
        HTTPServer1.stop();
    }
    // The indicators follow the server, not the buttons, so a failed start flips the toggle back
    // to Off.
    const bool running = HTTPServer1.active();
    Label11->setVisible(running);
    (running ? btnServerOn : btnServerOff)->setChecked(true);
    ApplyFrameTimerRule();
}

void TForm1::btnServerOnClick() { FormActivate(); }

void TForm1::cbServerClick() { FormActivate(); }

void TForm1::btnServerOffClick()
{
    // Its destructor resets the indicators even when stop() throws; the exception still leaves the
    // handler.
    struct Indicators {
        TForm1 *f;
        ~Indicators()
        {
            f->Label11->setVisible(false);
            f->btnServerOff->setChecked(true);
        }
    } indicators{this};
    HTTPServer1.stop();
}

bool TForm1::ServerActive() const { return HTTPServer1.active(); }

void TForm1::WriteSamplePageIfMissing()
{
    // An empty root, or "/" alone, names no folder: nothing is written then.
    if (WebRootNamesNoFolder(edRoot->text()))
        return;
    const QString page = WithTrailingSeparator(edRoot->text()) + QStringLiteral("sample.htm");
    if (!QFileInfo::exists(page))
        WriteEmbeddedFile(page, EmbeddedSample(), false);
}

void TForm1::btnBrowseRootClick()
{
    const QString old = edRoot->text();
    const QString chosen = WithTrailingSeparator(GetFolder(this, old));
    edRoot->setText(chosen);
    if (chosen != old)
        WriteSamplePageIfMissing();
}

void TForm1::btnBrowseRootExit() { WriteSamplePageIfMissing(); }

void TForm1::edRootMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Buttons);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    edRoot->setToolTip(edRoot->text());
}

void TForm1::edImageExit()
{
    const QString name = ImageNameWithJpg(edImage->text());
    if (name != edImage->text())
        edImage->setText(name);
}

void TForm1::cbShowClick()
{
    if (!isVisible())
        return; // start-up sets the mask itself
    if (!cbShow->isChecked()) {
        edPassword->setPasswordChar(QLatin1Char('+'));
        return;
    }
    if (edPassword->text().isEmpty()) {
        edPassword->setPasswordChar(QChar());
        return;
    }
    // Revealing a non-empty password needs it typed again. An empty entry, such as the one a
    // cancelled dialog returns, unchecks the box without a message.
    const QString typed = QInputDialog::getText(this, QStringLiteral("Password..."), QStringLiteral("Type Password"),
                                                QLineEdit::Password, QString());
    if (typed == edPassword->text()) {
        edPassword->setPasswordChar(QChar());
        return;
    }
    if (!typed.isEmpty())
        ShowMessageBox(this, QStringLiteral("Incorrect Password."), QMessageBox::Information);
    cbShow->setChecked(false); // runs this routine again, which masks the box
}

} // namespace kestrune
