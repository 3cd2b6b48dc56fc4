#pragma once

// Work called off part-way, at an ask of its own choosing, for tests of how soon it stops.

#include "platform/imagelib/memory/workcancel.h"
#include "platform/imagelib/rgbimage.h"
#include "support/photolike.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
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

// A large picture for mostTouchedBetweenAsks(): a different colour at nearly every pixel, so
// that the colour reduction takes its median cut, and no row like another.
inline gb::RgbImage grainyPicture(int w, int h)
{
    gb::RgbImage img = gb::RgbImage::create(w, h);
    uint32_t state = 2463534242u;
    uint8_t *p = img.data();
    for (size_t i = 0, n = img.byteCount(); i < n; ++i)
        p[i] = uint8_t(nextGrain(state));
    return img;
}

// The most the process's resident memory grew between two asks of work run on this thread,
// counted from the work's start to its first ask, between asks, and from its last ask to its
// end: a buffer the work clears or copies whole before it asks again grows it by the buffer's
// size at once, even when it is let go before the next ask, where work that asks between rows
// grows it by a few rows at a time. A block fresh from the system is resident only once
// touched, so the buffer must be one: a large picture's (allocateLarge() maps it), or a heap
// block past the 32 MB below which malloc may hand back memory it already holds. At every ask
// the peak resident size since the ask before is read and set back to the size now
// (/proc/self/status and clear_refs).
inline size_t mostTouchedBetweenAsks(const std::function<void()> &work)
{
    const int status = ::open("/proc/self/status", O_RDONLY);
    const int clearRefs = ::open("/proc/self/clear_refs", O_WRONLY);
    // The kilobytes of the status line that starts with key.
    const auto field = [](const char *text, const char *key) -> size_t {
        const char *at = std::strstr(text, key);
        return at ? size_t(std::strtoull(at + std::strlen(key), nullptr, 10)) << 10 : 0;
    };
    size_t most = 0, last = 0;
    const auto note = [&] {
        char text[4096] = {};
        if (::pread(status, text, sizeof text - 1, 0) <= 0)
            return;
        const size_t peak = field(text, "VmHWM:"), now = field(text, "VmRSS:");
        if (last > 0)
            most = std::max(most, peak > last ? peak - last : 0);
        last = now;
        if (::pwrite(clearRefs, "5", 1, 0) != 1)
            last = peak; // no reset: the peak stands for the size now
    };
    note();
    {
        const gb::WorkCancelProbe probe(note);
        std::atomic<bool> never{false};
        const gb::WorkCancelScope scope(&never);
        work();
    }
    note();
    ::close(clearRefs);
    ::close(status);
    return most;
}

} // namespace gbtest
