#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/orientation.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace gb;
using gbtest::TiffKind;
using gbtest::TiffLayout;
using gbtest::TiffSample;

namespace {

// A page of black lines and blocks on white (1 is black, as MinIsWhite stores it).
uint8_t pageSample(int x, int y, int)
{
    return uint8_t((y % 37 < 3) || (x > 40 && x < 60 + y % 50) || ((x / 7 + y / 5) % 11 == 0));
}

// The offsets in the file where each strip or tile starts, in the order they are stored.
std::vector<qsizetype> pieceStarts(const QByteArray &file)
{
    const QString path = gbtest::makeTempDir() + "/pieces.tif";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    out.close();
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    std::vector<qsizetype> starts;
    const uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t k = 0; k < n; ++k)
        starts.push_back(qsizetype(TIFFGetStrileOffset(tif, k)));
    TIFFClose(tif);
    std::sort(starts.begin(), starts.end());
    return starts;
}

// Sets a tag of the first directory of a classic little-endian TIFF that holds its value in
// its entry (a SHORT or a LONG), as a damaged header may.
bool setTag(QByteArray &file, uint16_t tag, uint32_t value)
{
    const auto u16 = [&](qsizetype at) { return uint16_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8); };
    uint32_t ifd = 0;
    memcpy(&ifd, file.constData() + 4, 4);
    if (file.left(4) != QByteArray("II*\0", 4) || qsizetype(ifd) + 2 > file.size())
        return false;
    for (uint16_t i = 0, n = u16(ifd); i < n; ++i) {
        const qsizetype entry = qsizetype(ifd) + 2 + qsizetype(i) * 12;
        if (entry + 12 > file.size() || u16(entry) != tag)
            continue;
        if (u16(entry + 2) == TIFF_SHORT) {
            const uint16_t v = uint16_t(value);
            memcpy(file.data() + entry + 8, &v, 2);
        } else {
            memcpy(file.data() + entry + 8, &value, 4);
        }
        return true;
    }
    return false;
}

const TiffKind kRgb = {"uncompressed RGB", COMPRESSION_NONE, PHOTOMETRIC_RGB, 3, 8};

// The size of the pictures of legalCases(): tall enough for one strip to be read a band at a
// time, and cut by tiles of every size.
constexpr int kLegalWidth = 203, kLegalHeight = 601;

// Every codec libtiff here has, in strips of one row (of 16 for JPEG's YCbCr, which takes
// rows in blocks), one strip for the whole picture, tiles of 16, 32 and 48 (the right and
// bottom ones cut by the picture) and tiles taller than a band (decoded a row at a time),
// each sample plane together or apart, and as BigTIFFs. With eachWayOnce, a layout that the
// reader reads the way of another listed (tiles of 32 and 48, and strips of one row, each
// decoded whole as tiles of 16 are) is left out.
std::vector<std::pair<TiffKind, TiffLayout>> legalCases(bool eachWayOnce = false)
{
    const TiffKind kinds[] = {
        kRgb,
        {"grey, PackBits", COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 1, 8},
        {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8},
        {"Deflate", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8},
        {"ZSTD", COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 3, 8},
        {"LZMA", COMPRESSION_LZMA, PHOTOMETRIC_RGB, 3, 8},
        {"JPEG, YCbCr", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8},
        {"CCITT G3", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1},
        {"CCITT G4", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1},
        // Decoded a strip or tile whole by libtiff.
        {"JBIG", COMPRESSION_JBIG, PHOTOMETRIC_MINISWHITE, 1, 1},
        {"WebP", COMPRESSION_WEBP, PHOTOMETRIC_RGB, 3, 8},
        {"LERC", COMPRESSION_LERC, PHOTOMETRIC_RGB, 3, 8},
    };
    const struct
    {
        TiffLayout layout;
        bool anotherWay; // read a way no other listed layout is
    } layouts[] = {
        {{"strips of one row", 1, 0}, false},
        {{"one strip", 0, 0}, true},
        {{"tiles of 16", 0, 16}, true},
        {{"tiles of 32", 0, 32}, false},
        {{"tiles of 48", 0, 48}, false},
        {{"tiles of 112 x 320, taller than a band", 0, 112, false, false, 320}, true},
        {{"one strip, planes apart", 0, 0, true}, true},
        {{"strips of one row, planes apart", 1, 0, true}, false},
        {{"tiles of 32, planes apart", 0, 32, true}, true},
        {{"tiles of 112 x 320, planes apart", 0, 112, true, false, 320}, true},
        {{"BigTIFF, one strip", 0, 0, false, true}, true},
        {{"BigTIFF, one tile of 208 x 608", 0, 208, false, true, 608}, true},
    };
    std::vector<std::pair<TiffKind, TiffLayout>> cases;
    for (const TiffKind &kind : kinds) {
        if (!TIFFIsCODECConfigured(kind.compression)) {
            std::printf("libtiff here lacks %s: skipped\n", kind.name);
            continue;
        }
        const bool fax = kind.bits == 1;
        for (const auto &[listed, anotherWay] : layouts) {
            TiffLayout layout = listed;
            if (eachWayOnce && !anotherWay)
                continue;
            if (fax && (layout.tile > 0 || (kind.compression == COMPRESSION_JBIG && layout.rowsPerStrip > 0)))
                continue; // fax pages come in strips, a JBIG page in one
            // One plane, JPEG's YCbCr that comes out as RGB rows, WebP's samples that come
            // together only.
            if (layout.apart
                && (kind.samples == 1 || kind.compression == COMPRESSION_JPEG || kind.compression == COMPRESSION_WEBP))
                continue;
            if (kind.compression == COMPRESSION_JPEG && layout.rowsPerStrip == 1)
                layout.rowsPerStrip = 16;
            cases.emplace_back(kind, layout);
        }
    }
    return cases;
}

