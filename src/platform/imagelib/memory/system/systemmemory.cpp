#include "platform/imagelib/memory/system/systemmemory.h"

#include "platform/imagelib/memory/core/memorycore.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/memory/memorytrace.h"
#include "platform/imagelib/memory/system/memorytable.h"
#include "platform/imagelib/memory/system/programcopies.h"
#include "platform/imagelib/memory/workcancel.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gb {

namespace {

// /proc/self/statm, opened once: an open took most of a read's time. A forked child opens its
// own, since the one it inherits tells of its parent.
std::atomic<int> gStatm{-1};

void openStatm()
{
    const int old = gStatm.exchange(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    if (old >= 0)
        ::close(old);
}

int statm()
{
    [[maybe_unused]] static const bool opened = [] {
        openStatm();
        pthread_atfork(nullptr, nullptr, openStatm);
        return true;
    }();
    return gStatm.load(std::memory_order_acquire);
}

// What one process reads of its limited memory groups: their memory.stat files kept open (v1's
// whole file is under a kilobyte, v2's a few; what is asked for comes first in both), the
// user's table, and the program's copies in the outermost folder's tree as its member lists
// tell them, walked only when the core asks.
// Set in a forked child as it starts (forgetTheParents()).
std::atomic<bool> gForkedChild{false};

class SystemGroupReadings : public GroupReadings
{
public:
    SystemGroupReadings(const MemoryGroup &group, const std::string &tablePath)
        : mCopies(group.limited.empty() ? std::string() : group.limited.back().folder)
    {
        std::vector<uint64_t> ids;
        for (const LimitedFolder &limited : group.limited) {
            mStats.push_back({::open((limited.folder + "/memory.stat").c_str(), O_RDONLY | O_CLOEXEC), limited.v2});
            ids.push_back(memoryFolderId(limited.folder));
        }
        // Past the folders a slot names, a folder is still counted, by what the kernel sees alone.
        ids.resize(std::min(ids.size(), size_t(MemoryTable::kFolders)));
        if (!ids.empty())
            mTable = tablePath.empty() ? MemoryTable::openTheUsers(ids) : MemoryTable::open(tablePath, ids);
        if (!mTable)
            mTable = MemoryTable::without();
    }
    ~SystemGroupReadings() override
    {
        if (mBeating) {
            {
                const std::lock_guard<std::mutex> lock(mBeatMutex);
                mBeatEnds = true;
            }
            mBeatWakes.notify_all();
            ::pthread_join(mBeatThread, nullptr);
        }
        for (const Stat &stat : mStats)
            if (stat.fd >= 0)
                ::close(stat.fd);
    }

    bool held(size_t folder, size_t &bytes) override
    {
        if (folder >= mStats.size() || mStats[folder].fd < 0)
            return false;
        char text[8192];
        const ssize_t got = ::pread(mStats[folder].fd, text, sizeof text - 1, 0);
        if (got <= 0)
            return false;
        text[got] = '\0';
        bytes = memoryGroupHeld(text, mStats[folder].v2);
        return true;
    }
    SharedSlots &table() override { return *mTable; }
    std::vector<ProgramCopy> copies() override { return mCopies.all(); }
    bool lives(const ProgramCopy &copy) override
    {
        uint64_t started = 0;
        return processState(int(copy.pid), &started) == ProcessState::Running && started == copy.started;
    }
    void keepBeating(std::chrono::microseconds every, std::function<void()> beat) override
    {
        // A forked child starts no thread: a lock another thread of its parent held as it forked
        // (a sanitizer's list of threads, as a thread starts) stays held in it for ever. The
        // program forks only to exec; a child that does not beats as its waits look.
        if (mBeating || gForkedChild.load(std::memory_order_relaxed))
            return;
        mBeatEvery = every;
        mBeat = std::move(beat);
        // A small stack: under a limit of address space or data every mapping counts, and the
        // beat calls nothing deep. No signal of the process's is handled there: it starts with
        // them all blocked.
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0)
            return;
        ::pthread_attr_setstacksize(&attributes, kBeatStack);
        sigset_t all, before;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        mBeating = ::pthread_create(&mBeatThread, &attributes, &SystemGroupReadings::beating, this) == 0;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::pthread_attr_destroy(&attributes);
        // Returns once the thread is in its loop, so that a fork that follows never finds it
        // starting (half through the locks a thread's start takes).
        std::unique_lock<std::mutex> lock(mBeatMutex);
        mBeatWakes.wait(lock, [this] { return !mBeating || mBeatStarted; });
    }

private:
    static constexpr size_t kBeatStack = size_t(128) << 10;
    static void *beating(void *self)
    {
        auto &readings = *static_cast<SystemGroupReadings *>(self);
        std::unique_lock<std::mutex> lock(readings.mBeatMutex);
        readings.mBeatStarted = true;
        readings.mBeatWakes.notify_all();
        do
            readings.mBeat();
        while (!readings.mBeatWakes.wait_for(lock, readings.mBeatEvery, [&readings] { return readings.mBeatEnds; }));
        return nullptr;
    }

    struct Stat
    {
        int fd = -1;
        bool v2 = false;
    };
    std::vector<Stat> mStats;
    std::unique_ptr<MemoryTable> mTable;
    ProgramCopies mCopies;
    // The beat's thread, ended and joined before the table goes.
    std::function<void()> mBeat;
    std::chrono::microseconds mBeatEvery{0};
    std::mutex mBeatMutex;
    std::condition_variable mBeatWakes;
    bool mBeatEnds = false, mBeatStarted = false;
    bool mBeating = false;
    pthread_t mBeatThread{};
};

// Each thread's record; a forked child's thread starts with an empty one.
thread_local MemoryThread tThread;

// A mutex and its condition variable: the core's lock, and a run's.
class SystemLock : public MemorySystem::Lock
{
public:
    void lock() override { mMutex.lock(); }
    void unlock() override { mMutex.unlock(); }
    void wait(std::chrono::microseconds most) override
    {
        std::unique_lock<std::mutex> lock(mMutex, std::adopt_lock);
        if (most.count() == 0)
            mChanged.wait(lock);
        else
            mChanged.wait_for(lock, most);
        lock.release();
    }
    void notifyAll() override { mChanged.notify_all(); }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
};

class SystemMemory : public MemorySystem
{
public:
    void lock() override { mCoreLock.lock(); }
    void unlock() override { mCoreLock.unlock(); }
    void wait(std::chrono::microseconds most) override { mCoreLock.wait(most); }
    void notifyAll() override { mCoreLock.notifyAll(); }
    std::unique_ptr<Lock> newLock() override { return std::make_unique<SystemLock>(); }
    void lockKeepers() override { mKeepers.lock(); }
    void unlockKeepers() override { mKeepers.unlock(); }
    void lockLarge() override { mLarge.lock(); }
    void unlockLarge() override { mLarge.unlock(); }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void reached(MemoryPoint point) override
    {
        if (point <= MemoryPoint::Granting)
            memoryTablePlaceReached(point);
    }

