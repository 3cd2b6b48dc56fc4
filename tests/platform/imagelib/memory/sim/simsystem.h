#pragma once

// The memory core's system (gb::MemorySystem) for one simulated process, over a schedule's
// fibers and the kernel's figures: the core of each simulated copy of the program runs on one,
// its threads the process's fibers, every wait, lock and read of what others change a step.
//
//   SimSchedule schedule(seed);
//   SimKernel kernel(schedule);                  // table 0, the home's, is there
//   kernel.addFolder("/a", 512 * kMb);
//   const auto copy = [&](SimSystem &system) {
//       gb::MemoryCore core(system);              // on its main fiber
//       const int worker = system.spawn([&] { ... core's takes ... });
//       system.schedule().join(worker);
//   };
//   kernel.start({.name = "copy 1", .folder = "/a/b", .own = 30 * kMb}, copy);
//   // Started later, by a group of its own that holds the run open until it has.
//   schedule.spawn(schedule.addGroup("starts"), [&] {
//       schedule.sleepUntil(3000);
//       kernel.start({.name = "copy 2", .folder = "/a", .own = 30 * kMb}, copy);
//   });
//   kernel.onPoint([&](SimSystem &system, gb::MemoryPoint point) { ... kernel.kill(...) ... });
//   const SimSchedule::Result result = schedule.run(200000);
//
// Where a step falls: lock(), lockKeepers() and lockLarge() are a step each (another fiber may
// go before the lock is had); wait() is a step or more; reached() is a step after the workload's
// onPoint(); the reads of the process's own memory (limits(), group(), programMemory(),
// processHolds()) are read, then a step (OwnRead) before they are returned; a folder's
// memory.stat is read after a step (StatRead); a part of a large block is charged, then a step
// (Charged); a slot's take has a step between its reads and its compare-and-swap and one
// (TakingSlot) before it is ready, and one (Leaving) comes before a live process's slot is let
// go, as the program's table reaches them itself. Nothing else is: unlock(), notifyAll(),
// now(), the blocks' maps and frees, what the table's slots are read and written with.
//
// A killed process's core is never destroyed (its fibers stood in the middle of its calls):
// the workload leaves it where it is, and the simulation keeps the process's system to its
// end.
//
// The memory is never the process's own: large blocks and small ones are addresses that no one
// may touch (a giant of the simulation is hundreds of MB), each charged to the process as the
// system would charge it (a large block's parts as they are charged, a small one at once).

#include "simkernel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace gbtest {

class SimSystem final : public gb::MemorySystem
{
public:
    SimSystem(SimKernel &kernel, int process);
    ~SimSystem() override;

    SimKernel &kernel() { return mKernel; }
    SimSchedule &schedule() { return mSchedule; }
    int process() const { return mProcess; }
    const std::string &name() const;
    // A thread of the process: a fiber of its group (SimSchedule::spawn()).
    int spawn(std::function<void()> body, std::string name = {});
    // The call-off a fiber's work hears (callOff()), null for none; fiber -1: the one that
    // runs. What the core keeps for a fiber.
    void setCallOff(const std::atomic<bool> *flag, int fiber = -1);
    gb::MemoryThread &threadOf(int fiber);
    // mapLarge() refused from now on, as the system refuses a mapping, or not.
    void refuseMaps(bool refused) { mRefuseMaps = refused; }
    // What its blocks hold now: large ones mapped, their parts charged, and the small ones.
    size_t largeMapped() const;
    size_t largeCharged() const;
    size_t smallHeld() const;
    // Whether no fiber holds the core's lock: its figures then stand as it last set them.
    bool coreLockFree() const { return mLock.holder() == -1; }

    // gb::MemorySystem
    void lock() override { mLock.lock(); }
    void unlock() override { mLock.unlock(); }
    void wait(std::chrono::microseconds most) override;
    void notifyAll() override { mChanged.notifyAll(); }
    std::unique_ptr<Lock> newLock() override;
    void lockKeepers() override { mKeepers.lock(); }
    void unlockKeepers() override { mKeepers.unlock(); }
    void lockLarge() override { mLarge.lock(); }
    void unlockLarge() override { mLarge.unlock(); }
    std::chrono::steady_clock::time_point now() override;
    void reached(gb::MemoryPoint point) override;

    gb::MemoryThread &thread() override { return threadOf(mSchedule.fiber()); }
    const std::atomic<bool> *callOff() override;

    gb::MemoryLimits limits() override;
    gb::MemoryGroup group() override;
    size_t programMemory(gb::MemoryLimitKind kind) override;
    bool processHolds(size_t held[3]) override;
    size_t usableMemory(size_t limit, size_t program, gb::MemoryLimitKind kind) override;
    void limitArenas(gb::MemoryLimitKind) override {}
    bool giveBackFreeHeap() override;
    std::unique_ptr<gb::GroupReadings> openGroups(const gb::MemoryGroup &group, const std::string &tablePath) override;

    void *mapLarge(size_t length) override;
    void chargeLarge(void *at, size_t part) override;
    void unmapLarge(void *block, size_t length) override;
    void *allocateSmall(size_t bytes) override;
    void freeSmall(void *block) override;

    bool traced() override { return mSchedule.traced(); }
    void trace(const char *event, size_t bytes, const char *more = nullptr) override;
    void tracePublished(size_t held, size_t kept, int items, int waiting) override;
    void tracePublishedLarge(size_t large) override;

    static const char *pointName(gb::MemoryPoint point);
    // A wait of the program's time as whole steps of the schedule (0: no bound).
    static long steps(std::chrono::microseconds most);

private:
    struct Fiber
    {
        gb::MemoryThread thread;
        const std::atomic<bool> *callOff = nullptr;
    };
    struct Block
    {
        size_t length = 0, charged = 0;
    };
    void fail(const std::string &what);

    SimKernel &mKernel;
    SimSchedule &mSchedule;
    const int mProcess;
    SimMutex mLock, mKeepers, mLarge;
    SimCondition mChanged;
    std::map<int, Fiber> mFibers; // -1: outside any fiber
    std::map<uintptr_t, Block> mBlocks;
    std::map<uintptr_t, size_t> mSmall;
    uintptr_t mNextLarge = 0, mNextSmall = 0;
    bool mRefuseMaps = false;
};

} // namespace gbtest
