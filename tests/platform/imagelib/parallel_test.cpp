#include "platform/imagelib/largememory.h"
#include "platform/imagelib/parallel.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using namespace gb;

namespace {

// Holds every kept worker thread with a task of its own, queued from now on, until released.
class BusyWorkers
{
public:
    BusyWorkers() : mHeld(mGate)
    {
        for (int t = 0; t < kBlockers; ++t)
            postToWorkerThreads([this] {
                {
                    std::lock_guard<std::mutex> wait(mGate);
                }
                ++mFinished; // the last touch of this object: it may go at once after it
            });
    }
    ~BusyWorkers() { release(); }

    // Every blocker refers to this object: all of them must have run before it goes.
    void release()
    {
        if (mHeld.owns_lock())
            mHeld.unlock();
        while (mFinished < kBlockers)
            std::this_thread::yield();
    }

private:
    static constexpr int kBlockers = 300;
    std::mutex mGate;
    std::unique_lock<std::mutex> mHeld;
    std::atomic<int> mFinished{0};
};

} // namespace

TEST(ParallelRanges, BandsCoverEveryItemOnce)
{
    for (int threads : {1, 3, 8}) {
        setImageOpThreads(threads);
        for (auto [count, minPer] : {std::pair{0, 1}, {1, 1}, {7, 1}, {100, 1}, {100, 30}, {1001, 16}}) {
            std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
            std::atomic<int> bands{0};
            EXPECT_TRUE(parallelRanges(count, minPer, [&](int b, int e) {
                ++bands;
                for (int i = b; i < e; ++i)
                    ++seen[size_t(i)];
            }));
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(seen[size_t(i)], 1) << threads << " " << count << " " << i;
            EXPECT_LE(bands, std::max(1, threads));
            if (count / minPer < 2) {
                EXPECT_LE(bands, 1); // too little work for a second thread
            }
        }
    }
    setImageOpThreads(0);
    EXPECT_GE(imageOpThreads(), 1);
}

TEST(ParallelRanges, ABandThatThrowsIsReportedNotThrown)
{
    for (int threads : {1, 4}) {
        setImageOpThreads(threads);
        EXPECT_FALSE(parallelRanges(400, 1, [](int b, int) {
            if (b == 0)
                throw std::bad_alloc();
        }));
    }
    setImageOpThreads(0);
}

TEST(ParallelRanges, TheCallerRunsTheBandsWhenEveryWorkerIsBusy)
{
    setImageOpThreads(4);
    ASSERT_GE(startWorkerThreads(4), 1);
    // Every kept thread is held by a task of its own until the bands are done.
    BusyWorkers busy;
    std::vector<int> seen(1000, 0);
    EXPECT_TRUE(parallelRanges(1000, 1, [&](int b, int e) {
        for (int i = b; i < e; ++i)
            ++seen[size_t(i)];
    }));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1000);
    busy.release();
    setImageOpThreads(0);
}

TEST(RunTogether, RunsEveryPartOnceAndReportsOneThatThrows)
{
    for (int threads : {1, 4}) {
        setImageOpThreads(threads);
        for (int count : {0, 1, 2, 5}) {
            auto ran = std::vector<std::atomic<int>>(size_t(count));
            std::vector<std::function<void()>> parts;
            for (int i = 0; i < count; ++i)
                parts.push_back([&ran, i] { ++ran[size_t(i)]; });
            EXPECT_TRUE(runTogether(std::move(parts)));
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(ran[size_t(i)], 1) << threads << " " << count << " " << i;
        }
        std::atomic<int> ran{0};
        EXPECT_FALSE(runTogether({[&] { ++ran; }, [] { throw std::bad_alloc(); }, [&] { ++ran; }})) << threads;
        EXPECT_EQ(ran, 2) << threads;
    }
    setImageOpThreads(0);
}

TEST(RunTogether, AWorkerRunsThePartsItselfWhenEveryOtherWorkerIsBusy)
{
    setImageOpThreads(4);
    ASSERT_GE(startWorkerThreads(4), 1);
    // The first task queued calls runTogether on a worker; every other thread is then held by
    // a blocker queued before its parts, so no other thread can take one.
    std::atomic<bool> done{false};
    std::atomic<int> ranHere{0}, ranElsewhere{0};
    postToWorkerThreads([&] {
        const std::thread::id me = std::this_thread::get_id();
        std::vector<std::function<void()>> parts;
        for (int i = 0; i < 3; ++i)
            parts.push_back([&, me] { ++(std::this_thread::get_id() == me ? ranHere : ranElsewhere); });
        EXPECT_TRUE(runTogether(std::move(parts)));
        done = true;
    });
    BusyWorkers busy;
    while (!done)
        std::this_thread::yield();
    EXPECT_EQ(ranHere + ranElsewhere, 3);
    busy.release();
    setImageOpThreads(0);
}

