#pragma once

#include "platform/imagelib/workcancel.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace gbtest {

// What work on a thread of its own returned, and how often it asked whether it was called
// off (workCancelled()): in all, and after the ask at which it was.
struct CalledOff
{
    bool result = false;
    int asked = 0;
    int askedAfterTheCall = 0;
    bool calledOff = false;
};

// Runs work on a thread of its own, whose work this thread calls off while it waits at its
// ask numbered callOffAt (counted from 1; 0 or past the last ask: never).
inline CalledOff callOffAt(const std::function<bool()> &work, int callOffAt)
{
    CalledOff r;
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
        r.result = work();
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
