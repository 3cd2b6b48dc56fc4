// A picture decoded on its own on a worker (the viewer, Save As, the full-screen view, a report:
// decodeWithinMemory()) whose take gives way to another process of the program in one real
// cgroup v1 memory group. The process beside, started first (the lower number), keeps the
// finished results of a batch while its next item asks for room
// (gbtest::keepResultsWhileTheFirstAsks()), and the picture's decode takes past its room beside
// those results: it would wait on a process that waits on it, so it gives way. It is made again
// in its turn and comes out, never shown "Out of memory"; called off once it gave way, it ends
// with no text. Save As's copy of a picture that fits the group alone, not beside another
// process's item at work, waits its turn and is written. Each process of the program is this
// test program started afresh in the group (groupchild.h). Skipped where no such group can be
// made (not root, no v1 memory controller) and under the sanitizers.

#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/savecost.h"
#include "image/thumbnail.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include "support/groupchild.h"
#include "support/groupholder.h"
#include "support/groupwaits.h"
#include "support/memorygroup.h"
#include "support/sanitized.h"
#include "support/photolike.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>

using namespace gb;
using gbtest::childHears;
using gbtest::childTells;
using gbtest::hear;
using gbtest::tell;

namespace {

constexpr int kPictureWidth = 64, kPictureHeight = 48;
constexpr const char *kCallOffEntry = "GB_CALL_OFF=1";
constexpr const char *kKeeper = "GroupDecodesChild.KeepingResults", *kDecoder = "GroupDecodesChild.DecodingPastItsRoom";

} // namespace

// The batch that keeps its results.
TEST(GroupDecodesChild, KeepingResults)
{
    gbtest::keepResultsWhileTheFirstAsks("GroupDecodes.ADecode*");
}

// Run beside it: a picture decoded within memory on a worker, counted at gbtest::kItem, whose
// decode, once told ('g'), takes past its room as a codec whose count fell short takes its own
// buffers, then reads a small JPEG, failing for memory as a decoder does where it cannot have
// them. Says 'r' once its room is held, then 'm' when the picture came, 'o' when it came null
// with a text, 'q' when null with none, 'x' when another picture came; with GB_CALL_OFF the
// decode is called off as its take gives way. Aborted when told.
TEST(GroupDecodesChild, DecodingPastItsRoom)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupDecodes.ADecode*";
    const QString file = gbtest::makeTempDir("decodes") + "/small.jpg";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(kPictureWidth, kPictureHeight), file, ImageTypeJpg, 90, false, 0, 0));
    const bool callOff = std::getenv("GB_CALL_OFF") != nullptr;
    gbtest::Told told;
    bool went = false;
    RgbImage picture;
    QString error;
    gbtest::runHearingAbort(told, [&](std::atomic<bool> &calledOff) {
        picture = decodeWithinMemory(
            MemoryCost(gbtest::kItem),
            [&] {
                if (!std::exchange(went, true)) {
                    EXPECT_TRUE(tell(childTells(), 'r'));
                    if (told.awaited() != 'g')
                        return RgbImage();
                }
                if (!gbtest::takePastTheRoom()) {
                    error = getErrorMsg(ImgOutOfMemory);
                    if (callOff && MemoryAdmission::instance().itemGaveWay())
                        calledOff = true;
                    return RgbImage();
                }
                int width = 0, height = 0;
                return createRgbFromFile(file, width, height, error);
            },
            error, &calledOff);
    });
    const bool shown = picture.width() == kPictureWidth && picture.height() == kPictureHeight;
    ASSERT_TRUE(tell(childTells(), shown ? 'm' : !picture.isNull() ? 'x' : error.isEmpty() ? 'q' : 'o'));
    ASSERT_TRUE(hear(childHears(), 60));
}

// The picture comes out ('m'), made again once the keeper has gone on, not "Out of memory" ('o').
TEST(GroupDecodes, ADecodeThatGivesWayIsShownNotRefused)
{
    gbtest::waitOnEachOther(kKeeper, kDecoder, true, 'm');
}