namespace {

// Posts count tasks to the worker threads and waits for all of them: how many ran on one.
int tasksRunOnThePool(int count)
{
    std::atomic<int> onPool{0}, done{0};
    for (int t = 0; t < count; ++t)
        postToWorkerThreads([&] {
            onPool += isPoolThread() ? 1 : 0;
            ++done;
        });
    while (done < count)
        std::this_thread::yield();
    return onPool;
}

} // namespace

TEST(WorkerThreads, AreKeptAndKnowThemselves)
{
    EXPECT_FALSE(isPoolThread());
    ASSERT_GE(startWorkerThreads(2), 1);
    EXPECT_EQ(tasksRunOnThePool(20), 20);
}

TEST(WorkerThreads, AForkedChildHasThreadsOfItsOwn)
{
    // The parent's threads are busy when it forks; the child has none of them, and its work
    // must still be done on threads, not wait for ever for those that are not there. Each of
    // the parent's threads waits at a gate meanwhile, holding no lock of the allocator the
    // child inherits.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the thread checker does not let a child of a process with threads start threads";
#endif
#endif
    const int threads = 8;
    setImageOpThreads(threads);
    ASSERT_EQ(startWorkerThreads(threads), threads);
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<int> atGate{0}, through{0};
    for (int t = 0; t < threads; ++t)
        postToWorkerThreads([&] {
            ++atGate;
            std::lock_guard<std::mutex> wait(gate);
            ++through;
        });
    while (atGate < threads)
        std::this_thread::yield();
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30); // a child that waits for ever fails the test rather than hang it
        const bool started = startWorkerThreads(threads) >= 1;
        ::_exit(started && tasksRunOnThePool(16) == 16 ? 0 : 1);
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    closed.unlock();
    while (through < threads)
        std::this_thread::yield();
    ASSERT_TRUE(waited);
    EXPECT_TRUE(WIFEXITED(status)) << "the child's work waited for its parent's threads";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    setImageOpThreads(0);
}

namespace {

// Waits until `count` reservations wait for room, or until done() holds (a reservation that
// went ahead when it should have waited: the test then fails rather than hangs).
void awaitWaiting(int count, const std::function<bool()> &done)
{
    while (decodeMemoryWaiting() < count && !done())
        std::this_thread::yield();
}

} // namespace

TEST(DecodeMemory, LaterReservationsWaitTheirTurnAndALoneOneAlwaysGoes)
{
    const size_t budget = decodeMemoryBudget();
    setDecodeMemoryBudget(100);
    // Nothing held: granted whatever its size.
    const size_t big = reserveDecodeMemory(1000);
    EXPECT_EQ(big, 1000u);
    // 30 and 80 never fit together, so each takes its turn number before the other can go.
    std::atomic<int> order{0}, firstAt{0}, secondAt{0};
    std::thread first([&] {
        const size_t r = reserveDecodeMemory(30);
        firstAt = ++order;
        releaseDecodeMemory(r);
    });
    awaitWaiting(1, [&] { return order > 0; });
    std::thread second([&] {
        const size_t r = reserveDecodeMemory(80);
        secondAt = ++order;
        releaseDecodeMemory(r);
    });
    awaitWaiting(2, [&] { return order > 0; });
    EXPECT_EQ(order.load(), 0) << "nothing goes ahead beside an oversized reservation";
    EXPECT_EQ(decodeMemoryWaiting(), 2);
    releaseDecodeMemory(big);
    first.join();
    second.join();
    EXPECT_EQ(firstAt.load(), 1) << "first asked, first granted";
    EXPECT_EQ(secondAt.load(), 2);
    // Small ones go ahead side by side.
    const size_t a = reserveDecodeMemory(40), b = reserveDecodeMemory(40);
    EXPECT_EQ(decodeMemoryHeld(), 80u);
    releaseDecodeMemory(a);
    releaseDecodeMemory(b);
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    EXPECT_EQ(reserveDecodeMemory(0), 0u);
    setDecodeMemoryBudget(budget);
}

