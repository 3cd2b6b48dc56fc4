#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/libtiffencode.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/codecs/tiffcodec.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstring>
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
        // Beside the raster, the samples of a tile, or of the rows of a band when a strip
        // taller than a band is decoded a row at a time.
        const size_t samples = largeFootprint(size_t(w) * 3 * std::min(c.unit, kTiffRowBand));
        EXPECT_LE(held, read.byteCount() + largeFootprint(size_t(w) * band * 4) + samples) << c.what;
        if (band < uint32_t(h)) {
            EXPECT_LT(held, read.byteCount() + size_t(w) * size_t(h) * 4) << c.what << ": a raster of the whole image";
        }
    }
}

namespace {

// Points strip or tile k of a classic little-endian TIFF written by libtiff outside the file,
// as a damaged file may: its offset is found in the file as the pair it makes with a
// neighbour's.
bool pointOutsideTheFile(QByteArray &file, uint32_t k)
{
    const QString path = gbtest::makeTempDir() + "/offsets.tif";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return false;
    out.close();
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return false;
    const uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t other = k + 1 < count ? k + 1 : k - 1;
    const uint32_t offsets[2] = {uint32_t(TIFFGetStrileOffset(tif, std::min(k, other))),
                                 uint32_t(TIFFGetStrileOffset(tif, std::max(k, other)))};
    TIFFClose(tif);
    const qsizetype at = file.indexOf(QByteArray(reinterpret_cast<const char *>(offsets), sizeof offsets));
    if (count < 2 || at < 0)
        return false;
    const uint32_t outside = 0x7ffffff0u;
    memcpy(file.data() + at + (k < other ? 0 : 4), &outside, 4);
    return true;
}

} // namespace

TEST(TiffRead, AStripOrTileThatCannotBeReadLeavesItsRowsBlankUnlessItIsTheFirst)
{
    // A strip or tile that lies outside the file: a picture whose very first one does is
    // refused, as libtiff's whole-image read refuses it; any other leaves its rows blank,
    // wherever it falls in the bands the picture is read in, and every other row reads as
    // written.
    const int w = 203, h = 601;
    const RgbImage picture = gbtest::patternImage(w, h);
    const auto strips = [](uint32_t rows) {
        return [rows](TIFF *tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        };
    };
    const auto lzw = [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW); };
    const QByteArray oneRow = gbtest::libtiffEncode(picture, strips(1)), sevenRows = gbtest::libtiffEncode(picture, strips(7));
    const QByteArray tiles = gbtest::libtiffEncode(picture, lzw, 32);
    const uint32_t tilesAcross = (w + 31) / 32;
    const struct
    {
        const char *what;
        const QByteArray &file;
        uint32_t unit; // the rows of a strip or the height of a tile
        uint32_t damaged;
        uint32_t firstRow; // of the damaged strip or row of tiles
        bool read;
    } cases[] = {
        {"first strip of one row", oneRow, 1, 0, 0, false},
        {"strip of one row inside the first band", oneRow, 1, 100, 100, true},
        {"strip of one row opening the second band", oneRow, 1, 256, 256, true},
        {"last strip of one row", oneRow, 1, 600, 600, true},
        {"first strip of 7 rows", sevenRows, 7, 0, 0, false},
        {"strip of 7 rows opening the second band", sevenRows, 7, 37, 259, true},
        {"last strip of 7 rows", sevenRows, 7, 85, 595, true},
        {"first tile", tiles, 32, 0, 0, false},
        {"tile opening the second band", tiles, 32, 8 * tilesAcross, 256, true},
        {"a middle tile of the last band", tiles, 32, 17 * tilesAcross + 3, 544, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t band = tiffBandRows(c.unit, uint32_t(h));
        ASSERT_EQ(c.firstRow, c.damaged / (c.unit == 32 ? tilesAcross : 1) * c.unit);
        QByteArray file = c.file;
        ASSERT_TRUE(pointOutsideTheFile(file, c.damaged));
        int error = -1;
        const RgbImage read = readTiff(byteSpan(file), error);
        if (!c.read) {
            EXPECT_TRUE(read.isNull());
            EXPECT_EQ(error, ImgBadTiff);
            continue;
        }
        ASSERT_EQ(error, ImgOk);
        ASSERT_EQ(read.width(), w);
        ASSERT_EQ(read.height(), h);
        const uint32_t lastRow = std::min<uint32_t>(c.firstRow + c.unit, h);
        for (uint32_t y = 0; y < uint32_t(h); ++y) {
            if (y >= c.firstRow && y < lastRow) {
                // Blank, unless libtiff met it after another of the same call.
                if (c.firstRow % band == 0) {
                    const uint8_t *row = read.row(int(y));
                    EXPECT_TRUE(std::all_of(row, row + size_t(w) * 3, [](uint8_t v) { return v == 255; })) << "row " << y;
                }
                continue;
            }
            ASSERT_EQ(memcmp(read.row(int(y)), picture.row(int(y)), size_t(w) * 3), 0) << "row " << y;
        }
    }
}
