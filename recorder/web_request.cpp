/*
 * Turns an HTTP request into an outcome and answers it: first a credential check, then the
 * remote-key trigger path, then a file lookup under the configured web root. DecideWebRequest
 * chooses from the settings record and the request alone, using ResolveLocalPath to fold the
 * requested path into an absolute one. AnswerWebRequest maps each outcome onto the response,
 * serving the file or calling the key writer. Any exception is swallowed, leaving the response as
 * far as it had been filled.
 */
#include "web_request.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <vector>

namespace kestrune {

const char *const WebNotFoundBody = "<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";
const char *const WebAccessDeniedBody =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";
const char *const WebRealm = "Kestrune";

// Adds a trailing slash so the root joins the request path as a folder, e.g. "/srv/www" becomes
// "/srv/www/"; empty text stays empty.
QString WebRootFromText(const QString &text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('/')))
        return text;
    return text + QLatin1Char('/');
}

std::string ResolveLocalPath(const std::string &root, const std::string &requestPath)
{
    std::string joined = root + requestPath;
    // A relative result is placed under the process's current folder, in file-name encoding.
    if (joined.empty() || joined.front() != '/')
        joined = QFile::encodeName(QDir::currentPath()).toStdString() + "/" + joined;
    // The segments are views into joined, which stays alive until the output is built.
    std::vector<std::string_view> segments;
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty() || seg == ".")
            continue;
        // A ".." with nothing left to remove is dropped, so "/a/../../b" resolves to "/b" and
        // never climbs above the top.
        if (seg == "..") {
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
    // A trailing slash in the input survives, and an empty result becomes "/": root "/srv/" with
    // "docs/" gives "/srv/docs/".
    if (out.empty() || joined.back() == '/')
        out += '/';
    return out;
}

WebDecision DecideWebRequest(const WebSettingsRecord &s, const http::HttpRequest &request)
{
    // Each early return hands back d as default-constructed, with no local path set.
    WebDecision d;
    if (s.Auth && (request.username != s.Username.toStdString() || request.password != s.Password.toStdString())) {
        d.outcome = WebOutcome::AuthFailed;
        return d;
    }
    const std::string key = s.RemoteKey.toStdString();
    const std::string &path = request.path;
    // The trigger matches only the exact path "/" plus the key: for key "cam1", "/cam1" triggers
    // but "/cam1/" does not.
    if (s.Remote && path.size() == key.size() + 1 && path[0] == '/' && path.compare(1, std::string::npos, key) == 0) {
        d.outcome = WebOutcome::Trigger;
        return d;
    }
    // A path holding a NUL byte names no file.
    if (request.path.find('\0') != std::string::npos)
        return d;
    const std::string root = QFile::encodeName(s.Root).toStdString();
    d.localPath = ResolveLocalPath(root, request.path);
    struct stat st {};
    // A missing entry or anything that is not a regular file, such as a folder, keeps the default
    // outcome.
    if (::stat(d.localPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return d;
    // The check runs on the resolved path, so with root "/srv/www/" a request for "/../etc/passwd"
    // resolves to "/etc/passwd", fails the prefix test and is denied; an empty root denies every
    // file.
    d.outcome = (!root.empty() && d.localPath.compare(0, root.size(), root) == 0) ? WebOutcome::File
                                                                                  : WebOutcome::AccessDenied;
    return d;
}

void AnswerWebRequest(const WebSettingsRecord &settings, const http::MimeTable &types,
                      const http::HttpRequest &request, http::HttpResponse &response,
                      const std::function<void(const QString &key)> &writeKey)
{
    // Only the realm is set; the status stays as it was.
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
            // The 204 is set first and stands even if writing the key throws.
            try {
                if (writeKey)
                    writeKey(settings.RemoteKey);
            } catch (...) {
            }
            return;
        case WebOutcome::NotFound:
            response.status = 404;
            response.body = WebNotFoundBody;
            return;
        case WebOutcome::File:
            response.contentType = types.typeOf(d.localPath);
            response.serveFile(d.localPath);
            return;
        case WebOutcome::AccessDenied:
            AccessDenied();
            return;
        }
    } catch (...) {
    }
}

} // namespace kestrune
