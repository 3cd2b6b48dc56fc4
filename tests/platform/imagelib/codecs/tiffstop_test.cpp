#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/memory/workcancel.h"
#include "support/calloff.h"
#include "platform/imagelib/codecs/addressroom.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

using namespace gb;
using gbtest::TiffKind;
using gbtest::TiffLayout;

namespace {

// What a read or write called off at its ask numbered at returned, beside its asks.
struct CalledOff : gbtest::CallOff
{
    bool result = false;
};

CalledOff callOffAt(const std::function<bool()> &work, int at)
{
    CalledOff r;
    static_cast<gbtest::CallOff &>(r) = gbtest::runCalledOffOnAThreadAt([&] { r.result = work(); }, at);
    return r;
}

} // namespace

TEST(TiffStop, AReadOfOneStripOrTileCalledOffStopsWithinItsBandAndHoldsNothing)
{
    // A picture stored as one strip, or as one tile, is decoded a row at a time, and asked
    // about before each row as well as while it is turned into ours: twice a row at least,
    // so that called off it stops within a row, not after the whole strip or tile; its
    // pixels are libtiff's. Called off halfway, any of them asks no more, fails as a read
    // called off does, and holds nothing.
    const int w = 300, h = 1100;
    const TiffLayout oneStrip = {"one strip", 0, 0}, oneTile = {"one tile", 0, 1104};
    const struct
    {
        TiffKind kind;
        TiffLayout layout;
    } cases[] = {
        {{"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8}, oneStrip},
        {{"Deflate", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8}, oneStrip},
        {{"ZSTD", COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 3, 8}, oneStrip},
        {{"JPEG", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8}, oneStrip},
        {{"grey, PackBits", COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 1, 8}, oneStrip},
        {{"uncompressed", COMPRESSION_NONE, PHOTOMETRIC_RGB, 3, 8}, oneTile},
        {{"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8}, oneTile},
        {{"ZSTD", COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 3, 8}, oneTile},
        {{"JPEG", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8}, oneTile},
    };
    for (const auto &c : cases) {
        if (!TIFFIsCODECConfigured(c.kind.compression))
            continue;
        SCOPED_TRACE(std::string(c.kind.name) + ", " + c.layout.name);
        const QByteArray file = gbtest::writeWithLibtiff(w, h, c.kind, c.layout, gbtest::tiffPatternSample);
        ASSERT_FALSE(file.isEmpty());
        RgbImage img;
        int error = -1;
        const auto read = [&] {
            img = readTiff(byteSpan(file), error);
            return !img.isNull();
        };
        const CalledOff whole = callOffAt(read, 0);
        ASSERT_TRUE(whole.result);
        EXPECT_TRUE(gbtest::sameImage(img, gbtest::libtiffPicture(file)));
        // Stored samples in one tile come in small strips.
        if (c.kind.compression != COMPRESSION_NONE) {
            EXPECT_GE(whole.asked, 2 * h) << "asked before each row is decoded";
        }
        img = RgbImage();
        const size_t held = largeBytesHeld();
        const CalledOff cut = callOffAt(read, whole.asked / 2);
        EXPECT_TRUE(cut.calledOff);
        EXPECT_FALSE(cut.result);
        EXPECT_EQ(cut.askedAfter, 0);
        EXPECT_EQ(error, ImgBadTiff);
        EXPECT_EQ(largeBytesHeld(), held);
    }
}

namespace {

// What the heap holds now, in the arenas and in blocks mapped apart.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Samples no codec packs: a strip of them takes as many bytes as its picture or more.
uint8_t noiseSample(int x, int y, int s)
{
    uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(s) * 2246822519u;
    v ^= v >> 15;
    v *= 2246822519u;
    return uint8_t(v >> 13);
}

} // namespace

TEST(TiffStop, AOneStripPictureIsDecodedFromTheFileItselfAndStopsWithinARow)
{
    // A picture stored as one strip of many megabytes, in LZW, Deflate and ZSTD, its samples
    // together or each plane apart: libtiff fetched such a strip whole before its first row,
    // in reads of growing size that nothing stopped, and cleared the rest of its copy when one
    // was cut short; planes apart it decoded each whole. Now it decodes straight from the
    // file's bytes, holding no copy of the strip, a row (of every plane) at a time, asked
    // about before each; called off at any ask it stops there and holds nothing.
    const int w = 2000, h = 3200;
    const TiffKind kinds[] = {
        {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8},
        {"Deflate", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8},
        {"ZSTD", COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 3, 8},
    };
    const TiffLayout layouts[] = {{"samples together", 0, 0}, {"planes apart", 0, 0, true}};
    for (const TiffKind &kind : kinds) {
        if (!TIFFIsCODECConfigured(kind.compression))
            continue;
        for (const TiffLayout &layout : layouts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + layout.name);
            // ZSTD's fastest level keeps its decoder's window small beside the strip.
            const QByteArray file = gbtest::writeWithLibtiff(w, h, kind, layout, noiseSample, [](TIFF *tif) {
                TIFFSetField(tif, TIFFTAG_ZSTD_LEVEL, 1);
            });
            ASSERT_GT(file.size(), 3 * w * h) << "a strip fetched in several reads";
            RgbImage img;
            int error = -1;
            const auto read = [&] { img = readTiff(byteSpan(file), error); };
            const size_t before = heapInUse();
            size_t peak = before;
            const gbtest::CallOff whole = gbtest::runCalledOffAt(0, read, [&] { peak = std::max(peak, heapInUse()); });
            ASSERT_EQ(error, ImgOk);
            EXPECT_TRUE(gbtest::sameImage(img, gbtest::libtiffPicture(file)));
            EXPECT_GE(whole.asked, 2 * h) << "asked before each row is decoded, and made ours";
            EXPECT_LT(peak - before, size_t(file.size()) / 2) << "a copy of the stored strip";
            img = RgbImage();
            for (const int at : {1, 2, whole.asked / 3}) {
                const size_t held = largeBytesHeld(), heap = heapInUse();
                const gbtest::CallOff cut = gbtest::runCalledOffAt(at, read);
                EXPECT_TRUE(cut.calledOff) << at;
                EXPECT_EQ(cut.askedAfter, 0) << at;
                EXPECT_TRUE(img.isNull()) << at;
                EXPECT_EQ(error, ImgBadTiff) << at;
                EXPECT_EQ(largeBytesHeld(), held) << at;
                EXPECT_LT(heapInUse(), heap + (size_t(1) << 20)) << at;
            }
        }
    }
}

TEST(TiffStop, StripsLibtiffWouldTakeWholeAreDecodedInPiecesAskedBetween)
{
    // A strip stored in the other bit order (FillOrder 2), whose bits libtiff turned whole
    // before its first row, and a strip of YCbCr blocks whose picture ends inside a block's
    // rows, which it decoded whole: both now go a piece at a time, a megabyte of stored bytes
    // turned or a row decoded, asked about between pieces, to libtiff's own pixels. Called
    // off at any ask, the read asks no more and holds nothing.
    const int w = 1500, h = 2001;
    const struct
    {
        const char *what;
        QByteArray file;
        int pieces; // asks at least: the rows twice, and a turned strip's megabytes
    } cases[] = {
        {"FillOrder 2, LZW",
         gbtest::writeWithLibtiff(w, h, {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8}, {"one strip", 0, 0}, noiseSample,
                                  [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB); }),
         2 * h + 3 * w * h / (1 << 20)},
        {"FillOrder 2, uncompressed, planes apart",
         gbtest::writeWithLibtiff(w, h, {"none", COMPRESSION_NONE, PHOTOMETRIC_RGB, 3, 8}, {"one strip", 0, 0, true},
                                  noiseSample, [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB); }),
         2 * h},
        {"YCbCr 2 x 2 cut by the end, Deflate",
         gbtest::ycbcrWithLibtiff(w, h, 2, 2, COMPRESSION_ADOBE_DEFLATE, uint32_t(h)), 2 * h},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        RgbImage img;
        int error = -1;
        const auto read = [&] { img = readTiff(byteSpan(c.file), error); };
        const gbtest::CallOff whole = gbtest::runCalledOffAt(0, read);
        ASSERT_EQ(error, ImgOk);
        EXPECT_TRUE(gbtest::sameImage(img, gbtest::libtiffPicture(c.file)));
        EXPECT_GE(whole.asked, c.pieces);
        img = RgbImage();
        for (const int at : {1, 2, whole.asked / 2}) {
            const size_t held = largeBytesHeld();
            const gbtest::CallOff cut = gbtest::runCalledOffAt(at, read);
            EXPECT_TRUE(cut.calledOff) << at;
            EXPECT_EQ(cut.askedAfter, 0) << at;
            EXPECT_TRUE(img.isNull()) << at;
            EXPECT_EQ(largeBytesHeld(), held) << at;
        }
    }
}

TEST(TiffStop, AWriteCalledOffStopsBetweenRowsAndLeavesNothing)
{
    const RgbImage picture = gbtest::patternImage(64, 200);
    IndexedImage indexed;
    indexed.width = 64;
    indexed.height = 200;
    indexed.palette = {0x000000, 0xffffff, 0x00ff00};
    indexed.indices.assign(size_t(64) * 200, 1);
    QByteArray out;
    int error = -1;
    const struct
    {
        const char *what;
        std::function<bool()> write;
    } cases[] = {
        {"24-bit", [&] { return writeTiff(picture, out, error); }},
        {"8-bit", [&] { return writeTiff8(indexed, out, error); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CalledOff whole = callOffAt(c.write, 0);
        ASSERT_TRUE(whole.result);
        EXPECT_GE(whole.asked, 200);
        const QByteArray written = out;
        const CalledOff cut = callOffAt(c.write, 100);
        EXPECT_TRUE(cut.calledOff);
        EXPECT_FALSE(cut.result);
        EXPECT_EQ(cut.askedAfter, 0);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(error, ImgTiffInternal);
        // Not called off, the same bytes again.
        ASSERT_TRUE(c.write());
        EXPECT_EQ(out, written);
    }
}

TEST(TiffStop, MemoryThatCannotBeHadIsToldAsSuch)
{
    // Whichever of its large buffers a read or a write cannot have, it fails with the
    // out-of-memory error, never as a damaged file or a failed save, and holds nothing.
    const int w = 300, h = 700;
    const TiffKind lzw = {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8};
    const QByteArray files[] = {
        gbtest::writeWithLibtiff(w, h, lzw, {"one strip", 0, 0}, gbtest::tiffPatternSample),
        gbtest::writeWithLibtiff(w, h, lzw, {"tiles of 48", 0, 48}, gbtest::tiffPatternSample),
        gbtest::writeWithLibtiff(w, h, lzw, {"strips of 8 rows", 8, 0}, gbtest::tiffPatternSample),
    };
    for (const QByteArray &file : files) {
        const size_t held = largeBytesHeld();
        for (long n = 0;; ++n) {
            failLargeAllocation(n);
            int error = -1;
            const RgbImage img = readTiff(byteSpan(file), error);
            if (failLargeAllocation(-1)) {
                EXPECT_EQ(error, ImgOk) << n;
                EXPECT_GE(n, 2) << "the picture and the raster at least";
                break;
            }
            EXPECT_TRUE(img.isNull()) << n;
            EXPECT_EQ(error, ImgOutOfMemory) << n;
            EXPECT_EQ(largeBytesHeld(), held) << n;
        }
    }
    // The output grows as it is written.
    const RgbImage picture = gbtest::patternImage(w, h);
    for (long n = 0;; ++n) {
        failAllocationCheckpoint(n);
        QByteArray out;
        int error = -1;
        const bool written = writeTiff(picture, out, error);
        if (failAllocationCheckpoint(-1)) {
            EXPECT_TRUE(written);
            EXPECT_GT(n, 0);
            break;
        }
        EXPECT_FALSE(written) << n;
        EXPECT_EQ(error, ImgOutOfMemory) << n;
        EXPECT_TRUE(out.isEmpty()) << n;
    }
}

TEST(TiffStop, ABufferLibtiffCannotHaveIsToldAsOutOfMemory)
{
    if (!gbtest::addressRoomTells())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG))
        GTEST_SKIP() << "libtiff here lacks JBIG";
    // A JBIG page whose stored strip runs ten times its decoded size past its code's end:
    // libtiff reads JBIG from a copy of the strip (its decoder may write into the stored
    // bytes), made whole before it decodes. A forked child with room for the decoded strip
    // but not for that copy reads the file. The copy is larger than the 64 MB the heap of a
    // thread that has ended may still keep for itself, where it would be found otherwise.
    const int w = 13000, h = 4200;
    const auto page = [](int x, int y, int) { return uint8_t(x % 97 == 0 && (x + y) % 3 == 0); };
    const QByteArray jbig = gbtest::writeWithLibtiff(w, h, {"JBIG", COMPRESSION_JBIG, PHOTOMETRIC_MINISWHITE, 1, 1},
                                                     {"one strip", 0, 0}, page);
    ASSERT_FALSE(jbig.isEmpty());
    const QString dir = gbtest::makeTempDir();
    QFile in(dir + "/jbig.tif");
    ASSERT_TRUE(in.open(QIODevice::WriteOnly) && in.write(jbig) == jbig.size());
    in.close();
    TIFF *src = TIFFOpen(QFile::encodeName(dir + "/jbig.tif").constData(), "r");
    ASSERT_TRUE(src);
    std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(src, 0)));
    ASSERT_EQ(TIFFReadRawStrip(src, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
    TIFFClose(src);
    const size_t decoded = size_t(w + 7) / 8 * h;
    raw.resize(decoded * 10, 0);
    TIFF *tif = TIFFOpen(QFile::encodeName(dir + "/padded.tif").constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JBIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    ASSERT_GE(TIFFWriteRawStrip(tif, 0, raw.data(), tmsize_t(raw.size())), 0);
    TIFFClose(tif);
    const QByteArray file = gbtest::readFile(dir + "/padded.tif");
    int error = -1;
    ASSERT_TRUE(gbtest::sameImage(readTiff(byteSpan(file), error), gbtest::libtiffPicture(jbig)));

    // The decoded strip, with its pages rounded up, and 24 MB besides for libtiff's and its
    // decoder's own.
    const auto read = [&] {
        int e = -1;
        return readTiff(byteSpan(file), e).isNull() ? e : int(ImgOk);
    };
    const size_t room = largeFootprint(decoded) + (size_t(24) << 20);
    EXPECT_EQ(gbtest::underAddressRoom(room, read), ImgOutOfMemory)
        << "ImgBadTiff: told as a damaged file, ImgOk: read whole";
    // The strip is decoded before the picture is allocated, its copy let go with the handle
    // that made it: the room of our picture and a raster of 256 rows beside holds that too.
    const size_t picture = largeFootprint(size_t(w) * h * 3) + largeFootprint(size_t(w) * 256 * 4);
    EXPECT_EQ(gbtest::underAddressRoom(room + picture, read), ImgOk);
}
