#pragma once
#include "platform/picture.h"

namespace kestrune {

// Where frame production takes its pictures from: the capture graph's sample grabber, or a fake
// in tests. The main window holds one (TForm1::SampleSource, null while
// there is none).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Copies the newest sample into bmp as a 24-bit picture of the capture's own size. When there
    // is no sample or no connected video format, returns false and leaves bmp as it was.
    // Called on the main thread only.
    virtual bool CopyNewestSample(Picture &bmp) = 0;
};

} // namespace kestrune
