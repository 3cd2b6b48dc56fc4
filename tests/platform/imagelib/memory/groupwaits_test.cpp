// Processes of the program in one real cgroup v1 memory group that would wait on each other: a
// batch keeps the finished results of its later items while the item it writes next asks for
// room, and another takes past its item's room beside those results. Both end, each item made,
// nothing killed, whichever has the lower process number. And results another process keeps are
// counted once, as memory touched: a take that fits beside them so is had at once. Each process
// of the program is this test program started afresh in the group (groupchild.h); Abort is the
// watchdog: a process still waiting when told is aborted, and the test fails. Skipped where no
// such group can be made (not root, no v1 memory controller) and under the sanitizers, whose
// freed blocks stay resident.

#include "common/orderedwork.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/groupchild.h"
#include "support/groupwaits.h"
#include "support/memorygroup.h"
#include "support/sanitized.h"
#include "support/tableplaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace gb;
using gbtest::childHears;
using gbtest::childTells;
using gbtest::hear;
using gbtest::tell;

namespace {

constexpr size_t kMb = size_t(1) << 20;
MemoryAdmission &gAdmission = MemoryAdmission::instance();

} // namespace

// The batch that keeps its results.
TEST(GroupWaitsChild, KeepingResults)
{
    gbtest::keepResultsWhileTheFirstAsks("GroupWaits.ProcessesThatWouldWaitOnEachOtherBothEnd");
}

// Run beside it: a run of one item holding gbtest::kItem, which, once told ('g'), takes past its
// room (gbtest::takePastTheRoom()); says 'r' once its room is held, 'm' once its item is made,
// 'o' if refused; aborted when told.
TEST(GroupWaitsChild, TakingPastItsRoom)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupWaits.ProcessesThatWouldWaitOnEachOtherBothEnd";
    std::atomic<bool> went{false}, made{false};
    gbtest::Told told;
    OrderedWork run(1, 2, [&](int) {
        made = false;
        if (!went.exchange(true)) {
            EXPECT_TRUE(tell(childTells(), 'r'));
            if (told.awaited() != 'g')
                return;
        }
        made = gbtest::takePastTheRoom();
    });
    run.costsMemory([](int) { return MemoryCost(gbtest::kItem); });
    run.refuseWhenTooLarge([](int) {});
    run.makeAgainWhenGivenWay([](int) {});
    run.abortWhen([&] { return told.aborted(); });
    const bool taken = run.take(0);
    ASSERT_TRUE(tell(childTells(), taken && made ? 'm' : 'o'));
    ASSERT_TRUE(hear(childHears(), 60));
}

namespace {

// Whether the process started first (the lower number, as pids are given) is the one that keeps
// results or the one that takes past its room.
enum class First { Keeper, Taker };

class GroupWaits : public testing::TestWithParam<First>
{
};

} // namespace

TEST_P(GroupWaits, ProcessesThatWouldWaitOnEachOtherBothEnd)
{
    gbtest::waitOnEachOther("GroupWaitsChild.KeepingResults", "GroupWaitsChild.TakingPastItsRoom",
                            GetParam() == First::Keeper, 'm');
}

INSTANTIATE_TEST_SUITE_P(, GroupWaits, testing::Values(First::Keeper, First::Taker),
                         [](const testing::TestParamInfo<First> &first) {
                             return first.param == First::Keeper ? "KeeperFirst" : "TakerFirst";
                         });

namespace {

// Results kept by one process (in a 1024 MB group), and another's item beside them, whose
// picture fits once they are counted once and not twice.
constexpr size_t kKeptGroup = 1024 * kMb;
constexpr size_t kKeptResults = 300 * kMb, kTakerItem = 550 * kMb, kTakerPicture = 500 * kMb;

} // namespace

// Run by GroupKept.ResultsKeptAreCountedOnce: finishes an item keeping kKeptResults (its
// output's bytes, touched), and holds them, its item ended, as a batch does while its owner's
// question is open; says 'k', and ends when told.
TEST(GroupKeptChild, Keeping)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupKept.ResultsKeptAreCountedOnce";
    std::vector<char> result;
    MemoryAdmission::Grant kept;
    {
        MemoryAdmission::ItemRoom item(gAdmission.tryAdmit(kKeptResults));
        result.assign(kKeptResults, 1);
        kept = item.keep(kKeptResults);
    }
    ASSERT_TRUE(kept);
    ASSERT_TRUE(tell(childTells(), 'k'));
    ASSERT_TRUE(hear(childHears(), 120));
}

