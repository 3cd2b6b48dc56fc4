// Runs over many files hand their items out through the memory admission: as many at once as
// the threads and the budget hold, never more, whatever the sizes and their order, and every
// run ends with no room held.

#include "common/orderedwork.h"
#include "platform/imagelib/memory/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include "support/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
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