TEST(DecodeMemory, OneThatFitsPassesALargerOneThatDoesNotButOnlyForABudgetsWorth)
{
    // A baseline decode need not wait behind a large progressive one that waits for room;
    // the large one is passed by no more than the budget, then goes first.
    const size_t budget = decodeMemoryBudget();
    setDecodeMemoryBudget(100);
    const size_t held = reserveDecodeMemory(60);
    std::atomic<int> order{0}, largeAt{0}, lastAt{0}, passed{0};
    std::thread large([&] {
        const size_t r = reserveDecodeMemory(70);
        largeAt = ++order;
        releaseDecodeMemory(r);
    });
    awaitWaiting(1, [&] { return order > 0; });
    ASSERT_EQ(decodeMemoryWaiting(), 1);
    std::thread smalls([&] {
        for (int k = 0; k < 5; ++k) {
            // 31, so that the last small one and the large one never fit together.
            const size_t r = reserveDecodeMemory(31);
            if (k == 4)
                lastAt = ++order;
            ++passed;
            releaseDecodeMemory(r);
        }
    });
    awaitWaiting(2, [&] { return passed == 5; });
    EXPECT_EQ(passed.load(), 4) << "four passed the large one (124 of a budget of 100), the fifth waits";
    EXPECT_EQ(largeAt.load(), 0);
    releaseDecodeMemory(held);
    large.join();
    smalls.join();
    EXPECT_EQ(largeAt.load(), 1);
    EXPECT_EQ(lastAt.load(), 2);
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    setDecodeMemoryBudget(budget);
}

TEST(DecodeMemory, ATryTakesOnlyWhatWouldBeGrantedAtOnceAndNeverWaits)
{
    const size_t budget = decodeMemoryBudget();
    setDecodeMemoryBudget(100);
    {
        DecodeMemoryReservation held(60);
        EXPECT_FALSE(held.tryMore(50)) << "does not fit beside what is held";
        EXPECT_EQ(held.bytes(), 60u);
        // A waiting reservation that does not fit is passed, as reserveDecodeMemory() passes it.
        std::atomic<bool> granted{false};
        std::thread large([&] {
            DecodeMemoryReservation r(70);
            granted = true;
        });
        awaitWaiting(1, [&] { return granted.load(); });
        EXPECT_TRUE(held.tryMore(30));
        EXPECT_EQ(decodeMemoryHeld(), 90u);
        EXPECT_EQ(decodeMemoryWaiting(), 1) << "a refused or granted try leaves nothing waiting";
        EXPECT_FALSE(granted.load());
        held = DecodeMemoryReservation(); // gives the 90 back
        large.join();
        EXPECT_TRUE(granted.load());
    }
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    setDecodeMemoryBudget(budget);
}

TEST(DecodeMemory, AnItemsReservationsDrawOnItsRoomAndGiveBackToItUntilTheItemEnds)
{
    const size_t budget = decodeMemoryBudget();
    setDecodeMemoryBudget(100);
    takeDecodeMemoryPeak();
    const size_t before = reserveDecodeMemory(30); // reserved outside the item
    prepayDecodeMemory(tryReserveDecodeMemory(40));
    EXPECT_EQ(decodeMemoryHeld(), 70u);
    {
        DecodeMemoryReservation decode(25);
        EXPECT_EQ(decodeMemoryHeld(), 70u) << "drawn on the item's room";
    }
    EXPECT_EQ(decodeMemoryHeld(), 70u) << "a decode's end leaves the room to its item";
    releaseDecodeMemory(before);
    EXPECT_EQ(decodeMemoryHeld(), 40u) << "what was reserved before the item goes back to the budget";
    {
        // Lacking 20, which the budget has: taken at once.
        DecodeMemoryReservation decode(60);
        EXPECT_EQ(decodeMemoryHeld(), 60u);
        // Lacking 50, which it has not: taken past the budget and counted, never waited for.
        const size_t shortfalls = decodeMemoryShortfalls();
        DecodeMemoryReservation more(50);
        EXPECT_EQ(decodeMemoryHeld(), 110u);
        EXPECT_EQ(decodeMemoryShortfalls(), shortfalls + 1);
        // A try within the room is had; past what the budget has, it is not.
        EXPECT_FALSE(more.tryMore(10));
    }
    EXPECT_EQ(returnPrepaidDecodeMemory(15), 15u);
    EXPECT_EQ(decodeMemoryHeld(), 15u) << "the item's result keeps its part";
    EXPECT_EQ(decodeMemoryKept(), 15u);
    releaseKeptDecodeMemory(15);
    EXPECT_EQ(decodeMemoryKept(), 0u);
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    EXPECT_EQ(takeDecodeMemoryPeak(), 110u);
    // Outside an item a reservation waits for its turn, holding nothing meanwhile.
    const size_t other = reserveDecodeMemory(60);
    std::atomic<bool> granted{false};
    std::thread decode([&] {
        DecodeMemoryReservation r(50);
        granted = true;
    });
    awaitWaiting(1, [&] { return granted.load(); });
    EXPECT_FALSE(granted.load());
    releaseDecodeMemory(other);
    decode.join();
    EXPECT_TRUE(granted.load());
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    setDecodeMemoryBudget(budget);
}

