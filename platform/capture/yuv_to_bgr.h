#pragma once
// 8-bit YUV frames (packed 4:2:2, planar 4:2:0, semi-planar 4:2:0) to 24-bit BGR at their own size,
// with the integer arithmetic of GStreamer's video converter, so that both give the same bytes:
// its 8-bit matrix (coefficients with 8 fraction bits applied to samples centred on 128, which
// leaves the luma offset out) and its chroma: interpolated between neighbours for packed 4:2:2 and
// semi-planar frames (as the chroma siting says), the nearest sample for planar 4:2:0.
#include <cstddef>
#include <cstdint>

struct YuvLayout {
    enum Kind { Packed422, Planar420, SemiPlanar420 };
    Kind kind = Packed422;
    int width = 0, height = 0;
    // Packed: plane[0] only. Planar: Y, U, V. Semi-planar: Y and the plane of chroma pairs.
    const uint8_t *plane[3] = {nullptr, nullptr, nullptr};
    ptrdiff_t stride[3] = {0, 0, 0};
    // Packed: the bytes of the first Y, the U and the V in each 4-byte pixel pair (the second Y
    // follows the first by 2). Semi-planar: the bytes of U and V in each chroma pair.
    int yOffset = 0, uOffset = 1, vOffset = 3;
    // Chroma sited on the even columns / rows rather than between them.
    bool hCosited = false, vCosited = false;
};

// Fixed-point coefficients, 256 = 1.0: luma gain, V into red, U into blue, U and V into green
// (negative).
struct YuvMatrix {
    int y = 298, rv = 409, bu = 516, gu = -100, gv = -208;
};

// The coefficients for the matrix with luma weights kr and kb, full range (0..255) or video range.
YuvMatrix YuvMatrixFor(double kr, double kb, bool fullRange);

// Writes the frame's height rows of width pixels, 3 bytes each (blue, green, red), dstStride apart.
void ConvertYuvToBgr(const YuvLayout &src, const YuvMatrix &m, uint8_t *dst, ptrdiff_t dstStride);

// Whether ConvertYuvToBgr may use the processor's vector unit (AVX2) where it has one; on by default.
// Both ways give the same bytes; tests switch it off to check the plain loop too.
void SetYuvToBgrVectorised(bool on);

// Whether ConvertYuvToBgr is the one to run in place of GStreamer's converter: its vector path runs
// here, or the plain loop was asked for. Without either, GStreamer's own vector code is faster.
bool YuvToBgrPreferred();
