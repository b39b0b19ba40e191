#pragma once
#include <QString>

// The running executable's full path; tests may point it elsewhere (a copy of the executable's
// folder in a temporary directory) before a window is created.
QString AppExecutablePath();
// The executable's folder, without a trailing separator.
QString AppExecutableDir();
void SetAppExecutablePathForTests(const QString &path); // empty text: back to the real path
