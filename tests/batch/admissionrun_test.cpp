// Runs over many files hand their items out through the memory admission: as many at once as
// the threads and the budget hold, never more, whatever the sizes and their order, and every
// run ends with no room held.

#include "common/orderedwork.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/parallel.h"

#include "support/freshchild.h"
#include "support/memorylimit.h"
#include "support/sanitized.h"
#include "support/workers.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace gb;

namespace {

constexpr size_t kMB = size_t(1) << 20;
constexpr size_t kBudget = 1024 * kMB;
const int kMegapixels[] = {1, 8, 24, 48, 108};
const int kThreads[] = {1, 2, 4, 8};

// What an item of a photo holds, at full size (file, picture, copies and output, about nine
// bytes a pixel) or fitted to a screen (a reduced decode and the fitted copy).
size_t itemRoom(int megapixels, bool fitted)
{
    return fitted ? size_t(megapixels) * kMB + 2 * kMB : size_t(megapixels) * 9 * kMB;
}

// The budget for one test, and one thread count for the process, as found again afterwards.
class RunSetting
{
public:
    explicit RunSetting(int threads) : mBudget(MemoryAdmission::instance().budget())
    {
        MemoryAdmission::instance().setBudget(kBudget);
        setImageOpThreads(threads);
    }
    ~RunSetting()
    {
        MemoryAdmission::instance().setBudget(mBudget);
        setImageOpThreads(0);
    }

private:
    size_t mBudget;
};

// Counts the items in the making, and what they hold.
struct InFlight
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0, most = 0, finished = 0;
    size_t room = 0;
    bool overBudget = false; // items beside others held more than the budget together
    bool guardFired = false;

    void enter(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        room += bytes;
        most = std::max(most, count);
        overBudget = overBudget || (count > 1 && room > kBudget);
        changed.notify_all();
    }
    void leave(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        --count;
        room -= bytes;
        ++finished;
        changed.notify_all();
    }
    // Waits until `target` items are in the making together (or the guard fired).
    void awaitTogether(const std::function<int()> &target)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return count >= target() || guardFired; });
    }
    void fire()
    {
        std::lock_guard<std::mutex> lock(mutex);
        guardFired = true;
        changed.notify_all();
    }
};

} // namespace

TEST(MemoryAdmission, PhotosOfOneSizeRunOnAsManyThreadsAsTheBudgetHolds)
{
    // Each item stays in the making until as many as min(threads, budget / item) are, or as
    // many as are left: a rule that let fewer go while items wait hangs there, and the guard
    // then ends the test as failed. More than that never go at once.
    const int n = 12;
    for (const int threads : kThreads)
        for (const int megapixels : kMegapixels)
            for (const bool fitted : {false, true}) {
                const size_t room = itemRoom(megapixels, fitted);
                const int cap = std::max(1, std::min<int>(threads, int(kBudget / room)));
                SCOPED_TRACE(testing::Message() << threads << " threads, " << megapixels << " megapixels"
                                                << (fitted ? " fitted" : " at full size") << ", " << cap
                                                << " at once");
                const RunSetting setting(threads);
                InFlight flight;
                gbtest::TenSecondGuard guard([&] { flight.fire(); });
                {
                    OrderedWork pool(n, threads, [&](int) {
                        flight.enter(room);
                        // What a decode draws comes from the item's room.
                        const MemoryAdmission::Grant decode = MemoryAdmission::instance().draw(room / 2);
                        flight.awaitTogether([&] { return std::min(cap, n - flight.finished); });
                        flight.leave(room);
                    });
                    pool.costsMemory([&](int) { return room; });
                    pool.serveEventsWith([] {});
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE(pool.take(i));
                }
                EXPECT_TRUE(guard.over()) << "fewer items went than the threads and the budget hold";
                EXPECT_EQ(flight.most, cap);
                EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
                EXPECT_EQ(MemoryAdmission::instance().waiting(), 0);
            }
}

