#pragma once

#include "platform/imagelib/workcancel.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace gbtest {

// How work ran that was called off at one of its asks of workCancelled(): how often it
// asked in all, and after the ask at which it was called off.
struct CallOffCount {
    int asked = 0;
    int askedAfterTheCall = 0;
    bool calledOff = false;
};

// Runs work on a thread of its own, whose work this thread calls off while it waits at its
// ask numbered callOffAt (counted from 1; 0 or past the last ask: never). The threads are
// ordered by what they wait on, never by time.
inline CallOffCount runCalledOffAt(const std::function<void()> &work, int callOffAt)
{
    CallOffCount r;
    std::atomic<bool> cancelled{false};
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, finished = false;
    std::thread worker([&] {
        const gb::WorkCancelScope scope(&cancelled);
        const gb::WorkCancelProbe probe([&] {
            if (++r.asked > callOffAt && callOffAt > 0)
                ++r.askedAfterTheCall;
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