    MemoryThread &thread() override { return tThread; }
    const std::atomic<bool> *callOff() override { return workCancelFlag(); }

    MemoryLimits limits() override { return processMemoryLimits(); }
    MemoryGroup group() override { return limitingMemoryGroup(); }
    size_t programMemory(MemoryLimitKind kind) override { return gb::programMemory(kind); }
    bool processHolds(size_t held[3]) override
    {
        // From /proc/self/statm: its pages mapped, resident and shared (the resident pages of
        // files and shared memory), text, 0, and data (private writable, stacks included). The
        // anonymous resident pages are those a control group cannot take back. Read with plain
        // calls: this runs on every large allocation under a limit.
        const int fd = statm();
        if (fd < 0)
            return false;
        char text[160];
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        if (got <= 0)
            return false;
        text[got] = '\0';
        unsigned long long field[6] = {};
        char *at = text;
        for (unsigned long long &f : field) {
            char *end = nullptr;
            f = std::strtoull(at, &end, 10);
            if (end == at)
                return false;
            at = end;
        }
        static const size_t page = [] {
            const long size = sysconf(_SC_PAGE_SIZE);
            return size_t(size > 0 ? size : 4096);
        }();
        held[int(MemoryLimitKind::Resident)] = size_t(field[1] > field[2] ? field[1] - field[2] : 0) * page;
        held[int(MemoryLimitKind::AddressSpace)] = size_t(field[0]) * page;
        held[int(MemoryLimitKind::Data)] = size_t(field[5]) * page;
        return true;
    }
    size_t usableMemory(size_t limit, size_t program, MemoryLimitKind kind) override
    {
        return gb::usableMemory(limit, program, kind);
    }
    void limitArenas(MemoryLimitKind kind) override { gb::limitArenas(kind); }
    bool giveBackFreeHeap() override
    {
        // The free pages of the allocator's heaps, and the main heap's top, which a limit of
        // mappings counts as long as it is mapped.
        malloc_trim(0);
        return true;
    }
    std::unique_ptr<GroupReadings> openGroups(const MemoryGroup &group, const std::string &tablePath) override
    {
        return std::make_unique<SystemGroupReadings>(group, tablePath);
    }

