#pragma once
// One AVI export: where it stands, and the file with its options and frame buffers. Free of any
// window; the handlers in avi_export.cpp drive it and read its flags.
#include "player/logic/frame_navigator.h"
#include "platform/avi/avi_writer.h"
#include "platform/picture.h"

#include <QByteArray>
#include <QSize>
#include <memory>

namespace tovaline {

class AviExportSession {
public:
    // Where the export stands; every change goes through the transitions below.
    enum class State {
        Idle,      // no export running
        Open,      // started: the file is being made or written, one pass after another
        Stopping,  // Stop Export or a failed write: the next pass runs the end actions
        Finished,  // the movie holds no further frame: no further pass
        Broken,    // a frame could not be converted or written: no further pass
        Abandoned, // given up before the first frame: end actions without sound or message
        Closing,   // the window closes: as Stopping, and the end actions stay silent
        Closed,    // ended by the window's close: later end actions stay silent too
    };

    // The controls the export blocks, as they were before it, given back by the end actions.
    struct BlockedControls {
        bool ProgressBar1 = true;
        bool Open1 = true;
    };

    State state() const { return m_state; }

    // The export's flags, as the handlers test them.
    bool Exporting() const; // from the start to the end actions
    bool AviOpen() const;   // passes go on
    bool StopRequested() const;
    bool ExportAborted() const; // the end actions play no sound

    // ---- transitions ----
    void Start(BlockedControls blocked); // from Idle or Closed: Open
    void Start() { Start(BlockedControls()); }
    void RequestStop();     // Open: Stopping
    void RequestClose();    // a running export: Closing
    void MovieExhausted();  // Open: Finished
    void Fail();            // Open or Stopping: Broken
    void Abandon();         // a running export: Abandoned; the file is completed without frames
    // The end actions' part: the file is completed and the buffers emptied; Closing and Closed go
    // to Closed, everything else to Idle. A file that could not be completed is remembered.
    void End();
    // What the end of the export has to say: the file could not be completed; an error was shown
    // during the export. Both cleared by Start.
    bool FinishFailed() const { return m_finishFailed; }
    bool ErrorShown() const { return m_errorShown; }
    void NoteErrorShown() { m_errorShown = true; }
    const BlockedControls &blocked() const { return m_blocked; }

    // ---- the file, from its creation to the end actions ----
    std::unique_ptr<AviWriter> ExportFile; // the file with its stream and compressor
    AviCompressOptions CompressOptions;
    AviStreamInfo ExportStreamInfo;
    QByteArray FrameFormat; // the 40-byte info header of the first frame
    QByteArray FrameBits;   // one frame's pixel data, reused by every pass
    QSize FrameSize;        // the first frame's size; later frames are brought to it

    // Sizes the frame buffers for the first picture.
    void PrepareFrames(const Picture &first);
    // The picture, brought to the first frame's size, into FrameBits; false for an empty picture.
    // Throws PlatformError when the buffers do not fit the frame.
    bool SetFrameBits(Picture picture);

    // The write of one export pass, after its forward step.
    enum class FrameWrite {
        Written,     // appended as sample frameIndex, which moves on by one
        NoPicture,   // the navigator holds no frame: nothing written
        WriteFailed, // the file refused it: the stop is requested
        FormatError, // no stream, or the frame could not be converted: the export is broken
    };
    // Writes the frame the navigator holds.
    FrameWrite WriteHeldFrame(const FrameNavigator &navigator, qint64 &frameIndex);

private:
    bool ReleaseFile(); // false when completing the file failed

    State m_state = State::Idle;
    BlockedControls m_blocked;
    bool m_finishFailed = false;
    bool m_errorShown = false;
};

} // namespace tovaline
