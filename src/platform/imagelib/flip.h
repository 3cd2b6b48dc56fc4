#pragma once

#include "platform/imagelib/rgbimage.h"

namespace gb {

// Work called off (workCancelled()) stops between rows and gives false, with the pixels
// it writes left part done.
//
// Turns the image upside down in place (reverses the order of its rows).
// False for a null image.
bool isVertFlipBuf(RgbImage &img);

// Swaps left and right in place (reverses the pixels of every row). False for a null image.
bool isFlipHorizontalRgb(RgbImage &img);

} // namespace gb
