#pragma once

#include "platform/imagelib/rgbimage.h"

#include <cstddef>
#include <cstdint>

namespace gb {

// The number of distinct colours in an image (0 for a null image). One bit per possible
// colour, so the cost is one pass over the pixels and 2 MB of marks, whatever the image.
// Work called off (workCancelled()) stops between rows: the count is then -1.
int64_t isCountRgbColors(const RgbImage &img);
// The marks isCountRgbColors() holds beside the image: one bit per possible colour.
constexpr size_t kColorMarksBytes = (size_t(1) << 24) / 8;

} // namespace gb
