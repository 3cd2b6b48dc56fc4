#pragma once

#include "platform/imagelib/rgbimage.h"

#include <cstdint>

namespace gb {

// Replaces, in place, every byte of the channels in the mask (red 1, green 2, blue 4) by
// the table's entry for it; the other channels stay. False for a null image or table.
// Work called off (workCancelled()) stops between rows and gives false, with the pixels
// it writes left part done.
bool isApplyLutToRgb(RgbImage &img, int channelMask, const uint8_t table[256]);

} // namespace gb