TEST(MemoryAdmission, MixedSizesInAnyOrderStayWithinTheBudgetAndEveryRunEnds)
{
    // Every size, full and fitted, in three orders; the results kept until taken, or not.
    // Beside others the items in the making never hold more than the budget, never more run
    // than the threads, every result comes in order, and nothing is held afterwards.
    std::vector<size_t> rooms;
    for (const int megapixels : kMegapixels)
        for (const bool fitted : {false, true})
            rooms.push_back(itemRoom(megapixels, fitted));
    std::vector<size_t> interleaved;
    for (size_t k = 0; k < rooms.size(); ++k)
        interleaved.push_back(rooms[k % 2 == 0 ? k / 2 : rooms.size() - 1 - k / 2]);
    std::vector<size_t> descending = rooms;
    std::sort(descending.begin(), descending.end(), std::greater<>());
    std::vector<size_t> ascending = descending;
    std::reverse(ascending.begin(), ascending.end());
    const std::pair<const char *, std::vector<size_t>> orders[] = {
        {"ascending", ascending}, {"descending", descending}, {"interleaved", interleaved}};

    for (const int threads : kThreads)
        for (const auto &[orderName, order] : orders)
            for (const bool keep : {false, true}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << orderName
                                                << (keep ? ", results kept" : ", nothing kept"));
                // Three times over, so that results wait while later items are made.
                std::vector<size_t> items;
                for (int round = 0; round < 3; ++round)
                    items.insert(items.end(), order.begin(), order.end());
                const int n = int(items.size());
                const RunSetting setting(threads);
                InFlight flight;
                gb::MemoryAdmission::instance().takePeak();
                gbtest::RoomGuard guard;
                std::vector<int> results(size_t(n), -1);
                {
                    OrderedWork pool(n, threads, [&](int i) {
                        flight.enter(items[size_t(i)]);
                        const MemoryAdmission::Grant decode = MemoryAdmission::instance().draw(items[size_t(i)]);
                        results[size_t(i)] = i;
                        flight.leave(items[size_t(i)]);
                    });
                    pool.costsMemory([&](int i) { return items[size_t(i)]; });
                    pool.holdsBytes([&](int i) { return keep ? items[size_t(i)] / 8 : size_t(0); });
                    pool.orderBy([&](int i) { return int64_t(items[size_t(i)]); });
                    pool.serveEventsWith([] {});
                    for (int i = 0; i < n; ++i) {
                        ASSERT_TRUE(pool.take(i));
                        EXPECT_EQ(results[size_t(i)], i);
                    }
                }
                EXPECT_TRUE(guard.over()) << "the run waited for room that only its owner could let go";
                EXPECT_FALSE(flight.overBudget);
                EXPECT_LE(flight.most, threads);
                EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
                EXPECT_EQ(MemoryAdmission::instance().kept(), 0u);
                EXPECT_EQ(MemoryAdmission::instance().waiting(), 0);
            }
}

TEST(OrderedWork, ARunNeverHasMoreItemsInFlightThanItsThreads)
{
    // The pool holds eight threads, the run asks for two. Its first two items stay in the
    // making together until the owner has come back for more three times since both began,
    // each time free to hand out more, and has queued no further runner meanwhile; a third
    // item in flight would show at once, as would a third runner queued.
    const RunSetting setting(8);
    ASSERT_EQ(startWorkerThreads(8), 8);
    const int n = 12;
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0, most = 0, serves = 0, servesWhenBoth = -1;
    bool fired = false;
    const size_t postedBefore = workerTasksPosted();
    gbtest::TenSecondGuard guard([&] {
        std::lock_guard<std::mutex> lock(mutex);
        fired = true;
        changed.notify_all();
    });
    {
        OrderedWork pool(n, 2, [&](int i) {
            std::unique_lock<std::mutex> lock(mutex);
            most = std::max(most, ++inFlight);
            if (i < 2 && inFlight == 2 && servesWhenBoth < 0)
                servesWhenBoth = serves;
            changed.notify_all();
            if (i < 2)
                changed.wait(lock, [&] {
                    return inFlight > 2 || fired
                           || (servesWhenBoth >= 0 && serves >= servesWhenBoth + 3
                               && workerTasksPosted() == postedBefore + 2);
                });
            --inFlight;
        });
        pool.serveEventsWith([&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++serves;
            changed.notify_all();
        });
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(pool.take(i));
    }
    EXPECT_TRUE(guard.over());
    EXPECT_EQ(most, 2);
}

