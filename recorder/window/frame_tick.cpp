#include "recorder/window/form1.h"

#include "recorder/logic/frame_road.h"
#include "recorder/logic/movie_file.h"
#include "recorder/logic/resample.h"
#include "recorder/logic/stamp.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/datetime/format_datetime.h"
#include "platform/jpeg/jpeg_codec.h"
#include "platform/widgets/clamp_spin_box.h"
#include "platform/widgets/error_box.h"
#include "platform/widgets/image_box.h"
#include "platform/widgets/panel_status_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace kestrune {

namespace {

QElapsedTimer &MessagesLastRan()
{
    static QElapsedTimer last;
    return last;
}

void LetMessagesRun()
{
    QCoreApplication::processEvents();
    MessagesLastRan().start();
}

// Between the rows of a resample and the chunks of an append: pending messages run when they last
// ran a millisecond ago or more. Each run polls every event source, which once a row cost more
// than the resample itself; a message waits a millisecond at most.
void LetMessagesRunNowAndThen()
{
    if (MessagesLastRan().isValid() && MessagesLastRan().nsecsElapsed() < 1000000)
        return;
    LetMessagesRun();
}

// Marks frame production as running for the lifetime of the object.
class ProductionScope {
public:
    explicit ProductionScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~ProductionScope() { m_flag = false; }
    ProductionScope(const ProductionScope &) = delete;
    ProductionScope &operator=(const ProductionScope &) = delete;

private:
    bool &m_flag;
};

// The in-memory frame of one appending tick: attached to the window while the tick runs.
class MemStreamScope {
public:
    explicit MemStreamScope(QByteArray *&slot) : m_slot(slot) { m_slot = &m_bytes; }
    ~MemStreamScope() { m_slot = nullptr; }
    MemStreamScope(const MemStreamScope &) = delete;
    MemStreamScope &operator=(const MemStreamScope &) = delete;
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray *&m_slot;
    QByteArray m_bytes;
};

} // namespace

void TForm1::tmrFramesTimer()
{
    if (m_producingFrame)
        return;
    ProductionScope producing(m_producingFrame);
    // The error box opens while the tick still counts as running, so ticks falling due behind it
    // are skipped rather than stacking boxes.
    bool writeFailed = false;
    // The movie ends in bytes of a failed append: cut back at the latest when the window closes.
    const auto leftCut = [this](const QString &path) {
        m_cutMovie = path;
        connect(this, &WindowShell::FormClosed, this, &TForm1::CutBackFailedAppend, Qt::UniqueConnection);
    };
    GuardedCall([&] {
        MoviesDir = WithTrailingSeparator(edMovies->text());
        WebDir = WithTrailingSeparator(edRoot->text());
        MoviePath = MoviesDir + MovieFileName(Now().date(), rbDMY->isChecked());
        StatusBar1->setPanelText(0, MoviePath);
        WebImage = WebDir + QStringLiteral("image1.jpg");

        const bool recording = btnRecord->isChecked();
        const TickPlan plan = PlanTick({recording, recording && QFileInfo::exists(MoviePath), ServerActive(),
                                        cbForceImage->isChecked(), WebRootNamesNoFolder(WebDir)});
        const FrameFile web = plan.webImage ? FrameFile::Replace : FrameFile::None;
        if (plan.movie == MovieStep::None) {
            CreateJPEG(WebImage, web);
            return;
        }
        if (plan.movie == MovieStep::Create) {
            CreateJPEG(MoviePath, FrameFile::Create);
            return;
        }
        MemStreamScope memStream(MemStream);
        CreateJPEG(WebImage, web);
        MovieAppender movie;
        if (!movie.open(MoviePath)) {
            Label20->hide();
            return;
        }
        Label20->show();
        // A movie that this run has not appended to yet may end in an image cut by a kill: it is
        // cut back first, so the new image never follows a broken one.
        // So does one whose last append failed: its cut back may have failed too.
        if (MoviePath != m_wholeMovie) {
            if (!movie.cutToLastCompleteImage()) {
                // Nothing may follow bytes that could not be checked or cut off.
                leftCut(MoviePath);
                writeFailed = true;
                tmrFrames->stop();
                throw PlatformError(QStringLiteral("Stream write error"));
            }
            m_wholeMovie = MoviePath;
            if (m_cutMovie == MoviePath)
                m_cutMovie.clear();
        }
        try {
            movie.append(memStream.bytes(), LetMessagesRunNowAndThen);
        } catch (...) {
            m_wholeMovie.clear();
            if (movie.tailUnverified())
                leftCut(MoviePath);
            writeFailed = true;
            tmrFrames->stop();
            throw;
        }
    }, this);
    if (writeFailed) {
        // The box has been answered: give the user time to reach PAUSE or the close box before the
        // next tick can fail again.
        m_writeErrorHold->start(std::max(spFrames->clampedValue(), kWriteErrorHoldMs));
        tmrFrames->stop();
    }
}

