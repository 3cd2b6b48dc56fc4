/*
 * Blurs the source by the given level into a new image built through intoNewImage.
 */
#include "actions/blurimage.h"

#include "actions/newimage.h"
#include "platform/imagelib/operations/blur.h"

namespace gb {

RgbImage blurImage(const RgbImage &src, int level)
{
    return intoNewImage(src, [&](RgbImage &dst) { return isBlurRgb(src, dst, level); });
}

} // namespace gb
