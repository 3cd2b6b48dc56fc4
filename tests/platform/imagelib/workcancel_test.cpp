// A decode that the work it is part of calls off stops on its way and fails; the same file
// decodes whole on any thread whose work goes on.

#include "platform/imagelib/gifcodec.h"
#include "platform/imagelib/jpegcodec.h"
#include "platform/imagelib/jpegsplit.h"
#include "platform/imagelib/parallel.h"
#include "platform/imagelib/workcancel.h"

#include "platform/imagelib/codectestutil.h"
#include "platform/imagelib/libjpegencode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace gb;

namespace {

// Decodes file on a thread of its own, for work that is called off once the decode is under
// way: the decoders' budget is held full, so the decode waits for its room with the header
// read; the work is called off there and the room given. What the decode gave back.
RgbImage decodeCalledOffUnderWay(const QByteArray &file, int &error)
{
    const size_t budget = decodeMemoryBudget();
    setDecodeMemoryBudget(1);
    const size_t held = reserveDecodeMemory(1);
    std::atomic<bool> cancelled{false};
    RgbImage img;
    std::thread decoder([&] {
        const WorkCancelScope scope(&cancelled);
        img = readJpeg(byteSpan(file), error);
    });
    while (decodeMemoryWaiting() == 0)
        std::this_thread::yield();
    cancelled = true;
    setDecodeMemoryBudget(budget);
    releaseDecodeMemory(held);
    decoder.join();
    return img;
}

RgbImage decodeOnThreadWhoseWorkGoesOn(const QByteArray &file)
{
    std::atomic<bool> goesOn{false};
    RgbImage img;
    std::thread decoder([&] {
        const WorkCancelScope scope(&goesOn);
        int error = ImgOk;
        img = readJpeg(byteSpan(file), error);
    });
    decoder.join();
    return img;
}

} // namespace

TEST(WorkCancel, AJpegDecodeCalledOffUnderWayFailsAndOnlyThere)
{
    const RgbImage picture = gbtest::patternImage(640, 480);
    QByteArray baseline, progressive;
    int error = ImgOk;
    ASSERT_TRUE(writeJpeg(picture, baseline, error, 90, false));
    ASSERT_TRUE(writeJpeg(picture, progressive, error, 90, true));
    // Unsubsampled, so that the split takes it at full size.
    const QByteArray progressive444 = gbtest::libjpegEncode(
        picture.width(), picture.height(), 3, JCS_RGB, [&](int y) { return picture.row(y); },
        [](jpeg_compress_struct &cinfo) {
            cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
            jpeg_simple_progression(&cinfo);
        });
    const size_t threshold = jpegSplitThreshold();
    const struct {
        const char *what;
        const QByteArray &file;
        bool split;
    } cases[] = {
        {"baseline, between rows", baseline, false},
        {"progressive, between the rows of a scan", progressive, false},
        {"progressive, a component on each worker", progressive444, true},
    };
    for (const auto &c : cases) {
        setJpegSplitThreshold(c.split ? 0 : std::numeric_limits<size_t>::max());
        const size_t splitsBefore = jpegSplitDecodeCount();
        error = ImgOk;
        EXPECT_TRUE(decodeCalledOffUnderWay(c.file, error).isNull()) << c.what;
        EXPECT_NE(error, ImgOk) << c.what;
        EXPECT_EQ(jpegSplitDecodeCount(), splitsBefore) << c.what << ": the split stopped too";
        // The work of this thread, and of another one that goes on, was never called off.
        const RgbImage here = readJpeg(byteSpan(c.file), error);
        EXPECT_EQ(error, ImgOk) << c.what;
        EXPECT_EQ(jpegSplitDecodeCount() - splitsBefore, c.split ? 1u : 0u) << c.what << ": the way it was cut on";
        EXPECT_TRUE(gbtest::sameImage(decodeOnThreadWhoseWorkGoesOn(c.file), here)) << c.what;
    }
    setJpegSplitThreshold(threshold);
}

TEST(WorkCancel, AGifDecodeCalledOffFailsAndDecodesWholeOnceTheWorkGoesOn)
{
    QByteArray gif;
    int error = ImgOk;
    ASSERT_TRUE(writeGif(gbtest::patternImage(64, 48), gif, error, 256));
    std::atomic<bool> cancelled{true};
    {
        const WorkCancelScope scope(&cancelled);
        EXPECT_TRUE(readGif(byteSpan(gif), error).isNull());
        EXPECT_NE(error, ImgOk);
        // Work inside it that brings no flag of its own is called off with it.
        const WorkCancelScope inner(nullptr);
        EXPECT_TRUE(workCancelled());
    }
    EXPECT_FALSE(workCancelled());
    EXPECT_FALSE(readGif(byteSpan(gif), error).isNull());
    EXPECT_EQ(error, ImgOk);
}

// An encode called off stops between rows: whenever the call comes, the encoder gives
// either the whole file or nothing, and lets go of the buffer it was filling. The call
// comes before the encode starts, then after this thread has encoded a growing part of the
// picture itself, so that it lands at different rows (where is not checked: either outcome
// is right, and the sanitizers see the buffer let go).
TEST(WorkCancel, AJpegEncodeCalledOffGivesTheWholeFileOrNothing)
{
    const RgbImage picture = gbtest::patternImage(1600, 1200);
    QByteArray whole;
    int error = ImgOk;
    ASSERT_TRUE(writeJpeg(picture, whole, error, 90, false));
    for (int round = 0; round < 4; ++round) {
        std::atomic<bool> cancelled{round == 0}, started{false};
        QByteArray out;
        bool written = false;
        std::thread encoder([&] {
            const WorkCancelScope scope(&cancelled);
            started = true;
            written = writeJpeg(picture, out, error, 90, false);
        });
        while (!started)
            std::this_thread::yield();
        if (round > 0) {
            QByteArray part;
            int ignored = ImgOk;
            RgbImage rows = RgbImage::create(picture.width(), picture.height() * round / 4);
            writeJpeg(rows, part, ignored, 90, false);
        }
        cancelled = true;
        encoder.join();
        if (written) {
            EXPECT_EQ(out, whole) << round;
        } else {
            EXPECT_TRUE(out.isEmpty()) << round;
            EXPECT_EQ(error, ImgFileWrite) << round;
        }
        EXPECT_TRUE(round > 0 || !written) << "called off before it began";
    }
}
