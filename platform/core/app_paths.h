#pragma once
#include <QString>

// The running executable's full path; tests may point it elsewhere (a copy of the executable's
// folder in a temporary directory) before a window is created.
QString AppExecutablePath();
// The executable's folder, without a trailing separator.
QString AppExecutableDir();
void SetAppExecutablePathForTests(const QString &path); // empty text: back to the real path

// The settings file of a program: its executable's path with the extension, if any, replaced by
// ".ini" ("/opt/k/Kestrune" and "/opt/k/Kestrune.bin" give "/opt/k/Kestrune.ini").
QString SettingsFilePathFor(const QString &executable);
// The settings file of the running executable.
QString AppSettingsFilePath();

// The user's data and configuration folders: $XDG_DATA_HOME and $XDG_CONFIG_HOME when they hold an
// absolute path, else ~/.local/share and ~/.config; cleaned, without a trailing separator.
QString XdgDataHome();
QString XdgConfigHome();
