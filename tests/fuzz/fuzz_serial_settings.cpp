// Any serial-port section: it loads (or fails with its one message), and what is stored from it
// loads back as the same settings.
#include "tests/fuzz/support.h"

#include "platform/core/error.h"
#include "platform/ini/ini_file.h"
#include "platform/serial/serial_settings.h"

#include <QFile>

namespace {
QString g_path, g_copy;
const QString kSection = QStringLiteral("ComPort1");

// A value is written on one line, its line breaks as blanks.
QString AsWritten(QString v) { return v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); }

// A value is read with blanks and one pair of quotes taken off: a port name that quotes kept
// blanks in, or that is quoted itself, reads back shorter.
bool ChangesOnRead(const QString &v)
{
    const bool quoted = v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front();
    return quoted || v.trimmed() != v;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString dir = fuzz::SetUpProcess();
    g_path = dir + QStringLiteral("/serial.ini");
    g_copy = dir + QStringLiteral("/serial-copy.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteFile(g_path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    SerialSettings loaded;
    try {
        LoadSerialSettings(IniFile(g_path), kSection, loaded);
    } catch (const PlatformError &e) {
        if (e.text() != QLatin1String("Failed to load settings"))
            fuzz::Fail("an unexpected load error", e.text().toUtf8());
        return 0;
    }
    (void)loaded.bitsPerSecond();

    // Stored into the same file (as the program does at close) and into a fresh one.
    for (const QString &path : {g_path, g_copy}) {
        QFile::remove(g_copy);
        IniFile ini(path);
        StoreSerialSettings(ini, kSection, loaded);
        SerialSettings again;
        LoadSerialSettings(IniFile(path), kSection, again);
        SerialSettings expected = loaded;
        expected.port = AsWritten(loaded.port);
        if (ChangesOnRead(expected.port))
            again.port = expected.port;
        if (!(again == expected))
            fuzz::Fail("stored settings load back differently", fuzz::ReadFile(path));
    }
    return 0;
}
