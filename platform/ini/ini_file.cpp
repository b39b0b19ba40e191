#include "platform/ini/ini_file.h"

#include "platform/core/error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The file as raw lines, so that a write gives back every untouched line byte for byte.
struct Lines {
    QList<QByteArray> lines; // without their "\n", each with its own "\r" if it had one
    QByteArray eol = "\n";   // the file's own line end, used for new lines
    bool endsWithEol = true; // whether the last line had a line end
};

Lines load(const QString &path, bool *exists)
{
    Lines l;
    QFile f(path);
    *exists = f.exists();
    if (!*exists || !f.open(QIODevice::ReadOnly))
        return l;
    const QByteArray data = f.readAll();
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
    return QString::fromUtf8(t.mid(1, close - 1)).trimmed();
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
    return QString::fromUtf8(line.left(eq)).trimmed();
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
    const qint64 v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return negative ? -v : v;
}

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
    QString value = QString::fromUtf8(raw.mid(raw.indexOf('=') + 1)).trimmed();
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
    bool exists = false;
    Lines l = load(m_path, &exists);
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

    QByteArray data;
    for (int i = 0; i < l.lines.size(); ++i) {
        data += l.lines[i];
        data += '\n';
    }

    // Unbuffered, so that a write the disk refuses is seen before the rename, never after.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failure;
    if (out.write(data) != data.size()) {
        out.cancelWriting();
        throw failure;
    }
    if (exists)
        out.setPermissions(QFile::permissions(m_path));
    if (!out.commit())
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
