/*
 * Converts the image to grey in place by writing each pixel's integer luma to all three of its
 * channels.
 */
#include "platform/imagelib/operations/grayscale.h"

#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

namespace gb {

// Luma with the ITU-R BT.601 weights in 1/256: Y = (77 R + 150 G + 29 B + 128) >> 8.
bool isRgbToGrayScale24(RgbImage &img)
{
    if (img.isNull())
        return false;
    return parallelRanges(img.height(), 64, [&](int b, int e) {
        for (int y = b; y < e && !workCancelled(); ++y) {
            uint8_t *p = img.row(y);
            for (int x = 0; x < img.width(); ++x, p += 3) {
                // The weights add up to 256, so a grey pixel of value v gives (256 v + 128) >> 8 =
                // v. The sum is at most 65408, well inside unsigned range.
                const uint8_t g = uint8_t((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
                p[0] = p[1] = p[2] = g;
            }
        }
    });
}

} // namespace gb
