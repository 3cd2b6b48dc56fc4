#include "platform/imagelib/codecs/addressroom.h"
#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/memory/largememory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace gb;
using gbtest::TiffKind;
using gbtest::TiffLayout;

namespace {

QByteArray randomBytes(qsizetype n, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(n, '\0');
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

// The pixels of a unlike those of b (all of them when either is null or they differ in size).
size_t pixelsUnlike(const RgbImage &a, const RgbImage &b)
{
    if (a.isNull() || b.isNull() || a.width() != b.width() || a.height() != b.height())
        return std::max(a.pixelCount(), b.pixelCount());
    size_t n = 0;
    for (size_t i = 0; i < a.pixelCount(); ++i)
        n += memcmp(a.data() + i * 3, b.data() + i * 3, 3) != 0;
    return n;
}

// Where strip or tile k's stored bytes start in a file, and how many they are.
std::pair<qsizetype, qsizetype> storedBytesOf(const QByteArray &file, uint32_t k)
{
    const QString path = gbtest::makeTempDir() + "/pieces.tif";
    if (!gbtest::writeFile(path, file))
        return {0, 0};
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {0, 0};
    const std::pair<qsizetype, qsizetype> at{qsizetype(TIFFGetStrileOffset(tif, k)), qsizetype(TIFFGetStrileByteCount(tif, k))};
    TIFFClose(tif);
    return at;
}

} // namespace

TEST(TiffDamaged, RandomBytesUnderALargeClaimAreRefusedBeforeThePictureIsTaken)
{
    // A header claiming 16384 x 16384 over one strip of random bytes, as many as its codec
    // could carry such a picture in (or that a decoder of no such bound is given): not even
    // the first row decodes (the first band of a fax page, whose rows may each come of a bit),
    // so each is refused as a damaged file at once, taking nothing of the 768 MB its picture
    // would (JBIG, decoded whole, takes its strip's 32 MB of bits); under an address space
    // with 64 MB of room it is still a damaged file, never one memory could not be had for.
    const uint32_t side = 16384;
    const TiffKind rgb = {"", 0, PHOTOMETRIC_RGB, 3, 8};
    const auto kind = [](const char *name, uint16_t compression, const TiffKind &like) {
        return TiffKind{name, compression, like.photometric, like.samples, like.bits};
    };
    const TiffKind fax = {"", 0, PHOTOMETRIC_MINISWHITE, 1, 1};
    const struct
    {
        TiffKind kind;
        qsizetype bytes;
    } cases[] = {
        {kind("ZSTD", COMPRESSION_ZSTD, rgb), 24 << 10},
        {kind("LZMA", COMPRESSION_LZMA, rgb), 96 << 10},
        {kind("LZW", COMPRESSION_LZW, rgb), 290 << 10},
        {kind("Deflate", COMPRESSION_ADOBE_DEFLATE, rgb), 770 << 10},
        {kind("JPEG", COMPRESSION_JPEG, rgb), 290 << 10},
        {kind("CCITT G3", COMPRESSION_CCITTFAX3, fax), 2 << 10},
        {kind("CCITT G4", COMPRESSION_CCITTFAX4, fax), 2 << 10},
        {kind("JBIG", COMPRESSION_JBIG, fax), 1 << 10},
    };
    for (const auto &c : cases) {
        if (!TIFFIsCODECConfigured(c.kind.compression))
            continue;
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(c.kind.name) + ", seed " + std::to_string(seed));
            const QByteArray file = gbtest::oneStripTiff(side, side, c.kind, randomBytes(c.bytes, seed));
            const size_t held = largeBytesHeld();
            takeLargeBytesPeak();
            int error = -1;
            EXPECT_TRUE(readTiff(byteSpan(file), error).isNull());
            EXPECT_EQ(error, ImgBadTiff);
            const size_t whole = c.kind.compression == COMPRESSION_JBIG ? size_t(side) * side / 8 : 0;
            EXPECT_LT(takeLargeBytesPeak() - held, whole + (size_t(4) << 20));
            if (seed == 1 && gbtest::addressRoomTells()) {
                EXPECT_EQ(gbtest::underAddressRoom(size_t(64) << 20, [&] {
                              int e = -1;
                              return readTiff(byteSpan(file), e).isNull() ? e : int(ImgOk);
                          }),
                          ImgBadTiff);
            }
        }
    }
}

