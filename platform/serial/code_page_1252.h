#pragma once
// Windows-1252, the single-byte code page in which the remote-switch key goes out.
#include <QByteArray>
#include <QString>
#include <optional>

// One byte per character; nullopt when a character has no byte in the page. *refused then
// holds that character (a whole code point, also outside the basic plane).
std::optional<QByteArray> ToWindows1252(const QString &text, QString *refused = nullptr);

// The message for a key that holds such a character.
QString KeyCharacterRefusedText(const QString &character);