// Called off as its take gives way, it ends with no text ('q'), as a decode called off while it
// waits for its first room does, not "Out of memory" ('o').
TEST(GroupDecodes, ADecodeCalledOffAsItGivesWayEndsWithNoText)
{
    gbtest::waitOnEachOther(kKeeper, kDecoder, true, 'q', {kCallOffEntry});
}

namespace {

constexpr size_t kMb = size_t(1) << 20;
constexpr size_t kIdleGroup = 320 * kMb, kIdleHolds = 40 * kMb;

} // namespace

// Run by GroupDecodes.BesideAnIdleCopyOnlyWhatIsResidentIsAskedAndARefusalSaysOnWhat in the
// group: beside another copy that is idle, holding kIdleHolds, a picture counted past the group's
// limit is refused before its decode starts, saying "Out of memory" with the figures it was
// decided on, never nothing; one whose count maps a file past the room left beside the copy asks
// for its resident part alone, which fits, and is shown: the file's pages are the system's cache,
// which the kernel takes back before it kills.
TEST(GroupDecodesChild, DecodedBesideAnIdleCopy)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupDecodes.BesideAnIdleCopyOnlyWhatIsResidentIsAskedAndARefusalSaysOnWhat";
    const gbtest::GroupHolder idle;
    ASSERT_TRUE(idle.hold(kIdleHolds));
    MemoryAdmission &admission = MemoryAdmission::instance();
    const size_t room = admission.aloneRoom().resident;
    ASSERT_GT(room, 160 * kMb);
    const struct
    {
        const char *what;
        MemoryCost counted;
        bool shown;
    } cases[] = {
        {"counted past the limit", MemoryCost(kIdleGroup), false},
        {"mapping a file past the room beside the idle copy", MemoryCost(room + 32 * kMb, 100 * kMb), true},
    };
    for (const auto &[what, counted, shown] : cases) {
        SCOPED_TRACE(what);
        const std::atomic<bool> calledOff{false};
        bool decoded = false;
        QString error;
        const RgbImage picture = decodeWithinMemory(
            counted,
            [&] {
                decoded = true;
                return gbtest::photoLike(kPictureWidth, kPictureHeight);
            },
            error, &calledOff);
        EXPECT_EQ(decoded, shown);
        EXPECT_EQ(picture.isNull(), !shown);
        const QString said = error;
        if (shown) {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
            continue;
        }
        EXPECT_TRUE(said.startsWith(getErrorMsg(ImgOutOfMemory) + " (needs ")) << said.toStdString();
        EXPECT_TRUE(said.endsWith("; limit 320 MB)")) << said.toStdString();
    }
    EXPECT_TRUE(idle.hold(0));
}

namespace {

// Runs the child test `child` alone in a group of `limit` named `name`, which must end well and
// be killed by nothing.
void runAloneInAGroup(size_t limit, const char *name, const char *child)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(limit, nullptr, name);
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    gbtest::GroupChild(group, child, {}).endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

} // namespace

TEST(GroupDecodes, BesideAnIdleCopyOnlyWhatIsResidentIsAskedAndARefusalSaysOnWhat)
{
    runAloneInAGroup(kIdleGroup, "idlecopy", "GroupDecodesChild.DecodedBesideAnIdleCopy");
}

namespace {

// A uniform picture of kCopySide squared: its copy counts about 350 MB, which fits the group of
// gbtest::kGiantGroup alone but not beside the batch at work.
constexpr int kCopySide = 11000;
constexpr const char *kSaveFrom = "GB_SAVE_FROM";

} // namespace

// Run by GroupDecodes.ASaveAsBesideARunningBatchWaitsItsTurn: the batch at work, its item
// holding more than it was counted at. The copy does not fit beside that part even were the
// item's room let go.
TEST(GroupDecodesChild, RunningBesideASaveAs)
{
    gbtest::runUntilTold("GroupDecodes.ASaveAsBesideARunningBatchWaitsItsTurn", 8 * kMb);
}

