#include "platform/desktop/trash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

bool RecycleFile(const QString &path)
{
    // Without the user's data folder Qt reports success but moves the file below the current
    // folder instead of into the Trash.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return false;
    return QFile::moveToTrash(path);
}
