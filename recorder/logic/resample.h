#pragma once
#include "platform/picture.h"

#include <functional>

namespace kestrune {

// Bilinear resampling in 15-bit fixed point (1.0 = 32768), truncating: resizes bmp in place to
// width x height, stretching it whatever its proportions. A picture under 10 pixels wide or high
// (the empty one included) is left as it is. Sources may be up to 65536 x 65536 pixels.
// eachRow, when set, runs once before every output row (to let pending window messages run).
// A width or height under 1 leaves the empty picture.
void ImgResize(Picture &bmp, int width, int height, const std::function<void()> &eachRow = {});

// Whether ImgResize may use the CPU's vector unit (AVX2) where it has one; on by default. Both
// ways give the same bits; tests switch it off to check the plain loop too.
void SetImgResizeVectorised(bool enabled);

} // namespace kestrune
