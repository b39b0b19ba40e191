#pragma once
#include <QString>

// Moves a file to the user's freedesktop Trash (with the .trashinfo that restores it); a symbolic
// link is moved itself, not what it points to.
// False when it could not be moved; the file then stays where it is.
bool RecycleFile(const QString &path);
