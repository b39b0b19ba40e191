// The movie navigator: open, HOME, FWD, BACK, END and the seek by the position bar. Every operation
// reads one window of the movie and finds its frames by their JPEG markers (movie_scan.h).
#include "player/window/form1.h"
#include "player/logic/movie_scan.h"

#include "platform/core/error.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"
#include "platform/widgets/shape_widget.h"
#include "platform/widgets/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace tovaline {

// Checked again on each call, so a movie deleted after it was opened makes this false, and the bar
// handlers then ignore clicks.
bool TForm1::MovieFileExists() const
{
    return !MovieFileName.isEmpty() && QFileInfo(MovieFileName).isFile();
}

// Returns -1 when no stream is open; every navigation handler returns early on a negative handle.
int TForm1::MovieHandle() const
{
    return MovieStream && MovieStream->isOpen() ? MovieStream->handle() : -1;
}

// If decoding fails, the error text is filled in and false comes back, with the picture on screen
// unchanged.
bool TForm1::ShowFrame(const QByteArray &frame, QString *error)
{
    if (!Navigator.Decode(frame, error))
        return false; // the picture on screen stays
    ShowHeldFrame();
    return true;
}

void TForm1::ShowHeldFrame()
{
    Image1->setPicture(Navigator.picture(), Navigator.encoded());
}

// Clamps the value to the bar's range, so an out-of-range position shows as 0 or 100.
void TForm1::SetBarPosition(int position)
{
    ProgressBar1->setValue(qBound(ProgressBar1->minimum(), position, ProgressBar1->maximum()));
}

