#include "player/logic/picture_fit.h"

#include <algorithm>

namespace tovaline {

QRect PictureFit(int pw, int ph)
{
    // ph x 4 / 3 never ends in a half, so rounding up from .5 is rounding to the nearest.
    int width = (ph * 4 + 1) / 3;
    int height = (pw * 3 + 2) / 4 - 6;
    width = std::min(width, pw);
    height = std::min(height, ph);
    return QRect((pw - width) / 2, (ph - height) / 2 + 1, width, height);
}

} // namespace tovaline
