// Any bytes as a request head, read as the server reads it, then the recorder's decision on the
// parsed request under a few web settings: nothing outside the web root is ever served, wrong
// credentials never get past authentication, and a request with two lengths, a length beside a
// transfer coding or two sets of credentials never reaches the handler.
#include "tests/fuzz/support.h"

#include "recorder/logic/web_request.h"

#include "platform/http/http_request.h"
#include "platform/http/http_server.h"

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
    // The reader's decision under a small limit (bits 3 to 7 of the mode; none: the server's own).
    const std::size_t limit = (mode >> 3) ? std::size_t(mode >> 3) * 16 : http::HttpServer::MaxHeadBytes;
    const http::HeadScan scan = http::ScanHead(buf, limit);
    if (scan.kind == http::HeadScan::Head && (scan.end > limit || scan.end != http::FindHeadEnd(buf.substr(0, scan.end))))
        fuzz::Fail("the reader took a head that is not one within the limit");
    if (scan.kind == http::HeadScan::TooLarge &&
        (buf.size() < limit || (scan.status != 400 && scan.status != 414 && scan.status != 431)))
        fuzz::Fail("a head within the limit was refused, or with another status");
    if (scan.kind == http::HeadScan::More && buf.size() >= limit)
        fuzz::Fail("the reader waits for more past the limit");
    // As the server reads it: the head with its empty line; any other text must parse as well.
    const http::ParsedHead parsed = http::ParseRequestHead(end == std::string_view::npos ? buf : buf.substr(0, end));
    std::string decoded;
    (void)http::DecodeBase64(buf, &decoded);
    if (parsed.refusal != 0 && (parsed.ok || parsed.refusal != 400))
        fuzz::Fail("a refusal other than 400");
    if (!parsed.ok)
        return 0;
    const http::HttpRequest &request = parsed.request;
    if (request.method != "GET" && request.method != "POST" && request.method != "HEAD")
        fuzz::Fail("a request with another method reached the handler");
    // Taken requests have one set of credentials and one body length.
    int authorizations = 0;
    const std::string *length = nullptr;
    bool transferEncoding = false;
    for (const auto &h : request.headers) {
        const QByteArray name = QByteArray::fromStdString(h.first).toLower();
        if (name == "authorization")
            ++authorizations;
        else if (name == "transfer-encoding")
            transferEncoding = true;
        else if (name == "content-length") {
            if (length && *length != h.second)
                fuzz::Fail("a request with two lengths reached the handler");
            length = &h.second;
        }
    }
    if (authorizations > 1)
        fuzz::Fail("a request with two Authorization headers reached the handler");
    if (length && transferEncoding)
        fuzz::Fail("a request with a length and a transfer coding reached the handler");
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