    void *mapLarge(size_t length) override
    {
        constexpr size_t kHugePage = LargeBlocks::kHugePage;
        // Over-map by one huge page and cut the ends off, so that the buffer starts on a huge
        // page boundary whatever address the system picks.
        void *raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const uintptr_t start = uintptr_t(raw);
        const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        const uintptr_t end = start + length + kHugePage;
        if (end > aligned + length)
            munmap(reinterpret_cast<void *>(aligned + length), end - (aligned + length));
        // Where the system has no huge pages this fails and the buffer stays on small pages.
        const size_t whole = length & ~(kHugePage - 1);
        madvise(reinterpret_cast<void *>(aligned), whole, MADV_HUGEPAGE);
        return reinterpret_cast<void *>(aligned);
    }
    void chargeLarge(void *at, size_t part) override
    {
        // The pages faulted in here rather than at their first use; where the system cannot,
        // nothing changes.
        madvise(at, part, MADV_POPULATE_WRITE);
    }
    void unmapLarge(void *block, size_t length) override
    {
        reachLargePagesHook();
        munmap(block, length);
    }
    void *allocateSmall(size_t bytes) override { return malloc(bytes); }
    void freeSmall(void *block) override { free(block); }

    bool traced() override { return memoryTraced(); }
    void trace(const char *event, size_t bytes, const char *more) override { memorytrace::write(event, bytes, more); }
    void tracePublished(size_t held, size_t kept, int items, int waiting) override
    {
        memorytrace::published(held, kept, items, waiting);
    }
    void tracePublishedLarge(size_t large) override { memorytrace::publishedLarge(large); }

private:
    SystemLock mCoreLock;
    std::mutex mKeepers, mLarge;
};

// The program's system and its core. A forked child has none of its parent's threads: what
// they held or waited for would never be given back, and a lock one of them held stays held,
// so the child makes both anew at its first call, and the parent's are left as they are. Never
// deleted: grants and blocks of them may be given back until the process ends.
std::mutex gProcessMutex;
std::atomic<SystemMemory *> gSystem{nullptr};
std::atomic<MemoryCore *> gProcess{nullptr};

// At the program's end its groups are let go as its statics are destroyed, and its slot in the
// table with them (the core itself stays: a worker may still give back what it holds).
struct LetGoAtExit
{
    ~LetGoAtExit()
    {
        if (MemoryCore *core = gProcess.load(std::memory_order_acquire))
            core->hard.setGroup(MemoryGroup());
    }
} gLetGoAtExit;

void forgetTheParents()
{
    [[maybe_unused]] static const int forks = pthread_atfork(nullptr, nullptr, [] {
        gForkedChild.store(true, std::memory_order_relaxed);
        if (MemoryCore *old = gProcess.exchange(nullptr))
            old->abandon();
        gSystem.store(nullptr);
        new (&gProcessMutex) std::mutex;
        tThread = MemoryThread();
    });
}

} // namespace

MemorySystem &systemMemory()
{
    if (SystemMemory *system = gSystem.load(std::memory_order_acquire))
        return *system;
    forgetTheParents();
    const std::lock_guard<std::mutex> lock(gProcessMutex);
    if (SystemMemory *system = gSystem.load(std::memory_order_acquire))
        return *system;
    auto *made = new SystemMemory;
    gSystem.store(made, std::memory_order_release);
    return *made;
}

MemoryCore &MemoryCore::process()
{
    if (MemoryCore *core = gProcess.load(std::memory_order_acquire))
        return *core;
    MemorySystem &system = systemMemory();
    const std::lock_guard<std::mutex> lock(gProcessMutex);
    if (MemoryCore *core = gProcess.load(std::memory_order_acquire))
        return *core;
    auto *made = new MemoryCore(system);
    gProcess.store(made, std::memory_order_release);
    return *made;
}

MemoryCore *MemoryCore::processIfMade()
{
    return gProcess.load(std::memory_order_acquire);
}

} // namespace gb