// Run beside it: Save As's copy of the picture in GB_SAVE_FROM as a PNG, loaded and saved on a
// worker as the explorer does; says 'w' once it waits, then 'm' once the copy is written, 'o'
// (its error on stderr) when not; called off when told to abort.
TEST(GroupDecodesChild, SavingACopyBesideABatch)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupDecodes.ASaveAsBesideARunningBatchWaitsItsTurn";
    const char *from = std::getenv(kSaveFrom);
    ASSERT_NE(from, nullptr);
    setImageOpThreads(2);
    ASSERT_EQ(startWorkerThreads(1), 1);
    SavedCopy copy(QString::fromLocal8Bit(from), gbtest::makeTempDir("saveas") + "/copy.png", ImageTypePng);
    std::promise<bool> written;
    std::future<bool> done = written.get_future();
    postToWorkerThreads([&] { written.set_value(copy.load() && copy.save(90, false)); });
    gbtest::Told told;
    bool waits = false;
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (!waits && MemoryAdmission::instance().waiting() > 0)
            waits = tell(childTells(), 'w');
        if (told.aborted())
            copy.callOff();
        std::this_thread::yield();
    }
    const bool saved = done.get();
    if (!saved)
        std::fprintf(stderr, "not saved: %s\n", qPrintable(copy.error()));
    ASSERT_TRUE(tell(childTells(), saved ? 'm' : 'o'));
    ASSERT_TRUE(hear(childHears(), 60));
}

// The copy waits its turn beside the running batch rather than be refused "Out of memory" while
// the batch's item would end on its own, and is written once it has: its encode asks for what it
// holds beside the picture, which the room counts once (asked for whole, the picture was counted
// twice, and the copy refused, more than half the room left).
TEST(GroupDecodes, ASaveAsBesideARunningBatchWaitsItsTurn)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const QString file = gbtest::makeTempDir("saveas") + "/giant.jpg";
    ASSERT_TRUE(saveRgb2File(RgbImage::filled(kCopySide, kCopySide, 90, 120, 150), file, ImageTypeJpg, 90, false, 0, 0));
    gbtest::waitsBesideARunningBatch("GroupDecodesChild.RunningBesideASaveAs", "GroupDecodesChild.SavingACopyBesideABatch",
                                     {std::string(kSaveFrom) + "=" + file.toStdString()});
}

namespace {

// A progressive photo whose decode holds, beside its picture, libjpeg's coefficients of about as
// much, both large blocks within the room its count draws (160 MB): it fits the group of
// kProgressiveGroup alone, with some 45 MB to spare, but not were the coefficients counted again
// beside its blocks.
constexpr int kProgressiveWidth = 6000, kProgressiveHeight = 4500;
constexpr size_t kProgressiveGroup = 224 * kMb;

} // namespace

// Run by GroupDecodes.AProgressivePhotoThatFitsTheGroupAloneIsShown in the group: the photo
// decoded within memory on libjpeg's own (one thread: no split), as the viewer decodes it.
TEST(GroupDecodesChild, DecodingAProgressivePhoto)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupDecodes.AProgressivePhotoThatFitsTheGroupAloneIsShown";
    const QString file = gbtest::makeTempDir("progressive") + "/photo.jpg";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(kProgressiveWidth, kProgressiveHeight), file, ImageTypeJpg, 90, true, 0, 0));
    setImageOpThreads(1);
    const std::atomic<bool> calledOff{false};
    QString error;
    const RgbImage picture = decodeWithinMemory(
        fittedPictureCost(file, 0, 0),
        [&] {
            int width = 0, height = 0;
            return createRgbFromFile(file, width, height, error);
        },
        error, &calledOff);
    setImageOpThreads(0);
    EXPECT_EQ(picture.width(), kProgressiveWidth) << error.toStdString();
    EXPECT_EQ(picture.height(), kProgressiveHeight);
}

TEST(GroupDecodes, AProgressivePhotoThatFitsTheGroupAloneIsShown)
{
    runAloneInAGroup(kProgressiveGroup, "progressive", "GroupDecodesChild.DecodingAProgressivePhoto");
}
