#include "form1.h"

namespace kestrune {

QString TForm1::GetMIMEType(const QString &Path) const
{
    Q_UNUSED(Path);
    return QStringLiteral("application/octet-stream");
}

void TForm1::PublishWebSettings() {}

} // namespace kestrune
