/*
 * Reduces an image's colours by quantizing it to one index per pixel and a 256-entry palette, then
 * expanding those back into dst.
 */
#include "platform/imagelib/operations/mediancut.h"

#include "platform/imagelib/operations/to8bit.h"

#include <vector>

namespace gb {

bool isMedianCutRgb(const RgbImage &src, RgbImage &dst)
{
    if (src.isNull() || dst.isNull() || src.width() != dst.width() || src.height() != dst.height())
        return false;
    UnclearedBytes indices;
    std::vector<uint32_t> palette;
    // The && leaves dst untouched when quantizing fails.
    return isQuantizeRgbTo8Bit(src, indices, 256, palette) && is8BitToRgb(indices, dst, 256, palette);
}

} // namespace gb
