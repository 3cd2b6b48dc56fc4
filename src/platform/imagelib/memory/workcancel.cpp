/*
 * Keeps, for each thread, the call-off flag workCancelled() reads and a test probe run just before
 * that read; each scope or probe saves what was there and puts it back as it goes, so they nest,
 * ending on their own thread in the reverse order of their making.
 */
#include "platform/imagelib/memory/workcancel.h"

namespace gb {

namespace {

thread_local const std::atomic<bool> *tFlag = nullptr;
thread_local const std::function<void()> *tProbe = nullptr;
std::atomic<const std::function<void()> *> gProbe{nullptr};

} // namespace

bool workCancelled()
{
    // A thread's own probe hides the everywhere probe, which runs only on threads with none set.
    if (tProbe)
        (*tProbe)();
    else if (const std::function<void()> *probe = gProbe.load(std::memory_order_acquire))
        (*probe)();
    // A thread with no flag reads false.
    return tFlag && tFlag->load(std::memory_order_relaxed);
}

const std::atomic<bool> *workCancelFlag()
{
    return tFlag;
}

WorkCancelScope::WorkCancelScope(const std::atomic<bool> *flag)
    : mBefore(tFlag)
{
    if (flag)
        tFlag = flag;
}

WorkCancelScope::~WorkCancelScope()
{
    tFlag = mBefore;
}

WorkCancelProbe::WorkCancelProbe(std::function<void()> probe)
    : mProbe(std::move(probe))
    , mBefore(tProbe)
{
    tProbe = &mProbe;
}

WorkCancelProbe::~WorkCancelProbe()
{
    tProbe = mBefore;
}

WorkCancelProbeEverywhere::WorkCancelProbeEverywhere(std::function<void()> probe)
    : mProbe(std::move(probe))
{
    gProbe.store(&mProbe, std::memory_order_release);
}

WorkCancelProbeEverywhere::~WorkCancelProbeEverywhere()
{
    gProbe.store(nullptr, std::memory_order_release);
}

} // namespace gb
