/*
 * Converts text to Windows-1252 one code point at a time. Code points below 0x80 and from 0xA0 to
 * 0xFF map to the byte of the same value, the 0x80 to 0x9F bytes come from a table, and every
 * other code point is refused. Surrogate pairs are joined first, so a refused character is
 * reported whole.
 */
#include "platform/serial/code_page_1252.h"

namespace {

// The characters of bytes 0x80 to 0x9F; 0 where the page has none.
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int byteOf(char32_t c)
{
    // Code points 0x80 to 0x9F fall through to the table and are refused unless the table lists
    // them.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

std::optional<QByteArray> ToWindows1252(const QString &text, QString *refused)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        // A lone surrogate stays a single unit and is refused, because byteOf finds no byte for
        // it. A pair becomes one code point above 0xFFFF, which is also refused.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        const int b = byteOf(c);
        if (b < 0) {
            if (refused)
                *refused = text.mid(i, units);
            return std::nullopt;
        }
        out.append(char(b));
        // Skips the low surrogate of a pair that was just consumed.
        i += units - 1;
    }
    return out;
}

QString KeyCharacterRefusedText(const QString &character)
{
    return QStringLiteral("The key cannot hold \"%1\": the serial port sends only characters of the "
                          "Windows-1252 code page.")
        .arg(character);
}