TEST(TiffDamaged, AFlippedBitCostsNoMoreThanItsOwnStripOrTile)
{
    // One bit flipped in one strip's or tile's stored bytes: what changes is inside that
    // strip or tile, no more of it than libtiff's own reader loses (it keeps what decoded
    // before the damage, as we do), and nothing of the tiles beside it, which were once left
    // blank with it across the picture, nor of the strips after the picture's first row.
    const int w = 333, h = 700;
    const TiffKind deflate = {"Deflate", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8};
    const TiffKind lzw = {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8};
    const TiffKind lerc = {"LERC", COMPRESSION_LERC, PHOTOMETRIC_RGB, 3, 8};
    const struct
    {
        TiffKind kind;
        TiffLayout layout;
        uint32_t damaged; // which strip or tile
        qsizetype at = -1; // where in it (-1: the middle)
    } cases[] = {
        {deflate, {"tiles of 64 x 32", 0, 64, false, false, 32}, 3 * 6 + 2},
        {lzw, {"tiles of 64 x 32", 0, 64, false, false, 32}, 11 * 6 + 5},
        {deflate, {"tiles of 64 x 320, taller than a band", 0, 64, false, false, 320}, 6 + 3},
        {deflate, {"strips of 16", 16, 0}, 20},
        {lzw, {"one strip", 0, 0}, 0},
        {deflate, {"tiles of 64 x 32, planes apart", 0, 64, true, false, 32}, 5 * 6 + 1},
        // The picture's first row does not decode, the next strip's does; a first tile that
        // a codec decodes whole does not, the next one does.
        {lzw, {"strips of 16, the first row", 16, 0}, 0, 0},
        {lerc, {"tiles of 64 x 32, the first", 0, 64, false, false, 32}, 0},
    };
    for (const auto &c : cases) {
        if (!TIFFIsCODECConfigured(c.kind.compression))
            continue;
        SCOPED_TRACE(std::string(c.kind.name) + ", " + c.layout.name);
        const QByteArray intact = gbtest::writeWithLibtiff(w, h, c.kind, c.layout, gbtest::tiffPatternSample);
        const auto [at, count] = storedBytesOf(intact, c.damaged);
        ASSERT_GT(count, 8);
        QByteArray file = intact;
        const qsizetype flip = at + (c.at >= 0 ? c.at : count / 2);
        file[flip] = char(file[flip] ^ 0x10);
        int error = -1;
        const RgbImage want = readTiff(byteSpan(intact), error);
        const RgbImage read = readTiff(byteSpan(file), error);
        ASSERT_EQ(error, ImgOk);
        const size_t libtiffLost = pixelsUnlike(gbtest::libtiffPicture(file), gbtest::libtiffPicture(intact));
        EXPECT_LE(pixelsUnlike(read, want), libtiffLost);
        // Outside the damaged strip or tile, every pixel as written.
        const uint32_t tw = c.layout.tile > 0 ? c.layout.tile : uint32_t(w);
        const uint32_t th = c.layout.tile > 0 ? c.layout.tileHeight : c.layout.rowsPerStrip > 0 ? c.layout.rowsPerStrip : uint32_t(h);
        const uint32_t across = (w + tw - 1) / tw, k = c.damaged % ((h + th - 1) / th * across);
        const int left = int(k % across * tw), top = int(k / across * th);
        size_t outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < left || x >= left + int(tw) || y < top || y >= top + int(th))
                    outside += memcmp(read.pixel(x, y), want.pixel(x, y), 3) != 0;
        EXPECT_EQ(outside, 0u);
    }
}

TEST(TiffDamaged, TilesFarLargerThanThePictureCostNoMoreThanItsRows)
{
    // Rows of a tile below the picture are not decoded, and a tile is not held whole: a small
    // picture in one huge tile, or a thin one across two, is read as libtiff reads it within
    // a few megabytes beside the picture (two 4096-pixel tiles took 120 MB for a picture of
    // 200 KB). A tile reaching past the picture's right edge by far more than the picture
    // itself, whose every column of every row would be decoded for nothing, is refused.
    const TiffKind lzw = {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8};
    const struct
    {
        const char *what;
        int w, h;
        TiffLayout layout;
        bool read;
    } cases[] = {
        {"100 x 100 in one tile of 4096", 100, 100, {"", 0, 4096}, true},
        {"4097 x 16 in two tiles of 4096", 4097, 16, {"", 0, 4096}, true},
        {"300 x 16 in one tile of 65536 x 16", 300, 16, {"", 0, 65536, false, false, 16}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = gbtest::writeWithLibtiff(c.w, c.h, lzw, c.layout, gbtest::tiffPatternSample);
        ASSERT_FALSE(file.isEmpty());
        const size_t held = largeBytesHeld();
        takeLargeBytesPeak();
        int error = -1;
        const RgbImage read = readTiff(byteSpan(file), error);
        const size_t peak = takeLargeBytesPeak() - held;
        if (!c.read) {
            EXPECT_TRUE(read.isNull());
            EXPECT_EQ(error, ImgBadTiff);
            EXPECT_LT(peak, size_t(4) << 20);
            continue;
        }
        EXPECT_EQ(error, ImgOk);
        EXPECT_TRUE(gbtest::sameImage(read, gbtest::libtiffPicture(file)));
        EXPECT_LT(peak, largeFootprint(read.byteCount()) + (size_t(8) << 20));
    }
}
