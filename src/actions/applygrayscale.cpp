/*
 * Converts the image to gray scale in place and returns the library call's result.
 */
#include "actions/applygrayscale.h"

#include "platform/imagelib/operations/grayscale.h"

namespace gb {

bool applyGrayScale(RgbImage &img)
{
    return isRgbToGrayScale24(img);
}

} // namespace gb
