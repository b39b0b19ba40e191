#pragma once
// Raw video frames into pictures with GStreamer's video converter (what videoconvert runs), keeping
// the converter from frame to frame while the formats stay the same.
#include <QImage>
#include <QSize>

typedef struct _GstSample GstSample;
typedef struct _GstVideoConverter GstVideoConverter;

class RawConverter {
public:
    // Exact: videoconvert's own settings. Fast (for the preview): nearest-neighbour scaling and
    // chroma, no dithering.
    enum class Quality { Exact, Fast };
    explicit RawConverter(Quality quality);
    ~RawConverter();
    RawConverter(const RawConverter &) = delete;
    RawConverter &operator=(const RawConverter &) = delete;

    // The raw frame of sample, scaled to size (empty: its own size), into out as format
    // (QImage::Format_BGR888 or Format_RGB32); out is reused when it has that size and format.
    // False, with out untouched, when sample holds no raw video frame.
    bool Convert(GstSample *sample, QSize size, QImage::Format format, QImage &out);

    // The frame size of a raw video sample, or an empty size.
    static QSize FrameSize(GstSample *sample);

private:
    struct Cache;
    Quality m_quality;
    Cache *m_cache = nullptr;
};
