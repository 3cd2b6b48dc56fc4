#pragma once

// Two processes of the program in one real cgroup v1 memory group that would wait on each other
// (groupchild.h): a batch keeps the finished results of its later items while the item it writes
// next asks for room (keepResultsWhileTheFirstAsks()), and another takes past its item's room
// beside those results (takePastTheRoom()). Beside those results the take does not fit, nor does
// the first item's room beside the taker's item; each fits once the other has let go. The sides
// and the test that sets them going (waitOnEachOther()), for every path that makes such a take:
// a run's item, a picture decoded on its own. And a picture that fits the group alone, not
// beside another process's item at work, which waits its turn (waitsBesideARunningBatch()).

#include "common/orderedwork.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include "support/groupchild.h"
#include "support/memorygroup.h"
#include "support/sanitized.h"
#include "support/tableplaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gbtest {

constexpr size_t kWaitsMb = size_t(1) << 20;
// The group; the batch's first item, the one written first, asks for kFirst and takes
// kFirstTouches of it; the two after it, made while it waits, keep kResult each until written.
// The taker's item holds kItem and draws kPast past it.
constexpr size_t kWaitsGroup = 512 * kWaitsMb;
constexpr size_t kFirst = 300 * kWaitsMb, kLater = 70 * kWaitsMb, kResult = 60 * kWaitsMb,
                 kFirstTouches = 100 * kWaitsMb;
constexpr size_t kItem = 200 * kWaitsMb, kPast = 200 * kWaitsMb;

// What the parent says while a child's work is under way, read from the pipe by one thread
// alone: the run's owner, each time it has served events (abortWhen()), or the thread that waits
// for a worker; a worker that waits for a word waits until that thread has read it. Two threads
// that read one pipe take each other's words: the owner's look for 'a' read the 'g' the taker's
// worker waited for, so the taker never drew, and the keeper waited for its item's room until
// the watchdog's 'a'.
class Told
{
public:
    // On the reading thread: reads what was said since, if anything; whether it was 'a'.
    bool aborted()
    {
        char said = 0;
        if (mLast.load() != 'a' && hear(childHears(), 0, &said)) {
            mLast.store(said);
            mLast.notify_all();
        }
        return mLast.load() == 'a';
    }
    // On another thread: waits until the reading thread has read a word; what it was.
    char awaited() const
    {
        mLast.wait(0);
        return mLast.load();
    }

private:
    std::atomic<char> mLast{0};
};

// Runs work on a thread of its own, with the call-off it hears, while this thread reads what the
// parent says (told) and is the watchdog: told to abort ('a'), it calls the work off and wakes
// the waits for room. Returns once work has.
inline void runHearingAbort(Told &told, const std::function<void(std::atomic<bool> &calledOff)> &work)
{
    std::atomic<bool> calledOff{false}, done{false};
    std::thread worker([&] {
        work(calledOff);
        done = true;
    });
    while (!done) {
        if (told.aborted()) {
            calledOff = true;
            gb::MemoryAdmission::instance().wake();
        }
        std::this_thread::yield();
    }
    worker.join();
}

