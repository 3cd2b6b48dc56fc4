#pragma once

// Helpers for tests of windows that hand work to the worker threads.

#include "common/orderedwork.h"
#include "common/registry.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include <QString>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace gbtest {

// The "General Options" "Worker Threads" value for one test (1: everything on the window's
// thread), and the process's thread count with it at once, its threads started as the
// program's start-up starts them; the value found and its count again when it goes, so that
// no test leaves the next one with its threads.
class WorkerThreadsSetting
{
public:
    explicit WorkerThreadsSetting(int count)
        : mFound(gb::kvtQueryRtRegInt(QStringLiteral("General Options"), QStringLiteral("Worker Threads")))
    {
        set(count);
    }
    ~WorkerThreadsSetting() { set(mFound); }
    WorkerThreadsSetting(const WorkerThreadsSetting &) = delete;
    WorkerThreadsSetting &operator=(const WorkerThreadsSetting &) = delete;

private:
    static void set(int count)
    {
        EXPECT_TRUE(gb::kvtSetRtRegInt(QStringLiteral("General Options"), QStringLiteral("Worker Threads"), count));
        gb::startWorkerThreads(gb::workerThreads());
    }

    int mFound;
};

// Lets go on its own thread what a test holds (letGo) should the test not be over within ten
// seconds, so that a wait that would never end fails the test instead of hanging it. over()
// says whether the test was over first, letGo not called.
class TenSecondGuard
{
public:
    explicit TenSecondGuard(std::function<void()> letGo)
        : mThread([this, letGo = std::move(letGo)] {
              std::unique_lock<std::mutex> lock(mMutex);
              if (!mOver.wait_for(lock, std::chrono::seconds(10), [this] { return mDone; })) {
                  mLetGo = true;
                  letGo();
              }
          })
    {
    }
    ~TenSecondGuard() { over(); }

    bool over()
    {
        bool inTime = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
            inTime = !mLetGo;
        }
        mOver.notify_all();
        if (mThread.joinable())
            mThread.join();
        return inTime;
    }

private:
    std::mutex mMutex;
    std::condition_variable mOver;
    bool mDone = false, mLetGo = false;
    std::thread mThread;
};

// Lets a run that waits for room in the decoders' budget for ever go on, should the test not
// be over within ten seconds: the budget grows past everything, so that the waiter fits and
// the test fails instead of hanging. over() says whether the test was over first.
class RoomGuard
{
public:
    RoomGuard() : mGuard([] { gb::MemoryAdmission::instance().setBudget(std::numeric_limits<size_t>::max() / 4); }) {}
    bool over() { return mGuard.over(); }

private:
    TenSecondGuard mGuard;
};

// Holds the decoders' memory budget full, so that the next JPEG decode waits for room
// wherever it runs, until release(). The test learns that a decoder has come to wait from the
// budget itself, never by sleeping. A decode on the thread holding the gate would wait for
// ever: only work handed to another thread may meet it.
class DecodeGate
{
public:
    DecodeGate()
        : mBudget(gb::MemoryAdmission::instance().budget())
    {
        gb::MemoryAdmission::instance().setBudget(1);
        mHeld = gb::MemoryAdmission::instance().admit(1);
    }
    ~DecodeGate()
    {
        release();
        gb::MemoryAdmission::instance().setBudget(mBudget);
    }

    // Returns once some decoder waits for room.
    void waitForADecoder() const
    {
        while (gb::MemoryAdmission::instance().waiting() == 0)
            std::this_thread::yield();
    }
    void release()
    {
        mHeld.reset();
    }
    // Returns once the decoders let in by release() have all ended.
    static void waitForTheDecodersToEnd()
    {
        while (gb::MemoryAdmission::instance().waiting() != 0 || gb::MemoryAdmission::instance().held() != 0)
            std::this_thread::yield();
    }

private:
    size_t mBudget;
    gb::MemoryAdmission::Grant mHeld;
};

// Writes a small progressive JPEG of w x h (a gradient) to path and returns the path; its
// decoder reserves room in the decoders' budget, so a DecodeGate holds it.
inline QString writeGatedJpeg(const QString &path, int w, int h)
{
    gb::RgbImage img = gb::RgbImage::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = img.pixel(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    EXPECT_TRUE(gb::saveRgb2File(img, path, gb::ImageTypeJpg, 90, true, 0, 0));
    return path;
}

} // namespace gbtest
