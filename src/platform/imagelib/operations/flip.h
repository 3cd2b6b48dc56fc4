#pragma once

#include "platform/imagelib/rgbimage.h"

namespace gb {

// Turns the image upside down in place (reverses the order of its rows).
// False for a null image.
// Work called off (workCancelled()) stops between rows and gives false, with the pixels
// it writes left part done.
bool isVertFlipBuf(RgbImage &img);

// Swaps left and right in place (reverses the pixels of every row). False for a null image,
// and for work called off, as isVertFlipBuf().
bool isFlipHorizontalRgb(RgbImage &img);

} // namespace gb
