#pragma once
#include <QString>
#include <memory>
#include <optional>

// One INI file, read and written one key at a time with the rules of the classic profile-string
// calls: section and key names compare without regard to case; a value is read with blanks around
// it and one pair of enclosing single or double quotes removed, at most 2047 characters; a value is
// written as it stands; a write changes the key's line in place and keeps every other line; a new
// key goes at the end of its section, a new section at the end of the file; the first write creates
// the file. Every call reads the file afresh, unless the object is a copy read whole (ReadWhole); a
// UTF-8 byte-order mark at its start is passed over (and kept). A write replaces the file atomically
// (new file beside it, synced, renamed over it) when the folder allows it and the new file keeps the
// old one's owner, group, mode and links; otherwise the file itself is rewritten, synced, so that at
// every moment it holds the old contents or the new ones (a shorter new one at most followed by a
// blank line until it is cut), also when the write fails and the old contents are put back. A link
// is followed to its file. A failed write throws PlatformError("Unable to write to %s"). A write that
// would leave the key's line exactly as it is leaves the file untouched. Integers wider than 32 bits
// count as missing.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}
    // The file read whole, once: every read of the result comes from that copy (a write still reads
    // and writes the file, and leaves the copy as it was). A missing file gives an empty copy; a file
    // that is there but cannot be read throws PlatformError("Cannot read file "%s". %s.") with the
    // path and the system's text for the cause.
    static IniFile ReadWhole(const QString &path);
    // ReadWhole, but a file that cannot be read gives an empty copy and the error's text in *error
    // (left empty otherwise).
    static IniFile ReadWholeOrNothing(const QString &path, QString *error);
    // A copy holding contents, as if read whole from path.
    IniFile(QString path, const QByteArray &contents);
    const QString &path() const { return m_path; }

    // nullopt when the file, the section or the key is missing.
    std::optional<QString> readString(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal after "$", "0x" or "0X"; other text counts as missing.
    std::optional<qint64> readInteger(const QString &section, const QString &key) const;
    qint64 readInteger(const QString &section, const QString &key, qint64 def) const;
    // Read as an integer: any value other than 0 is true; text that is no integer counts as missing.
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint64 value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" / "0"

    static constexpr int kMaxValueLength = 2047;

private:
    struct Contents;
    QString m_path;
    std::shared_ptr<const Contents> m_copy; // null: every read goes to the file
};
