/*
 * Turns the raw bytes of a request into an HttpRequest. ScanHead uses FindHeadEnd to decide
 * whether the buffered bytes hold a whole head, need more bytes, or exceed the limit, and in that
 * last case it picks the status. ParseRequestHead then splits the head into lines and reads the
 * request line and headers. It refuses unclear framing or repeated credentials, decodes Basic
 * credentials with DecodeBase64, derives the path with DecodeRequestPath, and chooses how the body
 * is read. Case is ignored only for ASCII letters.
 */
#include "platform/http/http_request.h"

#include <algorithm>

namespace http {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Only ASCII letters are folded, so every other byte must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Only blanks and tabs are stripped; other whitespace stays.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Standard alphabet order: A–Z give 0–25, a–z give 26–51, digits give 52–61, then "+" and "/"; "="
// and anything else give -1.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Splits the head into lines, each without its CR LF or LF.
std::vector<std::string_view> splitLines(std::string_view head)
{
    std::vector<std::string_view> lines;
    // A last line without LF is kept, and a head ending in LF yields no extra empty line, because
    // the loop stops once head is empty.
    while (!head.empty()) {
        std::size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        head.remove_prefix(nl + 1);
    }
    return lines;
}

} // namespace

const std::string *HttpRequest::header(std::string_view name) const
{
    for (const auto &h : headers)
        if (equalsNoCase(h.first, name))
            return &h.second;
    return nullptr;
}

// For "\r\nGET / HTTP/1.1\r\n\r\n", the first empty line is skipped because requestLine is still
// false, and the result is 20, the offset just past the final LF.
std::size_t FindHeadEnd(std::string_view buf)
{
    std::size_t pos = 0;
    bool requestLine = false; // a line that is not empty came already
    while (true) {
        std::size_t nl = buf.find('\n', pos);
        if (nl == std::string_view::npos)
            return std::string_view::npos;
        std::size_t len = nl - pos;
        if (len > 0 && buf[nl - 1] == '\r')
            --len;
        if (len != 0)
            requestLine = true;
        else if (requestLine)
            return nl + 1;
        pos = nl + 1;
    }
}

HeadScan ScanHead(std::string_view buf, std::size_t limit)
{
    HeadScan scan;
    // Only the first limit bytes are searched, so a head that ends beyond the limit counts as too
    // large even when it has all arrived.
    const std::string_view taken = buf.substr(0, std::min(buf.size(), limit));
    const std::size_t end = FindHeadEnd(taken);
    if (end != std::string_view::npos) {
        scan.kind = HeadScan::Head;
        scan.end = end;
        return scan;
    }
    if (buf.size() < limit)
        return scan;
    scan.kind = HeadScan::TooLarge;
    // With limit 8, "GET /abcdef" has no LF after its start and gets 414; "GET /\nA: bbbb" is cut
    // to "GET /\nA:", which holds an LF, and gets 431.
    const std::size_t start = taken.find_first_not_of("\r\n");
    if (start == std::string_view::npos)
        scan.status = 400;
    else
        scan.status = taken.find('\n', start) == std::string_view::npos ? 414 : 431;
    return scan;
}

std::string DecodeRequestPath(std::string_view target)
{
    // Absolute form: the path begins at the first "/" after the host ("/" when there is none).
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (target.size() >= scheme.size() && equalsNoCase(target.substr(0, scheme.size()), scheme)) {
            target.remove_prefix(scheme.size());
            const std::size_t end = target.find_first_of("/?");
            target = end == std::string_view::npos || target[end] == '?' ? std::string_view("/") : target.substr(end);
            break;
        }
    }
    std::string_view path = target.substr(0, target.find('?'));
    std::string raw(path);
    std::replace(raw.begin(), raw.end(), '\\', '/');
    // The "=" is looked for before any %XX is decoded, so an encoded "%3D" does not stop decoding.
    std::size_t eq = raw.find('=');
    std::size_t end = eq == std::string::npos ? raw.size() : eq;
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < end; ++i) {
        char c = raw[i];
        if (c == '%') {
            // A "%" without two hex digits before end stays as it is: "/a%2" stays "/a%2", while
            // "/a%41+b" gives "/aA b".
            int hi = i + 1 < end ? hexValue(raw[i + 1]) : -1;
            int lo = i + 2 < end ? hexValue(raw[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(c == '+' ? ' ' : c);
    }
    out.append(raw, end, std::string::npos);
    return out;
}

bool DecodeBase64(std::string_view text, std::string *out)
{
    out->clear();
    if (text.size() % 4 != 0)
        return false;
    out->reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // "=" counts as padding only in the last quartet, and only in its third or fourth
            // place. So "QQ==" gives the single byte "A", while "QQ=A" is refused at its "A".
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) // data after padding
                return false;
            v[k] = base64Value(c);
            if (v[k] < 0)
                return false;
        }
        // The four 6-bit values make 24 bits, written high byte first; each padding sign drops one
        // trailing byte.
        unsigned n = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
        out->push_back(char(n >> 16));
        if (pad < 2)
            out->push_back(char(n >> 8 & 0xFF));
        if (pad < 1)
            out->push_back(char(n & 0xFF));
    }
    return true;
}

