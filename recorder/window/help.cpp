// HELP (the help file) and the date/time-format window's button.
#include "recorder/window/form1.h"
#include "recorder/window/form2.h"

#include "platform/core/app_paths.h"
#include "platform/desktop/launch.h"
#include "platform/widgets/window_frame.h"

#include <QFileInfo>

namespace kestrune {

void TForm1::btmMainHelpClick()
{
    // The help file is expected next to the executable.
    const QString help = AppExecutableDir() + QStringLiteral("/KESTRUNE.CHM");
    // A missing help file is ignored without any message.
    if (QFileInfo(help).isFile())
        OpenDocument(help);
}

void TForm1::btnHelpClick()
{
    if (!Form2)
        return;
    const QRect frame = OuterFrame(this);
    // Opens 50 pixels right of this window's outer frame, top-aligned, and is raised and focused
    // even if it is already showing.
    Form2->move(frame.left() + 50, frame.top());
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

} // namespace kestrune
