#include "platform/ini/ini_file.h"

#include "platform/core/atomic_file.h"
#include "platform/core/error.h"
#include "platform/core/unique_fd.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file as raw lines, so that a write gives back every untouched line byte for byte.
struct Lines {
    QList<QByteArray> lines; // without their "\n", each with its own "\r" if it had one
    QByteArray eol = "\n";   // the file's own line end, used for new lines
    bool endsWithEol = true; // whether the last line had a line end
    QByteArray bom;          // a UTF-8 byte-order mark the file begins with, given back on writing
};

constexpr char kBom[] = "\xEF\xBB\xBF";

// A line's text. QString::fromUtf8 drops a byte-order mark at the start of what it decodes; inside
// a file only its very start has one (kept in Lines::bom), so here it is a character of the text.
QString utf8Text(const QByteArray &bytes)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(bytes);
}

// *read says whether an existing file could be read whole (a write must not go ahead without it).
Lines load(const QString &path, bool *exists, bool *read = nullptr)
{
    Lines l;
    QFile f(path);
    *exists = f.exists();
    if (read)
        *read = false;
    if (!*exists || !f.open(QIODevice::ReadOnly))
        return l;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Lines();
    if (read)
        *read = true;
    if (data.startsWith(kBom)) {
        l.bom = kBom;
        data.remove(0, 3);
    }
    if (data.isEmpty())
        return l;
    if (data.contains("\r\n"))
        l.eol = "\r\n";
    l.endsWithEol = data.endsWith('\n');
    l.lines = data.split('\n');
    if (l.endsWithEol)
        l.lines.removeLast();
    else if (l.eol == "\r\n" && !l.lines.last().endsWith('\r'))
        l.lines.last() += '\r'; // a missing last line end becomes the file's own at a write
    return l;
}

// The section name of a line "[name]", or nullopt for any other line.
std::optional<QString> sectionOf(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    const int close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return utf8Text(t.mid(1, close - 1)).trimmed();
}

bool isComment(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}

// The key name of a line "key=value", or nullopt for any other line.
std::optional<QString> keyOf(const QByteArray &line)
{
    if (isComment(line) || sectionOf(line))
        return std::nullopt;
    const int eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return utf8Text(line.left(eq)).trimmed();
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of the first section header with this name, or -1.
int findSection(const Lines &l, const QString &section)
{
    for (int i = 0; i < l.lines.size(); ++i) {
        const auto s = sectionOf(l.lines[i]);
        if (s && sameName(*s, section))
            return i;
    }
    return -1;
}

// Index of the line after the section's last line (the next header or the end of the file).
int sectionEnd(const Lines &l, int header)
{
    int i = header + 1;
    while (i < l.lines.size() && !sectionOf(l.lines[i]))
        ++i;
    return i;
}

int findKey(const Lines &l, int header, const QString &key)
{
    const int end = sectionEnd(l, header);
    for (int i = header + 1; i < end; ++i) {
        const auto k = keyOf(l.lines[i]);
        if (k && sameName(*k, key))
            return i;
    }
    return -1;
}

std::optional<qint64> parseInteger(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool hex = digit || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!(base == 10 ? digit : hex))
            return std::nullopt;
    }
    bool ok = false;
    qint64 v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    v = negative ? -v : v;
    // The profile calls read 32-bit integers: anything wider is no integer of theirs.
    if (v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return v;
}

// The crash-safe replace: a new file beside the old one, synced and renamed over it. Done only when
// the new file can look exactly like the old one (same owner, group and mode, no other links to
// the old one) and the folder lets us make it. 0, or the error number; *tried says whether it got
// as far as making the new file (-1 with *tried false: not tried, the old file needs it in place).
int replaceBeside(const QByteArray &target, const struct stat *old, const QByteArray &data, bool *tried)
{
    *tried = false;
    if (old && (old->st_nlink != 1 || old->st_uid != ::geteuid()))
        return -1;
    ReplaceOptions options;
    // A first file gets the usual mode (0666 less the user's mask).
    options.mode = old ? 0600 : 0666;
    options.sync = true;
    if (old)
        options.prepare = [old](int fd) {
            struct stat now;
            return ::fstat(fd, &now) == 0 && (now.st_gid == old->st_gid || ::fchown(fd, uid_t(-1), old->st_gid) == 0)
                   && ::fchmod(fd, old->st_mode & 07777) == 0;
        };
    return ReplaceFileAtomically(QFile::decodeName(target), data, options, tried);
}

