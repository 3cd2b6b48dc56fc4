/*
 * Flips the image in place: vFlip top to bottom, hFlip left to right, each returning the library
 * call's result.
 */
#include "actions/vflip.h"

#include "platform/imagelib/operations/flip.h"

namespace gb {

bool vFlip(RgbImage &img)
{
    return isVertFlipBuf(img);
}

bool hFlip(RgbImage &img)
{
    return isFlipHorizontalRgb(img);
}

} // namespace gb