// A cancelled dialog or an empty selection leaves the current movie open.
void TForm1::btnOpenClick()
{
    const auto dialog = NewFileDialog(this, QStringLiteral("OpenDialog1"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    SetFileFilter(*dialog, QStringLiteral("Movie JPEG Files (*.mjpg, *.mjpeg)"),
                  {QStringLiteral("*.mjpg"), QStringLiteral("*.mjpeg")});
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog->selectedFiles();
    if (!chosen.isEmpty())
        OpenMovie(chosen.first());
}

// Drops the old stream first, so a failed open leaves no movie open; the buttons still follow the
// file's existence, but with no stream their handlers return on the -1 handle.
void TForm1::OpenMovie(const QString &Path)
{
    MovieStream.reset();
    MovieFileName = Path;
    StatusBar1->setPanelText(0, Path);
    const bool exists = MovieFileExists();
    const QList<QWidget *> controls{btnRun, btnStop, btnHome, btnEnd, btnJogBack, btnJogForward, btnSnap,
                                    ProgressBar1};
    for (QWidget *w : controls)
        w->setEnabled(exists);

    MovieFile file;
    file.open(Path); // throws the open error for the error box; no movie is open then
    auto stream = std::make_unique<QFile>();
    // The QFile takes over the descriptor released by file; AutoCloseHandle makes the QFile close
    // it, and Unbuffered sends each read straight to the file.
    if (!stream->open(file.release(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        throw PlatformError(QStringLiteral("Cannot open file \"%1\". %2").arg(Path, stream->errorString()));
    MovieStream = std::move(stream);

    // A second MovieFile over the same handle serves for the size and the first-frame scan.
    const MovieFile movie(MovieHandle());
    MovieSize = movie.size();
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    const MovieScan first = ScanFirstFrame(movie);
    MovieSize = first.movieSize;
    NextFramePos = first.nextFramePos;
    // When no frame is found, the movie stays open with the bar at 0 and the earlier picture left
    // on screen.
    if (!first.found)
        return;
    QString error;
    if (!ShowFrame(first.frame, &error))
        throw PlatformError(error);
}

void TForm1::btnHomeClick()
{
    if (MovieHandle() < 0)
        return;
    const MovieScan first = ScanFirstFrame(MovieFile(MovieHandle()));
    MovieSize = first.movieSize;
    NextFramePos = first.nextFramePos;
    if (first.found) {
        SetBarPosition(BarPosition(NextFramePos, MovieSize));
        QString error;
        if (!ShowFrame(first.frame, &error))
            throw PlatformError(error); // the error box; HOME ends here, without pausing
    }
    // Leaves playback paused: Run is enabled, Stop is checked and the frame timer stops; a decode
    // error thrown above skips these steps.
    btnRun->setEnabled(true);
    btnStop->setChecked(true);
    tmrFrames->stop();
}

void TForm1::btnJogForwardClick()
{
    if (MovieHandle() < 0)
        return;
    // A rejected frame leaves the picture; the position stays advanced.
    const FrameNavigator::Step step = Navigator.Forward(MovieFile(MovieHandle()), NextFramePos);
    // The size is taken even when no frame is found, so a file that is still growing updates
    // MovieSize while the position waits for its next frame.
    MovieSize = step.movieSize;
    if (!step.found)
        return;
    NextFramePos = step.nextFramePos;
    SetBarPosition(BarPosition(NextFramePos, MovieSize));
    if (step.decoded)
        ShowHeldFrame();
}

void TForm1::btnJogBackClick()
{
    if (MovieHandle() < 0)
        return;
    const MovieScan step = ScanBack(MovieFile(MovieHandle()), NextFramePos);
    if (!step.found)
        return;
    NextFramePos = step.nextFramePos;
    MovieSize = step.movieSize;
    SetBarPosition(BarPosition(NextFramePos, MovieSize));
    // Without an error pointer, a frame that fails to decode is skipped silently, although the
    // position has already moved back.
    ShowFrame(step.frame);
}

void TForm1::btnEndClick()
{
    tmrFrames->stop();
    if (MovieHandle() >= 0) {
        const MovieScan last = ScanEnd(MovieFile(MovieHandle()), NextFramePos);
        // A negative size from the scan keeps the earlier MovieSize.
        if (last.movieSize >= 0)
            MovieSize = last.movieSize;
        if (last.found) {
            NextFramePos = last.nextFramePos;
            SetBarPosition(BarPosition(NextFramePos, MovieSize));
            ShowFrame(last.frame);
        }
    }
    btnStop->setChecked(true);
    tmrFrames->stop();
}

void TForm1::ProgressBar1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Y);
    if (!MovieFileExists())
        return;
    // The size is read again before either branch, because both the end marker and the seek
    // convert X using MovieSize.
    if (MovieHandle() >= 0)
        MovieSize = MovieFile(MovieHandle()).size();
    // A right-click, or a click with Shift or Ctrl held, sets the end marker; any other click
    // seeks and places the start marker.
    if (Button == Qt::RightButton || (Shift & (Qt::ShiftModifier | Qt::ControlModifier)))
        EndMarkerClick(X); // the export end marker (markers.cpp)
    else
        SeekMovie(X);
}

void TForm1::ProgressBar1MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    Q_UNUSED(Y);
    if (MovieFileExists() && (Buttons & Qt::LeftButton))
        SeekMovie(X);
}

void TForm1::SeekMovie(int X)
{
    // The start marker moves and the bar updates even when no stream is open; only the seek needs
    // the handle.
    ShapeStart->move(X + 3, ShapeStart->y());
    SetBarPosition(BarPositionAt(X, ProgressBar1->width()));
    const int p = ProgressBar1->value();
    if (MovieHandle() < 0)
        return;
    const MovieFile movie(MovieHandle());
    MovieSize = movie.size();
    // Converts the bar's 0 to 100 value into a file offset, then ScanSeekStart finds where
    // scanning should start, and one frame-timer tick shows the next frame from there with any
    // error swallowed.
    const qint64 target = SeekTarget(p, MovieSize);
    // Seeking always pauses playback, as HOME and END do.
    btnStop->setChecked(true);
    tmrFrames->stop();
    NextFramePos = target;
    NextFramePos = ScanSeekStart(movie, target);
    tmrFramesTimer();
}

} // namespace tovaline
