#pragma once
// Section Video of the settings file as data: one row a key, with its type, its default and the
// control or variable that holds it while the program runs. Start-up reads the rows in their
// order and the close writes them in the same order (FontSize before FontName, as a file written
// for the first time has them; reading those two variables in either order has the same effect).
#include "platform/ini/setting_rows.h"

#include <QVariant>
#include <span>

namespace kestrune {

class TForm1;

enum class SettingType {
    Integer, // decimal, or hexadecimal after "$" or "0x"; other text counts as missing
    Boolean, // written "1" / "0"; read as an integer, anything but 0 being true
    Text,    // as it stands; an empty value is empty text, only a missing key takes the default
    Time,    // the user's long time format; text that does not parse counts as missing
    Secret,  // stored protected; a value that does not unprotect is taken as it stands
};

using VideoSetting = SettingRow<TForm1, SettingType>;

std::span<const VideoSetting> VideoSettings();

} // namespace kestrune
