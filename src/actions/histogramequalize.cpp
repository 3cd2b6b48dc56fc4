/*
 * Equalizes the histogram between low and high in place, on the channels chosen; red adds 1 to the
 * mask, green 2 and blue 4.
 */
#include "actions/histogramequalize.h"

#include "platform/imagelib/operations/histogramequalize.h"

namespace gb {

bool histogramEqualize(RgbImage &img, int low, int high, bool red, bool green, bool blue)
{
    return isHistogramEqualizeRgb(img, low, high, (red ? 1 : 0) + (green ? 2 : 0) + (blue ? 4 : 0));
}

} // namespace gb
