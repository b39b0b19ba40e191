#include "platform/ini/ini_file.h"

#include "platform/core/atomic_file.h"
#include "platform/core/error.h"
#include "platform/core/unique_fd.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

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

// The file's bytes: 0, ENOENT when there is no such file, or the error number of the failed open
// or read.
int readFile(const QString &path, QByteArray *data)
{
    data->clear();
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            data->clear();
            return error;
        }
        if (n == 0)
            return 0;
        data->append(buffer, qsizetype(n));
    }
}

Lines parse(QByteArray data)
{
    Lines l;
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

// *read says whether an existing file could be read whole (a write must not go ahead without it).
Lines load(const QString &path, bool *exists, bool *read = nullptr)
{
    QByteArray data;
    const int error = readFile(path, &data);
    *exists = error != ENOENT;
    if (read)
        *read = error == 0;
    return error ? Lines() : parse(std::move(data));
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

// All of data at offset 0, again after an interrupted call and after a short write. *size follows
// the file's size as the writes pass its end; *wrote says whether any byte went in.
bool pwriteAll(int fd, const QByteArray &data, off_t *size, bool *wrote)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
        *wrote = true;
        *size = std::max(*size, off_t(done));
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

// Turns the file, *size bytes long, into data without a moment where it holds anything else: data
// goes in with one write from the start; when data is the shorter, that write goes on with a blank
// line up to the old end, so the old tail is covered before the file is cut to data's length.
bool becomes(int fd, const QByteArray &data, off_t *size, bool *wrote)
{
    QByteArray bytes = data;
    const qsizetype pad = qsizetype(*size) - data.size();
    if (pad > 0) {
        const bool lineEnded = data.isEmpty() || data.endsWith('\n');
        bytes += lineEnded ? QByteArray(pad - 1, ' ') + '\n' : '\n' + QByteArray(pad - 1, ' ');
    }
    if (!pwriteAll(fd, bytes, size, wrote))
        return false;
    if (pad > 0) {
        if (::ftruncate(fd, off_t(data.size())) != 0)
            return false;
        *size = off_t(data.size());
    }
    return true;
}

enum class InPlace { Written, NotWritten, Damaged };

// Writes the new contents into the file itself, synced. At every moment the file holds the old
// contents or the new ones, at most followed by a blank line. The old contents are read first and
// kept, so a failure puts them back the same way; Damaged when even that fails.
InPlace rewriteInPlace(const QByteArray &target, const QByteArray &data)
{
    UniqueFd fd(::open(target.constData(), O_RDWR | O_CLOEXEC));
    struct stat st;
    QByteArray old;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !preadAll(fd.get(), qsizetype(st.st_size), &old))
        return InPlace::NotWritten;
    // Room for longer contents is taken first, past the end and without changing the file, so a
    // full disk fails before any old byte changes. A file system without it goes on without.
    if (data.size() > old.size()) {
        int r;
        do
            r = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(data.size()));
        while (r != 0 && errno == EINTR);
        if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return InPlace::NotWritten;
    }
    off_t size = off_t(old.size());
    bool wrote = false;
    if (becomes(fd.get(), data, &size, &wrote) && ::fsync(fd.get()) == 0)
        return fd.close() ? InPlace::Written : InPlace::NotWritten;
    if (!wrote)
        return InPlace::NotWritten; // not one byte changed
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat now;
        if (::fstat(fd.get(), &now) == 0)
            size = now.st_size;
        if (becomes(fd.get(), old, &size, &wrote) && ::fsync(fd.get()) == 0)
            return InPlace::NotWritten;
    }
    return InPlace::Damaged;
}

// Whether a replace that could not make its new file may write the old one in place: only when the
// folder refuses new files (or their owner or group), not when the system is short of something.
bool inPlaceServes(int error) { return error == -1 || error == EACCES || error == EPERM; }

} // namespace

struct IniFile::Contents {
    Lines lines;
};

IniFile::IniFile(QString path, const QByteArray &contents)
    : m_path(std::move(path)), m_copy(std::make_shared<const Contents>(Contents{parse(contents)}))
{
}

IniFile IniFile::ReadWhole(const QString &path)
{
    QByteArray data;
    const int error = readFile(path, &data);
    if (error && error != ENOENT)
        throw PlatformError(QStringLiteral("Cannot read file \"%1\". %2.").arg(path, SystemErrorText(error)));
    return IniFile(path, data);
}

IniFile IniFile::ReadWholeOrNothing(const QString &path, QString *error)
{
    error->clear();
    try {
        return ReadWhole(path);
    } catch (const PlatformError &e) {
        *error = e.text();
        return IniFile(path, QByteArray());
    }
}

std::optional<QString> IniFile::readString(const QString &section, const QString &key) const
{
    bool exists = false;
    const Lines fresh = m_copy ? Lines() : load(m_path, &exists);
    const Lines &l = m_copy ? m_copy->lines : fresh;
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
