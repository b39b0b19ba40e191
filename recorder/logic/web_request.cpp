/*
 * Decides and fills the answer to one web request: a failed login, the remote trigger, or a file
 * under the web root, served through the descriptor the decision opened. It also holds the Web
 * Server tab's helpers: the host list, the machine's own IPv4 addresses, port text parsing and the
 * ".jpg" image name. DecideWebRequest resolves the path with ResolveLocalPath, and
 * AnswerWebRequest turns its outcome into a status and body.
 */
#include "recorder/logic/web_request.h"

#include "platform/core/error.h"
#include "platform/core/path_text.h"
#include "platform/core/swallowed.h"

#include <QDir>
#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrune {

const char *const WebNotFoundBody = "<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";
const char *const WebAccessDeniedBody =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";
const char *const WebRealm = "Kestrune";

// An empty text passes too, since the loop never runs.
bool WebRootNamesNoFolder(const QString &text)
{
    for (QChar c : text)
        if (c != u'/')
            return false;
    return true;
}

QString WebRootFromText(const QString &text)
{
    // Unlike a folder box, a root that names no folder gives no root at all, not "/": an empty
    // setting serves nothing.
    return WebRootNamesNoFolder(text) ? QString() : WithTrailingSeparator(text);
}

// Example: root "/srv/www/" and request "/../etc/x" join to "/srv/www//../etc/x", and the ".."
// removes "www", giving "/srv/etc/x". The root prefix check in DecideWebRequest then rejects that
// path.
std::string ResolveLocalPath(const std::string &root, const std::string &requestPath)
{
    std::string joined = root + requestPath;
    // A relative join is anchored at the process's current folder before normalising.
    if (joined.empty() || joined.front() != '/')
        joined = QFile::encodeName(QDir::currentPath()).toStdString() + "/" + joined;
    std::vector<std::string_view> segments;
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty() || seg == ".")
            continue;
        if (seg == "..") {
            // A ".." at the top stays at the top rather than failing.
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    std::string out;
    for (std::string_view seg : segments) {
        out += '/';
        out += seg;
    }
    // Nothing left gives "/", and "/srv/www/" keeps its trailing slash.
    if (out.empty() || joined.back() == '/')
        out += '/';
    return out;
}

