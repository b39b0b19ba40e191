/*
 * Reads and writes one key of an IniFile by its IniType, converting between QVariant and the
 * file's text and integer calls, so Boolean is read as an integer where any value but 0 is true.
 */
#include "platform/ini/ini_value.h"

std::optional<QVariant> ReadIniValue(const IniFile &ini, const QString &section, const QString &key, IniType type)
{
    if (type == IniType::Text) {
        if (const auto v = ini.readString(section, key))
            return QVariant(*v);
        return std::nullopt;
    }
    const auto v = ini.readInteger(section, key);
    if (!v)
        return std::nullopt;
    return type == IniType::Boolean ? QVariant(*v != 0) : QVariant(*v);
}

void WriteIniValue(IniFile &ini, const QString &section, const QString &key, IniType type, const QVariant &value)
{
    switch (type) {
    case IniType::Integer:
        // A value that does not convert to a number gives 0 here, so 0 is written.
        ini.writeInteger(section, key, value.toLongLong());
        return;
    case IniType::Boolean:
        ini.writeBool(section, key, value.toBool());
        return;
    case IniType::Text:
        ini.writeString(section, key, value.toString());
        return;
    }
}
