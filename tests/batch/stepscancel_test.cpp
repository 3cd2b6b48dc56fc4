// Every step of a script stops within a few rows once its work is called off, and a step
// whose memory cannot be had fails as out of memory; the steps give the same pixels on any
// number of threads.

#include "actions/userfilter.h"
#include "batch/applyaction.h"
#include "batch/batchaction.h"
#include "batch/be.h"
#include "common/batchprogress.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/calloff.h"
#include "support/scriptedui.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace gb;

namespace {

constexpr int kW = 600, kH = 520; // tall enough for a band of 64 rows on each of 8 threads

// Ramps with a speckle, so that every filter changes most pixels and no two rows are alike.
RgbImage picture()
{
    RgbImage img = RgbImage::create(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t *p = img.pixel(x, y);
            p[0] = uint8_t(x * 255 / (kW - 1));
            p[1] = uint8_t(y * 255 / (kH - 1));
            p[2] = uint8_t((x * 7 + y * 13) % 97 == 0 ? 255 : 64);
        }
    return img;
}

bool samePixels(const RgbImage &a, const RgbImage &b)
{
    return a.width() == b.width() && a.height() == b.height()
        && std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

// An overlay as large as the picture, so that its read and its blend take as long as a
// filter.
QString overlayFile()
{
    static const QString path = [] {
        const QString p = gbtest::makeTempDir("overlay") + "/large.bmp";
        EXPECT_TRUE(saveRgb2File(RgbImage::filled(kW, kH, 0, 0, 255), p, 1, 100, false, 0.0, 256));
        return p;
    }();
    return path;
}

ValueArray sharpening3x3()
{
    UserFilter f;
    f.coefficients = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    return {f.toValue()};
}

ValueArray blurring7x7()
{
    UserConvFilter f;
    f.coefficients.fill(1.0);
    f.level = 49;
    return {f.toValue()};
}

// Every step a script may hold, with settings that make each one work on the whole picture.
std::vector<BatchCommand> steps()
{
    UserFilter feedback;
    feedback.coefficients = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    feedback.factor = 9;
    feedback.feedback = true;
    return {
        BatchCommand::make(ActionOverlayText,
                           {"XX", "Liberation Sans", 200, true, false, false, 255, 5, 0, 0, 0, 0, false, 255, 255, 255}),
        BatchCommand::make(ActionOverlayImage, {overlayFile(), 1, 0, 0, 0, 0, false, 0, 0.5}),
        BatchCommand::make(ActionRotate, {90.0, 0}),
        BatchCommand::make(ActionRotate, {180.0, 0}),
        BatchCommand::make(ActionRotate, {30.0, 0}),
        BatchCommand::make(ActionFlip),
        BatchCommand::make(ActionMirror),
        BatchCommand::make(ActionResize, {4, 900, 700, 0, true}),
        BatchCommand::make(ActionResize, {4, 250, 200, 0, false}),
        BatchCommand::make(ActionAddBorder, {40, 40, 40, 40, 255, 0, 0}),
        BatchCommand::make(ActionButtonize, {3, 0, 0, 0}),
        BatchCommand::make(ActionGlassFrame, {3}),
        BatchCommand::make(ActionBlur, {50}),
        BatchCommand::make(ActionSharpen, {50}),
        BatchCommand::make(ActionApplyFilter, sharpening3x3()),
        BatchCommand::make(ActionApplyFilter, {feedback.toValue()}),
        BatchCommand::make(ActionApplyConvolutionFilter, blurring7x7()),
        BatchCommand::make(ActionBrightnessContrast, {0.2, 0.3}),
        BatchCommand::make(ActionGrayScale),
        BatchCommand::make(ActionInvertColors),
        BatchCommand::make(ActionInvertRed),
        BatchCommand::make(ActionReplaceColor, {0, 0, 64, 255, 30}),
        BatchCommand::make(ActionHistogramEqualize, {10, 240, true, true, true}),
        BatchCommand::make(ActionMedianCut),
        BatchCommand::make(ActionChangeColorDepth, {2, 16}),
    };
}

// Steps whose settings leave the picture as it is, which they copy whole.
std::vector<BatchCommand> copies()
{
    UserFilter noChannel;
    noChannel.coefficients = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    noChannel.red = noChannel.green = noChannel.blue = false;
    return {
        BatchCommand::make(ActionRotate, {0.0, 0}),
        BatchCommand::make(ActionBlur, {0}),
        BatchCommand::make(ActionSharpen, {0}),
        BatchCommand::make(ActionApplyFilter, {noChannel.toValue()}),
    };
}

// Every step, those that copy the picture last.
std::vector<BatchCommand> everyStep()
{
    std::vector<BatchCommand> all = steps();
    for (const BatchCommand &c : copies())
        all.push_back(c);
    return all;
}

bool isCopy(const BatchCommand &c)
{
    const std::vector<BatchCommand> all = copies();
    return std::any_of(all.begin(), all.end(), [&](const BatchCommand &copy) { return copy.record() == c.record(); });
}

std::string nameOf(const BatchCommand &c)
{
    return c.description().toStdString() + " " + std::to_string(c.id());
}

// The picture the step leaves: its new image, or the one it changed in place.
RgbImage resultOf(ActionResult &r, RgbImage &image)
{
    return r.newBuffer ? std::move(r.buffer) : std::move(image);
}

class StepsOnThreads : public ::testing::Test
{
protected:
    ~StepsOnThreads() override { setImageOpThreads(0); }
};

} // namespace

// Called off half-way, each step stops at the ask where it was, a few asks later at most,
// with no work between them (the parts of the step that are left each ask once and leave,
// and the dispatcher asks last); it fails as called off and holds nothing. It asks at least
// once every 64 rows, which is a few milliseconds of work on a large photo.
TEST_F(StepsOnThreads, EveryStepStopsWithinARowOnceCalledOff)
{
    setImageOpThreads(1);
    const RgbImage source = picture();
    for (const BatchCommand &c : everyStep()) {
        SCOPED_TRACE(nameOf(c));
        RgbImage image = source.clone();
        int colours = 256;
        ActionResult whole;
        const gbtest::CallOff all = gbtest::runCalledOffAt(0, [&] { whole = applyAction(image, colours, c); });
        EXPECT_FALSE(whole.failed);
        EXPECT_EQ(samePixels(resultOf(whole, image), source), isCopy(c));
        // Overlay Text works on the text's box only.
        if (c.id() != ActionOverlayText) {
            EXPECT_GE(all.asked, kH / 64);
        }

        image = RgbImage();
        const size_t held = largeBytesHeld();
        image = source.clone();
        ActionResult r;
        const gbtest::CallOff half = gbtest::runCalledOffAt(all.asked / 2, [&] { r = applyAction(image, colours, c); });
        EXPECT_TRUE(half.calledOff);
        EXPECT_LE(half.askedAfter, 3);
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error, ImgOk);
        EXPECT_TRUE(r.buffer.isNull());
        image = RgbImage();
        EXPECT_EQ(largeBytesHeld(), held);
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
    }
}