TEST(OrderedWork, CancelGivesBackAtOnceTheRoomFinishedResultsKeep)
{
    // Items 1 to 3 are made and keep their results' room while the owner waits for item 0.
    // Cancelled then, the run takes no result any more: their room goes back at once, before
    // item 0 has ended and the run is dropped.
    const RunSetting setting(4);
    const size_t room = 8 * kMB, keep = 2 * kMB;
    std::atomic<bool> letGo{false};
    std::atomic<int> finished{0};
    gbtest::TenSecondGuard guard([&] { letGo = true; });
    size_t keptAfterCancel = 0;
    bool cancelled = false; // outlives the pool, whose drop still serves events
    {
        OrderedWork pool(4, 4, [&](int i) {
            if (i == 0) {
                while (!letGo)
                    std::this_thread::yield();
                return;
            }
            ++finished;
        });
        pool.costsMemory([&](int) { return room; });
        pool.holdsBytes([&](int) { return keep; });
        pool.serveEventsWith([&] {
            if (!cancelled && MemoryAdmission::instance().kept() == 3 * keep) {
                cancelled = true;
                pool.cancel();
            }
        });
        EXPECT_FALSE(pool.take(0));
        // The third result's worker may still be handing its room over to the run when the
        // admission counts it: that room goes back as the hand-over ends, item 0 still held.
        while (MemoryAdmission::instance().kept() != 0 && !letGo)
            std::this_thread::yield();
        keptAfterCancel = MemoryAdmission::instance().kept();
        letGo = true;
    }
    EXPECT_TRUE(guard.over());
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(keptAfterCancel, 0u);
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}

TEST(OrderedWork, ItemsAfterALargeOneLeaveItsRoomBesideWhatTheyKeep)
{
    // Under a limit that leaves images a room R, with a budget of R / 2: item 3 needs 0.75 R,
    // more than the budget, so it runs alone once the owner reaches it, beside whatever the
    // results of the items after it keep by then (here all of their room, R / 20 each).
    // Those items leave it its room: when it starts, it and what is kept fit in R. The owner
    // is held at item 0 until one of them is made: items 0 to 2 hold 0.15 R, so the room lets
    // two go then, where the budget alone would let seven.
    const RunSetting setting(8);
    const gbtest::MemoryLimitFor limit(800 * kMB);
    MemoryAdmission &admission = MemoryAdmission::instance();
    const size_t room = admission.roomAlone();
    admission.setBudget(room / 2);
    const int n = 24, large = 3;
    const size_t largeRoom = room * 3 / 4, small = room / 20;
    std::atomic<int> after{0};
    std::atomic<bool> letGo{false};
    std::atomic<size_t> besideLarge{0};
    gbtest::TenSecondGuard guard([&] { letGo = true; });
    {
        OrderedWork pool(n, 8, [&](int i) {
            if (i == 0) {
                while (after < 1 && !letGo)
                    std::this_thread::yield();
            } else if (i == large) {
                besideLarge = admission.held() - largeRoom;
            } else if (i > large) {
                ++after;
            }
        });
        pool.costsMemory([&](int i) { return i == large ? largeRoom : small; });
        pool.holdsBytes([&](int i) { return i == large ? size_t(0) : small; });
        pool.serveEventsWith([] {});
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(pool.take(i));
    }
    EXPECT_TRUE(guard.over());
    EXPECT_LE(largeRoom + besideLarge, room);
    EXPECT_EQ(admission.held(), 0u);
}

