/*
 * Runs a 7 x 7 convolution with the 49 given coefficients and level over the source, writing the
 * result into a new image made through intoNewImage.
 */
#include "actions/applyconvfilter.h"

#include "actions/newimage.h"
#include "platform/imagelib/operations/convolution.h"

namespace gb {

RgbImage applyConvFilter(const RgbImage &src, const std::array<double, 49> &coefficients, double level)
{
    return intoNewImage(src, [&](RgbImage &dst) { return isApplyConvolutionFilterToRgb(src, dst, 7, 7, coefficients.data(), level); });
}

} // namespace gb
