#include "platform/imagelib/codectestutil.h"
#include "platform/imagelib/largememory.h"
#include "platform/imagelib/libtiffencode.h"
#include "platform/imagelib/tiffcodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace gb;

TEST(TiffRead, EveryLayoutReadsWholeABandOfRowsAtATime)
{
    // libtiff decodes a band of whole strips or tiles at a time into a raster of its own: the
    // picture is the same whatever the layout (strips of one row, of some rows, one strip for
    // the whole image; tiles, the last ones cut by the picture's edges), and beside it the
    // read holds no raster of the whole image, only the band's.
    const int w = 203, h = 601;
    const RgbImage picture = gbtest::patternImage(w, h);
    const auto strips = [](uint32_t rows, uint16_t compression) {
        return [rows, compression](TIFF *tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        };
    };
    const auto lzw = [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW); };
    const struct
    {
        const char *what;
        QByteArray file;
        uint32_t unit; // the rows of a strip or the height of a tile
    } cases[] = {
        {"strips of one row", gbtest::libtiffEncode(picture, strips(1, COMPRESSION_NONE)), 1},
        {"strips of 7 rows, LZW", gbtest::libtiffEncode(picture, strips(7, COMPRESSION_LZW)), 7},
        {"strips of 300 rows", gbtest::libtiffEncode(picture, strips(300, COMPRESSION_NONE)), 300},
        {"one strip", gbtest::libtiffEncode(picture, strips(uint32_t(h), COMPRESSION_LZW)), uint32_t(h)},
        {"tiles of 32 x 32, LZW", gbtest::libtiffEncode(picture, lzw, 32), 32},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.file.isEmpty()) << c.what;
        const uint32_t band = tiffBandRows(c.unit, uint32_t(h));
        EXPECT_EQ(band % std::min(c.unit, uint32_t(h)), 0u) << c.what << ": whole strips or tiles";
        EXPECT_GE(band, std::min(256u, uint32_t(h))) << c.what;
        const size_t before = largeBytesHeld();
        takeLargeBytesPeak();
        int error = -1;
        const RgbImage read = readTiff(byteSpan(c.file), error);
        const size_t held = takeLargeBytesPeak() - before;
        EXPECT_EQ(error, ImgOk) << c.what;
        EXPECT_TRUE(gbtest::sameImage(read, picture)) << c.what;
        EXPECT_LE(held, read.byteCount() + largeFootprint(size_t(w) * band * 4)) << c.what;
        if (band < uint32_t(h)) {
            EXPECT_LT(held, read.byteCount() + size_t(w) * size_t(h) * 4) << c.what << ": a raster of the whole image";
        }
    }
}
