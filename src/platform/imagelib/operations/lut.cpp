/*
 * Maps the bytes of chosen channels of a 24-bit image through one 256-entry table, in place,
 * building per-channel tables first so that the pixel loop needs no mask tests.
 */
#include "platform/imagelib/operations/lut.h"

#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

namespace gb {

bool isApplyLutToRgb(RgbImage &img, int channelMask, const uint8_t table[256])
{
    if (img.isNull() || !table)
        return false;
    // One table per channel, the identity where the mask leaves a channel alone.
    uint8_t t[3][256];
    // Mask 5 (red and blue), for example, fills t[0] and t[2] from the table and gives t[1] the
    // identity v.
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v)
            t[k][v] = ((channelMask >> k) & 1) ? table[v] : uint8_t(v);
    return parallelRanges(img.height(), 64, [&](int b, int e) {
        for (int y = b; y < e && !workCancelled(); ++y) {
            uint8_t *p = img.row(y);
            for (int x = 0; x < img.width(); ++x, p += 3) {
                p[0] = t[0][p[0]];
                p[1] = t[1][p[1]];
                p[2] = t[2][p[2]];
            }
        }
    });
}

} // namespace gb
