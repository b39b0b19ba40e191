// Any bytes as a request head, read as the server reads it, then the recorder's decision on the
// parsed request under a few web settings: nothing outside the web root is ever served, and wrong
// credentials never get past authentication.
#include "tests/fuzz/support.h"

#include "recorder/logic/web_request.h"

#include "platform/http/http_request.h"

#include <QDir>
#include <QFile>
#include <string_view>

using namespace kestrune;

namespace {
QString g_root; // with its trailing "/"
std::string g_rootBytes;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString dir = fuzz::SetUpProcess();
    g_root = dir + QStringLiteral("/www/");
    QDir().mkpath(g_root + QStringLiteral("sub"));
    fuzz::WriteFile(g_root + QStringLiteral("hello.txt"), "hello\n");
    fuzz::WriteFile(g_root + QStringLiteral("image1.jpg"), "\xff\xd8\xff\xd9");
    fuzz::WriteFile(g_root + QStringLiteral("sub/a b.htm"), "<p>a</p>");
    fuzz::WriteFile(dir + QStringLiteral("/secret.txt"), "outside the root");
    fuzz::WriteFile(dir + QStringLiteral("/www-other.txt"), "beside the root");
    g_rootBytes = QFile::encodeName(g_root).toStdString();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view buf(reinterpret_cast<const char *>(data) + 1, size - 1);
    const uint8_t mode = data[0];

    const std::size_t end = http::FindHeadEnd(buf);
    if (end != std::string_view::npos && end > buf.size())
        fuzz::Fail("the head ends past the buffer");
    // As the server reads it: the head with its empty line; any other text must parse as well.
    const http::ParsedHead parsed = http::ParseRequestHead(end == std::string_view::npos ? buf : buf.substr(0, end));
    std::string decoded;
    (void)http::DecodeBase64(buf, &decoded);
    if (!parsed.ok)
        return 0;
    const http::HttpRequest &request = parsed.request;
    if (request.method != "GET" && request.method != "POST" && request.method != "HEAD")
        fuzz::Fail("a request with another method reached the handler");
    (void)request.header("Authorization");
    (void)http::DecodeRequestPath(request.target);

    kestrune::WebSettingsRecord s;
    s.Auth = mode & 1;
    s.Username = QStringLiteral("user");
    s.Password = QStringLiteral("pa:ss");
    s.Remote = mode & 2;
    s.RemoteKey = QStringLiteral("switch");
    s.Root = (mode & 4) ? QString() : g_root;
    const kestrune::WebDecision d = kestrune::DecideWebRequest(s, request);

    const bool credentialsRight = request.username == "user" && request.password == "pa:ss";
    if (s.Auth && !credentialsRight && d.outcome != kestrune::WebOutcome::AuthFailed)
        fuzz::Fail("wrong credentials got past authentication");
    if (d.outcome == kestrune::WebOutcome::File) {
        if (s.Root.isEmpty() || d.localPath.compare(0, g_rootBytes.size(), g_rootBytes) != 0)
            fuzz::Fail("a file outside the web root was served", QByteArray::fromStdString(d.localPath));
        if (d.localPath.find("/../") != std::string::npos || d.localPath.find("/./") != std::string::npos)
            fuzz::Fail("a served path holds a dot segment", QByteArray::fromStdString(d.localPath));
    }
    return 0;
}
