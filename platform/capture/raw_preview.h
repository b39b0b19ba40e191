#pragma once
// The preview of a raw video frame in one pass: each pixel shown is taken from the frame (nearest
// sample) and converted straight to 32-bit RGB, with no picture of the frame's own size in between.
// For 8-bit packed, planar and semi-planar YUV (YUY2, UYVY, I420, NV12, ...), 24/32-bit RGB and
// GRAY8; YUV as the frame's colorimetry says (BT.601 when it names no matrix).
#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

typedef struct _GstSample GstSample;

class RawPreviewConverter {
public:
    // The raw frame of sample sampled at size into out as QImage::Format_RGB32; out is reused when it
    // has that size and format. False, with out untouched, when sample holds no raw frame of a
    // format handled here or size is empty.
    bool Convert(GstSample *sample, QSize size, QImage &out);

    // Whether packed 4:2:2 frames (YUY2 and its kin) go through the AVX-512 path where the
    // processor has it; off, every frame takes the portable path. For comparing the two.
    static void SetWideVectors(bool on);

private:
    // YUV to RGB in fixed point with kShift fraction bits.
    struct Coefficients {
        static constexpr int kShift = 14;
        int matrix = -1, range = -1;
        int y0 = 16, y = 0, rv = 0, gu = 0, gv = 0, bu = 0;
    };
    void prepareCoefficients(int matrix, int range);

    Coefficients m_coefficients;
    std::vector<int> m_columns[3];      // per output column, the byte offset of its sample per component
    std::vector<unsigned char> m_row[3]; // one output row's samples per component
    std::vector<uint32_t> m_pixels;      // that row converted

    // For the AVX-512 path: per 16 output pixels, where in a row their 128 source bytes start,
    // which of those bytes are in the row (per 64), and which bytes are their Y, U and V samples.
    struct Chunk {
        int base;
        uint64_t valid[2];
        unsigned char index[64];
    };
    bool prepareChunks(int fromW, int w, const int offsets[3]);
    std::vector<Chunk> m_chunks;
    int m_chunksFor[5] = {-1, -1, -1, -1, -1}; // fromW, w and the component offsets they were made for
};
