/*
 * Converts between 24-bit images and 8-bit index images with palettes: quantize() does the
 * reduction, and is8BitToRgb looks each index up in a small colour table.
 */
#include "platform/imagelib/operations/to8bit.h"

#include "platform/imagelib/colorref.h"
#include "platform/imagelib/palette/quantize.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>

namespace gb {

bool isQuantizeRgbTo8Bit(const RgbImage &img, UnclearedBytes &indices, int colorCount,
                         std::vector<uint32_t> &palette)
{
    if (img.isNull() || colorCount < 2 || colorCount > 256)
        return false;
    IndexedImage q = quantize(img, colorCount);
    // A result of the wrong length or with more entries than asked for is refused rather than
    // copied.
    if (q.isNull() || q.indices.size() != img.pixelCount() || int(q.palette.size()) > colorCount)
        return false;
    indices = std::move(q.indices);
    // The palette is padded with zeros (black) to exactly colorCount entries.
    palette.assign(size_t(colorCount), 0);
    std::copy(q.palette.begin(), q.palette.end(), palette.begin());
    return true;
}

bool is8BitToRgb(const UnclearedBytes &indices, RgbImage &img, int colorCount,
                 const std::vector<uint32_t> &palette)
{
    if (img.isNull() || colorCount < 1 || colorCount > 256 || indices.size() < img.pixelCount()
        || palette.size() < size_t(colorCount))
        return false;
    // Zero-filled so that every index past colorCount maps to black without a bounds test.
    uint8_t lut[256][3] = {};
    for (int i = 0; i < colorCount; ++i) {
        lut[i][0] = colorRefRed(palette[size_t(i)]);
        lut[i][1] = colorRefGreen(palette[size_t(i)]);
        lut[i][2] = colorRefBlue(palette[size_t(i)]);
    }
    // Indices run on across rows: pixel (x, y) reads entry y * width + x.
    const uint8_t *index = indices.data();
    for (int y = 0; y < img.height(); ++y) {
        if (workCancelled())
            return false;
        uint8_t *p = img.row(y);
        for (int x = 0; x < img.width(); ++x, p += 3, ++index) {
            const uint8_t *c = lut[*index];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
    return true;
}

} // namespace gb
