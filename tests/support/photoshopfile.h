#pragma once

// The simplest Photoshop file of a picture, as the program's own reader takes one: its header,
// no colour mode data, resources or layers, and its RGB planes raw.

#include "platform/imagelib/rgbimage.h"

#include <QByteArray>

#include <cstdint>

namespace gbtest {

inline QByteArray photoshopFile(const gb::RgbImage &img)
{
    QByteArray b;
    const auto be = [&](uint32_t v, int bytes) {
        for (int k = bytes - 1; k >= 0; --k)
            b.append(char((v >> (8 * k)) & 255));
    };
    b.append("8BPS");
    be(1, 2);
    b.append(QByteArray(6, '\0'));
    be(3, 2);
    be(uint32_t(img.height()), 4);
    be(uint32_t(img.width()), 4);
    be(8, 2);
    be(3, 2); // RGB
    be(0, 4); // colour mode data, resources, layers: none
    be(0, 4);
    be(0, 4);
    be(0, 2); // raw
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < img.height(); ++y) {
            const uint8_t *row = img.row(y);
            for (int x = 0; x < img.width(); ++x)
                b.append(char(row[x * 3 + c]));
        }
    return b;
}

} // namespace gbtest