WebDecision DecideWebRequest(const WebSettingsRecord &s, const http::HttpRequest &request)
{
    WebDecision d;
    // Malformed credentials fail even when the parsed name and password would match.
    if (s.Auth && (request.credentialsMalformed || request.username != s.Username.toStdString() ||
                   request.password != s.Password.toStdString())) {
        d.outcome = WebOutcome::AuthFailed;
        return d;
    }
    if (s.Remote) {
        const std::string key = s.RemoteKey.toStdString();
        const std::string &path = request.path;
        // Only the exact path "/" followed by the key triggers; for key "ABC" that is "/ABC", four
        // characters.
        if (path.size() == key.size() + 1 && path[0] == '/' && path.compare(1, std::string::npos, key) == 0) {
            d.outcome = WebOutcome::Trigger;
            return d;
        }
    }
    // A path holding a NUL byte names no file.
    if (request.path.find('\0') != std::string::npos)
        return d;
    const std::string root = QFile::encodeName(s.Root).toStdString();
    d.localPath = ResolveLocalPath(root, request.path);
    // Example: with root "/srv/www/", "/srv/www/a.jpg" is in the root and "/srv/etc/x" is not.
    const bool inRoot = !WebRootNamesNoFolder(s.Root) && d.localPath.compare(0, root.size(), root) == 0;
    struct stat st {};
    if (inRoot) {
        // Opened once here and checked on the descriptor; the answer sends this very file. A
        // FIFO or device does not block the open and is turned away by the check.
        UniqueFd f(::open(d.localPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (f) {
            // A directory, FIFO or device opens but is not a regular file, so the answer is
            // NotFound.
            if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
                return d;
            d.outcome = WebOutcome::File;
            d.file = std::move(f);
            d.size = std::uint64_t(st.st_size);
            return d;
        }
        if (errno == ENOENT || errno == ENOTDIR)
            return d;
        // Not readable: a regular file still counts as found, and serving it fails later.
    }
    // Reached for paths outside the root, or an in-root file that could not be opened; only an
    // existing regular file gets past here.
    if (::stat(d.localPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return d;
    // Outside the root an existing file gives 403, never its contents; inside, a file without a
    // descriptor is served by path.
    d.outcome = inRoot ? WebOutcome::File : WebOutcome::AccessDenied;
    return d;
}

void AnswerWebRequest(const WebSettingsRecord &settings, const http::MimeTable &types,
                      const http::HttpRequest &request, http::HttpResponse &response,
                      const std::function<void(const QString &key)> &writeKey)
{
    auto AuthFailed = [&] { response.realm = WebRealm; };
    auto AccessDenied = [&] {
        response.body = WebAccessDeniedBody;
        response.status = 403;
    };
    try {
        const WebDecision d = DecideWebRequest(settings, request);
        switch (d.outcome) {
        case WebOutcome::AuthFailed:
            AuthFailed();
            return;
        case WebOutcome::Trigger:
            response.status = 204;
            // Caught on its own so a failing port write still leaves the 204 answer.
            try {
                if (writeKey)
                    writeKey(settings.RemoteKey);
            } catch (...) {
                LogSwallowed("AnswerWebRequest: writeKey");
            }
            return;
        case WebOutcome::NotFound:
            response.status = 404;
            response.body = WebNotFoundBody;
            return;
        case WebOutcome::File:
            response.contentType = types.typeOf(d.localPath);
            // With an open descriptor the size from fstat is sent; otherwise serving by path fails
            // as the decision foresaw.
            if (d.file)
                response.serveOpenFile(d.file.get(), d.size);
            else
                response.serveFile(d.localPath);
            return;
        case WebOutcome::AccessDenied:
            AccessDenied();
            return;
        }
    } catch (...) {
        LogSwallowed("AnswerWebRequest");
    }
}

QStringList HostList(const QStringList &addresses)
{
    return addresses + QStringList{QStringLiteral("127.0.0.1")};
}

QString DefaultHost(const QStringList &addresses)
{
    // front() is safe because HostList always holds at least the loopback address.
    const QString first = HostList(addresses).front();
    return first == QLatin1String("3.0.0.0") ? QStringLiteral("127.0.0.1") : first;
}

QStringList ResolveOwnHostAddresses()
{
    char name[256] = {};
    // Passing one byte less keeps the zero-filled last byte as a terminator even if the name is
    // cut short.
    if (::gethostname(name, sizeof name - 1) != 0)
        throw PlatformError(QStringLiteral("Cannot read the name of this computer"));
    addrinfo hints {};
    // Only IPv4 addresses are asked for, which is why every entry can be read as sockaddr_in
    // below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &list);
    if (rc != 0)
        throw PlatformError(QStringLiteral("Cannot find the addresses of %1: %2")
                                .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(gai_strerror(rc))));
    QStringList out;
    for (addrinfo *a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr, text, sizeof text);
        const QString address = QString::fromLatin1(text);
        // The resolver may list one address more than once; each is kept once, in first-seen
        // order.
        if (!out.contains(address))
            out.append(address);
    }
    ::freeaddrinfo(list);
    // A name that resolves to nothing is treated as failure, like a resolver error.
    if (out.isEmpty())
        throw PlatformError(QStringLiteral("Cannot find the addresses of %1").arg(QString::fromLocal8Bit(name)));
    return out;
}

qint64 PortFromText(const QString &text)
{
    // Leading blanks, a sign, "$" or "0x" for hexadecimal, then digits only.
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    // Examples: " 8080" gives 8080, "-5" gives -5, "$ff" gives 255, "0x1F" gives 31.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A text that is blank, only a sign, or only "$" or "0x" is no number and gives 80.
    if (i >= text.size())
        return 80;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        // Only ASCII digits count, so other scripts' digits and any trailing blank end in 80.
        const int d = text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                      : (base == 16 && text[i].toLower() >= u'a' && text[i].toLower() <= u'f')
                          ? text[i].toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0)
            return 80;
        value = value * base + d;
        // Checked after every digit, so the value never grows past 32 bits and cannot overflow
        // qint64.
        if (value > 0x7FFFFFFFLL)
            return 80;
    }
    return negative ? -value : value;
}

QString ImageNameWithJpg(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "dir.x/name" becomes "dir.x/name.jpg", and
    // "a/b.png" becomes "a/b.jpg".
    const QString stem = (dot > slash) ? name.left(dot) : name;
    const QString ext = (dot > slash) ? name.mid(dot) : QString();
    // The comparison is case-sensitive, so "x.JPG" becomes "x.jpg".
    return ext == QLatin1String(".jpg") ? name : stem + QStringLiteral(".jpg");
}

} // namespace kestrune
