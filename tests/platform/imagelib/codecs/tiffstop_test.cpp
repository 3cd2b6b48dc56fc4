#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/memory/workcancel.h"
#include "support/calloff.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
    // An LZW strip whose stored bytes run 75 MB past its code's end: libtiff reads them
    // all, in a buffer of its own, before it decodes. A forked child whose address space
    // has room for our picture and raster but not for that buffer reads the file. The
    // buffer is larger than the 64 MB the heap of a thread that has ended may still keep
    // for itself, where it would be found otherwise.
    const int w = 10000, h = 250;
    const QByteArray lzw = gbtest::writeWithLibtiff(w, h, {"LZW", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8},
                                                    {"one strip", 0, 0}, gbtest::tiffPatternSample);
    const QString dir = gbtest::makeTempDir();
    QFile in(dir + "/lzw.tif");
    ASSERT_TRUE(in.open(QIODevice::WriteOnly) && in.write(lzw) == lzw.size());
    in.close();
    TIFF *src = TIFFOpen(QFile::encodeName(dir + "/lzw.tif").constData(), "r");
    ASSERT_TRUE(src);
    std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(src, 0)));
    ASSERT_EQ(TIFFReadRawStrip(src, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
    TIFFClose(src);
    raw.resize(size_t(w) * h * 3 * 10, 0);
    TIFF *tif = TIFFOpen(QFile::encodeName(dir + "/padded.tif").constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    ASSERT_GE(TIFFWriteRawStrip(tif, 0, raw.data(), tmsize_t(raw.size())), 0);
    TIFFClose(tif);
    const QByteArray file = gbtest::readFile(dir + "/padded.tif");
    int error = -1;
    ASSERT_TRUE(gbtest::sameImage(readTiff(byteSpan(file), error), gbtest::libtiffPicture(lzw)));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Our picture and raster take under 24 MB with their pages rounded up, libtiff's
        // buffer for the decoded strip 8 MB.
        std::ifstream status("/proc/self/status");
        std::string line;
        size_t kb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                kb = std::stoul(line.substr(7));
        const rlim_t limit = rlim_t(kb + 40 * 1024) * 1024;
        const rlimit lim = {limit, limit};
        if (kb == 0 || setrlimit(RLIMIT_AS, &lim) != 0)
            ::_exit(3);
        int childError = -1;
        const bool read = !readTiff(byteSpan(file), childError).isNull();
        ::_exit(read ? 2 : childError == ImgOutOfMemory ? 0 : childError == ImgBadTiff ? 1 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: told as a damaged file, 2: read whole";
#endif
}
