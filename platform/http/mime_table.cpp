/*
 * Maps file extensions to content types. The constructor fills one map from the built-in pairs and
 * then from an optional system types file, whose entries override. Keys are always stored with a
 * leading dot and in lowercase. typeOf derives the key from a path and falls back to a generic
 * binary type, while lookup takes the key exactly as given and returns an empty string on a miss.
 */
#include "platform/http/mime_table.h"

#include <fstream>
#include <sstream>

namespace http {

// The list is a function-local static, built on the first call and then shared by every table that
// asks for it.
const std::vector<std::pair<const char *, const char *>> &MimeTable::builtIn()
{
    // The server component's own list; where an extension stands twice the first pair counts.
    static const std::vector<std::pair<const char *, const char *>> pairs = {
        {".aiff", "audio/x-aiff"},
        {".au", "audio/basic"},
        {".mid", "midi/mid"},
        {".mp3", "audio/x-mpg"},
        {".m3u", "audio/x-mpegurl"},
        {".qcp", "audio/vnd.qcelp"},
        {".ra", "audio/x-realaudio"},
        {".wav", "audio/x-wav"},
        {".gsm", "audio/x-gsm"},
        {".wax", "audio/x-ms-wax"},
        {".wma", "audio/x-ms-wma"},
        {".ram", "audio/x-pn-realaudio"},
        {".mjf", "audio/x-vnd.AudioExplosion.MjuiceMediaFile"},
        {".bmp", "image/bmp"},
        {".gif", "image/gif"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".jpe", "image/jpeg"},
        {".pict", "image/x-pict"},
        {".png", "image/x-png"},
        {".svg", "image/svg-xml"},
        {".tif", "image/x-tiff"},
        {".rf", "image/vnd.rn-realflash"},
        {".rp", "image/vnd.rn-realpix"},
        {".ico", "image/x-icon"},
        {".art", "image/x-jg"},
        {".pntg", "image/x-macpaint"},
        {".qtif", "image/x-quicktime"},
        {".sgi", "image/x-sgi"},
        {".targa", "image/x-targa"},
        {".xbm", "image/xbm"},
        {".psd", "image/x-psd"},
        {".pnm", "image/x-portable-anymap"},
        {".pbm", "image/x-portable-bitmap"},
        {".pgm", "image/x-portable-graymap"},
        {".ppm", "image/x-portable-pixmap"},
        {".rgb", "image/x-rgb"},
        {".xbm", "image/x-xbitmap"},
        {".xpm", "image/x-xpixmap"},
        {".xwd", "image/x-xwindowdump"},
        {".323", "text/h323"},
        {".xml", "text/xml"},
        {".uls", "text/iuls"},
        {".txt", "text/plain"},
        {".rtx", "text/richtext"},
        {".wsc", "text/scriptlet"},
        {".rt", "text/vnd.rn-realtext"},
        {".htt", "text/webviewhtml"},
        {".htc", "text/x-component"},
        {".vcf", "text/x-vcard"},
        {".avi", "video/x-msvideo"},
        {".flc", "video/flc"},
        {".mpeg", "video/x-mpeg2a"},
        {".mov", "video/quicktime"},
        {".rv", "video/vnd.rn-realvideo"},
        {".ivf", "video/x-ivf"},
        {".wm", "video/x-ms-wm"},
        {".wmp", "video/x-ms-wmp"},
        {".wmv", "video/x-ms-wmv"},
        {".wmx", "video/x-ms-wmx"},
        {".wvx", "video/x-ms-wvx"},
        {".rms", "video/vnd.rn-realvideo-secure"},
        {".asx", "video/x-ms-asf-plugin"},
        {".movie", "video/x-sgi-movie"},
        {".wmd", "application/x-ms-wmd"},
        {".wms", "application/x-ms-wms"},
        {".wmz", "application/x-ms-wmz"},
        {".p12", "application/x-pkcs12"},
        {".p7b", "application/x-pkcs7-certificates"},
        {".p7r", "application/x-pkcs7-certreqresp"},
        {".qtl", "application/x-quicktimeplayer"},
        {".rtsp", "application/x-rtsp"},
        {".swf", "application/x-shockwave-flash"},
        {".sit", "application/x-stuffit"},
        {".tar", "application/x-tar"},
        {".man", "application/x-troff-man"},
        {".urls", "application/x-url-list"},
        {".zip", "application/x-zip-compressed"},
        {".cdf", "application/x-cdf"},
        {".fml", "application/x-file-mirror-list"},
        {".fif", "application/fractals"},
        {".spl", "application/futuresplash"},
        {".hta", "application/hta"},
        {".hqx", "application/mac-binhex40"},
        {".doc", "application/msword"},
        {".pdf", "application/pdf"},
        {".p10", "application/pkcs10"},
        {".p7m", "application/pkcs7-mime"},
        {".p7s", "application/pkcs7-signature"},
        {".cer", "application/x-x509-ca-cert"},
        {".crl", "application/pkix-crl"},
        {".ps", "application/postscript"},
        {".sdp", "application/x-sdp"},
        {".setpay", "application/set-payment-initiation"},
        {".setreg", "application/set-registration-initiation"},
        {".smil", "application/smil"},
        {".ssm", "application/streamingmedia"},
        {".xfdf", "application/vnd.adobe.xfdf"},
        {".fdf", "application/vnd.fdf"},
        {".xls", "application/x-msexcel"},
        {".sst", "application/vnd.ms-pki.certstore"},
        {".pko", "application/vnd.ms-pki.pko"},
        {".cat", "application/vnd.ms-pki.seccat"},
        {".stl", "application/vnd.ms-pki.stl"},
        {".rmf", "application/vnd.rmf"},
        {".rm", "application/vnd.rn-realmedia"},
        {".rnx", "application/vnd.rn-realplayer"},
        {".rjs", "application/vnd.rn-realsystem-rjs"},
        {".rmx", "application/vnd.rn-realsystem-rmx"},
        {".rmp", "application/vnd.rn-rn_music_package"},
        {".rsml", "application/vnd.rn-rsml"},
        {".vsl", "application/x-cnet-vsl"},
        {".z", "application/x-compress"},
        {".tgz", "application/x-compressed"},
        {".dir", "application/x-director"},
        {".gz", "application/x-gzip"},
        {".uin", "application/x-icq"},
        {".hpf", "application/x-icq-hpf"},
        {".pnq", "application/x-icq-pnq"},
        {".scm", "application/x-icq-scm"},
        {".ins", "application/x-internet-signup"},
        {".iii", "application/x-iphone"},
        {".latex", "application/x-latex"},
        {".nix", "application/x-mix-transfer"},
        {".wbmp", "image/vnd.wap.wbmp"},
        {".wml", "text/vnd.wap.wml"},
        {".wmlc", "application/vnd.wap.wmlc"},
        {".wmls", "text/vnd.wap.wmlscript"},
        {".wmlsc", "application/vnd.wap.wmlscriptc"},
        {".css", "text/css"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".shtml", "server-parsed-html"},
        {".xml", "application/xml"},
        {".sgm", "text/sgml"},
        {".sgml", "text/sgml"},
    };
    return pairs;
}

void MimeTable::add(std::string ext, std::string type, bool replace)
{
    // Only ASCII capitals are folded, and other bytes pass unchanged. Keys are folded so that
    // typeOf, which folds the same way, matches ".JPG" against ".jpg".
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // With replace false, emplace leaves an existing key alone. That is how the first built-in
    // pair for an extension wins, while a later duplicate such as ".xml" is dropped.
    if (replace)
        m_types[ext] = std::move(type);
    else
        m_types.emplace(std::move(ext), std::move(type));
}

MimeTable::MimeTable(const std::string &systemTypesFile)
{
    for (const auto &[ext, type] : builtIn())
        add(ext, type, false);
    // An empty file name means built-in types only.
    if (systemTypesFile.empty())
        return;
    // If the file cannot be opened, the stream is already failed and getline ends the loop at
    // once, so the table keeps just the built-ins and nothing is reported.
    std::ifstream in(systemTypesFile);
    std::string line;
    while (std::getline(in, line)) {
        // Everything from '#' on is a comment. For example, "text/plain txt asc # notes" leaves
        // "text/plain txt asc", which gives type "text/plain" with extensions "txt" and "asc".
        std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string type, ext;
        // Blank and comment-only lines yield no word and are skipped. A line holding only a type
        // adds nothing.
        if (!(words >> type))
            continue;
        // Extensions in the file have no dot, so one is prepended. Replacing lets the file
        // override built-ins, and a later line override an earlier one for the same extension.
        while (words >> ext)
            add("." + ext, type, true);
    }
}

std::string MimeTable::lookup(std::string_view extension) const
{
    // The key is matched as given, with no case folding and no dot added, so callers must pass the
    // stored form, such as ".png".
    auto it = m_types.find(std::string(extension));
    return it == m_types.end() ? std::string() : it->second;
}

std::string MimeTable::typeOf(std::string_view path) const
{
    // Only the last path component is searched for a dot. In "/a.b/README" the name is "README"
    // with no dot, so the result is the fallback rather than a bogus ".b/README".
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot counts: "archive.tar.gz" gives ".gz", and ".htaccess" gives ".htaccess" itself.
    // For "file." the key is ".", which has no entry, so the fallback is returned.
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string ext(name.substr(dot));
        // For example, "photo.JPG" folds to ".jpg", which maps to "image/jpeg".
        for (char &c : ext)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        auto it = m_types.find(ext);
        if (it != m_types.end())
            return it->second;
    }
    // This is reached both when the name has no dot and when its extension is not in the table.
    return "application/octet-stream";
}

} // namespace http
