/*
 * Gives each thread a cancellation flag, installed by a scope object that restores the previous
 * flag when destroyed; a null flag keeps the outer one.
 */
#include "platform/imagelib/workcancel.h"

namespace gb {

namespace {

thread_local const std::atomic<bool> *tFlag = nullptr;

} // namespace

bool workCancelled()
{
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

} // namespace gb
