#pragma once
// How the recorder answers a web request, apart from any window: the web settings that the
// connection threads share, and the decision for one request.
#include "platform/core/unique_fd.h"
#include "platform/http/http_server.h"
#include "platform/http/mime_table.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kestrune {

// The six web settings as the connection threads see them.
struct WebSettingsRecord {
    bool Auth = false;
    QString Username;
    QString Password;
    QString Root; // the web root with a trailing "/"; empty when no root is set
    QString RemoteKey;
    bool Remote = false;
};

// Whether a web root text names no folder to serve or write into: empty, or separators only
// (a lone "/" would be the whole file system).
bool WebRootNamesNoFolder(const QString &text);

// The root as the settings record holds it: the text with "/" added when it lacks one; a text
// that names no folder becomes empty (and serves nothing).
QString WebRootFromText(const QString &text);

// The record that the main thread replaces whole and each request copies once.
class SharedWebSettings {
public:
    SharedWebSettings() : m_record(std::make_shared<const WebSettingsRecord>()) {}
    void publish(const WebSettingsRecord &record)
    {
        auto next = std::make_shared<const WebSettingsRecord>(record);
        std::lock_guard lk(m_lock);
        m_record.swap(next);
    }
    std::shared_ptr<const WebSettingsRecord> copy() const
    {
        std::lock_guard lk(m_lock);
        return m_record;
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const WebSettingsRecord> m_record;
};

enum class WebOutcome { AuthFailed, Trigger, NotFound, File, AccessDenied };

struct WebDecision {
    WebOutcome outcome = WebOutcome::NotFound;
    std::string localPath; // the resolved path (File and AccessDenied)
    // File: the file, opened by the decision and sent as it is (not reopened by path), and its
    // size. Not open when only a stat could look at it (no read right): serving it fails then.
    UniqueFd file;
    std::uint64_t size = 0;
};

// Root and request path joined, made absolute and normalised: "." segments dropped, ".." taking
// the segment before it away, repeated separators merged, a trailing "/" kept.
std::string ResolveLocalPath(const std::string &root, const std::string &requestPath);

// Authentication, the trigger, and the file the request names, in that order.
WebDecision DecideWebRequest(const WebSettingsRecord &settings, const http::HttpRequest &request);

// The fixed answer bodies.
extern const char *const WebNotFoundBody;     // 77 bytes
extern const char *const WebAccessDeniedBody; // 145 bytes, one carriage return
extern const char *const WebRealm;

// Fills the answer (or serves the file) for one request on its own settings copy. writeKey
// writes the remote-switch key to the serial port; its failure is ignored. Any other failure
// ends the answer quietly, in the state it has reached.
void AnswerWebRequest(const WebSettingsRecord &settings, const http::MimeTable &types,
                      const http::HttpRequest &request, http::HttpResponse &response,
                      const std::function<void(const QString &key)> &writeKey);

// The server-control helpers of the Web Server tab.

// The host list: the given addresses in their order, then "127.0.0.1".
QStringList HostList(const QStringList &addresses);
// The address to bind: the first address ("127.0.0.1" for "3.0.0.0").
QString DefaultHost(const QStringList &addresses);
// The IPv4 addresses that resolving the machine's own host name gives, in the resolver's order.
// Throws PlatformError when that fails or gives none.
QStringList ResolveOwnHostAddresses();
// The port text read as a whole number (a leading "$" or "0x" marks hexadecimal), or 80 when it
// is no whole number. The result may lie outside 0 to 65535.
qint64 PortFromText(const QString &text);
// The image name with the extension ".jpg" (replacing another, or added).
QString ImageNameWithJpg(const QString &name);

} // namespace kestrune
