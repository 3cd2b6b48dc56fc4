/*
 * Rotates the source by an angle given in degrees, converted to radians, and passes background on
 * to the rotation.
 */
#include "actions/rotateimagebe.h"

#include "platform/imagelib/operations/rotate.h"

namespace gb {

RgbImage rotateImageBE(const RgbImage &src, double angle, uint32_t background)
{
    return isRotateRgb(src, angle / 180 * piValue, background);
}

} // namespace gb
