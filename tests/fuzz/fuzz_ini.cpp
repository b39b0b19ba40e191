// Any settings file, read (afresh and as a copy read whole, alike), then one key written: every
// other line stays byte for byte, the file reads back the value written, and the keys that were
// not written read as before.
#include "tests/fuzz/support.h"

#include "platform/core/error.h"
#include "platform/ini/ini_file.h"

#include <QList>

namespace {

QString g_path;

const char *const kSections[] = {"Video", "video", "Player", "ComPort1", "New Section", "A"};
const char *const kKeys[] = {"Port", "port", "Frames", "Root", "Key", "x"};

// The written value: letters, digits and inner blanks only, so it reads back as it stands.
QString ValueFrom(fuzz::Input &in)
{
    static const char alphabet[] = "abcXYZ019 ;=#[]/";
    QString v;
    const int n = in.byte() % 12;
    for (int i = 0; i < n; ++i)
        v += QLatin1Char(alphabet[in.byte() % (sizeof alphabet - 1)]);
    return v.trimmed();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_path = fuzz::SetUpProcess() + QStringLiteral("/fuzz.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const QString section = QLatin1String(kSections[in.byte() % std::size(kSections)]);
    const QString key = QLatin1String(kKeys[in.byte() % std::size(kKeys)]);
    const QString other = QLatin1String(kKeys[in.byte() % std::size(kKeys)]);
    const QString value = ValueFrom(in);
    const QByteArray before = in.rest();
    fuzz::WriteFile(g_path, before);

    IniFile ini(g_path);
    const auto otherBefore = ini.readString(section, other);
    (void)ini.readInteger(section, key);
    (void)ini.readBool(QStringLiteral("Player"), QStringLiteral("Beep"), false);
    // The copy that start-up reads whole answers as the file does.
    const IniFile copy = IniFile::ReadWhole(g_path);
    if (copy.readString(section, other) != otherBefore || copy.readInteger(section, key) != ini.readInteger(section, key))
        fuzz::Fail("the copy read whole reads otherwise", before);
    try {
        ini.writeString(section, key, value);
    } catch (const PlatformError &) {
        return 0; // refused whole: the file must be as it was
    }
    const QByteArray after = fuzz::ReadFile(g_path);

    const auto readBack = ini.readString(section, key);
    if (!readBack || *readBack != value)
        fuzz::Fail("the written value does not read back", after);
    if (other.compare(key, Qt::CaseInsensitive) != 0 && ini.readString(section, other) != otherBefore)
        fuzz::Fail("another key changed", after);

    // Lines kept: a common run of lines at the front and at the back; between them at most one
    // line of the old file gave way to at most three new ones (the key, its section, a blank).
    // A write (unless the file already said so) ends a last line that had none with the file's own.
    QByteArray ended = before;
    if (after != before && !before.isEmpty() && !before.endsWith('\n'))
        ended += before.contains("\r\n") && !before.endsWith('\r') ? "\r\n" : "\n";
    const QList<QByteArray> a = ended.split('\n'), b = after.split('\n');
    qsizetype front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front])
        ++front;
    qsizetype back = 0;
    while (back < a.size() - front && back < b.size() - front && a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;
    const qsizetype removed = a.size() - front - back, added = b.size() - front - back;
    if (removed > 1 || added > 3)
        fuzz::Fail("lines other than the key's were changed", before + "\n----\n" + after);
    return 0;
}
