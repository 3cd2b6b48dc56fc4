/*
 * Counts distinct colours by setting one bit per packed 24-bit colour in a bitmap of
 * kColorMarksBytes, then summing the set bits.
 */
#include "platform/imagelib/operations/countcolors.h"
#include "platform/imagelib/memory/workcancel.h"

#include <bit>
#include <vector>

namespace gb {

int64_t isCountRgbColors(const RgbImage &img)
{
    if (img.isNull())
        return 0;
    std::vector<uint64_t> seen(kColorMarksBytes / sizeof(uint64_t), 0);
    for (int y = 0; y < img.height(); ++y) {
        if (workCancelled())
            return -1;
        const uint8_t *p = img.row(y);
        for (int x = 0; x < img.width(); ++x, p += 3) {
            const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            // Colour c sets bit c mod 64 of word c / 64; for example, c = 130 sets bit 2 of word
            // 2.
            seen[c >> 6] |= uint64_t(1) << (c & 63);
        }
    }
    int64_t count = 0;
    for (uint64_t word : seen)
        count += std::popcount(word);
    return count;
}

} // namespace gb
