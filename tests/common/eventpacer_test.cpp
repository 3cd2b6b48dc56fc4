#include "common/eventpacer.h"

#include "platform/imagelib/memory/parallel.h"
#include "support/workers.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

using namespace gb;

// The step runs on a worker and the caller serves events until it is over: an event posted
// to the caller's thread is handled while the step waits for it.
TEST(RunAside, TheStepRunsOnAWorkerWhileTheCallerServesEvents)
{
    gbtest::WorkerThreadsSetting threads(4);
    std::promise<void> served;
    std::future<void> seen = served.get_future();
    QTimer::singleShot(0, [&served] { served.set_value(); });
    bool onPool = false;
    runAside([&] {
        onPool = isPoolThread();
        // Ends only once the caller has handled the event queued before the step began.
        seen.wait();
    });
    EXPECT_TRUE(onPool);
}

// One worker thread in all keeps the step on the caller's thread; a throw ends it quietly.
TEST(RunAside, OneWorkerThreadRunsTheStepOnTheCaller)
{
    gbtest::WorkerThreadsSetting threads(1);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    runAside([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
    EXPECT_NO_THROW(runAside([] { throw std::runtime_error("disk full"); }));
}

// The pacer serves once its interval has passed on its clock since it was made or last
// served, and not a moment before; serveNow() serves whatever the time and starts the
// interval again.
TEST(EventPacer, ServesOnlyOnceItsIntervalHasPassed)
{
    int64_t now = 1000;
    int serves = 0;
    EventPacer pacer([&serves] { ++serves; }, [&now] { return now; });
    pacer.serve();
    EXPECT_EQ(serves, 0);
    now += EventPacer::kIntervalMs - 1;
    pacer.serve();
    EXPECT_EQ(serves, 0);
    now += 1;
    pacer.serve();
    EXPECT_EQ(serves, 1);
    pacer.serve();
    EXPECT_EQ(serves, 1);

    now += 5;
    pacer.serveNow();
    EXPECT_EQ(serves, 2);
    now += EventPacer::kIntervalMs - 1;
    pacer.serve();
    EXPECT_EQ(serves, 2);
    // A long item serves once after it, however long it took.
    now += 10 * EventPacer::kIntervalMs;
    pacer.serve();
    pacer.serve();
    EXPECT_EQ(serves, 3);
}

// Without a serve of its own the pacer processes every pending event.
TEST(EventPacer, ByDefaultServesAllPendingEvents)
{
    bool handled = false;
    QTimer::singleShot(0, [&handled] { handled = true; });
    EventPacer pacer;
    pacer.serveNow();
    EXPECT_TRUE(handled);
}