// No step writes a large picture's worth of memory between two of its asks: the colour
// reduction's index of every pixel, a copy of the picture, each is written a band or a row at
// a time as the work asks, not cleared or copied whole before it asks again. The picture is
// large enough that its index (36 MB) comes fresh from the system, whose pages are resident
// only once touched; what else a step holds at once (the histogram's 8 MB) stays below half
// of it.
TEST_F(StepsOnThreads, NoStepWritesAWholePictureBetweenTwoAsks)
{
    setImageOpThreads(1);
    constexpr int w = 8000, h = 4500;
    const RgbImage source = gbtest::grainyPicture(w, h);
    UserFilter feedback;
    feedback.coefficients = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    feedback.feedback = true;
    std::vector<BatchCommand> rows = copies();
    for (const BatchCommand &c : {BatchCommand::make(ActionMedianCut), BatchCommand::make(ActionChangeColorDepth, {1, 2}),
                                  BatchCommand::make(ActionChangeColorDepth, {4, 256}),
                                  BatchCommand::make(ActionApplyFilter, {feedback.toValue()})})
        rows.push_back(c);
    for (const BatchCommand &c : rows) {
        SCOPED_TRACE(nameOf(c));
        RgbImage image = source.clone();
        int colours = 256;
        ActionResult r;
        const size_t touched = gbtest::mostTouchedBetweenAsks([&] { r = applyAction(image, colours, c); });
        EXPECT_FALSE(r.failed);
        EXPECT_LT(touched, size_t(w) * h / 2) << touched / 1000000 << " MB at once";
    }
}

