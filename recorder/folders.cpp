/*
 * Folder and help handlers of TForm1 with empty bodies, a folder query that hands back its input,
 * and Form2's close button.
 */
#include "form1.h"
#include "form2.h"

namespace kestrune {

// Returns InitialPath unchanged; Owner is not used.
QString TForm1::GetFolder(QWidget *Owner, const QString &InitialPath)
{
    Q_UNUSED(Owner);
    return InitialPath;
}

void TForm1::btnBrowseMJPEGClick() {}

void TForm1::btnBrowseSnapsClick() {}

void TForm1::edMoviesChange() {}

void TForm1::edSnapshotsChange() {}

void TForm1::btnFolderClick() {}

void TForm1::btnFolderMoreClick() {}

void TForm1::mnuSnapsClick() {}

void TForm1::mnuVideoClick() {}

void TForm1::OpenWebfolder1Click() {}

void TForm1::btnBrowsePlayerClick() {}

void TForm1::btnDefaultClick() {}

void TForm1::edPlayerChange() {}

void TForm1::btnPlayerClick() {}

void TForm1::btmMainHelpClick() {}

void TForm1::btnHelpClick() {}

void TForm1::ApplyRecordingControlsRule() {}

void TForm2::btnCloseClick()
{
    close();
}

} // namespace kestrune
