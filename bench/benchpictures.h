#pragma once

// Pictures for the benchmarks: photos brought to 24 megapixels or to any size with a camera's
// grain, or generated ones where there are no photos.

#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "platform/imagelib/operations/decimate.h"
#include "platform/imagelib/operations/resize.h"
#include "platform/imagelib/rgbimage.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gbbench {

// A picture with detail everywhere, so that the encoder and decoder work as on a photo.
inline gb::RgbImage generated(int w, int h, int seed)
{
    gb::RgbImage img = gb::RgbImage::create(w, h);
    uint32_t state = 2463534242u + uint32_t(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t *p = img.row(y);
        for (int x = 0; x < w; ++x, p += 3) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state & 31) - 16;
            p[0] = uint8_t(std::clamp(128 + int(100 * std::sin((x + seed * 97) / 300.0)) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(x * 255 / w + noise, 0, 255));
            p[2] = uint8_t(std::clamp(y * 255 / h + noise, 0, 255));
        }
    }
    return img;
}

// The photo fitted to 6000 x 4000 (4000 x 6000 when it stands upright), as a 24-megapixel
// camera takes it; null when it cannot be read.
inline gb::RgbImage photoAt24Mp(const QString &path)
{
    int w = 0, h = 0;
    QString error;
    const gb::RgbImage photo = gb::createRgbFromFile(path, w, h, error);
    if (photo.isNull())
        return {};
    const bool tall = h > w;
    gb::RgbImage img = gb::RgbImage::create(tall ? 4000 : 6000, tall ? 6000 : 4000);
    if (!gb::isDecimateRgb(photo, img))
        return {};
    return img;
}

// The photo at source brought to longSide x shortSide (turned when it stands upright), given
// a camera's grain and saved at quality 92 to path: a file of a camera's size, carrying as many
// bits a pixel as camera files (an enlarged picture alone is smoother than any photo, and far
// quicker to code); seed varies the grain. False when the source cannot be read or the file
// cannot be written.
inline bool writeGrainyPhoto(const QString &source, int longSide, int shortSide, uint32_t seed, const QString &path)
{
    int w = 0, h = 0;
    QString why;
    const gb::RgbImage photo = gb::createRgbFromFile(source, w, h, why);
    if (photo.isNull())
        return false;
    const bool upright = h > w;
    gb::RgbImage large = gb::RgbImage::create(upright ? shortSide : longSide, upright ? longSide : shortSide);
    if (large.isNull() || !gb::isResizeRgb(photo, large))
        return false;
    uint32_t state = 2463534242u + seed;
    for (int y = 0; y < large.height(); ++y) {
        uint8_t *row = large.row(y);
        for (int x = 0; x < large.width() * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[x] = uint8_t(std::clamp(int(row[x]) + int(state % 13) - 6, 0, 255));
        }
    }
    return gb::saveRgb2File(large, path, gb::ImageTypeJpg, 92, false, 0.0, 256);
}

} // namespace gbbench