// A case of legalCases() written by libtiff, setup adding to it.
QByteArray writeLegal(const TiffKind &kind, const TiffLayout &layout, const std::function<void(TIFF *)> &setup = {})
{
    return gbtest::writeWithLibtiff(kLegalWidth, kLegalHeight, kind, layout,
                                    kind.bits == 1 ? pageSample : gbtest::tiffPatternSample, setup);
}

// file, a w x h picture of kind written by writeWithLibtiff() from pageSample() (a 1-bit
// one) or tiffPatternSample(), opens to what libtiff's whole-image read gives, and to the
// stored samples themselves when the codec is lossless (grey and fax samples the same in
// every channel).
void expectLibtiffsPicture(const QByteArray &file, const TiffKind &kind, int w = kLegalWidth, int h = kLegalHeight)
{
    const RgbImage libtiff = gbtest::libtiffPicture(file);
    ASSERT_FALSE(libtiff.isNull());
    int error = -1;
    const RgbImage read = readTiff(byteSpan(file), error);
    ASSERT_EQ(error, ImgOk);
    EXPECT_TRUE(gbtest::sameImage(read, libtiff));
    if (kind.compression == COMPRESSION_JPEG || kind.compression == COMPRESSION_WEBP)
        return;
    const bool fax = kind.bits == 1;
    bool same = true;
    for (int y = 0; same && y < h; ++y)
        for (int x = 0; same && x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = fax ? uint8_t(pageSample(x, y, 0) ? 0 : 255)
                                      : gbtest::tiffPatternSample(x, y, kind.samples == 1 ? 0 : c);
                same = same && read.pixel(x, y)[c] == v;
            }
    EXPECT_TRUE(same) << "the stored samples";
}

} // namespace

TEST(TiffLegal, EveryCodecAndLayoutOpensToLibtiffsOwnPixels)
{
    // Every codec and layout (legalCases()): the file is known as a TIFF by its bytes, and
    // our reader gives what libtiff's whole-image read gives, and the stored samples
    // themselves when the codec is lossless. Cut at the start of any strip or tile, the file
    // is refused: libtiff writes the directory after the samples.
    for (const auto &[kind, layout] : legalCases()) {
        SCOPED_TRACE(std::string(kind.name) + ", " + layout.name);
        const QByteArray file = writeLegal(kind, layout);
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(guessFileType(byteSpan(file)), ImgTypeTiff);
        expectLibtiffsPicture(file, kind);
        for (const qsizetype cut : pieceStarts(file)) {
            const QByteArray cutFile = file.left(cut);
            int error = -1;
            EXPECT_TRUE(readTiff(byteSpan(cutFile), error).isNull()) << "cut at " << cut;
            EXPECT_NE(error, ImgOk) << "cut at " << cut;
        }
    }
}

