#pragma once

#include "platform/imagelib/memory/workcancel.h"
#include "platform/imagelib/rgbimage.h"

#include <cstdint>
#include <cstring>

namespace gb {

// Fills and copies of a whole picture for work that a run may call off. A large photo's
// hundreds of megabytes take a tenth of a second to write, more under load, and a plain fill
// or copy hears no Abort in that time: these go a row at a time and ask before each row
// whether the work was called off (workCancelled()).

// Sets every pixel of img to (r, g, b). False once the work is called off, with the rows
// before it set; a null image is left alone (true).
inline bool fillRgb(RgbImage &img, uint8_t r, uint8_t g, uint8_t b)
{
    for (int y = 0; y < img.height(); ++y) {
        if (workCancelled())
            return false;
        uint8_t *p = img.row(y);
        if (y > 0) {
            memcpy(p, img.row(0), img.stride());
            continue;
        }
        for (int x = 0; x < img.width(); ++x, p += 3) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
    return true;
}

// Copies src's pixels into dst. False when the sizes differ (nothing copied) or once the work
// is called off (the rows before it copied).
inline bool copyRgb(const RgbImage &src, RgbImage &dst)
{
    if (src.width() != dst.width() || src.height() != dst.height())
        return false;
    for (int y = 0; y < src.height(); ++y) {
        if (workCancelled())
            return false;
        memcpy(dst.row(y), src.row(y), src.stride());
    }
    return true;
}

// A new picture with src's pixels: null when src is, when its memory cannot be had, or when
// the work is called off.
inline RgbImage cloneRgb(const RgbImage &src)
{
    RgbImage img = RgbImage::create(src.width(), src.height());
    if (img.isNull() || !copyRgb(src, img))
        return RgbImage();
    return img;
}

} // namespace gb
