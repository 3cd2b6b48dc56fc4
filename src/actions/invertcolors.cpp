/*
 * Inverts channels in place through a table that maps each value v to 255 - v. The public
 * functions differ only in the mask they pass: 7 for all channels, or 1, 2 or 4 for red, green or
 * blue alone.
 */
#include "actions/invertcolors.h"

#include "platform/imagelib/operations/lut.h"

namespace gb {

namespace {

void invert(RgbImage &img, int channelMask)
{
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(255 - v);
    isApplyLutToRgb(img, channelMask, table);
}

} // namespace

void invertAllColors(RgbImage &img)
{
    invert(img, 7);
}

void invertRedColor(RgbImage &img)
{
    invert(img, 1);
}

void invertGreenColor(RgbImage &img)
{
    invert(img, 2);
}

void invertBlueColor(RgbImage &img)
{
    invert(img, 4);
}

} // namespace gb
