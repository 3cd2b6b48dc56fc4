// A strip that libtiff decodes only whole (JBIG, LERC, WebP) is decoded on a thread of its
// own: an Abort ends the read at once, the call is let go, and the program's end does not
// wait for it.

#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"
#include "support/calloff.h"
#include "support/freshchild.h"
#include "support/heldcall.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

using namespace gb;
using gbtest::TiffKind;

namespace {

struct Deaf
{
    TiffKind kind;
    int w, h;
};

// One strip of each, of more decoded bytes than a strip decoded here.
const Deaf kDeaf[] = {
    {{"JBIG", COMPRESSION_JBIG, PHOTOMETRIC_MINISWHITE, 1, 1}, 3000, 3000},
    {{"LERC", COMPRESSION_LERC, PHOTOMETRIC_RGB, 3, 8}, 700, 600},
    {{"WebP", COMPRESSION_WEBP, PHOTOMETRIC_RGB, 3, 8}, 700, 600},
};

QByteArray deafTiff(const Deaf &d)
{
    return gbtest::writeWithLibtiff(d.w, d.h, d.kind, {"one strip", 0, 0}, gbtest::tiffPatternSample, [&](TIFF *tif) {
        if (d.kind.compression == COMPRESSION_WEBP)
            TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, 1);
    });
}

// Reads file on a thread of its own as the work of a run, which is called off once call is
// held there; returns when the read has.
struct HeldRead
{
    RgbImage img;
    int error = -1;
    bool returnedWhileHeld = false;
    qint64 ms = -1; // from the call-off to the read's return
};

HeldRead readCalledOffWhileHeld(const QByteArray &file, gbtest::HeldCall &call)
{
    HeldRead r;
    std::atomic<bool> cancelled{false};
    QElapsedTimer clock;
    std::thread reader([&] {
        const WorkCancelScope scope(&cancelled);
        r.img = readTiff(byteSpan(file), r.error);
    });
    const bool held = call.awaitHeld();
    clock.start();
    cancelled = true;
    wakeApartWaits();
    reader.join();
    r.ms = clock.elapsed();
    r.returnedWhileHeld = held && call.holding();
    return r;
}

} // namespace

TEST(TiffApart, AStripDecodedOnlyWholeIsDecodedApartAndLetGoWhenCalledOff)
{
    for (const Deaf &d : kDeaf) {
        if (!TIFFIsCODECConfigured(d.kind.compression))
            continue;
        SCOPED_TRACE(d.kind.name);
        const QByteArray file = deafTiff(d);
        ASSERT_FALSE(file.isEmpty());
        {
            // As a run reads it: apart, and libtiff's pixels.
            gbtest::HeldCall none(0);
            const TiffApartDecodeSeam seam([&] { none(); });
            RgbImage img;
            int error = -1;
            gbtest::runCalledOffAt(0, [&] { img = readTiff(byteSpan(file), error); });
            ASSERT_EQ(error, ImgOk);
            EXPECT_TRUE(gbtest::sameImage(img, gbtest::libtiffPicture(file)));
            EXPECT_EQ(none.calls(), 1);
        }
        // Called off while the decode hears nothing: the read fails at once, the call goes
        // on, and what it holds goes when it returns.
        const size_t held = largeBytesHeld();
        gbtest::HeldCall call;
        const TiffApartDecodeSeam seam([&] { call(); });
        const HeldRead r = readCalledOffWhileHeld(file, call);
        EXPECT_TRUE(r.returnedWhileHeld) << "the read waited for the call";
        EXPECT_LT(r.ms, 500);
        EXPECT_TRUE(r.img.isNull());
        EXPECT_EQ(r.error, ImgBadTiff);
        EXPECT_EQ(callsApart(), 1);
        call.letGo();
        ASSERT_TRUE(awaitCallsApart(10000));
        EXPECT_EQ(largeBytesHeld(), held) << "the call's samples outlived it";
    }
}

TEST(TiffApart, AReadNoRunCanCallOffDecodesHere)
{
    // A window's picture, read by no run: nothing to let go, so it is decoded where it is read,
    // over the reader's own handle.
    const Deaf &d = kDeaf[1];
    if (!TIFFIsCODECConfigured(d.kind.compression))
        GTEST_SKIP() << "libtiff here lacks LERC";
    const QByteArray file = deafTiff(d);
    int apart = 0;
    const TiffApartDecodeSeam seam([&] { ++apart; });
    int error = -1;
    EXPECT_TRUE(gbtest::sameImage(readTiff(byteSpan(file), error), gbtest::libtiffPicture(file)));
    EXPECT_EQ(apart, 0);
}

// Run by TheProgramsEndDoesNotWaitForACallLetGo in a process of its own: a run's read of a
// LERC strip is called off while its decode is held, then the program ends as it does, its
// worker threads finished and its statics destroyed, with the call still held.
TEST(TiffApartChild, EndsWhileACallRunsApart)
{
    if (!gbtest::isFreshChild())
        GTEST_SKIP() << "run by TiffApart.TheProgramsEndDoesNotWaitForACallLetGo";
    const QByteArray file = deafTiff(kDeaf[1]);
    // Never destroyed: the call still uses them as the process ends.
    auto *call = new gbtest::HeldCall(1, std::chrono::seconds(30));
    new TiffApartDecodeSeam([call] { (*call)(); });
    ASSERT_EQ(startWorkerThreads(2), 2);
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    postToWorkerThreads([&] {
        const WorkCancelScope scope(&cancelled);
        int error = -1;
        readTiff(byteSpan(file), error);
        done = true;
    });
    ASSERT_TRUE(call->awaitHeld());
    cancelled = true;
    wakeApartWaits();
    finishWorkerThreads();
    ASSERT_TRUE(done.load());
    ASSERT_TRUE(call->holding());
    std::exit(0);
}

TEST(TiffApart, TheProgramsEndDoesNotWaitForACallLetGo)
{
    if (!TIFFIsCODECConfigured(COMPRESSION_LERC))
        GTEST_SKIP() << "libtiff here lacks LERC";
    // The child is this program again, started by fork and exec (the thread checker takes
    // no other way); its alarm ends it should it hang.
    QElapsedTimer clock;
    clock.start();
    const int code = gbtest::exitCodeOfChildTest("TiffApartChild.EndsWhileACallRunsApart");
    // The held call would keep it 30 s.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(code, 0) << "-1: the program crashed or hung at its end";
}
