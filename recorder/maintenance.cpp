/*
 * TForm1's deletion timer, delete controls and file helpers, each with an empty body;
 * GetFileDateTime returns a null QDateTime.
 */
#include "form1.h"

namespace kestrune {

void TForm1::tmrOneMinuteTimer() {}

void TForm1::cbDeleteClick() {}

void TForm1::btnDeleteClick() {}

void TForm1::DeleteFiles() {}

QDateTime TForm1::GetFileDateTime(const QString &Path)
{
    Q_UNUSED(Path);
    return QDateTime();
}

void TForm1::RecycleFile(const QString &Path)
{
    Q_UNUSED(Path);
}

} // namespace kestrune
