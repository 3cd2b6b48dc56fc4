#pragma once

#include "platform/imagelib/rgbimage.h"
#include "support/testutil.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <tiffio.h>

namespace gbtest {

// Writes img with libtiff directly, for files writeTiff() does not make: 8-bit RGB,
// contiguous, in one strip; setup adds or changes tags before the pixels are written
// (compression, orientation, rows per strip). With tile above 0 the pixels go in tiles of
// tile x tile (a multiple of 16), the right and bottom ones padded with black.
inline QByteArray libtiffEncode(const gb::RgbImage &img, const std::function<void(TIFF *)> &setup, int tile = 0)
{
    const QString path = makeTempDir() + "/written.tif";
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_TRUE(tif);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(img.height()));
    }
    setup(tif);
    if (tile > 0) {
        std::vector<uint8_t> buf(size_t(TIFFTileSize(tif)));
        for (int ty = 0; ty < img.height(); ty += tile)
            for (int tx = 0; tx < img.width(); tx += tile) {
                std::fill(buf.begin(), buf.end(), 0);
                for (int y = ty; y < std::min(ty + tile, img.height()); ++y)
                    memcpy(buf.data() + size_t(y - ty) * size_t(tile) * 3, img.pixel(tx, y),
                           size_t(std::min(tile, img.width() - tx)) * 3);
                TIFFWriteTile(tif, buf.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
    } else {
        for (int y = 0; y < img.height(); ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t *>(img.row(y)), uint32_t(y), 0);
    }
    TIFFClose(tif);
    return readFile(path);
}

} // namespace gbtest