QByteArray TForm1::ProduceFrame()
{
    Picture bmp = GrabFrame(SampleSource, m_grabbed, Image1->size(), LetMessagesRunNowAndThen);
    LetMessagesRun();
    std::optional<FrameStamp> stamp;
    if (cbUseOverlay->isChecked())
        stamp = FrameStamp{edOverlay->text(), QPoint(OverlayX, OverlayY), OverlayFontName, OverlayFontSize,
                           OverlayFontStyle, Now(), ScreenDpi()};
    return EncodeFrame(std::move(bmp), stamp, spQuality->clampedValue());
}

void TForm1::CreateJPEG(const QString &FileName, FrameFile write)
{
    tmrFrames->stop();
    // A failure up to here leaves the timer off until the rule is next applied.
    const QByteArray jpeg = ProduceFrame();

    if (write == FrameFile::Create)
        CreateNewFile(FileName, jpeg);
    else if (write == FrameFile::Replace)
        ReplaceFile(FileName, jpeg);
    // Only a tick that appends sets MemStream, with the web image as its file: the movie gets the
    // frame even when the web image could not be written.
    if (MemStream)
        *MemStream = jpeg;

    ApplyFrameTimerRule();
}

void TForm1::spFramesChange()
{
    const int interval = spFrames->clampedValue();
    tmrFrames->setInterval(interval);
    if (const std::optional<QString> label = RateLabelText(interval, FormatLocale().decimalPoint()))
        Label8->setText(*label);
}

void TForm1::btnRecordClick()
{
    ApplyFrameTimerRule();
    Label20->show();
    SetPathBoxesEnabled(false);
}

void TForm1::btnPauseClick()
{
    ApplyFrameTimerRule();
    Label20->hide();
    SetPathBoxesEnabled(true);
    CutBackFailedAppend();
}

void TForm1::CutBackFailedAppend()
{
    if (m_cutMovie.isEmpty())
        return;
    // A movie that is gone has nothing left to cut; one that still cannot be cut is tried again.
    MovieAppender movie;
    if (!QFileInfo::exists(m_cutMovie) || (movie.open(m_cutMovie) && movie.cutToLastCompleteImage()))
        m_cutMovie.clear();
}

void TForm1::cbAutorecordClick()
{
    if (!cbAutorecord->isChecked())
        return;
    btnRecord->setChecked(true);
    ApplyFrameTimerRule();
    Label20->show();
}

void TForm1::btnSnapClick()
{
    if (m_producingFrame)
        return;
    ProductionScope producing(m_producingFrame);
    GuardedCall([this] {
        const QString name = FormatDateTime(SnapshotPattern(edOverlay->text()), Now());
        CreateJPEG(edSnapshots->text() + QLatin1Char('/') + name + QStringLiteral("-snapshot.jpg"));
    }, this);
}

void TForm1::ApplyFrameTimerRule()
{
    if (m_writeErrorHold->isActive()) {
        tmrFrames->stop(); // the hold applies the rule when it ends
        return;
    }
    if (ServerActive() || btnRecord->isChecked()) {
        if (!tmrFrames->isActive())
            tmrFrames->start();
    } else {
        tmrFrames->stop();
    }
}

void TForm1::ImgResize(Picture &Bmp, int Width, int Height)
{
    kestrune::ImgResize(Bmp, Width, Height, LetMessagesRunNowAndThen);
}

void TForm1::edOverlayKeyPress(QChar &Key)
{
    static const QString refused = QStringLiteral("*,;=?\\");
    if (refused.contains(Key)) {
        Key = QChar();
        QApplication::beep();
    }
}

} // namespace kestrune
