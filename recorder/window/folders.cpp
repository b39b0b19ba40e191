// The path settings and launchers around recording: the two folder boxes with their Browse
// buttons, FOLDER and its menu, the player path and PLAYER.
#include "recorder/window/form1.h"

#include "platform/core/app_paths.h"
#include "platform/core/path_text.h"
#include "platform/desktop/launch.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/drop_down_combo_box.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

namespace kestrune {

namespace {

bool namesFolder(const QString &text)
{
    return !text.isEmpty() && QFileInfo(text).isDir();
}

bool namesFile(const QString &text)
{
    return !text.isEmpty() && QFileInfo(text).isFile();
}

QString defaultPlayerPath()
{
    return AppExecutableDir() + QStringLiteral("/Tovaline/Tovaline");
}

} // namespace

QString TForm1::GetFolder(QWidget *Owner, const QString &InitialPath)
{
    const auto dialog = NewFileDialog(Owner, QStringLiteral("FolderChooser"));
    QFileDialog &chooser = *dialog;
    chooser.setWindowTitle(QStringLiteral("Select folder"));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // The chooser opens at the top of the user's folders and does not preselect the initial path.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    chooser.setDirectory(QFileInfo(desktop).isDir() ? desktop : QDir::homePath());
    if (chooser.exec() != QDialog::Accepted)
        return InitialPath;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir())
        return InitialPath;
    return QDir::cleanPath(QFileInfo(chosen.first()).absoluteFilePath());
}

void TForm1::btnBrowseMJPEGClick()
{
    edMovies->setText(WithTrailingSeparator(GetFolder(this, edMovies->text())));
}

void TForm1::btnBrowseSnapsClick()
{
    edSnapshots->setText(WithTrailingSeparator(GetFolder(this, edSnapshots->text())));
}

void TForm1::edMoviesChange()
{
    btnFolder->setEnabled(namesFolder(edMovies->text()));
    ApplyRecordingControlsRule();
    edMovies->setToolTip(edMovies->text());
}

void TForm1::edSnapshotsChange()
{
    ApplyRecordingControlsRule();
    edSnapshots->setToolTip(edSnapshots->text());
}

void TForm1::ApplyRecordingControlsRule()
{
    const bool source = !cbComboBox1->currentText().isEmpty();
    btnRecord->setEnabled(namesFolder(edMovies->text()) && source);
    btnSnap->setEnabled(namesFolder(edSnapshots->text()) && source);
    cbAutorecord->setEnabled(btnRecord->isEnabled());
}

void TForm1::SetPathBoxesEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{edMovies, btnBrowseMJPEG, edSnapshots, btnBrowseSnaps, btnBrowseRoot})
        w->setEnabled(enabled);
}

void TForm1::btnFolderClick()
{
    OpenFolder(edMovies->text());
}

void TForm1::btnFolderMoreClick()
{
    // Placed by the FOLDER button, not by the arrow that opens the menu.
    const QRect frame = frameGeometry();
    PopupMenu2->popup(QPoint(frame.left() + btnFolder->x() + 5, frame.top() + btnFolder->y() + 63));
}

void TForm1::mnuSnapsClick()
{
    OpenFolder(edSnapshots->text());
}

void TForm1::mnuVideoClick()
{
    btnFolderClick();
}

void TForm1::OpenWebfolder1Click()
{
    OpenFolder(edRoot->text());
}

void TForm1::btnBrowsePlayerClick()
{
    // No filter, title or initial folder.
    const auto OpenDialog1 = NewFileDialog(this, QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
        edPlayer->setText(QFileInfo(OpenDialog1->selectedFiles().first()).absoluteFilePath());
    btnPlayer->setEnabled(namesFile(edPlayer->text()));
}

void TForm1::btnDefaultClick()
{
    edPlayer->setText(defaultPlayerPath());
}

void TForm1::edPlayerChange()
{
    btnPlayer->setEnabled(namesFile(edPlayer->text()));
    edPlayer->setToolTip(edPlayer->text());
}

void TForm1::btnPlayerClick()
{
    // The movie path is one argument, blanks and all; before the first tick it is empty.
    StartProgram(edPlayer->text(), {MoviePath});
}

} // namespace kestrune
