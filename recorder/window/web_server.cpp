#include "recorder/window/form1.h"

#include "platform/widgets/password_edit.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

namespace kestrune {

// Runs on the request's connection thread: one copy of the web settings, then authentication,
// the trigger and the file, each ending the request (see AnswerWebRequest). The trigger's write
// queues for the port and gives up when the server stops or the port closes meanwhile.
void TForm1::HTTPServer1CommandGet(const http::HttpRequest &RequestInfo, http::HttpResponse &ResponseInfo)
{
    const std::shared_ptr<const WebSettingsRecord> settings = WebSettings.copy();
    AnswerWebRequest(*settings, IdMimeTable1, RequestInfo, ResponseInfo, [this](const QString &key) {
        ComPort1.writeQueuedKey(key, [this] { return HTTPServer1.stopping(); });
    });
}

QString TForm1::GetMIMEType(const QString &Path) const
{
    return QString::fromStdString(IdMimeTable1.typeOf(QFile::encodeName(Path).toStdString()));
}

void TForm1::PublishWebSettings()
{
    WebSettingsRecord r;
    r.Auth = cbAuth->isChecked();
    r.Username = edUsername->text();
    r.Password = edPassword->text();
    r.Root = WebRootFromText(edRoot->text());
    r.RemoteKey = edKey->text();
    r.Remote = cbEnableRemote->isChecked();
    WebSettings.publish(r);
}

} // namespace kestrune
