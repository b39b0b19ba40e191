#pragma once
#include "platform/ini/ini_file.h"

#include <QVariant>
#include <optional>

// One key of an INI file read or written by its type, for settings kept as tables of rows.
enum class IniType {
    Integer, // qint64: decimal, or hexadecimal after "$", "0x" or "0X"; other text counts as missing
    Boolean, // bool: written "1" / "0"; read as an integer, anything but 0 being true
    Text,    // QString as it stands; an empty value is empty text, only a missing key is missing
};

// nullopt when the key is missing or its text does not read as the type.
std::optional<QVariant> ReadIniValue(const IniFile &ini, const QString &section, const QString &key, IniType type);
// Throws PlatformError as the file's writes do.
void WriteIniValue(IniFile &ini, const QString &section, const QString &key, IniType type, const QVariant &value);
