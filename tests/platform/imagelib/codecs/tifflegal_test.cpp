#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

} // namespace

TEST(TiffLegal, EveryCodecAndLayoutOpensToLibtiffsOwnPixels)
{
    // Every codec, in strips of one row (of 16 for JPEG's YCbCr, which takes rows in blocks),
    // one strip for the whole picture (tall enough to be read a band at a time) and tiles of
    // 16, 32 and 48 (the right and bottom ones cut by the picture): our reader gives what
    // libtiff's whole-image read gives, and the stored samples themselves when the codec is
    // lossless. Cut at the start of any strip or tile, the file is refused: libtiff writes the
    // directory after the samples.
    const int w = 203, h = 601;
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
    };
    const TiffLayout layouts[] = {
        {"strips of one row", 1, 0}, {"one strip", 0, 0}, {"tiles of 16", 0, 16}, {"tiles of 32", 0, 32},
        {"tiles of 48", 0, 48},
    };
    for (const TiffKind &kind : kinds) {
        if (!TIFFIsCODECConfigured(kind.compression)) {
            std::printf("libtiff here lacks %s: skipped\n", kind.name);
            continue;
        }
        const bool fax = kind.bits == 1;
        for (TiffLayout layout : layouts) {
            if (fax && layout.tile > 0)
                continue; // fax pages come in strips
            if (kind.compression == COMPRESSION_JPEG && layout.rowsPerStrip == 1)
                layout.rowsPerStrip = 16;
            SCOPED_TRACE(std::string(kind.name) + ", " + layout.name);
            const QByteArray file = gbtest::writeWithLibtiff(w, h, kind, layout, fax ? pageSample : gbtest::tiffPatternSample);
            ASSERT_FALSE(file.isEmpty());
            const RgbImage libtiff = gbtest::libtiffPicture(file);
            ASSERT_FALSE(libtiff.isNull());
            int error = -1;
            const RgbImage read = readTiff(byteSpan(file), error);
            ASSERT_EQ(error, ImgOk);
            EXPECT_TRUE(gbtest::sameImage(read, libtiff));
            if (kind.compression != COMPRESSION_JPEG) {
                // Stored samples back: grey and fax samples are the same in every channel.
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
            for (const qsizetype cut : pieceStarts(file)) {
                const QByteArray cutFile = file.left(cut);
                EXPECT_TRUE(readTiff(byteSpan(cutFile), error).isNull()) << "cut at " << cut;
                EXPECT_NE(error, ImgOk) << "cut at " << cut;
            }
        }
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
