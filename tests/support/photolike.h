#pragma once

#include "platform/imagelib/rgbimage.h"

#include <cstdint>

namespace gbtest {

// The next of a fixed run of grain values (xorshift): the same pictures on every run.
inline uint32_t nextGrain(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A photo-like picture: smooth gradients under fine grain, which a JPEG of quality 90 takes
// about a third of a byte a pixel to hold, and which fills as many of the quantiser's cells
// as a photo does.
inline gb::RgbImage photoLike(int w, int h)
{
    gb::RgbImage img = gb::RgbImage::create(w, h);
    uint32_t state = 2463534242u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            nextGrain(state);
            uint8_t *p = img.pixel(x, y);
            p[0] = uint8_t(x * 220 / w + (state & 15));
            p[1] = uint8_t(y * 220 / h + ((state >> 4) & 15));
            p[2] = uint8_t((x + y) * 200 / (w + h) + ((state >> 8) & 15));
        }
    return img;
}

} // namespace gbtest