// All of data at offset 0, again after an interrupted call and after a short write.
bool pwriteAll(int fd, const QByteArray &data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool preadAll(int fd, qsizetype size, QByteArray *out)
{
    out->resize(size);
    for (qsizetype done = 0; done < size;) {
        const ssize_t n = ::pread(fd, out->data() + done, size_t(size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

enum class InPlace { Written, NotWritten, Damaged };

// Writes the new contents into the file itself: one write from the start, the rest cut off,
// synced. The old contents are read first and kept, so a failure anywhere puts back the old bytes
// and the old length; Damaged when even that fails.
InPlace rewriteInPlace(const QByteArray &target, const QByteArray &data)
{
    UniqueFd fd(::open(target.constData(), O_RDWR | O_CLOEXEC));
    struct stat st;
    QByteArray old;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !preadAll(fd.get(), qsizetype(st.st_size), &old))
        return InPlace::NotWritten;
    const auto restore = [&] {
        for (int attempt = 0; attempt < 3; ++attempt) {
            struct stat now;
            if (::fstat(fd.get(), &now) != 0)
                continue;
            const bool same = now.st_size == off_t(old.size());
            if ((same || ::ftruncate(fd.get(), off_t(old.size())) == 0) && pwriteAll(fd.get(), old)
                && ::fsync(fd.get()) == 0)
                return InPlace::NotWritten;
        }
        return InPlace::Damaged;
    };
    // Room for longer contents is taken first, so a full disk fails before any old byte changes.
    if (data.size() > old.size() && ::posix_fallocate(fd.get(), 0, off_t(data.size())) != 0)
        return restore();
    if (!pwriteAll(fd.get(), data) || ::ftruncate(fd.get(), off_t(data.size())) != 0 || ::fsync(fd.get()) != 0)
        return restore();
    return fd.close() ? InPlace::Written : InPlace::NotWritten;
}

// Whether a replace that could not make its new file may write the old one in place: only when the
// folder refuses new files (or their owner or group), not when the system is short of something.
bool inPlaceServes(int error) { return error == -1 || error == EACCES || error == EPERM; }

} // namespace

std::optional<QString> IniFile::readString(const QString &section, const QString &key) const
{
    bool exists = false;
    const Lines l = load(m_path, &exists);
    const int header = findSection(l, section);
    if (header < 0)
        return std::nullopt;
    const int line = findKey(l, header, key);
    if (line < 0)
        return std::nullopt;
    const QByteArray &raw = l.lines[line];
    QString value = utf8Text(raw.mid(raw.indexOf('=') + 1)).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    if (value.size() > kMaxValueLength)
        value.truncate(kMaxValueLength);
    return value;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return readString(section, key).value_or(def);
}

std::optional<qint64> IniFile::readInteger(const QString &section, const QString &key) const
{
    const auto s = readString(section, key);
    if (!s)
        return std::nullopt;
    return parseInteger(*s);
}

qint64 IniFile::readInteger(const QString &section, const QString &key, qint64 def) const
{
    return readInteger(section, key).value_or(def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    const auto v = readInteger(section, key);
    return v ? *v != 0 : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const PlatformError failure(QStringLiteral("Unable to write to %1").arg(m_path));
    bool exists = false, read = false;
    Lines l = load(m_path, &exists, &read);
    // A file that is there but cannot be read would lose every other line.
    if (exists && !read)
        throw failure;
    // A line break in a value would add lines of its own to the file.
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    // A new line ends as the file's lines do; a changed line keeps its own line end.
    const QByteArray cr = l.eol == "\r\n" ? QByteArray("\r") : QByteArray();
    const QByteArray keyLine = key.toUtf8() + '=' + flat.toUtf8() + cr;

    const int header = findSection(l, section);
    if (header < 0) {
        l.lines.append('[' + section.toUtf8() + ']' + cr);
        l.lines.append(keyLine);
    } else {
        const int line = findKey(l, header, key);
        if (line >= 0) {
            const QByteArray &old = l.lines[line];
            // Keep the key's own spelling and what stands before the equals sign.
            const QByteArray updated =
                old.left(old.indexOf('=') + 1) + flat.toUtf8() + (old.endsWith('\r') ? QByteArray("\r") : QByteArray());
            if (updated == old)
                return; // the file already says so
            l.lines[line] = updated;
        } else {
            // After the section's last key (or its header), before trailing blank lines and comments.
            const int end = sectionEnd(l, header);
            int at = header + 1;
            for (int i = header + 1; i < end; ++i)
                if (keyOf(l.lines[i]))
                    at = i + 1;
            l.lines.insert(at, keyLine);
        }
    }

    if (exists) {
        const QFileInfo info(m_path);
        const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        // A read-only file stays read-only, also for a user whom the system would let replace it.
        if (!info.isFile() || !info.isWritable() || !(info.permissions() & writeBits))
            throw failure;
    }

    QByteArray data = l.bom;
    for (int i = 0; i < l.lines.size(); ++i) {
        data += l.lines[i];
        data += '\n';
    }

    // A link to the file is kept: the file it leads to is the one written.
    QByteArray target = QFile::encodeName(m_path);
    if (exists) {
        char *real = ::realpath(target.constData(), nullptr);
        if (!real)
            throw failure;
        target = real;
        std::free(real);
    }
    struct stat old;
    const bool haveOld = exists && ::stat(target.constData(), &old) == 0;
    if (exists && !haveOld)
        throw failure;
    bool tried = false;
    const int error = replaceBeside(target, haveOld ? &old : nullptr, data, &tried);
    if (error == 0)
        return;
    // A file in a folder we cannot write, or one that a rename would give another owner or cut from
    // its other links, is written where it stands. A replace that failed while writing (a full
    // disk), or for want of descriptors or room, is not tried again in place.
    if (tried || !haveOld || !inPlaceServes(error) || rewriteInPlace(target, data) != InPlace::Written)
        throw failure;
}

void IniFile::writeInteger(const QString &section, const QString &key, qint64 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