// Work called off before a step begins is not begun on any thread: the helpers hear the same
// Abort, so the picture comes back untouched and no new one is made.
TEST_F(StepsOnThreads, NoThreadStartsWorkCalledOffBeforeItBegins)
{
    setImageOpThreads(4);
    const RgbImage source = picture();
    for (const BatchCommand &c : everyStep()) {
        SCOPED_TRACE(nameOf(c));
        RgbImage image = source.clone();
        int colours = 256;
        const std::atomic<bool> calledOff{true};
        const WorkCancelScope scope(&calledOff);
        const ActionResult r = applyAction(image, colours, c);
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(r.buffer.isNull());
        EXPECT_TRUE(samePixels(image, source));
    }
}

TEST_F(StepsOnThreads, EveryStepGivesTheSamePixelsOnAnyNumberOfThreads)
{
    const RgbImage source = picture();
    for (const BatchCommand &c : everyStep()) {
        SCOPED_TRACE(nameOf(c));
        RgbImage expected;
        for (int threads : {1, 2, 4, 8}) {
            setImageOpThreads(threads);
            RgbImage image = source.clone();
            int colours = 256;
            ActionResult r = applyAction(image, colours, c);
            ASSERT_FALSE(r.failed);
            RgbImage out = resultOf(r, image);
            if (threads == 1)
                expected = std::move(out);
            else
                EXPECT_TRUE(samePixels(out, expected)) << threads << " threads";
        }
    }
}

// Whichever of its large allocations fails (its new picture, an overlay's read), the step
// fails as out of memory with nothing made and nothing held; one whose other allocations
// fail (the tasks of its helpers) goes on without them to the same pixels.
TEST_F(StepsOnThreads, AStepWithoutItsMemoryFailsAsOutOfMemory)
{
    const RgbImage source = picture();
    for (const BatchCommand &c : everyStep()) {
        SCOPED_TRACE(nameOf(c));
        setImageOpThreads(4);
        RgbImage image = source.clone();
        int colours = 256;
        ActionResult plain = applyAction(image, colours, c);
        const RgbImage expected = resultOf(plain, image);
        for (bool large : {true, false}) {
            for (long n = 0;; ++n) {
                image = RgbImage();
                const size_t held = largeBytesHeld();
                image = source.clone();
                large ? failLargeAllocation(n) : failAllocationCheckpoint(n);
                ActionResult r = applyAction(image, colours, c);
                const bool failed = large ? !failLargeAllocation(-1) : !failAllocationCheckpoint(-1);
                if (!failed)
                    break;
                SCOPED_TRACE((large ? "large allocation " : "checkpoint ") + std::to_string(n));
                if (large || r.failed) {
                    EXPECT_TRUE(r.failed);
                    EXPECT_EQ(r.error, ImgOutOfMemory);
                    EXPECT_TRUE(r.buffer.isNull());
                } else {
                    EXPECT_TRUE(samePixels(resultOf(r, image), expected));
                }
                r = ActionResult();
                image = RgbImage();
                EXPECT_EQ(largeBytesHeld(), held);
            }
        }
    }
}

