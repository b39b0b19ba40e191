#pragma once
#include <QRect>

namespace tovaline {

// The picture's place inside a video panel of pw x ph at 4:3: width round(ph x 4 / 3) and height
// round(pw x 3 / 4, halves up) - 6, each cut down to the panel, centred, one pixel lower.
QRect PictureFit(int pw, int ph);

} // namespace tovaline
