/*
 * Mirrors an image in place, vertically by swapping whole rows and horizontally by swapping pixels
 * within each row.
 */
#include "platform/imagelib/operations/flip.h"

#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>

namespace gb {

bool isVertFlipBuf(RgbImage &img)
{
    if (img.isNull())
        return false;
    const int H = img.height();
    const size_t n = img.stride();
    // Only the top half of the rows is walked, each row swapping with its mirror row, so an odd
    // middle row stays put; for example, H = 5 swaps rows 0 and 4, then rows 1 and 3.
    return parallelRanges(H / 2, 64, [&](int b, int e) {
        for (int y = b; y < e && !workCancelled(); ++y)
            std::swap_ranges(img.row(y), img.row(y) + n, img.row(H - 1 - y));
    });
}

bool isFlipHorizontalRgb(RgbImage &img)
{
    if (img.isNull())
        return false;
    const int W = img.width();
    return parallelRanges(img.height(), 64, [&](int b, int e) {
        for (int y = b; y < e && !workCancelled(); ++y) {
            uint8_t *l = img.row(y), *r = img.pixel(W - 1, y);
            // The pointers meet in the middle, so an odd width leaves the centre pixel untouched.
            for (; l < r; l += 3, r -= 3) {
                std::swap(l[0], r[0]);
                std::swap(l[1], r[1]);
                std::swap(l[2], r[2]);
            }
        }
    });
}

} // namespace gb
