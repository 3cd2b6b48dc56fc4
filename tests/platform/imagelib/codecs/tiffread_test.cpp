#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/libtiffencode.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/codecs/tiffcodec.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

using namespace gb;

TEST(TiffRead, EveryLayoutReadsWholeABandOfRowsAtATime)
{
    // Strips are decoded a row at a time and small tiles whole, into a raster of a band of rows
    // at most: the picture is the same whatever the layout (strips of one row, of some rows,
    // one strip for the whole image; tiles, the last ones cut by the picture's edges), and
    // beside it the read holds no raster of the whole image.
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
        const size_t before = largeBytesHeld();
        takeLargeBytesPeak();
        int error = -1;
        const RgbImage read = readTiff(byteSpan(c.file), error);
        const size_t held = takeLargeBytesPeak() - before;
        EXPECT_EQ(error, ImgOk) << c.what;
        EXPECT_TRUE(gbtest::sameImage(read, picture)) << c.what;
        // Beside the picture, a raster of a band of rows at most and their samples.
        const uint32_t band = std::min<uint32_t>(kTiffRowBand, std::max(c.unit, 32u));
        EXPECT_LE(held, read.byteCount() + largeFootprint(size_t(w) * band * 4) + largeFootprint(size_t(w) * 3 * band))
            << c.what;
        EXPECT_LT(held, read.byteCount() + size_t(w) * size_t(h) * 4) << c.what << ": a raster of the whole image";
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

TEST(TiffRead, AStripOrTileThatCannotBeReadIsLeftBlankUnlessItIsTheFirst)
{
    // A strip or tile that lies outside the file: a picture whose very first one does is
    // refused, as libtiff's whole-image read refuses it; any other is left blank, its own
    // pixels only (a tile, not its row of tiles), wherever it falls among the bands the
    // picture is read in, and every other pixel reads as written.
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
    const QByteArray tiles = gbtest::libtiffEncode(picture, lzw, 32), tallTiles = gbtest::libtiffEncode(picture, lzw, 272);
    const int tilesAcross = (w + 31) / 32;
    const struct
    {
        const char *what;
        const QByteArray &file;
        int unit; // the rows of a strip or the side of a tile
        uint32_t damaged;
        bool read;
    } cases[] = {
        {"first strip of one row", oneRow, 1, 0, false},
        {"strip of one row inside the first band", oneRow, 1, 100, true},
        {"strip of one row opening the second band", oneRow, 1, 256, true},
        {"last strip of one row", oneRow, 1, 600, true},
        {"first strip of 7 rows", sevenRows, 7, 0, false},
        {"strip of 7 rows opening the second band", sevenRows, 7, 37, true},
        {"last strip of 7 rows", sevenRows, 7, 85, true},
        {"first tile", tiles, 32, 0, false},
        {"tile opening the second band", tiles, 32, uint32_t(8 * tilesAcross), true},
        {"a middle tile of the last band", tiles, 32, uint32_t(17 * tilesAcross + 3), true},
        {"the last tile", tiles, 32, uint32_t(19 * tilesAcross - 1), true},
        {"the first tile taller than a band", tallTiles, 272, 0, false},
        {"a tile taller than a band", tallTiles, 272, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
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
        // The damaged strip's or tile's rectangle.
        const int across = &c.file == &tiles ? tilesAcross : 1;
        const int left = int(c.damaged % across) * c.unit, right = across > 1 ? left + c.unit : w;
        const int top = int(c.damaged / across) * c.unit, bottom = top + c.unit;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool blank = x >= left && x < right && y >= top && y < bottom;
                const uint8_t *p = read.pixel(x, y);
                const bool ok = blank ? p[0] == 255 && p[1] == 255 && p[2] == 255 : memcmp(p, picture.pixel(x, y), 3) == 0;
                wrong += ok ? 0 : 1;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TiffRead, TheCountOfAReadHoldsWhatItTakesAndARefusedClaimCountsAsUnreadable)
{
    // What a run counts a TIFF at from its header alone is at least what its read holds at
    // once, in every layout the reader cuts its own way (strips a row at a time, planes
    // apart, tiles whole or taller than a band, a strip decoded whole, a picture turned
    // upright as it is read). A header whose claim the reader refuses as damage counts as a
    // file that cannot be read, so that no run refuses it for memory before it is read.
    const int w = 203, h = 601;
    const gbtest::TiffKind lzw = {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8};
    const gbtest::TiffKind jbig = {"JBIG", COMPRESSION_JBIG, PHOTOMETRIC_MINISWHITE, 1, 1};
    const auto quarterTurn = [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP); };
    const struct
    {
        gbtest::TiffKind kind;
        gbtest::TiffLayout layout;
        std::function<void(TIFF *)> setup;
    } cases[] = {
        {lzw, {"one strip", 0, 0}, {}},
        {lzw, {"strips of 7 rows", 7, 0}, {}},
        {lzw, {"one strip, planes apart", 0, 0, true}, {}},
        {lzw, {"tiles of 32", 0, 32}, {}},
        {lzw, {"tiles of 112 x 320", 0, 112, false, false, 320}, {}},
        {jbig, {"one JBIG strip", 0, 0}, {}},
        {lzw, {"one strip turned a quarter", 0, 0}, quarterTurn},
    };
    const QString dir = gbtest::makeTempDir();
    for (const auto &c : cases) {
        if (!TIFFIsCODECConfigured(c.kind.compression))
            continue;
        SCOPED_TRACE(c.layout.name);
        const QByteArray file = gbtest::writeWithLibtiff(w, h, c.kind, c.layout, gbtest::tiffPatternSample, c.setup);
        const QString path = dir + "/counted.tif";
        ASSERT_TRUE(gbtest::writeFile(path, file));
        const ItemCost::Source cost = describeImageSource(QFile::encodeName(path).constData(), 0, 0);
        ASSERT_EQ(cost.reader, ItemCost::Source::WholeFile);
        const size_t before = largeBytesHeld();
        takeLargeBytesPeak();
        int error = -1;
        EXPECT_FALSE(readTiff(byteSpan(file), error).isNull());
        EXPECT_GE(cost.readerPeak, takeLargeBytesPeak() - before);
    }
    // 16384 x 16384 claimed over 24 KB of zeros called ZSTD, which ZSTD could pack them in:
    // not a row decodes, so the reader refuses it before anything.
    const QByteArray claimed = gbtest::oneStripTiff(16384, 16384, {"ZSTD", COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 3, 8},
                                                    QByteArray(24 << 10, '\0'));
    const QString claim = dir + "/claim.tif";
    ASSERT_TRUE(gbtest::writeFile(claim, claimed));
    int error = -1;
    EXPECT_TRUE(readTiff(byteSpan(claimed), error).isNull());
    EXPECT_EQ(error, ImgBadTiff);
    EXPECT_EQ(describeImageSource(QFile::encodeName(claim).constData(), 0, 0).reader, ItemCost::Source::None);
}
