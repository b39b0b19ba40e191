// The selection markers above the position bar and the Export menu's enabling, Clear and Restore.
#include "player/logic/export_rules.h"
#include "player/window/form1.h"

#include "platform/widgets/message_box.h"
#include "platform/widgets/shape_widget.h"

#include <QAction>
#include <QProgressBar>

namespace tovaline {

void TForm1::ShowExportMessage(const QString &text)
{
    ShowMessageBox(this, text, QMessageBox::NoIcon, ProgramTitle());
}

void TForm1::EndMarkerClick(int X)
{
    const qint64 end = EndMarkerPosition(X, ProgressBar1->width(), MovieSize);
    if (end < NextFramePos) {
        // The markers and the end position stay as they were: the red marker keeps showing the end.
        ShowExportMessage(QStringLiteral("End point must be after Start point."));
        return;
    }
    ExportEndPos = end;
    ShapeEnd->move(X + 3, ShapeEnd->y());
    ShapeStart->show();
    ShapeEnd->show();
}

void TForm1::ProgressBar1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    if (!ShapeEnd->isHidden() && ExportEndPos < NextFramePos)
        ShowExportMessage(QStringLiteral("End point must be after Start point."));
}

void TForm1::mnuToolsClick()
{
    const bool movieOpen = MovieStream != nullptr;
    const bool startShown = !ShapeStart->isHidden();
    mnuExportAsAVI->setEnabled(movieOpen && startShown && NextFramePos < ExportEndPos && !AviExport.Exporting());
    mnuStopExport->setEnabled(movieOpen && AviExport.Exporting());
    mnuVidOpts->setEnabled(movieOpen);
    // A running export owns the position and the markers: Restore would rewind it.
    mnuClear->setEnabled(startShown && !AviExport.Exporting());
    mnuRestoreLast->setEnabled(SavedStartPos != 0 && SavedEndPos != 0 && !AviExport.Exporting());
}

void TForm1::mnuClearClick()
{
    ShapeEnd->hide();
    ShapeStart->hide();
    ShapeEnd->move(0, ShapeEnd->y());
    ShapeStart->move(0, ShapeStart->y());
}

void TForm1::mnuRestoreLastClick()
{
    ShapeStart->move(SavedStartLeft, ShapeStart->y());
    ShapeEnd->move(SavedEndLeft, ShapeEnd->y());
    NextFramePos = SavedStartPos;
    if (MovieStream)
        MovieStream->seek(SavedStartPos);
    ProgressBar1->setValue(qBound(0, SavedProgress, 100));
    ExportEndPos = SavedEndPos;
    ShapeStart->show();
    ShapeEnd->show();
}

} // namespace tovaline