TEST(TiffLegal, EveryCodecAndLayoutInEitherBitAndByteOrderOpensWithALongValueOfNoUse)
{
    // The same files, each way they are read once, in the other bit order (FillOrder 2), with
    // and without a value of no use past the bound read (a long description or XMP packet),
    // which has them read through a directory of the reader's own, their strips taken where
    // they lie; and in big-endian byte order with one: none is refused, each gives libtiff's
    // own pixels.
    using gbtest::TiffLongValue;
    const struct
    {
        const char *name;
        bool lsbFirst, bigEndian;
        TiffLongValue value;
    } variants[] = {
        {"bits least significant first", true, false, TiffLongValue::None},
        {"bits least significant first, with a long description", true, false, TiffLongValue::Description},
        {"big-endian, with a long XMP packet", false, true, TiffLongValue::Xmp},
    };
    for (const auto &[kind, plain] : legalCases(true))
        for (const auto &v : variants) {
            // libtiff's writer pads an uncompressed tile it turns to whole kilobytes, which its
            // reader then refuses as of the wrong size: such tiles are left to the sizes that
            // need no padding.
            if (v.lsbFirst && kind.compression == COMPRESSION_NONE && plain.tile > 0
                && uint64_t(plain.tile) * (plain.tileHeight ? plain.tileHeight : plain.tile) * 3 % 1024 != 0)
                continue;
            SCOPED_TRACE(std::string(kind.name) + ", " + plain.name + ", " + v.name);
            TiffLayout layout = plain;
            layout.bigEndian = v.bigEndian;
            const QByteArray file = writeLegal(kind, layout, [&](TIFF *tif) {
                if (v.lsbFirst)
                    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
                gbtest::addTiffLongValue(tif, v.value);
            });
            ASSERT_FALSE(file.isEmpty());
            expectLibtiffsPicture(file, kind);
        }
}

TEST(TiffLegal, FaxPagesInEitherBitOrderOpenWithALongDescriptionOrXmp)
{
    // Fax pages as fax machines and scanners store them, in either bit order (received faxes
    // often least significant bit first), with or without a long description or XMP packet:
    // in one strip (read a band at a time), in strips of 8 rows, and in tiles taller than a
    // band (seen as strips). Each gives libtiff's own pixels, and the page as written.
    using gbtest::TiffLongValue;
    const auto g3 = [](uint32_t options) {
        return [options](TIFF *tif) { TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options); };
    };
    const struct
    {
        TiffKind kind;
        std::function<void(TIFF *)> setup;
    } kinds[] = {
        {{"CCITT G3, 1-D", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1}, g3(0)},
        {{"CCITT G3, 2-D", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1}, g3(GROUP3OPT_2DENCODING)},
        {{"CCITT G3, 2-D, lines on bytes", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1},
         g3(GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS)},
        {{"CCITT G4", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1}, {}},
        {{"CCITT modified Huffman", COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE, 1, 1}, {}},
    };
    const TiffLayout layouts[] = {
        {"one strip", 0, 0},
        {"strips of 8 rows", 8, 0},
        {"tiles of 256 x 320", 0, 256, false, false, 320},
    };
    constexpr int w = 1728, h = 700; // a fax page's width
    for (const auto &k : kinds)
        for (const TiffLayout &layout : layouts)
            for (const uint16_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB})
                for (const auto value : {TiffLongValue::None, TiffLongValue::Description, TiffLongValue::Xmp}) {
                    SCOPED_TRACE(std::string(k.kind.name) + ", " + layout.name + ", fill order "
                                 + std::to_string(fillOrder) + ", " + gbtest::tiffLongValueName(value));
                    const QByteArray file = gbtest::writeWithLibtiff(w, h, k.kind, layout, pageSample, [&](TIFF *tif) {
                        if (k.setup)
                            k.setup(tif);
                        TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
                        gbtest::addTiffLongValue(tif, value);
                    });
                    ASSERT_FALSE(file.isEmpty());
                    expectLibtiffsPicture(file, k.kind, w, h);
                }
}