TEST(DecodeMemory, RoomThatResultsKeepForTheirOwnersKeepsNoReservationWaiting)
{
    // Finished items keep room for their results until their owner takes them, and an owner
    // takes them only after the item it waits for: room held by nothing but such results
    // counts as free for a reservation that could not go otherwise, which then goes at once
    // whatever its size. Room that anything else holds is waited for as always.
    const size_t budget = decodeMemoryBudget();
    setDecodeMemoryBudget(100);
    prepayDecodeMemory(tryReserveDecodeMemory(40));
    ASSERT_EQ(returnPrepaidDecodeMemory(30), 30u);
    prepayDecodeMemory(tryReserveDecodeMemory(40));
    ASSERT_EQ(returnPrepaidDecodeMemory(20), 20u);
    EXPECT_EQ(decodeMemoryHeld(), 50u);
    EXPECT_EQ(decodeMemoryKept(), 50u);
    EXPECT_EQ(tryReserveDecodeMemory(40), 40u) << "it fits beside the kept room";
    EXPECT_EQ(tryReserveDecodeMemory(20), 0u) << "beside what is made, the budget counts the kept room";
    releaseDecodeMemory(40);
    const size_t large = tryReserveDecodeMemory(250);
    EXPECT_EQ(large, 250u) << "with nothing but kept room held, one larger than the budget goes at once";
    EXPECT_EQ(tryReserveDecodeMemory(1), 0u) << "it runs alone";
    releaseDecodeMemory(large);
    // The owner takes its results: their room goes back, and nothing stays counted as kept.
    releaseKeptDecodeMemory(30);
    releaseKeptDecodeMemory(20);
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    EXPECT_EQ(decodeMemoryKept(), 0u);
    // A holder other than a kept result is waited for, however little it holds.
    const size_t other = reserveDecodeMemory(10);
    EXPECT_EQ(tryReserveDecodeMemory(250), 0u);
    releaseDecodeMemory(other);
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    setDecodeMemoryBudget(budget);
}

TEST(DecodeMemory, RoomTakenOnlyToGoFasterStaysWithinTheFirst256MB)
{
    // A decode's extra room (a progressive photo's components side by side) is a try that
    // keeps all that is held within 256 MB, however large the budget: past that the cores
    // are busy with work of their own. Room a decode must have is had up to the budget.
    const size_t budget = decodeMemoryBudget(), mb = size_t(1) << 20;
    setDecodeMemoryBudget(4096 * mb);
    {
        DecodeMemoryReservation decode(200 * mb);
        EXPECT_FALSE(decode.tryMore(100 * mb)) << "past 256 MB held";
        EXPECT_TRUE(decode.tryMore(50 * mb));
        DecodeMemoryReservation other(1000 * mb);
        EXPECT_EQ(other.bytes(), 1000 * mb) << "a decode's own room comes from the whole budget";
        EXPECT_FALSE(decode.tryMore(mb));
    }
    {
        // Alone, a decode takes what it asks for whatever its size, its extra included.
        DecodeMemoryReservation decode(0);
        EXPECT_TRUE(decode.tryMore(300 * mb));
    }
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    setDecodeMemoryBudget(budget);
}

TEST(DecodeMemory, ATryThatMustLeaveRoomFreeTakesOnlyWhatLeavesIt)
{
    const size_t budget = decodeMemoryBudget();
    setDecodeMemoryBudget(100);
    const size_t held = reserveDecodeMemory(40);
    EXPECT_EQ(tryReserveDecodeMemory(40, 30), 0u) << "40 + 40 leaves 20 free, not 30";
    const size_t fits = tryReserveDecodeMemory(30, 30);
    EXPECT_EQ(fits, 30u);
    releaseDecodeMemory(held);
    releaseDecodeMemory(fits);
    EXPECT_EQ(tryReserveDecodeMemory(500, 30), 500u) << "with nothing held, a lone one goes whatever its size";
    releaseDecodeMemory(500);
    EXPECT_EQ(decodeMemoryHeld(), 0u);
    setDecodeMemoryBudget(budget);
}

