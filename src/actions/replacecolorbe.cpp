/*
 * Replaces colours within tolerance of the old red, green and blue with newColor in place. The
 * library takes tolerance before newColor, the reverse of this function's order.
 */
#include "actions/replacecolorbe.h"

#include "platform/imagelib/operations/colorreplace.h"

namespace gb {

bool replaceColorBE(RgbImage &img, int oldRed, int oldGreen, int oldBlue, uint32_t newColor, int tolerance)
{
    return isColorReplaceRangeRgb(img, oldRed, oldGreen, oldBlue, tolerance, newColor);
}

} // namespace gb
