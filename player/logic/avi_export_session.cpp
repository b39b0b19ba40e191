/*
 * Carries one AVI export through its states. Start opens it; RequestStop, RequestClose,
 * MovieExhausted, Fail and Abandon each move it on only from the states they accept; End releases
 * the file and returns to Idle or Closed. The four flag queries group the states as callers test
 * them. Each pass calls WriteHeldFrame, which converts the navigator's picture into FrameBits, the
 * buffer PrepareFrames sized, and appends it as the next sample. A refused write requests the
 * stop, while a missing stream or a conversion fault breaks the export.
 */
#include "player/logic/avi_export_session.h"

#include "platform/core/error.h"

namespace tovaline {

using State = AviExportSession::State;

// Finished, Broken and Abandoned still count as exporting until End runs.
bool AviExportSession::Exporting() const { return m_state != State::Idle && m_state != State::Closed; }

bool AviExportSession::AviOpen() const
{
    return m_state == State::Open || m_state == State::Stopping || m_state == State::Closing;
}

bool AviExportSession::StopRequested() const
{
    return m_state == State::Stopping || m_state == State::Broken || m_state == State::Closing;
}

bool AviExportSession::ExportAborted() const
{
    return m_state == State::Abandoned || m_state == State::Closing || m_state == State::Closed;
}

void AviExportSession::Start(BlockedControls blocked)
{
    // A second Start while an export runs is ignored, so the controls saved by the first one are
    // kept.
    if (Exporting())
        return;
    m_state = State::Open;
    m_blocked = blocked;
    m_finishFailed = false;
    m_errorShown = false;
}

void AviExportSession::RequestStop()
{
    // Only Open moves on, so a repeated request, or one after Finished or Broken, changes nothing.
    if (m_state == State::Open)
        m_state = State::Stopping;
}

void AviExportSession::RequestClose()
{
    // A pass still to come ends it (at once, for an export that writes no further frame).
    if (Exporting() && m_state != State::Abandoned)
        m_state = State::Closing;
}

void AviExportSession::MovieExhausted()
{
    if (m_state == State::Open)
        m_state = State::Finished;
}

void AviExportSession::Fail()
{
    // Closing is left as it is, so a failure during a window close stays silent.
    if (m_state == State::Open || m_state == State::Stopping)
        m_state = State::Broken;
}

void AviExportSession::Abandon()
{
    // The file is released before the state test, so the buffers are emptied even when no export
    // runs.
    ReleaseFile();
    if (Exporting())
        m_state = State::Abandoned;
}

void AviExportSession::End()
{
    // A file that could not be completed is remembered until the next Start, and the state changes
    // either way.
    if (!ReleaseFile())
        m_finishFailed = true;
    // Closing or Closed gives Closed so later end actions stay silent; every other state gives
    // Idle.
    m_state = (m_state == State::Closing || m_state == State::Closed) ? State::Closed : State::Idle;
}

bool AviExportSession::ReleaseFile()
{
    // With no file there is nothing to complete, so the result is true.
    const bool completed = !ExportFile || ExportFile->close(); // completes the file
    ExportFile.reset();
    FrameFormat.clear();
    FrameBits.clear();
    return completed;
}

void AviExportSession::PrepareFrames(const Picture &first)
{
    // Later frames are scaled to this size, and FrameBits is zero-filled to the byte count
    // AviFrameBytes gives for it.
    FrameSize = first.size();
    FrameFormat = AviBitmapInfoHeader(first.width(), first.height());
    FrameBits = QByteArray(AviFrameBytes(first.width(), first.height()), '\0');
}

bool AviExportSession::SetFrameBits(Picture picture)
{
    if (picture.isNull())
        return false;
    if (picture.size() != FrameSize)
        picture = picture.scaled(FrameSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (picture.format() != QImage::Format_BGR888)
        picture = picture.convertToFormat(QImage::Format_BGR888);
    // The buffer must match FrameSize exactly before AviFrameFromPicture fills it; inside
    // WriteHeldFrame this throw becomes FormatError.
    if (FrameBits.size() != AviFrameBytes(FrameSize.width(), FrameSize.height()))
        throw PlatformError(QStringLiteral("frame buffer"));
    AviFrameFromPicture(picture, reinterpret_cast<uint8_t *>(FrameBits.data()));
    return true;
}

AviExportSession::FrameWrite AviExportSession::WriteHeldFrame(const FrameNavigator &navigator, qint64 &frameIndex)
{
    try {
        // Reported through the catch below, which also moves Open or Stopping to Broken.
        if (!ExportFile || !ExportFile->isOpen())
            throw PlatformError(QStringLiteral("no stream"));
        if (!SetFrameBits(navigator.picture()))
            return FrameWrite::NoPicture;
        QString error;
        if (!ExportFile->writeFrame(frameIndex, reinterpret_cast<const uint8_t *>(FrameBits.constData()),
                                    FrameBits.size(), &error)) {
            // frameIndex stays as it is, and Open becomes Stopping so the next pass runs the end
            // actions.
            RequestStop();
            return FrameWrite::WriteFailed;
        }
        // The index advances only after a successful write, so sample numbers stay contiguous.
        ++frameIndex;
        return FrameWrite::Written;
    } catch (const std::exception &) {
        Fail();
        return FrameWrite::FormatError;
    }
}

} // namespace tovaline
