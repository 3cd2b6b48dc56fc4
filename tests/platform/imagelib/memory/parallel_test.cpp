#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/parallel.h"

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

// A band or a part refused for memory on a helper thread fails the caller's step with the
// figures it was refused on, which the caller's thread then says (takeMemoryRefusal()), as it
// says its own. The caller's band or part waits for the other, which only a helper can run then.
TEST(RunTogether, ARefusalOnAHelperIsToldOnTheCallersThread)
{
    setImageOpThreads(2);
    ASSERT_GE(startWorkerThreads(2), 1);
    constexpr size_t kMb = size_t(1) << 20;
    const MemoryRefusal refused{300 * kMb, 120 * kMb, 40 * kMb, 512 * kMb};
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable helped;
    bool done = false;
    const auto refusedOnAHelper = [&] {
        if (std::this_thread::get_id() == caller) {
            std::unique_lock<std::mutex> lock(mutex);
            helped.wait(lock, [&] { return done; });
            return;
        }
        // As a block refused there records it.
        takeMemoryRefusal();
        tellMemoryRefusal(refused);
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        helped.notify_all();
        throw std::bad_alloc();
    };
    for (const bool bands : {true, false}) {
        SCOPED_TRACE(bands ? "parallelRanges" : "runTogether");
        done = false;
        takeMemoryRefusal();
        EXPECT_FALSE(bands ? parallelRanges(2, 1, [&](int, int) { refusedOnAHelper(); })
                           : runTogether({refusedOnAHelper, refusedOnAHelper}));
        const MemoryRefusal said = takeMemoryRefusal();
        EXPECT_EQ(said.needs, refused.needs);
        EXPECT_EQ(said.others, refused.others);
        EXPECT_EQ(said.own, refused.own);
        EXPECT_EQ(said.limit, refused.limit);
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