// A script whose step runs out of memory makes no file: the item says "Out of memory", as
// a reader without its memory does, and no step after it runs.
TEST_F(StepsOnThreads, AScriptThatRunsOutOfMemoryWritesNothingAndSaysSo)
{
    setImageOpThreads(1);
    Be job;
    job.setCommands({BatchCommand::make(ActionBlur, {20}), BatchCommand::make(ActionInvertColors)});
    const QString name = gbtest::makeTempDir("steps") + "/out.bmp";
    Be::Output out;
    RgbImage image = picture();
    failLargeAllocation(0); // the blurred picture
    job.encodeOutput(std::move(image), false, name, name, out);
    EXPECT_FALSE(failLargeAllocation(-1));
    EXPECT_EQ(out.loadError, getErrorMsg(ImgOutOfMemory));
    EXPECT_TRUE(out.failedSteps.isEmpty());
    EXPECT_FALSE(out.encoded);
    EXPECT_TRUE(out.bytes.isEmpty());

    // Called off, it makes nothing either, and tells nothing: the run that called it off
    // ends.
    Be::Output calledOff;
    gbtest::runCalledOffAt(3, [&] { job.encodeOutput(picture(), false, name, name, calledOff); });
    EXPECT_TRUE(calledOff.loadError.isEmpty());
    EXPECT_TRUE(calledOff.failedSteps.isEmpty());
    EXPECT_FALSE(calledOff.encoded);
    EXPECT_TRUE(calledOff.bytes.isEmpty());
}

// An Abort that comes while a photo's Sharpen is under way on a worker ends the run within a
// row of it: the output is not written, a file of its name keeps its bytes, nothing is left
// beside it, and the budget holds nothing afterwards.
TEST_F(StepsOnThreads, AnAbortDuringAStepEndsTheRunWithinARowAndWritesNothing)
{
    gbtest::ScriptedUi ui;
    const QString dir = gbtest::makeTempDir("abortstep");
    const QString source = dir + "/photo.bmp";
    ASSERT_TRUE(saveRgb2File(picture(), source, 1, 100, false, 0.0, 256));
    QDir().mkpath(dir + "/out");
    const QString existing = dir + "/out/photo.bmp";
    gbtest::writeFile(existing, "kept");
    Be job;
    job.setFinalFolder(dir + "/out/");
    job.setOverwrite(1);
    job.setFinalFormat(1);
    job.setCommands({BatchCommand::make(ActionSharpen, {50})});

    // The source's read asks once a row (kH asks), then the Sharpen does: the Abort comes at
    // the Sharpen's middle row. The worker waits there until the run has called it off.
    constexpr int kAbortAt = kH + kH / 2;
    std::atomic<int> askedAfter{-1};
    const auto make = [&](int, const QString &src, const QString &name, Be::Output &out) {
        int asked = 0;
        const WorkCancelProbe probe([&] {
            if (askedAfter >= 0) {
                ++askedAfter;
                return;
            }
            if (++asked < kAbortAt)
                return;
            QMetaObject::invokeMethod(qApp, [] { glAbortBatch = true; }, Qt::QueuedConnection);
            while (!workCancelFlag()->load())
                std::this_thread::yield();
            askedAfter = 0;
        });
        job.makeOutput(src, name, out);
    };
    const QStringList written = job.batchRun({source}, "Batch Processing", false, 2, make);
    EXPECT_TRUE(glAbortBatch);
    glAbortBatch = false;
    EXPECT_TRUE(written.isEmpty());
    EXPECT_GE(askedAfter, 0);
    EXPECT_LE(askedAfter, 3);
    EXPECT_EQ(gbtest::readFile(existing), QByteArray("kept"));
    EXPECT_EQ(QDir(dir + "/out").entryList(QDir::Files | QDir::Hidden), QStringList{"photo.bmp"});
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}
