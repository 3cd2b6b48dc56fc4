#pragma once

#include <atomic>
#include <functional>

class QObject;

namespace gb {

// Starts work on one of the process's worker threads (platform/imagelib/memory/parallel.h) for an
// object of the thread that owns the windows, and calls done on the receiver's thread once
// work has finished, as an event of its own. Call it on the receiver's thread. The receiver
// may go first: done is then never called and goes with it, and what work captured is
// dropped on the worker when work ends, so a window closes without waiting for the work it
// started.
//
//   auto made = std::make_shared<RgbImage>();
//   if (!runOnWorker(this, [made, path] { *made = load(path); }, [this, made] { show(*made); }))
//       show(load(path));
//
// work must touch nothing but what it captured by value (never the receiver); a throw ends
// it as if it had returned. done runs even when work threw. False, with nothing run, when
// no worker thread can be had: the caller then does the work itself. The caller decides
// whether to go to a worker at all ("Worker Threads" = 1 keeps everything on its thread).
bool runOnWorker(QObject *receiver, std::function<void()> work, std::function<void()> done);

// The same for work that a click, a key or a selection starts: on a worker when the process
// has worker threads ("Worker Threads" other than 1) and one can be had, else work and then
// done at once on the calling thread, serving no events either way. True when it went to a
// worker (done then comes later, or never if the receiver goes first).
bool runOnWorkerOrHere(QObject *receiver, const std::function<void()> &work, const std::function<void()> &done);

// The program's close and the work it started on the workers. Work whose window calls it off
// as it goes (a viewer's picture, a File Properties page) ends with its window. Work that
// outlives its window on purpose names here what the close does with it:
// - work the close calls off (a copy for the clipboard) names its call-off with a
//   CalledOffAtClose, which endWorkOnWorkers() calls;
// - work the close must wait for, since calling it off would lose what the user asked for
//   (a Save As writing its file), is counted by an EndedBeforeClose while it goes on, and a
//   close asked meanwhile is kept until it has ended (EndedBeforeClose::whenNoneLeft()).
// Neither is more than a note in a list, made and dropped by the work's owner.

// A call-off for the program's close, named for as long as this lives. Make and destroy it on
// the window's thread; callOff is called there too, at most once, and must end all the work
// was holding for the windows (a wait sign) as well as make the work on the worker stop soon.
class CalledOffAtClose
{
public:
    explicit CalledOffAtClose(std::function<void()> callOff);
    ~CalledOffAtClose();
    CalledOffAtClose(const CalledOffAtClose &) = delete;
    CalledOffAtClose &operator=(const CalledOffAtClose &) = delete;

private:
    std::function<void()> mCallOff;
};

// Work the program's close waits for, for as long as this lives. Made on the window's thread
// before the work is handed to a worker, so that no close comes between; it may go on any
// thread (the worker, as the work ends).
//
// Work that can end sooner without losing what it finished names how with endSoon: a copy of
// many files stops in the file it writes, whose part-copy it removes, and leaves the files
// it copied before. The close that waits asks it to (whenNoneLeft()), and so is kept only
// for as long as that takes. endSoon is called on the window's thread, at most once, while
// this lives; it must only tell the work (set a flag), never wait for it.
class EndedBeforeClose
{
public:
    EndedBeforeClose();
    explicit EndedBeforeClose(std::function<void()> endSoon);
    ~EndedBeforeClose();
    EndedBeforeClose(const EndedBeforeClose &) = delete;
    EndedBeforeClose &operator=(const EndedBeforeClose &) = delete;

    // Whether any such work goes on now.
    static bool any();
    // Calls then on the window's thread once no such work goes on: at once when none does now,
    // else as an event of its own after the last one has gone (work started meanwhile is waited
    // for too). Not called when receiver has gone first. Call it on the window's thread. The
    // work that named an endSoon is asked to end soon now, and work of that kind started
    // before then is asked at once.
    static void whenNoneLeft(QObject *receiver, std::function<void()> then);

private:
    static std::atomic<int> sCount;
    std::function<void()> mEndSoon;
    bool mAskedToEnd = false; // under the lock of the list of endSoon calls
};

// Calls off work on a worker that hears calledOff (decodeWithinMemory(), WorkCancelScope): sets
// it and wakes every wait for room, so that work waiting there hears it now rather than at its
// next look. Never waits for the work.
void callOffWork(std::atomic<bool> &calledOff);

// The program's close, once its windows are gone, on the window's thread and before the
// application object goes: calls off the work named by CalledOffAtClose and wakes the waits
// for memory it may be in, then waits for the work on the worker threads to end
// (finishWorkerThreads()), so that nothing runs on, nor touches a window class, once the
// application object has gone.
void endWorkOnWorkers();

} // namespace gb
