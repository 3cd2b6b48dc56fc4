/*
 * Fills and blends rectangles in an RGB buffer of three bytes per pixel, and fits a size into a
 * box. Both rectangle operations first turn the one-based rectangle into a zero-based, half-open
 * clip with clipRect(), then walk its rows, checking workCancelled() between rows.
 */
#include "image/rgbutils.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gb {

namespace {

// The part of the rectangle (one-based x, y) that lies inside the image, zero-based.
struct Clip {
    // x1 and y1 are one past the last column and row.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // half-open
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Clip clipRect(const RgbImage &img, int x, int y, int rectW, int rectH)
{
    Clip c;
    // Sums are taken in 64 bits so x - 1 + rectW cannot overflow int; each edge is clamped to
    // 0..width or 0..height. Example: x = 0, rectW = 3 on a 10-wide image gives x0 = 0, x1 = 2.
    c.x0 = int(std::clamp<int64_t>(int64_t(x) - 1, 0, img.width()));
    c.y0 = int(std::clamp<int64_t>(int64_t(y) - 1, 0, img.height()));
    c.x1 = int(std::clamp<int64_t>(int64_t(x) - 1 + rectW, 0, img.width()));
    c.y1 = int(std::clamp<int64_t>(int64_t(y) - 1 + rectH, 0, img.height()));
    return c;
}

} // namespace

bool fillRgbSolidRect(RgbImage &img, int x, int y, int rectW, int rectH, uint8_t red, uint8_t green,
                      uint8_t blue)
{
    if (img.isNull())
        return false;
    const Clip c = clipRect(img, x, y, rectW, rectH);
    if (c.empty())
        return true;
    if (workCancelled())
        return false;
    // Build one row of the colour, then copy it into every row of the rectangle.
    uint8_t *first = img.pixel(c.x0, c.y0);
    for (int i = 0; i < c.x1 - c.x0; ++i) {
        first[i * 3] = red;
        first[i * 3 + 1] = green;
        first[i * 3 + 2] = blue;
    }
    const size_t bytes = size_t(c.x1 - c.x0) * 3;
    // The first row was filled pixel by pixel above, so copying starts at the row after it.
    for (int row = c.y0 + 1; row < c.y1; ++row) {
        if (workCancelled())
            return false;
        memcpy(img.pixel(c.x0, row), first, bytes);
    }
    return true;
}

bool averageRgb(RgbImage &img, int x, int y, int rectW, int rectH, uint8_t level)
{
    if (img.isNull())
        return false;
    // Checked before clipping: an empty rectangle returns true, while a non-empty one clipped to
    // nothing returns false.
    if (rectW <= 0 || rectH <= 0)
        return true; // nothing to blend, nothing out of place
    const Clip c = clipRect(img, x, y, rectW, rectH);
    if (c.empty())
        return false;
    for (int row = c.y0; row < c.y1; ++row) {
        if (workCancelled())
            return false;
        uint8_t *p = img.pixel(c.x0, row);
        // The sum is at most 510 in unsigned, so nothing wraps; 255 with level 0 gives 127.
        for (size_t i = 0, n = size_t(c.x1 - c.x0) * 3; i < n; ++i)
            p[i] = uint8_t((unsigned(p[i]) + level) / 2);
    }
    return true;
}

bool calcNewDims(int64_t width, int64_t height, int64_t boxW, int64_t boxH, int &newW, int &newH)
{
    if ((height <= boxH && width <= boxW) || width <= 0 || height <= 0) {
        newW = int(width);
        newH = int(height);
        return false;
    }
    // Example: 4000 x 3000 into 400 x 400 gives f = min(0.1, 0.133) = 0.1, so 400 x 300.
    const double f = std::min(double(boxW) / double(width), double(boxH) / double(height));
    const auto side = [f](int64_t s) {
        // The clamp keeps each side at least 1 and never above its original length.
        return int(std::clamp<int64_t>(int64_t(std::floor(double(s) * f + 0.5)), 1, s));
    };
    newW = side(width);
    newH = side(height);
    return true;
}

} // namespace gb
