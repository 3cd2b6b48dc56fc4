// The BMP, PCX, Targa and metafile readers and writers stop within a row once their work is
// called off, write no picture's worth of memory between two asks, leave nothing behind, and
// tell memory that cannot be had as ImgOutOfMemory; no reader or writer of any format throws
// it out.

#include "platform/imagelib/codecs/bmpcodec.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/codecs/metafilecodec.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/codecs/pcxcodec.h"
#include "platform/imagelib/codecs/tgacodec.h"

#include "platform/imagelib/codecs/codectestutil.h"
#include "support/addresslimit.h"
#include "support/calloff.h"

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <string>
#include <vector>

using namespace gb;
using gbtest::Bytes;

namespace {

constexpr int kW = 600, kH = 520;

// An 8-bit grey bitmap coded as RLE8: each row in runs of 8 pixels, closed by an end of line.
QByteArray rle8Bmp(int w, int h)
{
    Bytes data;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 8)
            data.u8(std::min(8, w - x)).u8((x + y) & 255);
        data.u8(0).u8(0);
    }
    data.u8(0).u8(1);
    Bytes f;
    const int offBits = 14 + 40 + 256 * 4;
    f.text("BM").le32(offBits + data.size()).le32(0).le32(offBits);
    f.le32(40).le32(w).le32(h).le16(1).le16(8).le32(1).le32(data.size()).le32(2835).le32(2835).le32(256).le32(0);
    for (int i = 0; i < 256; ++i)
        f.u8(i).u8(i).u8(i).u8(0);
    return f.raw(data.b).b;
}

// A 24-bit run-length coded Targa whose packets of 100 pixels run on across the rows.
QByteArray rleTga(int w, int h)
{
    Bytes f;
    f.u8(0).u8(0).u8(10).zeros(5).le16(0).le16(0).le16(w).le16(h).u8(24).u8(0x20);
    for (int64_t done = 0, k = 0, n = int64_t(w) * h; done < n; done += 100, ++k) {
        const int run = int(std::min<int64_t>(100, n - done));
        f.u8(0x80 | (run - 1)).u8(int(k)).u8(int(k * 7)).u8(int(k * 13));
    }
    return f.b;
}

QByteArray written(bool (*write)(const RgbImage &, QByteArray &, int &), const RgbImage &img)
{
    QByteArray out;
    int error = ImgOk;
    EXPECT_TRUE(write(img, out, error));
    return out;
}

RgbImage readEmfFile(ByteSpan file, int &error)
{
    return readEmf(file, error);
}

// One reader or writer over a picture of kW x kH: run() does the work and tells whether it
// made its result; nothing() whether it left none (a null image, an empty output).
struct Coder {
    std::string name;
    std::function<int(bool &made)> run; // returns the error code
};

std::vector<Coder> coders()
{
    static const RgbImage picture = gbtest::patternImage(kW, kH);
    const auto reader = [](RgbImage (*read)(ByteSpan, int &), QByteArray file) {
        return [read, file](bool &made) {
            int error = ImgOk;
            made = !read(byteSpan(file), error).isNull();
            return error;
        };
    };
    const auto writer = [](bool (*write)(const RgbImage &, QByteArray &, int &)) {
        return [write](bool &made) {
            QByteArray out("left over");
            int error = ImgOk;
            const bool ok = write(picture, out, error);
            EXPECT_EQ(ok, !out.isEmpty());
            made = ok;
            return error;
        };
    };
    return {
        {"BMP read", reader(readBmp, written(writeBmp, picture))},
        {"BMP RLE8 read", reader(readBmp, rle8Bmp(kW, kH))},
        {"PCX read", reader(readPcx, written(writePcx, picture))},
        {"Targa read", reader(readTga, written(writeTga, picture))},
        {"Targa RLE read", reader(readTga, rleTga(kW, kH))},
        {"WMF read", reader(readWmf, written(writeWmf, picture))},
        {"EMF read", reader(readEmfFile, written(writeEmf, picture))},
        {"BMP write", writer(writeBmp)},
        {"PCX write", writer(writePcx)},
        {"Targa write", writer(writeTga)},
        {"WMF write", writer(writeWmf)},
        {"EMF write", writer(writeEmf)},
    };
}

} // namespace

// Called off half-way, each stops at the ask where it was (no more than one ask after it),
// fails and leaves nothing; it asks at least once every 64 rows, so the work between two
// asks is a few rows at most.
TEST(CodecsCalledOff, StopWithinARowAndLeaveNothing)
{
    for (const Coder &c : coders()) {
        SCOPED_TRACE(c.name);
        bool made = false;
        const gbtest::CallOff whole = gbtest::runCalledOffAt(0, [&] { EXPECT_EQ(c.run(made), ImgOk); });
        EXPECT_TRUE(made);
        EXPECT_GE(whole.asked, kH / 64);

        const size_t held = largeBytesHeld();
        int error = ImgOk;
        const gbtest::CallOff half = gbtest::runCalledOffAt(whole.asked / 2, [&] { error = c.run(made); });
        EXPECT_TRUE(half.calledOff);
        EXPECT_LE(half.askedAfter, 1);
        EXPECT_FALSE(made);
        EXPECT_NE(error, ImgOk);
        EXPECT_EQ(largeBytesHeld(), held);
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
    }
}

