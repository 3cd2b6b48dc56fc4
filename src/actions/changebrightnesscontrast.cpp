/*
 * Changes the brightness and contrast of the image in place, passing both values on as given and
 * returning the call's result.
 */
#include "actions/changebrightnesscontrast.h"

#include "platform/imagelib/operations/brightnesscontrast.h"

namespace gb {

bool changeBrightnessContrast(RgbImage &img, double brightness, double contrast)
{
    return isApplyBrightnessContrastToRgb(img, brightness, contrast);
}

} // namespace gb