// Run beside it: an item of kTakerItem whose picture of kTakerPicture is taken on the window's
// thread (GB_ON_WINDOW: it never waits) or on a worker (which waits, hearing Abort, where it does
// not fit); says 'h' when it has it, 'o' when not.
TEST(GroupKeptChild, TakingBeside)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupKept.ResultsKeptAreCountedOnce";
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears(), 60));
    const auto take = [] {
        const MemoryAdmission::ItemRoom item(gAdmission.tryAdmit(kTakerItem));
        LargeBuffer picture(kTakerPicture);
        if (picture)
            std::memset(picture.data(), 1, picture.size());
        return bool(picture);
    };
    if (std::getenv("GB_ON_WINDOW")) {
        ASSERT_TRUE(tell(childTells(), take() ? 'h' : 'o'));
    } else {
        // The watchdog: told to abort, a take still waiting is called off.
        gbtest::Told told;
        bool had = false;
        gbtest::runHearingAbort(told, [&](std::atomic<bool> &calledOff) {
            const WorkCancelScope scope(&calledOff);
            had = take();
        });
        ASSERT_TRUE(tell(childTells(), had ? 'h' : 'o'));
    }
    ASSERT_TRUE(hear(childHears(), 60));
}

namespace {

class GroupKept : public testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(GroupKept, ResultsKeptAreCountedOnce)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kKeptGroup, nullptr, "kept");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    std::vector<std::string> env = {gbtest::tableFolderEntry(gbtest::tableFolder())};
    gbtest::GroupChildren all;
    all.start(group, "GroupKeptChild.Keeping", env);
    gbtest::ChildTalk &keeper = *all.talks[0];
    ASSERT_TRUE(keeper.heard('k'));
    if (GetParam())
        env.push_back("GB_ON_WINDOW=1");
    all.start(group, "GroupKeptChild.TakingBeside", env);
    gbtest::ChildTalk &taker = *all.talks[1];
    ASSERT_TRUE(taker.heard('r'));
    ASSERT_TRUE(taker.say('g'));
    // The keeper holds its results throughout: the picture is had beside them, or, on a worker,
    // waits for them until the watchdog's Abort.
    char answer = 0;
    if (!hear(taker.tells[0], 40, &answer)) {
        ADD_FAILURE() << "the picture waited for the results kept until Abort";
        taker.say('a');
        hear(taker.tells[0], 10, &answer);
    }
    EXPECT_EQ(answer, 'h') << "the picture beside results kept, counted twice";
    EXPECT_TRUE(taker.say('e'));
    EXPECT_TRUE(keeper.say('e'));
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

INSTANTIATE_TEST_SUITE_P(, GroupKept, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &window) { return window.param ? "OnTheWindowsThread" : "OnAWorker"; });

// Run by GroupGiants.WrittenOnceTheBatchBesideHasGoneOn: the batch at work.
TEST(GroupGiantsChild, RunningBesideAGiant)
{
    gbtest::runUntilTold("GroupGiants.WrittenOnceTheBatchBesideHasGoneOn");
}

// Run beside it: a batch of one giant, counted at gbtest::kGiant, that takes gbtest::kGiantTouches; says 'w' once
// the giant waits for its room, then 'm' once it is written, 'o' when refused; aborted when told.
TEST(GroupGiantsChild, WritingAGiant)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupGiants.WrittenOnceTheBatchBesideHasGoneOn";
    gbtest::Told told;
    std::atomic<bool> made{false}, refused{false};
    OrderedWork run(1, 2, [&](int) {
        LargeBuffer picture(gbtest::kGiantTouches);
        if (picture)
            std::memset(picture.data(), 1, picture.size());
        made = bool(picture);
    });
    run.costsMemory([](int) { return MemoryCost(gbtest::kGiant); });
    run.refuseWhenTooLarge([&](int) { refused = true; });
    bool waits = false;
    run.abortWhen([&] {
        if (!waits && gAdmission.waiting() > 0)
            waits = tell(childTells(), 'w');
        return told.aborted();
    });
    const bool taken = run.take(0);
    ASSERT_TRUE(tell(childTells(), taken && made && !refused ? 'm' : 'o'));
    ASSERT_TRUE(hear(childHears(), 60));
}

// The giant waits its turn beside the running batch, not refused; the batch goes on, and the
// giant is written then.
TEST(GroupGiants, WrittenOnceTheBatchBesideHasGoneOn)
{
    gbtest::waitsBesideARunningBatch("GroupGiantsChild.RunningBesideAGiant", "GroupGiantsChild.WritingAGiant");
}