// Whichever allocation fails, large (the picture) or any other (rows, the output), the
// result is ImgOutOfMemory with nothing made and nothing held.
TEST(CodecsOutOfMemory, EveryAllocationThatFailsGivesOutOfMemory)
{
    for (const Coder &c : coders()) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        for (bool large : {true, false}) {
            for (long n = 0;; ++n) {
                const size_t held = largeBytesHeld();
                large ? failLargeAllocation(n) : failAllocationCheckpoint(n);
                bool made = false;
                const int error = c.run(made);
                const bool failed = large ? !failLargeAllocation(-1) : !failAllocationCheckpoint(-1);
                if (!failed)
                    break;
                SCOPED_TRACE((large ? "large allocation " : "checkpoint ") + std::to_string(n));
                ++failures;
                EXPECT_EQ(error, ImgOutOfMemory);
                EXPECT_FALSE(made);
                EXPECT_EQ(largeBytesHeld(), held);
            }
        }
        EXPECT_GE(failures, 1);
    }
}

// None writes a large picture's worth of memory between two asks: the canvas a metafile is
// drawn on and the picture an RLE bitmap skips over are whitened, the colour reduction's index
// of every pixel written, a metafile's bitmap put into the file, each a row or a band at a
// time as the work asks. The buffers are large enough to come fresh from the system, whose
// pages are resident only once touched; what else the work holds at once (the colour
// reduction's 8 MB histogram) stays below half of them.
TEST(CodecsCalledOff, NoneWritesAWholePictureBetweenTwoAsks)
{
    constexpr int w = 4000, h = 3000;
    const RgbImage picture = gbtest::grainyPicture(w, h);
    const RgbImage large = gbtest::grainyPicture(8000, 4500);
    RgbImage twoColours = RgbImage::filled(8000, 4500, 0, 0, 0);
    std::fill(twoColours.data(), twoColours.data() + twoColours.byteCount() / 2, uint8_t(255));
    const QByteArray rle = rle8Bmp(w, h), wmf = written(writeWmf, picture), emf = written(writeEmf, picture);
    const auto read = [](RgbImage (*reader)(ByteSpan, int &), const QByteArray &file) {
        return [reader, &file] {
            int error = ImgOk;
            EXPECT_FALSE(reader(byteSpan(file), error).isNull());
        };
    };
    const auto write = [](int type, const RgbImage &img, int colours = 256) {
        return [type, &img, colours] {
            QByteArray out;
            int error = ImgOk;
            WriteOptions options;
            options.colors = colours;
            EXPECT_TRUE(writeImage(img, type, out, error, options));
        };
    };
    const struct {
        const char *name;
        std::function<void()> work;
        size_t atStake; // the picture-sized buffer's bytes
    } rows[] = {
        {"BMP RLE8 read", read(readBmp, rle), picture.byteCount()},
        {"WMF read", read(readWmf, wmf), picture.byteCount()},
        {"EMF read", read(readEmfFile, emf), picture.byteCount()},
        {"WMF write", write(ImgTypeWmf, picture), picture.byteCount()},
        {"EMF write", write(ImgTypeEmf, picture), picture.byteCount()},
        {"GIF write", write(ImgTypeGif, large), large.pixelCount()},
        {"GIF write of two colours", write(ImgTypeGif, twoColours), twoColours.pixelCount()},
        {"8-bit TIFF write", write(ImgTypeTiff, large), large.pixelCount()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
#ifdef GB_TEST_SANITIZED
        // A sanitizer's realloc() copies a growing output to a new block where the system's
        // moves its pages, so a writer's output is touched whole as it doubles.
        if (std::strstr(row.name, "write"))
            continue;
#endif
        const size_t touched = gbtest::mostTouchedBetweenAsks(row.work);
        EXPECT_LT(touched, row.atStake / 2) << touched / 1000000 << " MB at once";
    }
}

// Whatever memory is left, every writer and reader either does its work or says out of memory:
// none throws std::bad_alloc out of the codec, where a batch would log it as an error of
// its own. Each runs in a forked child whose address space is held to what it maps already
// and a little more, from none to several times the picture's size, which meets every
// allocation of the work.
TEST(CodecsOutOfMemory, NothingIsThrownOutOfACodecWhateverMemoryIsLeft)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
    const RgbImage picture = gbtest::patternImage(1000, 1000);
    std::vector<std::pair<std::string, std::function<int()>>> coders;
    for (const int type : {ImgTypeBmp, ImgTypeGif, ImgTypeJpg, ImgTypePng, ImgTypePcx, ImgTypeTiff, ImgTypeWmf,
                           ImgTypeEmf, ImgTypeTga}) {
        QByteArray file;
        int error = ImgOk;
        ASSERT_TRUE(writeImage(picture, type, file, error)) << type;
        coders.emplace_back("write type " + std::to_string(type), [&picture, type] {
            QByteArray out;
            int e = ImgOk;
            return writeImage(picture, type, out, e) ? ImgOk : e;
        });
        coders.emplace_back("read type " + std::to_string(type), [file, type] {
            int e = ImgOk;
            return readImage(byteSpan(file), type, e).isNull() ? e : ImgOk;
        });
    }
    for (const auto &coder : coders)
        for (int extraMb = 0; extraMb <= 10; ++extraMb) {
            const int code = gbtest::exitCodeUnderAddressLimit(size_t(extraMb) << 20, [&coder] {
                const int error = coder.second();
                return error == ImgOk || error == ImgOutOfMemory ? 0 : 1;
            });
            EXPECT_EQ(code, 0) << coder.first << ", " << extraMb
                               << " MB more (1: an error other than out of memory, -1: ended by a signal)";
        }
#endif
}
