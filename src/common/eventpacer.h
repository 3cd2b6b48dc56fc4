#pragma once

#include <cstdint>
#include <functional>

namespace gb {

// Keeps the window answering through a loop that runs on the thread that owns the windows
// (writing the pages of a gallery, adding rows to a catalog): serve() processes the pending
// events when 20 ms have passed since it last did, and costs a clock read otherwise, so a
// loop can call it after every item however small.
//
//   EventPacer pacer;
//   for (const Item &item : items) {
//       write(item);
//       pacer.serve();
//       if (glAbortBatch)
//           break;
//   }
class EventPacer
{
public:
    // A reading of a clock in milliseconds, from any origin, that never goes back.
    using Clock = std::function<int64_t()>;

    // By default every pending event is processed; a window that must not take user input
    // meanwhile gives its own. The interval is measured on now, by default the system's
    // steady clock (a test drives its own, so that nothing hangs on how fast it runs).
    explicit EventPacer(std::function<void()> serve = {}, Clock now = {});

    void serve();
    // Serves now, whatever the time.
    void serveNow();
    // How long the loop may go between serves.
    static constexpr int kIntervalMs = 20;

private:
    std::function<void()> mServe;
    Clock mNow;
    int64_t mServed; // when serve ran last, or the pacer was made
};

// Runs work on one of the process's worker threads while the calling thread (the one that
// owns the windows) serves events with serve (every pending event by default), and returns
// once work is over: a single long step (encoding a sheet, writing and syncing a file) that
// must not stop the window. With one worker thread (workerThreads() == 1), or on a worker
// thread already, work runs on the calling thread. work must not touch windows; a throw
// ends it as if it had returned.
void runAside(const std::function<void()> &work, std::function<void()> serve = {});

} // namespace gb