TEST(TiffLegal, FilesPackedPastTheOldBoundsOpenAndClaimsNoCodecCanCarryAreRefused)
{
    // A blank page in G4 takes a bit a row whatever its width, and a uniform picture in ZSTD or
    // LZMA some thousands of times less than its samples: such files open whole. The same
    // files whose header claims many times the rows are refused as cut short, before any
    // picture is allocated.
    const auto blank = [](int, int, int) { return uint8_t(0); };
    const auto grey = [](int, int, int) { return uint8_t(93); };
    const struct
    {
        TiffKind kind;
        int w, h;
        TiffSample sample;
        uint8_t value;   // every sample of the picture read
        int claimedRows; // what the damaged header claims
    } cases[] = {
        {{"a blank G4 page", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1}, 20000, 400, blank, 255, 8000},
        {{"a uniform ZSTD picture", COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 3, 8}, 1000, 1000, grey, 93, 40000},
        {{"a uniform LZMA picture", COMPRESSION_LZMA, PHOTOMETRIC_RGB, 3, 8}, 1000, 1000, grey, 93, 40000},
    };
    for (const auto &c : cases) {
        if (!TIFFIsCODECConfigured(c.kind.compression)) {
            std::printf("libtiff here lacks %s: skipped\n", c.kind.name);
            continue;
        }
        SCOPED_TRACE(c.kind.name);
        const QByteArray file = gbtest::writeWithLibtiff(c.w, c.h, c.kind, {"one strip", 0, 0}, c.sample);
        ASSERT_FALSE(file.isEmpty());
        // Past what the old single bound of 2731:1 let through.
        ASSERT_GT(int64_t(c.w) * c.h * c.kind.samples * c.kind.bits / 8, int64_t(file.size()) * 2731 + 4096);
        int error = -1;
        const RgbImage read = readTiff(byteSpan(file), error);
        ASSERT_EQ(error, ImgOk);
        ASSERT_EQ(read.width(), c.w);
        ASSERT_EQ(read.height(), c.h);
        EXPECT_TRUE(std::all_of(read.data(), read.data() + read.byteCount(), [&](uint8_t v) { return v == c.value; }));

        QByteArray claimsMore = file;
        ASSERT_TRUE(setTag(claimsMore, TIFFTAG_IMAGELENGTH, uint32_t(c.claimedRows)));
        ASSERT_TRUE(setTag(claimsMore, TIFFTAG_ROWSPERSTRIP, uint32_t(c.claimedRows)));
        const size_t allocations = largeAllocationCount();
        EXPECT_TRUE(readTiff(byteSpan(claimsMore), error).isNull());
        EXPECT_EQ(error, ImgBadTiff);
        EXPECT_EQ(largeAllocationCount(), allocations);
    }
}

TEST(TiffLegal, SubsampledYCbCrOpensToLibtiffsOwnPixels)
{
    // YCbCr stored in blocks (4:2:0 and 4:2:2), uncompressed and in LZW, in one strip, in
    // strips of 16 rows and in tiles (taller than a band too), of sizes whole blocks do not
    // cover: libtiff's own
    // reader reads them, and so does ours, to the same pixels. A row stores fewer bytes than
    // three samples a pixel, which the header's claim was once counted at.
    const struct
    {
        uint16_t across, down, compression;
        uint32_t rowsPerStrip, tile;
    } cases[] = {
        {2, 2, COMPRESSION_NONE, 0, 0}, {2, 2, COMPRESSION_LZW, 0, 0},  {2, 1, COMPRESSION_NONE, 0, 0},
        {2, 1, COMPRESSION_LZW, 0, 0},  {2, 2, COMPRESSION_NONE, 16, 0}, {2, 1, COMPRESSION_LZW, 16, 0},
        {2, 2, COMPRESSION_NONE, 0, 32}, {2, 2, COMPRESSION_LZW, 0, 32},  {2, 2, COMPRESSION_LZW, 0, 272},
    };
    for (const auto &c : cases)
        for (const auto &[w, h] : {std::pair{256, 256}, std::pair{333, 301}}) {
            SCOPED_TRACE(std::to_string(c.across) + "x" + std::to_string(c.down) + ", compression "
                         + std::to_string(c.compression) + ", strips of " + std::to_string(c.rowsPerStrip) + ", tiles of "
                         + std::to_string(c.tile) + ", " + std::to_string(w) + " x " + std::to_string(h));
            const QByteArray file = gbtest::ycbcrWithLibtiff(w, h, c.across, c.down, c.compression,
                                                     c.rowsPerStrip > 0 ? c.rowsPerStrip : uint32_t(h), c.tile);
            ASSERT_FALSE(file.isEmpty());
            const RgbImage libtiff = gbtest::libtiffPicture(file);
            ASSERT_FALSE(libtiff.isNull());
            int error = -1;
            EXPECT_TRUE(gbtest::sameImage(readTiff(byteSpan(file), error), libtiff));
            EXPECT_EQ(error, ImgOk);
        }
}

