#pragma once
#include <QDateTime>
#include <QString>

// The daily deletion of old movie files, apart from the window.

namespace kestrune {

// The age limit in days from the text of its box: a text that is no whole number counts as 1,
// others are brought into 1..999999.
int MaintenanceDays(const QString &text);

// Whether the clock's time and the deletion time fall into the same minute ("HH:mm").
bool IsDeletionMinute(const QTime &now, const QTime &at);

// The last-write time of a file (of a symbolic link itself), local time; the start of the date scale
// (1899-12-30 00:00) when it cannot be read or names a folder, which is earlier than any cutoff.
QDateTime GetFileDateTime(const QString &path);

// Removes every entry of `folder` but folders whose name ends in ".mjpeg" (any letter case, hidden
// ones included) that was last written strictly before `now` minus `days` days: to the Trash when
// `recycle`, else deleted. A symbolic link is removed itself, never its target; folders (and links
// to folders) and other names are left alone; a file that cannot be removed
// stays; nothing is reported. An empty folder text does nothing.
void DeleteOldMovies(const QString &folder, int days, const QDateTime &now, bool recycle);

} // namespace kestrune