// The keeping side, in its child: told to go ('g'), a batch of three items whose first asks for
// its room after the two others were made and kept; says 'w' once its results are kept and that
// ask waits, then 'm' once all three are made and written; aborted when told ('a'). Skipped,
// as run by runBy, in a process started otherwise.
inline void keepResultsWhileTheFirstAsks(const char *runBy)
{
    if (!isGroupChild())
        GTEST_SKIP() << "run by " << runBy;
    gb::MemoryAdmission &admission = gb::MemoryAdmission::instance();
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears(), 60));
    std::vector<std::vector<char>> results(3);
    gb::OrderedWork run(3, 3, [&](int i) {
        if (i == 0) {
            // Its picture, taken within its room.
            gb::LargeBuffer picture(kFirstTouches);
            if (picture)
                std::memset(picture.data(), 1, picture.size());
            results[0].assign(kWaitsMb, 1);
            return;
        }
        results[size_t(i)].assign(kResult, 1);
    });
    run.costsMemory([](int i) { return gb::MemoryCost(i == 0 ? kFirst : kLater); });
    run.refuseWhenTooLarge([](int) {});
    run.makeAgainWhenGivenWay([&](int i) { results[size_t(i)] = std::vector<char>(); });
    run.holdsBytes([&](int i) { return results[size_t(i)].size(); });
    bool waits = false;
    Told told;
    run.abortWhen([&] {
        if (!waits && admission.kept() >= 2 * kResult && admission.waiting() > 0)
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

// The taking side's take, within the item this thread makes: kItem drawn on its room and kPast
// past it (claimed and checked beside the others, then taken as a codec takes its own buffers),
// and touched. Whether it had them; where not, the item's making fails for memory.
inline bool takePastTheRoom()
{
    gb::MemoryAdmission &admission = gb::MemoryAdmission::instance();
    const gb::MemoryAdmission::Grant own = admission.draw(kItem);
    const gb::MemoryAdmission::Grant past = admission.draw(kPast);
    if (!own || !past)
        return false;
    std::unique_ptr<char[]> buffers(new char[kItem + kPast]);
    std::memset(buffers.get(), 1, kItem + kPast);
    return true;
}

// Children of this test in a group of `limit`, each told the one table's folder. why: what keeps
// them from being tested here, empty where nothing does (under the sanitizers freed blocks stay
// resident, past what a small group leaves; a group may not be made).
struct ChildrenInAGroup
{
    ChildrenInAGroup(size_t limit, const char *name)
        : group(limit, nullptr, name)
        , table(tableFolderEntry(tableFolder()))
        , why(kSanitized     ? "a sanitizer keeps freed blocks resident, past what a small group leaves"
              : group.made() ? ""
                             : "no cgroup v1 memory group can be made here")
    {
    }
    // Starts the child test `test`, told `more` beside the table's folder; talk(k) is the kth's.
    void start(const char *test, const std::vector<std::string> &more = {})
    {
        std::vector<std::string> env = {table};
        env.insert(env.end(), more.begin(), more.end());
        all.start(group, test, env);
    }
    ChildTalk &talk(size_t k) { return *all.talks[k]; }

    const LimitedGroup group;
    const std::string table; // the folder made for their table, as they are told it
    const std::string why;
    GroupChildren all;
};

// Starts the keeping side (the child test `keeper`, which runs keepResultsWhileTheFirstAsks())
// and the taking side (`taker`, with takerEnv beside the table), the keeper first where
// keeperFirst (the lower number, as pids are given), in a group of kWaitsGroup. The taker says
// 'r' once its item's room is held and takes past it once told 'g'; each then says how it ended.
// Both are made to wait on each other: the keeper's later results kept and its first item's ask
// waiting, then the taker's take. Expects the keeper to end with its items made ('m'), the
// taker with takerEnds, both within the watchdog's 40 s (waiting on each other, they would not),
// each child to end well and the kernel to kill none. Skips where no such group can be made,
// and under the sanitizers, whose freed blocks stay resident.
inline void waitOnEachOther(const char *keeper, const char *taker, bool keeperFirst, char takerEnds,
                            const std::vector<std::string> &takerEnv = {})
{
    ChildrenInAGroup two(kWaitsGroup, "waits");
    if (!two.why.empty())
        GTEST_SKIP() << two.why;
    const std::vector<std::string> none;
    two.start(keeperFirst ? keeper : taker, keeperFirst ? none : takerEnv);
    two.start(keeperFirst ? taker : keeper, keeperFirst ? takerEnv : none);
    ChildTalk &keeping = two.talk(keeperFirst ? 0 : 1), &taking = two.talk(keeperFirst ? 1 : 0);
    // The keeper waits to go; the taker holds its item's room.
    ASSERT_TRUE(keeping.heard('r'));
    ASSERT_TRUE(taking.heard('r'));
    // The keeper's later items made and kept, its first one's ask waits beside the taker's room.
    ASSERT_TRUE(keeping.say('g'));
    ASSERT_TRUE(keeping.heard('w', 60)) << "the keeper's first item did not wait for its room";
    // The taker takes past its room beside the keeper's results.
    ASSERT_TRUE(taking.say('g'));
    // Each ends, or is aborted by the watchdog (well before a child's own alarm): waiting on
    // each other, they would not.
    ChildTalk *talks[2] = {&keeping, &taking};
    char ends[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        if (!hear(talks[k]->tells[0], 40, &ends[k])) {
            ADD_FAILURE() << (k == 0 ? "the keeper" : "the taker") << " waited until Abort";
            for (ChildTalk *talk : talks)
                talk->say('a');
            hear(talks[k]->tells[0], 10, &ends[k]);
        }
    EXPECT_EQ(ends[0], 'm') << "the keeper's items";
    EXPECT_EQ(ends[1], takerEnds) << "the taker's item";
    for (ChildTalk *talk : talks)
        talk->say('e');
    two.all.endedWell();
    EXPECT_EQ(two.group.oomKills(), 0);
}

// A batch at work in a group of kGiantGroup, whose item holds kRunning touched, and another's
// giant, counted at kGiant: it fits the group alone, not beside the running item.
constexpr size_t kGiantGroup = 512 * kWaitsMb;
constexpr size_t kRunning = 200 * kWaitsMb, kGiant = 380 * kWaitsMb, kGiantTouches = 340 * kWaitsMb;

// The running side, in its child: a run of one item counted at `counted` that holds kRunning
// touched (counted at less, as a decoder whose count fell short holds more than its room, the
// others cannot tell that part from memory that stays); says 'r' once it does, and ends its item
// when told ('g', or 'a'); says 'm' then, and ends when told. Skipped, as run by runBy, in a
// process started otherwise.
inline void runUntilTold(const char *runBy, size_t counted = kRunning + 8 * kWaitsMb)
{
    if (!isGroupChild())
        GTEST_SKIP() << "run by " << runBy;
    Told told;
    gb::OrderedWork run(1, 2, [&](int) {
        gb::LargeBuffer picture(kRunning);
        ASSERT_TRUE(picture);
        std::memset(picture.data(), 1, picture.size());
        ASSERT_TRUE(tell(childTells(), 'r'));
        told.awaited();
    });
    run.costsMemory([counted](int) { return gb::MemoryCost(counted); });
    run.refuseWhenTooLarge([](int) {});
    run.abortWhen([&] { return told.aborted(); });
    ASSERT_TRUE(run.take(0));
    ASSERT_TRUE(tell(childTells(), 'm'));
    ASSERT_TRUE(hear(childHears(), 60));
}

// Starts `running` (runUntilTold()) in a group of kGiantGroup and, once its item holds its
// memory, `waiting`, whose picture does not fit beside it: the second says 'w' once it waits,
// then 'm' once its picture is made, anything else when not. Expects it to wait its turn, not be
// refused, and both to end with their work made once the running item goes on, each child to end
// well and the kernel to kill none; the watchdog aborts both after 40 s. Skips where no such group
// can be made, and under the sanitizers, whose freed blocks stay resident.
inline void waitsBesideARunningBatch(const char *running, const char *waiting,
                                     const std::vector<std::string> &waitingEnv = {})
{
    ChildrenInAGroup two(kGiantGroup, "giant");
    if (!two.why.empty())
        GTEST_SKIP() << two.why;
    two.start(running);
    ChildTalk &runs = two.talk(0);
    ASSERT_TRUE(runs.heard('r'));
    two.start(waiting, waitingEnv);
    ChildTalk &waits = two.talk(1);
    char ends[2] = {0, 0};
    EXPECT_TRUE(waits.heard('w', 40)) << "the picture did not wait its turn";
    runs.say('g');
    if (!hear(runs.tells[0], 40, &ends[0]) || !hear(waits.tells[0], 40, &ends[1])) {
        ADD_FAILURE() << "waited until Abort";
        runs.say('a');
        waits.say('a');
    }
    EXPECT_EQ(ends[0], 'm') << "the running batch";
    EXPECT_EQ(ends[1], 'm') << "the picture beside it";
    runs.say('e');
    waits.say('e');
    two.all.endedWell();
    EXPECT_EQ(two.group.oomKills(), 0);
}

} // namespace gbtest
