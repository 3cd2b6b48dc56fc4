/*
 * Reduces an image's colours in place: it quantises the image to 8-bit indices and a palette, then
 * expands those indices back to RGB.
 */
#include "actions/changecolordepth.h"

#include "platform/imagelib/operations/to8bit.h"

#include <vector>

namespace gb {

bool changeColorDepth(RgbImage &img, int choice, int &colorCount)
{
    // Choices 1 to 4 pick 2, 16, 64 or 256 colours; 5 sets 0 and leaves the image as it is; any
    // other choice keeps the caller's colorCount.
    switch (choice) {
    case 1:
        colorCount = 2;
        break;
    case 2:
        colorCount = 16;
        break;
    case 3:
        colorCount = 64;
        break;
    case 4:
        colorCount = 256;
        break;
    case 5:
        colorCount = 0;
        return true;
    default:
        break;
    }
    UnclearedBytes indices;
    std::vector<uint32_t> palette;
    return isQuantizeRgbTo8Bit(img, indices, colorCount, palette) && is8BitToRgb(indices, img, colorCount, palette);
}

} // namespace gb
