#include "recorder/logic/font_charset.h"

namespace kestrune {

namespace {

struct CharSetRow {
    int charSet;
    QFontDatabase::WritingSystem ws;
};

// The first row of a writing system gives its number; the later ones only read back.
const CharSetRow kRows[] = {
    {0, QFontDatabase::Latin},                // ANSI
    {1, QFontDatabase::Any},                  // DEFAULT
    {2, QFontDatabase::Symbol},               // SYMBOL
    {128, QFontDatabase::Japanese},           // SHIFTJIS
    {129, QFontDatabase::Korean},             // HANGEUL
    {130, QFontDatabase::Korean},             // JOHAB
    {134, QFontDatabase::SimplifiedChinese},  // GB2312
    {136, QFontDatabase::TraditionalChinese}, // CHINESEBIG5
    {161, QFontDatabase::Greek},              // GREEK
    {162, QFontDatabase::Latin},              // TURKISH
    {163, QFontDatabase::Vietnamese},         // VIETNAMESE
    {177, QFontDatabase::Hebrew},             // HEBREW
    {178, QFontDatabase::Arabic},             // ARABIC
    {186, QFontDatabase::Latin},              // BALTIC
    {204, QFontDatabase::Cyrillic},           // RUSSIAN
    {222, QFontDatabase::Thai},               // THAI
    {238, QFontDatabase::Latin},              // EASTEUROPE
};

} // namespace

QFontDatabase::WritingSystem WritingSystemForCharSet(int charSet)
{
    for (const CharSetRow &row : kRows)
        if (row.charSet == charSet)
            return row.ws;
    return QFontDatabase::Any;
}

int CharSetForWritingSystem(QFontDatabase::WritingSystem ws)
{
    for (const CharSetRow &row : kRows)
        if (row.ws == ws)
            return row.charSet;
    return 1;
}

} // namespace kestrune
