#pragma once
#include "platform/picture.h"
#include "recorder/logic/frame_source.h"

#include <QSize>

#include <functional>

namespace testsupport {

// A camera picture that differs from seed to seed.
inline Picture CameraPicture(int seed, QSize size = QSize(640, 480))
{
    Picture p = MakePicture(size.width(), size.height());
    for (int y = 0; y < p.height(); ++y) {
        uchar *row = p.scanLine(y);
        for (int x = 0; x < p.width(); ++x) {
            row[3 * x] = uchar(x + seed * 40);
            row[3 * x + 1] = uchar(y * 2 + seed * 13);
            row[3 * x + 2] = uchar((x ^ y) + seed);
        }
    }
    return p;
}

// A frame source that hands out a copy of `next`, or no sample while it is null.
class FakeGrabber : public kestrune::FrameSource {
public:
    Picture next;       // null: no sample
    std::function<void()> during; // runs inside the copy
    int calls = 0;
    bool CopyNewestSample(Picture &bmp) override
    {
        ++calls;
        if (during)
            during();
        if (next.isNull())
            return false;
        bmp = next.copy();
        return true;
    }
};

} // namespace testsupport
