#include "platform/imagelib/memory/parallel.h"

#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace gb {

namespace {

std::atomic<int> gThreads{0};
std::atomic<size_t> gTasksPosted{0};
thread_local bool tPoolThread = false;

// The process's worker threads. Starting a thread costs a millisecond or more on a busy
// machine, which a thumbnail page or a resize pays on every call; these are started once,
// on demand, and then wait for tasks until the process ends.
class WorkerPool;
WorkerPool *gPool = nullptr;

class WorkerPool
{
public:
    static WorkerPool &instance()
    {
        // Never destroyed: the threads may still wait on it while the process exits.
        static const bool made = [] {
            gPool = new WorkerPool;
            // A forked child has none of its parent's threads, only their traces in the
            // pool's state (a wake that counts waiters who are not there would never
            // return): it starts a pool of its own, and leaves the parent's as it stands.
            pthread_atfork(nullptr, nullptr, [] { gPool = new WorkerPool; });
            return true;
        }();
        (void)made;
        return *gPool;
    }

    // Only the first thread is started here; the threads start the others, so that the
    // caller (often the thread that owns the windows) waits for one start-up at most. Tasks
    // posted meanwhile are served as the threads come up.
    int ensure(int wanted)
    {
        static const bool fixedThreshold = (settleHeap(), true);
        (void)fixedThreshold;
        std::unique_lock<std::mutex> lock(mMutex);
        if (mFinished)
            return 0;
        if (wanted > mWanted) {
            mWanted = std::min(wanted, 256);
            mWake.notify_one();
        }
        if (mThreads == 0 && mWanted > 0 && !startOne(lock))
            mWanted = 0;
        return mThreads == 0 ? 0 : mWanted;
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mFinished) {
                mTasks.push_back(std::move(task));
                task = nullptr;
            }
        }
        if (!task) {
            mWake.notify_one();
            return;
        }
        // Nothing may wait for a task that no thread will take: once the pool is finished,
        // what is posted runs here.
        try {
            task();
        } catch (...) {
        }
    }

    int started()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads + mStarting;
    }

    void finish()
    {
        std::deque<std::function<void()>> dropped;
        std::unique_lock<std::mutex> lock(mMutex);
        mFinished = true;
        mWanted = mThreads;
        dropped.swap(mTasks);
        // What the dropped tasks hold goes before the wait: a running task may wait for it.
        lock.unlock();
        dropped.clear();
        lock.lock();
        mIdle.wait(lock, [this] { return mRunning == 0; });
    }

private:
    // Starts one thread with the lock released meanwhile; false when none could be started,
    // and then no more are tried: the queue is served by the threads there are.
    bool startOne(std::unique_lock<std::mutex> &lock)
    {
        ++mStarting;
        lock.unlock();
        bool started = true;
        try {
            std::thread([this] { loop(); }).detach();
        } catch (...) {
            started = false;
        }
        lock.lock();
        --mStarting;
        if (started)
            ++mThreads;
        else
            mWanted = mThreads + mStarting;
        return started;
    }

    void loop()
    {
        tPoolThread = true;
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            if (mThreads + mStarting < mWanted) {
                startOne(lock);
                continue;
            }
            mWake.wait(lock, [this] { return !mTasks.empty() || mThreads + mStarting < mWanted; });
            // A thread still to be started comes first: a task may keep this one for a whole run.
            if (mTasks.empty() || mThreads + mStarting < mWanted)
                continue;
            std::function<void()> task = std::move(mTasks.front());
            mTasks.pop_front();
            ++mRunning;
            lock.unlock();
            try {
                task();
            } catch (...) {
            }
            task = nullptr; // whatever it holds goes before the next wait
            lock.lock();
            if (--mRunning == 0 && mFinished)
                mIdle.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<std::function<void()>> mTasks;
    int mRunning = 0;
    bool mFinished = false;
    int mThreads = 0;
    int mStarting = 0;
    int mWanted = 0;
};

} // namespace

bool isPoolThread()
{
    return tPoolThread;
}

int startWorkerThreads(int wanted)
{
    // The calling thread is one of the count: with one in all there is no worker.
    const int count = imageOpThreads();
    const int allowed = count == 1 ? 0 : std::min(wanted, count);
    if (allowed <= 0)
        return 0;
    return std::min(allowed, WorkerPool::instance().ensure(allowed));
}

int workerThreadsStarted()
{
    return WorkerPool::instance().started();
}

void postToWorkerThreads(std::function<void()> task)
{
    WorkerPool::instance().post(std::move(task));
    gTasksPosted.fetch_add(1, std::memory_order_relaxed);
}

void finishWorkerThreads()
{
    WorkerPool::instance().finish();
}

size_t workerTasksPosted()
{
    return gTasksPosted.load(std::memory_order_relaxed);
}

void setImageOpThreads(int count)
{
    gThreads = std::max(0, count);
}

int imageOpThreads()
{
    const int n = gThreads;
    if (n > 0)
        return n;
    return std::max(1u, std::thread::hardware_concurrency());
}

