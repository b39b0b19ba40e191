#pragma once
// Runs a program's main block inside this process and closes its main window once it shows.
#include <QString>

namespace testsupport {

// Calls mainBlock (RecorderMain, PlayerMain) with the program name alone. Once the window titled
// mainTitle is shown, prints "shown <title>" and one line "window <title> visible|hidden" for each
// other top-level window, then closes the main window. Every modal window that opens on the way
// (a confirmation, a first-run question, an error box) is answered with its default button and
// printed as "modal <title>: <text>". Returns the main block's result, or 99 when the program
// has not ended within timeoutMs.
int RunMainBlockAndClose(int (*mainBlock)(int, char **), const QString &programName, const QString &mainTitle,
                         int timeoutMs = 30000);

} // namespace testsupport
