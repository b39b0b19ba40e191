#pragma once
// What the server reads from a connection: the request line, the headers and the credentials.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct HttpRequest {
    std::string method;   // upper case: "GET", "POST" or "HEAD"
    std::string target;   // the request target as it stands on the request line
    std::string version;  // what follows the last blank of the request line
    std::string path;     // the decoded document path (bytes; see DecodeRequestPath)
    std::string username; // Basic credentials, both empty without them
    std::string password;
    // Basic credentials whose text is no Base64 (a letter outside the alphabet, padding inside):
    // user name and password are empty then, and they match no setting.
    bool credentialsMalformed = false;
    std::vector<std::pair<std::string, std::string>> headers; // names as sent, values trimmed

    // The first header of that name (letter case ignored), or nullptr.
    const std::string *header(std::string_view name) const;
};

// How the body after the headers is read (and discarded).
enum class BodyKind { None, Length, UntilClose };

struct ParsedHead {
    bool ok = false; // false: the connection is closed, without an answer unless refusal is set
    int refusal = 0; // with ok false: the status answered before the close (400), or 0
    HttpRequest request;
    BodyKind body = BodyKind::None;
    std::uint64_t contentLength = 0;
};

// Parses the request line and headers (the text up to, not including, the empty line).
// Lines may end in CR LF or LF alone; empty lines before the request line are skipped.
// A head whose length is not clear (two "Content-Length" values, or one beside
// "Transfer-Encoding") or that holds two "Authorization" headers is refused with 400.
ParsedHead ParseRequestHead(std::string_view head);

// The request target to the document path: an absolute target ("http://host/x") loses its scheme
// and host, the query is cut at the first "?", backslashes become slashes, then "%XX" its byte
// and "+" a blank, except from the first "=" on, which stays.
std::string DecodeRequestPath(std::string_view target);

// Strict Base64 (standard alphabet, "=" padding only at the end). False on any other text,
// including a length that is no multiple of four.
bool DecodeBase64(std::string_view text, std::string *out);

// The reason text of a status code ("OK", "No Content", ...).
const char *ReasonText(int status);

// Where the head ends in buf: the offset just past the empty line that follows the request line
// and headers (empty lines before the request line do not count), or npos when not yet there.
std::size_t FindHeadEnd(std::string_view buf);

// What the reader does with the bytes that arrived so far, at most limit bytes of head taken.
struct HeadScan {
    enum Kind { More, Head, TooLarge } kind = More;
    std::size_t end = 0; // Head: the offset just past the empty line
    int status = 0;      // TooLarge: 414 for a request line longer than the limit, else 431
                         // (400 when the limit holds nothing but line ends)
};
HeadScan ScanHead(std::string_view buf, std::size_t limit);

} // namespace http