namespace {

// Runs two items on 4 threads as a run does, item 0 counted `large` and item 1 `small`, and
// tells which were refused before they started (refuseWhenTooLarge) and which were made.
// make(i) is the item's work, true when it was made.
struct Refusals
{
    bool refused[2] = {};
    bool made[2] = {};
};
Refusals runTwo(size_t large, size_t small, const std::function<bool(size_t)> &make = [](size_t) { return true; })
{
    Refusals r;
    OrderedWork pool(2, 4, [&](int i) { r.made[i] = make(i == 0 ? large : small); });
    pool.costsMemory([&](int i) { return i == 0 ? large : small; });
    pool.refuseWhenTooLarge([&](int i) { r.refused[i] = true; });
    pool.serveEventsWith([] {});
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(pool.take(i));
    return r;
}

} // namespace

TEST(OrderedWork, UnderTwoLimitsAnItemIsRefusedByTheTighter)
{
    // Each limit counts the program in its own terms, and the room is the least any leaves:
    // an item that fits the looser limit but not the tighter is refused before it starts,
    // whichever kind is the tighter, and one that fits both is made. With the two set to
    // the same number the address space, which counts every mapping, leaves less.
    const RunSetting setting(4);
    using Kind = MemoryLimitKind;
    struct Case
    {
        const char *what;
        MemoryLimits limits;
    };
    const size_t mapped = programMemory(Kind::AddressSpace);
    const Case cases[] = {
        {"resident the tighter",
         gbtest::limitsBesideProgram({{Kind::Resident, 300 * kMB}, {Kind::AddressSpace, 1200 * kMB}})},
        {"address space the tighter",
         gbtest::limitsBesideProgram({{Kind::Resident, 1200 * kMB}, {Kind::AddressSpace, 300 * kMB}})},
        {"data the tighter", gbtest::limitsBesideProgram({{Kind::Resident, 1200 * kMB}, {Kind::Data, 300 * kMB}})},
        {"the two equal", MemoryLimits{mapped + 300 * kMB, mapped + 300 * kMB, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const gbtest::MemoryLimitFor limit(c.limits);
        const MemoryAdmission::AloneRoom room = MemoryAdmission::instance().aloneRoom();
        size_t looser = 0;
        for (const size_t r : {room.resident, room.addressSpace, room.data})
            if (r != SIZE_MAX)
                looser = std::max(looser, r);
        ASSERT_LT(room.least(), 300 * kMB);
        ASSERT_GT(looser, room.least() + 32 * kMB);
        const Refusals r = runTwo((room.least() + looser) / 2, 100 * kMB);
        EXPECT_TRUE(r.refused[0]);
        EXPECT_FALSE(r.made[0]);
        EXPECT_FALSE(r.refused[1]);
        EXPECT_TRUE(r.made[1]);
    }
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}

TEST(OrderedWork, ARealAddressLimitBesideAForcedResidentOneRefusesWhatItCannotMap)
{
    // In a child whose address space may grow by 400 MB, under a forced resident limit that
    // leaves 2 GB: an item of 800 MB, which the resident limit alone would let run and whose
    // block could not be mapped, is refused before it starts; one of 64 MB is made, its block
    // mapped and touched. The run's workers are the child's own: it is started afresh.
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's own mappings fill any address-space limit";
#endif
    const int code = gbtest::exitCodeInFreshChild([] {
        if (gbtest::limitThisProcess(MemoryLimitKind::AddressSpace, 400 * kMB, 4) == 0)
            return 16;
        const RunSetting setting(4);
        const gbtest::MemoryLimitFor limit(gbtest::limitsBesideProgram({{MemoryLimitKind::Resident, 2048 * kMB}}));
        const Refusals r = runTwo(800 * kMB, 64 * kMB, [](size_t bytes) {
            LargeBuffer block(bytes);
            if (!block)
                return false;
            std::memset(block.data(), 1, bytes);
            return true;
        });
        return (r.refused[0] ? 0 : 1) | (!r.made[0] ? 0 : 2) | (!r.refused[1] ? 0 : 4) | (r.made[1] ? 0 : 8);
    });
    EXPECT_EQ(code, 0) << "1: the large item was let run, 2: it was made, 4: the small one refused, 8: not made, "
                          "16: no limit, -1: the child was killed";
}