ParsedHead ParseRequestHead(std::string_view head)
{
    ParsedHead result;
    std::vector<std::string_view> lines = splitLines(head);
    const auto requestLine = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !l.empty(); });
    // Leading empty lines are removed, so lines.front() is the request line.
    lines.erase(lines.begin(), requestLine);
    if (lines.empty())
        return result;

    // The request line splits at its last blank; the method ends at its first blank.
    std::string_view line = lines.front();
    // "GET /a b HTTP/1.1" gives version "HTTP/1.1", method "GET" and target "/a b"; "GET HTTP/1.1"
    // gives an empty target.
    std::size_t last = line.rfind(' ');
    if (last == std::string_view::npos)
        return result;
    HttpRequest &req = result.request;
    req.version = std::string(line.substr(last + 1));
    std::string_view front = line.substr(0, last);
    std::size_t first = front.find(' ');
    std::string_view method = front.substr(0, first);
    req.target = first == std::string_view::npos ? std::string() : std::string(front.substr(first + 1));
    req.method.resize(method.size());
    // Upper-cased before the check, so "get" passes as GET; any other method returns with ok false
    // and no refusal.
    std::transform(method.begin(), method.end(), req.method.begin(), upper);
    if (req.method != "GET" && req.method != "POST" && req.method != "HEAD")
        return result;
    req.path = DecodeRequestPath(req.target);

    // Lines without a colon are skipped, and the first empty line ends the headers.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        if (l.empty())
            break;
        std::size_t colon = l.find(':');
        if (colon == std::string_view::npos)
            continue;
        req.headers.emplace_back(std::string(trim(l.substr(0, colon))), std::string(trim(l.substr(colon + 1))));
    }

    // Where the body's end or the credentials are not clear, the request is refused.
    int authorizations = 0;
    const std::string *length = nullptr;
    bool lengths = false;          // two "Content-Length" values that differ
    bool transferEncoding = false;
    for (const auto &h : req.headers) {
        if (equalsNoCase(h.first, "Authorization")) {
            ++authorizations;
        } else if (equalsNoCase(h.first, "Transfer-Encoding")) {
            transferEncoding = true;
        } else if (equalsNoCase(h.first, "Content-Length")) {
            // lengths turns true only when a Content-Length differs from the one before it, so
            // repeated equal values pass.
            lengths = lengths || (length && *length != h.second);
            length = &h.second;
        }
    }
    if (authorizations > 1 || lengths || (length && transferEncoding)) {
        result.refusal = 400;
        return result;
    }

    if (const std::string *auth = req.header("Authorization")) {
        std::string_view value = *auth;
        std::size_t blank = value.find(' ');
        std::string_view scheme = value.substr(0, blank);
        std::string_view rest = blank == std::string_view::npos ? std::string_view() : trim(value.substr(blank + 1));
        // A scheme other than Basic, or a credential text whose length is no multiple of four,
        // returns with ok false and no refusal: the connection is closed unanswered.
        if (!equalsNoCase(scheme, "Basic"))
            return result;
        if (rest.size() % 4 != 0)
            return result;
        std::string decoded;
        // The user name is everything before the first colon, so "a:b:c" gives user "a" and
        // password "b:c".
        if (DecodeBase64(rest, &decoded)) {
            std::size_t colon = decoded.find(':');
            req.username = decoded.substr(0, colon);
            req.password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
        } else {
            req.credentialsMalformed = true;
        }
    }

    // A length that is no number (a sign, letters, nothing) counts as no body, for a POST too.
    // A number too large to hold is kept at the largest: the request deadline ends its wait.
    if (const std::string *len = req.header("Content-Length")) {
        if (!len->empty() && std::all_of(len->begin(), len->end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::uint64_t n = 0;
            for (char c : *len) {
                const unsigned d = unsigned(c - '0');
                // This saturates instead of wrapping: once n exceeds (UINT64_MAX - d) / 10, the
                // result n * 10 + d would no longer fit.
                n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
            }
            result.body = BodyKind::Length;
            result.contentLength = n;
        }
    } else if (req.method == "POST") {
        result.body = BodyKind::UntilClose;
    }
    result.ok = true;
    return result;
}

const char *ReasonText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    // Codes not listed get an empty text.
    default: return "";
    }
}

} // namespace http
