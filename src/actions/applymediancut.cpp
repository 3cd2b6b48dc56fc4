/*
 * Makes a median-cut colour reduction of the source into a new image built through intoNewImage.
 */
#include "actions/applymediancut.h"

#include "actions/newimage.h"
#include "platform/imagelib/operations/mediancut.h"

namespace gb {

RgbImage applyMedianCut(const RgbImage &src)
{
    return intoNewImage(src, [&](RgbImage &dst) { return isMedianCutRgb(src, dst); });
}

} // namespace gb
