#pragma once
#include <QString>

// The folder text with a "/" added when it does not end with one. Empty text gives "/": a caller
// for which an empty folder means "none" checks for that before.
QString WithTrailingSeparator(const QString &folder);
