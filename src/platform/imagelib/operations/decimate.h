#pragma once

#include "platform/imagelib/rgbimage.h"

namespace gb {

// Fills dst (already allocated at the wanted size) with src resampled by pixel-area
// averaging: each destination pixel is the mean of the source area it covers, partly
// covered source pixels counting by the part they share. It enlarges as well (a pixel then
// covers parts of at most two source pixels each way) and copies exactly at the same size.
// False when either image is null or the source is taller than 16 million pixels.
// Work called off (workCancelled()) stops between rows and gives false, with the pixels
// it writes left part done.
bool isDecimateRgb(const RgbImage &src, RgbImage &dst);

// One part of that resampling, without the rest: fills dst with the pixels left .. left +
// dst.width() - 1 across and top .. top + dst.height() - 1 down of src resampled to fullW x
// fullH, the very pixels isDecimateRgb() gives them there. It reads only the source pixels
// the part covers. False, as isDecimateRgb(), and when the part is not inside fullW x fullH.
bool isDecimateRgbPart(const RgbImage &src, int fullW, int fullH, int left, int top, RgbImage &dst);

} // namespace gb
