// The BMP, PCX, Targa and metafile readers and the BMP, PCX and Targa writers stop within a
// row once their work is called off, leave nothing behind, and tell memory that cannot be
// had as ImgOutOfMemory.

#include "platform/imagelib/codecs/bmpcodec.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/memoryadmission.h"
#include "platform/imagelib/codecs/metafilecodec.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/codecs/pcxcodec.h"
#include "platform/imagelib/codecs/tgacodec.h"

#include "platform/imagelib/codecs/codectestutil.h"
#include "support/calloff.h"

#include <gtest/gtest.h>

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
