#pragma once

#include <atomic>
#include <functional>

namespace gb {

// Whether the work this thread does now has been called off. A run over many files calls
// off its items in flight when it ends early (an Abort): the decoders ask between rows, or
// between the strips and tiles of a TIFF, and between the scans of a progressive photo, and
// fail at once rather than decode a large photo to its end for nobody. Work that no run has
// called off reads false, so an Abort stops only the decodes of the run it ends; a picture
// made on a worker for a window (a page's thumbnails, a viewer's photo) reads the window's
// own call-off (decodeWithinMemory()), and one made on the window's thread reads false. One
// atomic read.
bool workCancelled();

// The flag workCancelled() reads on this thread (null: none), for work that goes on in
// parts on other threads, which take it with them (WorkCancelScope).
const std::atomic<bool> *workCancelFlag();

// Makes flag the one workCancelled() reads on the thread that makes this, for as long as it
// lives; the one before comes back when it goes. A null flag leaves the one before in place,
// so work done inside other work is called off with it. The flag must outlive the scope.
class WorkCancelScope
{
public:
    explicit WorkCancelScope(const std::atomic<bool> *flag);
    ~WorkCancelScope();
    WorkCancelScope(const WorkCancelScope &) = delete;
    WorkCancelScope &operator=(const WorkCancelScope &) = delete;

private:
    const std::atomic<bool> *mBefore;
};

// For tests: runs probe on the thread that makes this, each time work there asks
// workCancelled() and before the answer is read, for as long as it lives. A test counts
// there how often a decode asks, and calls it off at the ask it chooses from another thread
// while the probe waits. Probes do not nest: the one before is put back, not run.
class WorkCancelProbe
{
public:
    explicit WorkCancelProbe(std::function<void()> probe);
    ~WorkCancelProbe();
    WorkCancelProbe(const WorkCancelProbe &) = delete;
    WorkCancelProbe &operator=(const WorkCancelProbe &) = delete;

private:
    std::function<void()> mProbe;
    const std::function<void()> *mBefore;
};

// For tests: as WorkCancelProbe, but on every thread that has no probe of its own, for as
// long as it lives: a test holds a run's work at an ask on whichever worker it runs, without
// knowing the thread beforehand. One at a time; the work that may call it must have ended
// before it goes.
class WorkCancelProbeEverywhere
{
public:
    explicit WorkCancelProbeEverywhere(std::function<void()> probe);
    ~WorkCancelProbeEverywhere();
    WorkCancelProbeEverywhere(const WorkCancelProbeEverywhere &) = delete;
    WorkCancelProbeEverywhere &operator=(const WorkCancelProbeEverywhere &) = delete;

private:
    std::function<void()> mProbe;
};

} // namespace gb
