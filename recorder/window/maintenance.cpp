/*
 * Deletes old movies, either from the Delete button or once a minute while cbDelete is ticked and
 * the current time matches the chosen deletion minute. The age in days comes from spDays' text,
 * and cbRecycle chooses recycling.
 */
#include "recorder/window/form1.h"

#include "recorder/logic/maintenance_rules.h"
#include "platform/core/clock.h"
#include "platform/desktop/trash.h"
#include "platform/widgets/clamp_spin_box.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTimer>

namespace kestrune {

void TForm1::tmrOneMinuteTimer()
{
    if (cbDelete->isChecked() && IsDeletionMinute(Now().time(), DateTimePicker1->time()))
        DeleteFiles();
}

void TForm1::cbDeleteClick()
{
    // The minute timer runs only while deletion is enabled.
    if (cbDelete->isChecked())
        tmrOneMinute->start();
    else
        tmrOneMinute->stop();
}

void TForm1::btnDeleteClick()
{
    DeleteFiles();
}

void TForm1::DeleteFiles()
{
    DeleteOldMovies(edMovies->text(), MaintenanceDays(spDays->text()), Now(), cbRecycle->isChecked());
}

QDateTime TForm1::GetFileDateTime(const QString &Path)
{
    return kestrune::GetFileDateTime(Path);
}

void TForm1::RecycleFile(const QString &Path)
{
    ::RecycleFile(Path);
}

} // namespace kestrune
