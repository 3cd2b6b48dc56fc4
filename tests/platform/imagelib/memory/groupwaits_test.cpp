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
#include "platform/imagelib/memory/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/groupchild.h"
#include "support/memorygroup.h"
#include "support/sanitized.h"
#include "support/tableplaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace gb;
using gbtest::childHears;
using gbtest::childTells;
using gbtest::hear;
using gbtest::tell;

namespace {

constexpr size_t kMb = size_t(1) << 20;
MemoryAdmission &gAdmission = MemoryAdmission::instance();

// The batch that keeps results (in a 512 MB group): its first item, the one written first,
// asks for kFirst; the two after it, made while it waits, keep kResult each until written.
// The other process's item holds kItem and draws kPast past it: beside those results it does
// not fit, nor does the first item's room beside its item; each fits once the other has let go.
constexpr size_t kWaitsGroup = 512 * kMb;
constexpr size_t kFirst = 300 * kMb, kLater = 70 * kMb, kResult = 60 * kMb, kFirstTouches = 100 * kMb;
constexpr size_t kItem = 200 * kMb, kPast = 200 * kMb;

// What the parent says while a child's run is under way, read from the pipe by one thread
// alone: the run's owner, each time it has served events (abortWhen()); a worker that waits for
// a word waits until the owner has read it. Two threads that read one pipe take each other's
// words: the owner's look for 'a' read the 'g' the taker's worker waited for, so the taker
// never drew, and the keeper waited for its item's room until the watchdog's 'a'.
class Told
{
public:
    // On the owner's thread: reads what was said since, if anything; whether it was 'a'.
    bool aborted()
    {
        char said = 0;
        if (mLast.load() != 'a' && hear(childHears(), 0, &said)) {
            mLast.store(said);
            mLast.notify_all();
        }
        return mLast.load() == 'a';
    }
    // On another thread: waits until the owner has read a word; what it was.
    char awaited() const
    {
        mLast.wait(0);
        return mLast.load();
    }

private:
    std::atomic<char> mLast{0};
};

} // namespace

// Run by GroupWaits.ProcessesThatWouldWaitOnEachOtherBothEnd: told to go ('g'), a batch of three
// items whose first asks for its room after the two others were made and kept; says 'w' once its
// results are kept and that ask waits, then 'm' once all three are made and written; aborted
// when told ('a').
TEST(GroupWaitsChild, KeepingResults)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupWaits.ProcessesThatWouldWaitOnEachOtherBothEnd";
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears(), 60));
    std::vector<std::vector<char>> results(3);
    OrderedWork run(3, 3, [&](int i) {
        if (i == 0) {
            // Its picture, taken within its room.
            LargeBuffer picture(kFirstTouches);
            if (picture)
                std::memset(picture.data(), 1, picture.size());
            results[0].assign(size_t(kMb), 1);
            return;
        }
        results[size_t(i)].assign(kResult, 1);
    });
    run.costsMemory([](int i) { return MemoryCost(i == 0 ? kFirst : kLater); });
    run.refuseWhenTooLarge([](int) {});
    run.makeAgainWhenGivenWay([&](int i) { results[size_t(i)] = std::vector<char>(); });
    run.holdsBytes([&](int i) { return results[size_t(i)].size(); });
    bool waits = false;
    Told told;
    run.abortWhen([&] {
        if (!waits && gAdmission.kept() >= 2 * kResult && gAdmission.waiting() > 0)
            waits = tell(childTells(), 'w');
        return told.aborted();
    });
    bool made = true;
    for (int i = 0; i < 3 && made; ++i) {
        made = run.take(i) && !results[size_t(i)].empty();
        results[size_t(i)] = std::vector<char>();
    }
    ASSERT_TRUE(tell(childTells(), made ? 'm' : 'o'));
    ASSERT_TRUE(hear(childHears(), 60));
}

// Run beside it: a run of one item holding kItem, which, once told ('g'), draws kPast past its
// room (claimed and checked beside the others, then taken as a codec takes its own buffers);
// says 'r' once its room is held, 'm' once its item is made, 'o' if refused; aborted when told.
TEST(GroupWaitsChild, TakingPastItsRoom)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupWaits.ProcessesThatWouldWaitOnEachOtherBothEnd";
    std::atomic<bool> went{false}, made{false};
    Told told;
    OrderedWork run(1, 2, [&](int) {
        made = false;
        if (!went.exchange(true)) {
            EXPECT_TRUE(tell(childTells(), 'r'));
            if (told.awaited() != 'g')
                return;
        }
        const MemoryAdmission::Grant own = gAdmission.draw(kItem);
        const MemoryAdmission::Grant past = gAdmission.draw(kPast);
        if (!own || !past)
            return;
        std::unique_ptr<char[]> buffers(new char[kItem + kPast]);
        std::memset(buffers.get(), 1, kItem + kPast);
        made = true;
    });
    run.costsMemory([](int) { return MemoryCost(kItem); });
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
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kWaitsGroup, nullptr, "waits");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::vector<std::string> env = {gbtest::tableFolderEntry(gbtest::tableFolder())};
    gbtest::GroupChildren all;
    const bool keeperFirst = GetParam() == First::Keeper;
    all.start(group, keeperFirst ? "GroupWaitsChild.KeepingResults" : "GroupWaitsChild.TakingPastItsRoom", env);
    all.start(group, keeperFirst ? "GroupWaitsChild.TakingPastItsRoom" : "GroupWaitsChild.KeepingResults", env);
    gbtest::ChildTalk &keeper = *all.talks[keeperFirst ? 0 : 1], &taker = *all.talks[keeperFirst ? 1 : 0];
    // The keeper waits to go; the taker holds its item's room.
    ASSERT_TRUE(keeper.heard('r'));
    ASSERT_TRUE(taker.heard('r'));
    // The keeper's later items made and kept, its first one's ask waits beside the taker's room.
    ASSERT_TRUE(keeper.say('g'));
    ASSERT_TRUE(keeper.heard('w', 60)) << "the keeper's first item did not wait for its room";
    // The taker draws past its room beside the keeper's results.
    ASSERT_TRUE(taker.say('g'));
    // Each ends, or is aborted by the watchdog (well before a child's own alarm): waiting on
    // each other, they would not.
    char ends[2] = {0, 0};
    gbtest::ChildTalk *talks[2] = {&keeper, &taker};
    for (int k = 0; k < 2; ++k)
        if (!hear(talks[k]->tells[0], 40, &ends[k])) {
            ADD_FAILURE() << (k == 0 ? "the keeper" : "the taker") << " waited until Abort";
            for (gbtest::ChildTalk *talk : talks)
                talk->say('a');
            hear(talks[k]->tells[0], 10, &ends[k]);
        }
    EXPECT_EQ(ends[0], 'm') << "the keeper's items";
    EXPECT_EQ(ends[1], 'm') << "the taker's item";
    for (gbtest::ChildTalk *talk : talks)
        talk->say('e');
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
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
        std::atomic<bool> calledOff{false}, done{false};
        bool had = false;
        std::thread worker([&] {
            const WorkCancelScope scope(&calledOff);
            had = take();
            done = true;
        });
        // The watchdog: told to abort, a take still waiting is called off.
        Told told;
        while (!done) {
            if (told.aborted()) {
                calledOff = true;
                gAdmission.wake();
            }
            std::this_thread::yield();
        }
        worker.join();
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