TEST(WorkerThreads, OneThreadInAllStartsAndUsesNone)
{
    // The thread count bounds every path that asks for workers; one means none at all.
    setImageOpThreads(1);
    const size_t posted = workerTasksPosted();
    EXPECT_EQ(startWorkerThreads(8), 0);
    std::vector<int> seen(1000, 0);
    EXPECT_TRUE(parallelRanges(1000, 1, [&](int b, int e) {
        for (int i = b; i < e; ++i)
            ++seen[size_t(i)];
    }));
    std::atomic<int> ran{0};
    EXPECT_TRUE(runTogether({[&] { ++ran; }, [&] { ++ran; }, [&] { ++ran; }}));
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1000);
    EXPECT_EQ(workerTasksPosted(), posted);
    setImageOpThreads(3);
    EXPECT_LE(startWorkerThreads(8), 3);
    setImageOpThreads(0);
}

TEST(RunTogether, WorkWhoseTaskCannotBeQueuedIsRunByTheCaller)
{
    // Each place where the parts or bands take memory fails in turn: nothing is thrown, every
    // part and band runs once, and no worker reaches them after the call returns (the
    // counters are gone by then, which the address sanitizer would see).
    setImageOpThreads(4);
    for (long n = 0;; ++n) {
        failAllocationCheckpoint(n);
        auto ran = std::make_unique<std::vector<std::atomic<int>>>(5);
        std::vector<std::function<void()>> parts;
        for (int i = 0; i < 5; ++i)
            parts.push_back([&ran, i] { ++(*ran)[size_t(i)]; });
        bool together = false;
        EXPECT_NO_THROW(together = runTogether(std::move(parts))) << n;
        auto seen = std::make_unique<std::vector<std::atomic<int>>>(400);
        bool ranges = false;
        EXPECT_NO_THROW(ranges = parallelRanges(400, 1, [&](int b, int e) {
            for (int i = b; i < e; ++i)
                ++(*seen)[size_t(i)];
        })) << n;
        const bool reachedNone = failAllocationCheckpoint(-1);
        EXPECT_TRUE(together) << n;
        EXPECT_TRUE(ranges) << n;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ((*ran)[size_t(i)], 1) << n;
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ((*seen)[size_t(i)], 1) << n;
        ran.reset();
        seen.reset();
        if (reachedNone)
            break;
    }
    setImageOpThreads(0);
}

// The program's end: the tasks already running are waited for (they may still use what the
// statics hold), those not begun are dropped, and a task posted afterwards runs on the poster's
// thread rather than wait for ever. The pool is finished for good, so this runs in a process
// of its own.
TEST(WorkerThreads, FinishingWaitsForRunningTasksAndDropsQueuedOnes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Gate
            {
                std::mutex mutex;
                std::condition_variable changed;
                int entered = 0;
                bool open = false;
            };
            auto gate = std::make_shared<Gate>();
            // Opens the gate when the task holding it goes: the only way left to open it once
            // both workers are held is for the queued task to be dropped.
            struct Opener
            {
                std::shared_ptr<Gate> gate;
                ~Opener()
                {
                    std::lock_guard<std::mutex> lock(gate->mutex);
                    gate->open = true;
                    gate->changed.notify_all();
                }
            };
            std::atomic<int> finished{0};
            std::atomic<bool> queuedRan{false};
            setImageOpThreads(3);
            if (startWorkerThreads(2) != 2)
                std::exit(2);
            for (int i = 0; i < 2; ++i)
                postToWorkerThreads([gate, &finished] {
                    std::unique_lock<std::mutex> lock(gate->mutex);
                    ++gate->entered;
                    gate->changed.notify_all();
                    gate->changed.wait(lock, [&] { return gate->open; });
                    ++finished;
                });
            {
                std::unique_lock<std::mutex> lock(gate->mutex);
                gate->changed.wait(lock, [&] { return gate->entered == 2; });
            }
            auto opener = std::make_shared<Opener>();
            opener->gate = gate;
            postToWorkerThreads([opener = std::move(opener), &queuedRan] { queuedRan = true; });

            finishWorkerThreads();
            if (finished != 2 || queuedRan)
                std::exit(3);
            std::thread::id ranOn;
            postToWorkerThreads([&ranOn] { ranOn = std::this_thread::get_id(); });
            if (ranOn != std::this_thread::get_id() || startWorkerThreads(2) != 0)
                std::exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
