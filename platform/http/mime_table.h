#pragma once
// The table of file extensions and content types the web server answers with.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace http {

class MimeTable {
public:
    // The built-in pairs, then the system's registered types from systemTypesFile (lines
    // "type ext ext ..." as in /etc/mime.types), each replacing or adding its extension.
    // An empty or unreadable file adds nothing.
    explicit MimeTable(const std::string &systemTypesFile = "/etc/mime.types");

    // The content type of a path: its extension (from the last dot after the last "/"),
    // lower-cased, looked up; "application/octet-stream" when the table does not hold it.
    // Only reads: safe from several threads at once.
    std::string typeOf(std::string_view path) const;

    // The type of an extension such as ".jpg" (lower case), or empty text.
    std::string lookup(std::string_view extension) const;

    // The component's built-in list, in its order ("ext" with its dot, type).
    static const std::vector<std::pair<const char *, const char *>> &builtIn();

private:
    void add(std::string ext, std::string type, bool replace);
    std::unordered_map<std::string, std::string> m_types;
};

} // namespace http