TEST(TiffLegal, GreyOfSixteenBitsOrWithAlphaInTilesReadsAsInStrips)
{
    // libtiff's own routines skip the columns of a tile past the picture's edge wrongly for
    // 16-bit grey, so its reader shears a picture in tiles wider than the picture, or cut by
    // its right edge. Ours gives what the same samples give in strips.
    const int w = 370, h = 630;
    const TiffKind kinds[] = {
        {"16-bit grey", COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 1, 16},
        {"16-bit grey, LZW", COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 1, 16},
        {"grey with alpha", COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 2, 8},
        {"16-bit RGB", COMPRESSION_NONE, PHOTOMETRIC_RGB, 3, 16},
    };
    const TiffLayout layouts[] = {
        {"one tile wider than the picture", 0, 384, false, false, 640},
        {"tiles of 48, the last column cut", 0, 48},
        {"tiles of 48 x 272, the last column cut", 0, 48, false, false, 272},
    };
    for (const TiffKind &kind : kinds) {
        const QByteArray strips = gbtest::writeWithLibtiff(w, h, kind, {"strips of 8", 8, 0}, gbtest::tiffPatternSample);
        const RgbImage want = gbtest::libtiffPicture(strips);
        ASSERT_FALSE(want.isNull());
        for (const TiffLayout &layout : layouts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + layout.name);
            const QByteArray tiles = gbtest::writeWithLibtiff(w, h, kind, layout, gbtest::tiffPatternSample);
            int error = -1;
            EXPECT_TRUE(gbtest::sameImage(readTiff(byteSpan(tiles), error), want));
            EXPECT_EQ(error, ImgOk);
        }
    }
}

TEST(TiffLegal, EveryOrientationTurnsThePictureAsTheTagSays)
{
    // The picture is composed upright as it is read: the same pixels as the stored picture
    // turned afterwards, in strips, in tiles cut by the picture's edges and in a tile taller
    // than a band.
    const int w = 203, h = 101;
    const TiffLayout layouts[] = {
        {"strips of 7", 7, 0}, {"tiles of 32", 0, 32}, {"one tile of 208 x 272", 0, 208, false, false, 272}};
    for (const TiffLayout &layout : layouts) {
        const QByteArray stored = gbtest::writeWithLibtiff(w, h, kRgb, layout, gbtest::tiffPatternSample);
        int error = -1;
        const RgbImage upright = readTiff(byteSpan(stored), error);
        ASSERT_FALSE(upright.isNull());
        for (uint16_t o = 2; o <= 8; ++o) {
            SCOPED_TRACE(std::string(layout.name) + ", orientation " + std::to_string(o));
            const QByteArray file = gbtest::writeWithLibtiff(w, h, kRgb, layout, gbtest::tiffPatternSample,
                                                             [&](TIFF *tif) { TIFFSetField(tif, TIFFTAG_ORIENTATION, o); });
            EXPECT_TRUE(gbtest::sameImage(readTiff(byteSpan(file), error), applyOrientation(upright.clone(), o)));
        }
    }
}
