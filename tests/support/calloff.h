#pragma once

// Work called off part-way, at an ask of its own choosing, for tests of how soon it stops.

#include "platform/imagelib/memory/workcancel.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace gbtest {

// How often work asked whether it was called off (workCancelled()): in all, and after the
// ask at which it was.
struct CallOff {
    int asked = 0;
    int askedAfter = 0;
    bool calledOff = false;
};

// Runs work on this thread as the work of a run that calls it off at its ask numbered
// callOffAt (from 1; 0 or past the last ask: never). The flag is set at that ask before the
// answer is read, as an Abort that comes while the work is under way; threads that help the
// work hear the same flag. eachAsk, when given, runs at every ask of this thread first (a
// test samples there what the work holds).
inline CallOff runCalledOffAt(int callOffAt, const std::function<void()> &work,
                              const std::function<void()> &eachAsk = {})
{
    CallOff c;
    std::atomic<bool> cancelled{false};
    const gb::WorkCancelScope scope(&cancelled);
    const gb::WorkCancelProbe probe([&] {
        if (eachAsk)
            eachAsk();
        ++c.asked;
        if (c.calledOff) {
            ++c.askedAfter;
        } else if (c.asked == callOffAt) {
            cancelled = true;
            c.calledOff = true;
        }
    });
    work();
    return c;
}

// Runs work on a thread of its own, whose work this thread calls off while it waits at its
// ask numbered callOffAt (counted from 1; 0 or past the last ask: never). The threads are
// ordered by what they wait on, never by time.
inline CallOff runCalledOffOnAThreadAt(const std::function<void()> &work, int callOffAt)
{
    CallOff r;
    std::atomic<bool> cancelled{false};
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, finished = false;
    std::thread worker([&] {
        const gb::WorkCancelScope scope(&cancelled);
        const gb::WorkCancelProbe probe([&] {
            if (++r.asked > callOffAt && callOffAt > 0)
                ++r.askedAfter;
            if (r.asked != callOffAt)
                return;
            std::unique_lock lock(m);
            reached = true;
            cv.notify_all();
            cv.wait(lock, [&] { return cancelled.load(); });
        });
        work();
        const std::lock_guard lock(m);
        finished = true;
        cv.notify_all();
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return reached || finished; });
        if (reached) {
            cancelled = true;
            r.calledOff = true;
            cv.notify_all();
        }
    }
    worker.join();
    return r;
}

} // namespace gbtest
