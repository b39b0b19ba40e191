// The AVI export of the marked stretch: the driver behind "Export file as .AVI", the creation of the
// file and its stream, one pass per frame, the end actions, and the export options.
#include "player/logic/avi_export_session.h"
#include "player/logic/export_rules.h"
#include "player/window/form1.h"
#include "player/window/form4.h"

#include "platform/avi/avi_writer.h"
#include "platform/core/error.h"
#include "platform/desktop/warning_sound.h"
#include "player/window/avi_options_dialog.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/frame_place.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/shape_widget.h"
#include "platform/widgets/file_dialogs.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace tovaline {

namespace {

const QString kCaption = TForm1::ProgramTitle();

} // namespace

void TForm1::mnuExportAsAVIClick()
{
    if (AviExport.Exporting())
        return; // one export at a time; a second start could only come from inside a pass
    if (ShapeStart->isHidden()) {
        ShowExportMessage(QStringLiteral("Select the Start and End points for the exported avi file."));
        return;
    }

    // Playback pauses, as PAUSE does, before the file is chosen: the stretch stays where it is.
    btnStopClick();
    tmrJogF->stop();
    tmrJogB->stop();

    const auto SaveDialog1 = NewFileDialog(this, QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setNameFilter(QStringLiteral("Movie Files (*.avi)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("avi"));
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
    SaveDialog1->setSizeGripEnabled(true);
    if (!AviFileName.isEmpty())
        SaveDialog1->selectFile(AviFileName);
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    const QString path = SaveDialog1->selectedFiles().constFirst();
    if (IsSameFile(path, MovieFileName)) {
        // Replacing it would delete the movie the export reads from.
        ShowExportMessage(QStringLiteral("The AVI file cannot be the open movie %1.\nChoose another name.")
                              .arg(MovieFileName));
        return;
    }

    SavedStartLeft = ShapeStart->x();
    SavedEndLeft = ShapeEnd->x();
    SavedStartPos = NextFramePos;
    SavedEndPos = ExportEndPos;
    SavedProgress = ProgressBar1->value();

    // Nothing but the Export menu may move the position during the export.
    const AviExportSession::BlockedControls blocked{ProgressBar1->isEnabled(), Open1->isEnabled()};
    ProgressBar1->setEnabled(false);
    Open1->setEnabled(false);
    mnuOpen->setEnabled(false);
    mnuClear->setEnabled(false);
    mnuRestoreLast->setEnabled(false);
    Panel2->setEnabled(false);

    AviFileName = path;
    AviExport.Start(blocked);

    CreateAVI(AviFileName, AviFramesPerSecond);

    if (AviExport.state() == AviExportSession::State::Abandoned) {
        StopVideo(); // silent, and back to idle
        return;
    }

    // A pass whose step finds no further complete frame ends the passes.
    while (AviExport.AviOpen() && NextFramePos < ExportEndPos)
        BuildAvi();

    StopVideo();
    Panel2->setEnabled(true);
    // "Complete" only for a file completed with frames and no error on the way.
    const QString name = AviFileName;
    if (AviExport.FinishFailed()) {
        ShowExportMessage(AviExport.ErrorShown()
                              ? QStringLiteral("The AVI file ") + name + QStringLiteral(" could not be completed.")
                              : QStringLiteral("Error during Write to AVI File."));
    } else if (!AviExport.ErrorShown()) {
        ShowExportMessage(AviFrameIndex > 1
                              ? QStringLiteral("The AVI Export ") + name + QStringLiteral(" is complete.")
                              : QStringLiteral("The AVI Export ") + name + QStringLiteral(" holds no frame."));
    }
}

void TForm1::ShowExportError(const QString &text)
{
    AviExport.NoteErrorShown();
    ShowExportMessage(text);
}

void TForm1::CreateAVI(const QString &FileName, int FramesPerSecond)
{
    AviExportSession &st = AviExport;
    AviFrameIndex = 1;
    if (QFileInfo::exists(FileName))
        QFile::remove(FileName);

    st.CompressOptions = AviCompressOptions();
    st.CompressOptions.fccHandler = kFourCCUncompressed;
    st.ExportStreamInfo = AviStreamInfo();
    st.ExportFile.reset();

    // An export that can have no stream ends here, writes nothing and says why.
    const auto giveUp = [this](const QString &why) {
        ShowExportMessage(why);
        AbandonExport();
    };

    const Picture first = Navigator.picture();
    if (first.isNull()) {
        giveUp(QStringLiteral("There is no picture on screen to start the AVI file from."));
        return;
    }
    st.PrepareFrames(first);

    QString error;
    st.ExportFile = std::make_unique<AviWriter>();
    if (!st.ExportFile->open(FileName, &error)) {
        st.ExportFile.reset();
        giveUp(QStringLiteral("The AVI file %1 cannot be created.\n%2").arg(FileName, error));
        return;
    }

    // The rate dialog offers 1..30; a rate read from elsewhere is brought into that range.
    st.ExportStreamInfo.framesPerSecond = qBound(1, FramesPerSecond, 30);
    st.ExportStreamInfo.width = first.width();
    st.ExportStreamInfo.height = first.height();
    if (!st.ExportFile->createStream(st.ExportStreamInfo, &error)) {
        giveUp(QStringLiteral("The AVI file %1 cannot be created.\n%2").arg(FileName, error));
        return;
    }

    if (mnuVidOpts->isChecked()) {
        st.CompressOptions.fccHandler = 0;
        AviSaveOptions(this, &st.CompressOptions);
        if (st.CompressOptions.fccHandler == 0) {
            AbandonExport();
            return;
        }
    }

    if (const std::optional<QString> name = CompressorPanelText(st.CompressOptions.fccHandler)) {
        StatusBar1->setPanelText(1, *name);
    } else {
        Question q;
        q.title = kCaption;
        q.text = OtherCompressorWarning();
        q.accept = QMessageBox::Ok;
        q.place = [this](QMessageBox &box) { MoveFrameTo(&box, QPoint(x() + 20, y() + 150), this); };
        if (!AskQuestion(this, q)) {
            AbandonExport();
            return;
        }
        st.CompressOptions = AviCompressOptions();
        st.CompressOptions.fccHandler = kFourCCUncompressed;
        StatusBar1->setPanelText(1, QStringLiteral("Full Frames (Uncompressed)"));
    }

    if (!st.ExportFile->setCompressor(st.CompressOptions, &error) ||
        !st.ExportFile->setFormat(st.FrameFormat, &error)) {
        if (!st.ExportFile->isOpen() || st.ExportFile->writeFailed()) {
            // The headers could not be written: no stream to write frames to.
            giveUp(QStringLiteral("Error during Write to AVI File."));
            return;
        }
        ShowExportError(QStringLiteral("Codec unsuitable!"));
        StopVideo();
        return;
    }
    setWindowTitle(QStringLiteral("Tovaline   [Exporting AVI]"));

    mnuStopExport->setEnabled(true);
}

void TForm1::AbandonExport()
{
    AviExport.Abandon(); // the file is completed without frames
}

void TForm1::BuildAvi()
{
    AviExportSession &st = AviExport;
    if (st.StopRequested()) {
        StopVideo();
        return;
    }

    const qint64 before = NextFramePos;
    try {
        btnJogForwardClick();
    } catch (const std::exception &) {
        // The movie cannot be read on: the export ends here with what it has written.
        st.MovieExhausted();
        st.NoteErrorShown();
        ShowErrorBoxForCurrentException(this);
        return;
    }
    if (NextFramePos == before) {
        st.MovieExhausted(); // no further complete frame in the movie
        return;
    }

    QApplication::processEvents();

    // The frame the navigator holds: the one the step has shown.
    switch (st.WriteHeldFrame(Navigator, AviFrameIndex)) {
    case AviExportSession::FrameWrite::Written:
    case AviExportSession::FrameWrite::NoPicture:
        break;
    case AviExportSession::FrameWrite::WriteFailed:
        ShowExportError(QStringLiteral("Error during Write to AVI File."));
        break;
    case AviExportSession::FrameWrite::FormatError:
        ShowExportError(QStringLiteral("There is an error with the file format."));
        break;
    }
}

void TForm1::StopVideo()
{
    // A second run (the driver's, after a pass ended the export) finds nothing to give back.
    const bool wasExporting = AviExport.Exporting();
    const bool silent = AviExport.ExportAborted();
    AviExport.End(); // completes the file; the driver tells a failure
    if (!silent && mnuBeep->isChecked())
        PlayWarningSound();
    Panel2->setEnabled(true);
    if (wasExporting) {
        ProgressBar1->setEnabled(AviExport.blocked().ProgressBar1);
        Open1->setEnabled(AviExport.blocked().Open1);
        mnuOpen->setEnabled(AviExport.blocked().Open1);
    }
    ShapeEnd->hide();
    ShapeStart->hide();
    setWindowTitle(kCaption);
    StatusBar1->setPanelText(1, QString());
}

void TForm1::mnuStopExportClick() { AviExport.RequestStop(); }

void TForm1::mnuVidOptsClick() { mnuVidOpts->setChecked(!mnuVidOpts->isChecked()); }

void TForm1::mnuBeepClick() { mnuBeep->setChecked(!mnuBeep->isChecked()); }

void TForm1::SetAVIframespersecond1Click()
{
    TForm4 *dialog = Form4;
    if (!dialog)
        dialog = new TForm4(this); // kept for the rest of the run, like the program's own
    // The edit shows the rate in use, so OK without a change keeps it.
    dialog->spFPS->setValue(AviFramesPerSecond);
    dialog->move(x() + 50, y() + 40);
    dialog->exec();
}

} // namespace tovaline
