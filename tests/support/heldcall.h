#pragma once

// A call that hears no Abort, held until the test lets it go: what a codec that decodes a
// whole strip in one call looks like to a run. The threads are ordered by what they wait on.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace gbtest {

class HeldCall
{
public:
    // How many of the calls that come are held (the ones after them return at once), and
    // for how long at most: a fault then shows as a failure rather than a hang.
    explicit HeldCall(int held = 1, std::chrono::seconds within = std::chrono::seconds(10))
        : mHeld(held)
        , mWithin(within)
    {
    }
    // Lets a held call go and waits until it has left, so that a test that failed early
    // leaves nothing behind that waits on it.
    ~HeldCall()
    {
        letGo();
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mWaiting == 0; });
    }

    // The call itself: waits while held, never asking whether its work was called off.
    void operator()()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mCalls;
        if (mCalls > mHeld) {
            ++mReturned;
            mChanged.notify_all();
            return;
        }
        ++mWaiting;
        mChanged.notify_all();
        mChanged.wait_for(lock, mWithin, [this] { return mLetGo; });
        --mWaiting;
        ++mReturned;
        mChanged.notify_all();
    }

    // Waits until a call is held (false when none came within the time).
    bool awaitHeld()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, mWithin, [this] { return mWaiting > 0; });
    }
    void letGo()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mLetGo = true;
        }
        mChanged.notify_all();
    }
    // Whether a call is held now, and how many came and returned.
    bool holding()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mWaiting > 0;
    }
    int calls()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }
    int returned()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mReturned;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    const int mHeld;
    const std::chrono::seconds mWithin;
    int mCalls = 0, mReturned = 0, mWaiting = 0;
    bool mLetGo = false;
};

} // namespace gbtest
