#pragma once
#include <QFontDatabase>

// The overlay font's character set is stored as a Windows character-set number (0 ANSI, 161 Greek,
// 204 Russian...); the font dialog offers writing systems. These map one to the other.

namespace kestrune {

// The writing system that shows a stored character set; Any for a number with none of its own.
QFontDatabase::WritingSystem WritingSystemForCharSet(int charSet);

// The character set stored for a chosen writing system; 1 (the default character set) for a
// writing system that has no Windows number.
int CharSetForWritingSystem(QFontDatabase::WritingSystem ws);

} // namespace kestrune