bool parallelRanges(int count, int minPerThread, const std::function<void(int, int)> &fn)
{
    if (count <= 0)
        return true;
    const auto alone = [&] {
        try {
            fn(0, count);
        } catch (const std::bad_alloc &) {
            noteMemoryRefused();
            return false;
        } catch (...) {
            return false;
        }
        return !workCancelled();
    };
    const int threads =
        tPoolThread ? 1 : std::min(imageOpThreads(), count / std::max(1, minPerThread));
    if (threads <= 1)
        return alone();

    // The bands are fixed by the thread count alone, so the result never depends on which
    // thread runs which band. The caller takes bands too: a band whose worker is late (the
    // pool busy with other work) is run here rather than waited for.
    struct Bands
    {
        const std::function<void(int, int)> *fn = nullptr;
        // The caller's Abort, which the helpers hear too: the bands ask it as they go.
        const std::atomic<bool> *cancel = nullptr;
        int64_t total = 0;
        int bands = 0;
        std::atomic<int> next{0};
        std::atomic<bool> ok{true};
        std::atomic<bool> outOfMemory{false};
        std::mutex mutex;
        std::condition_variable allDone;
        int done = 0;
        MemoryRefusal refusal; // what a band refused for memory was refused on (under mutex)
    };
    std::shared_ptr<Bands> b;
    try {
        b = std::make_shared<Bands>();
    } catch (...) {
        return alone();
    }
    b->fn = &fn;
    b->cancel = workCancelFlag();
    b->total = count;
    b->bands = threads;
    // fn is only reached through a band taken before the last one ends, and the caller
    // waits for that: a helper that starts later finds nothing left and leaves.
    const auto runBands = [](Bands &s) {
        const WorkCancelScope scope(s.cancel);
        for (;;) {
            const int k = s.next.fetch_add(1);
            if (k >= s.bands)
                return;
            try {
                // A band not begun before an Abort is not begun at all.
                if (!(s.cancel && s.cancel->load(std::memory_order_relaxed)))
                    (*s.fn)(int(s.total * k / s.bands), int(s.total * (k + 1) / s.bands));
            } catch (const std::bad_alloc &) {
                s.ok = false;
                s.outOfMemory = true;
                const MemoryRefusal refusal = takeMemoryRefusal();
                std::lock_guard<std::mutex> lock(s.mutex);
                if (s.refusal.limit == 0)
                    s.refusal = refusal;
            } catch (...) {
                s.ok = false;
            }
            std::lock_guard<std::mutex> lock(s.mutex);
            if (++s.done == s.bands)
                s.allDone.notify_all();
        }
    };
    const int helpers = std::min(threads - 1, startWorkerThreads(threads - 1));
    // A helper whose task could not be queued (no memory for it) leaves its bands to the
    // others, the caller at least.
    try {
        for (int t = 0; t < helpers; ++t) {
            allocationCheckpoint();
            postToWorkerThreads([b, runBands] { runBands(*b); });
        }
    } catch (...) {
    }
    runBands(*b);
    std::unique_lock<std::mutex> lock(b->mutex);
    b->allDone.wait(lock, [&] { return b->done == b->bands; });
    lock.unlock();
    // A helper's memory refused is the caller's step failing for memory, said with the
    // figures it was refused on.
    if (b->outOfMemory) {
        noteMemoryRefused();
        tellMemoryRefusal(b->refusal);
    }
    return b->ok && !workCancelled();
}

bool runTogether(std::vector<std::function<void()>> parts)
{
    const auto runHere = [](std::vector<std::function<void()>> &here) {
        bool ok = true;
        for (std::function<void()> &part : here) {
            try {
                part();
            } catch (...) {
                ok = false;
            }
        }
        return ok;
    };
    const int count = int(parts.size());
    const int helpers = count < 2 ? 0 : std::min(count - 1, startWorkerThreads(count - 1));
    if (helpers == 0)
        return runHere(parts);

    // A posted part may be taken by a worker long after the caller has run it and left:
    // such a worker finds it claimed and touches nothing else, so the parts themselves
    // (which may refer to the caller's frame) are only reached by whoever claims them.
    struct Shared
    {
        std::vector<std::function<void()>> parts;
        std::unique_ptr<std::atomic<bool>[]> claimed;
        std::atomic<bool> ok{true};
        std::mutex mutex;
        std::condition_variable finished;
        int running = 0;       // parts claimed by workers and not yet finished
        MemoryRefusal refusal; // what a part refused for memory was refused on (under mutex)
    };
    std::shared_ptr<Shared> s;
    try {
        s = std::make_shared<Shared>();
        s->claimed = std::make_unique<std::atomic<bool>[]>(size_t(count));
    } catch (...) {
        return runHere(parts);
    }
    s->parts = std::move(parts);
    for (int i = 0; i < count; ++i)
        s->claimed[size_t(i)] = false;
    const auto run = [](Shared &sh, int i) {
        try {
            sh.parts[size_t(i)]();
        } catch (...) {
            sh.ok = false;
            const MemoryRefusal refusal = takeMemoryRefusal();
            std::lock_guard<std::mutex> lock(sh.mutex);
            if (sh.refusal.limit == 0)
                sh.refusal = refusal;
        }
    };
    // A part whose task could not be queued (no memory for it) stays unclaimed, and the
    // caller runs it below.
    try {
        for (int i = 1; i < count; ++i) {
            allocationCheckpoint();
            postToWorkerThreads([s, run, i] {
                {
                    std::lock_guard<std::mutex> lock(s->mutex);
                    if (s->claimed[size_t(i)].exchange(true))
                        return;
                    ++s->running;
                }
                run(*s, i);
                std::lock_guard<std::mutex> lock(s->mutex);
                if (--s->running == 0)
                    s->finished.notify_all();
            });
        }
    } catch (...) {
    }
    s->claimed[0] = true;
    run(*s, 0);
    for (int i = 1; i < count; ++i) {
        if (!s->claimed[size_t(i)].exchange(true))
            run(*s, i);
    }
    {
        std::unique_lock<std::mutex> lock(s->mutex);
        s->finished.wait(lock, [&] { return s->running == 0; });
    }
    const bool ok = s->ok;
    tellMemoryRefusal(s->refusal);
    // What the parts hold goes now, on this thread; late workers only read the claims.
    s->parts.clear();
    return ok;
}

} // namespace gb
