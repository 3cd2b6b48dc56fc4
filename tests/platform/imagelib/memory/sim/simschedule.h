#pragma once

// Simulated threads ("fibers") of simulated processes, all run on the test's one thread in the
// order a seeded schedule picks: each fiber a stack of its own, so that code written for
// threads (the memory core, which blocks in its system's calls) runs on it as it is. A fiber
// runs until it yields (a step, a lock, a wait, a sleep), and at every yield the schedule picks
// the next among all the fibers that may go, uniformly at random: one pick is one step of the
// clock, 500 microseconds of the program's time (its 20 ms look-again is 40 steps), and where
// none may go the clock moves on to the first that will. The same seed picks the same steps:
// a failing schedule is replayed from its seed alone, as long as the fibers draw what they
// draw from draw() and chance() and nothing else.
//
// Fibers are grouped by process. A group may be stopped for a span of steps (its fibers are
// not picked, as a process under Ctrl+Z, a debugger or a freezer), ended (as by exit(): its
// other fibers never go on) or killed, and ends when its first fiber, its main, returns. A
// fiber dropped so is never resumed and its stack is dropped without unwinding: the objects on
// it are abandoned, never destroyed, so nothing they own is ever freed and nothing may call
// into them again; the harness must never free what they point to while the simulation lives
// (a killed process's state is kept to the end), and must not destroy what a killed process's
// fibers left half-changed (its core, whose lock may be held by a fiber that is no more).
//
// What is not a step: unlock(), notifyAll(), and whatever a fiber does between two yields,
// which nothing else can see before its next one. A fiber never blocks the test's thread: it
// blocks only through this file's primitives.

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace gbtest {

class SimMutex;
class SimCondition;

class SimSchedule
{
public:
    // The program's time one step stands for.
    static constexpr std::chrono::microseconds kStep{500};
    static constexpr long kNever = LONG_MAX / 4;

    // How a fiber's stack is switched to: a few instructions of its own on x86-64 (Fast), or
    // ucontext's swapcontext(), which also saves the signal mask, a system call each time.
    // Fast is ucontext where it cannot be had: in the sanitized builds, whose runtimes know
    // ucontext's switches (AddressSanitizer clears the marks on the stack switched to), and on
    // other machines.
    enum class Switching { Fast, Ucontext };

    explicit SimSchedule(uint64_t seed, Switching switching = Switching::Fast);
    ~SimSchedule();
    SimSchedule(const SimSchedule &) = delete;
    SimSchedule &operator=(const SimSchedule &) = delete;
    // Whether this schedule switches with Fast's own instructions.
    bool fast() const { return mFast; }

    // A group of fibers (a process); ended is told once it ends, killed or not, from whichever
    // fiber ended it or from the schedule (it must not yield). A background group (a driver of
    // what happens outside the program) holds no run open: a run ends once every other group
    // that has fibers has ended, the background ones left where they stand. Background fibers
    // never take the others' locks nor notify their conditions (run() counts on it).
    int addGroup(std::string name, bool background = false, std::function<void(bool killed)> ended = {});
    // A fiber of group running body, first picked at a later step; the first of a group is its
    // main. -1 where the group has ended.
    int spawn(int group, std::function<void()> body, std::string name = {});

    // From a fiber (each a no-op elsewhere, but waitUntil(), which then only tells): a step, any
    // other fiber may go first; sleeping until step `at`; waiting until holds() or step `at`,
    // whichever comes first, telling whether it holds (no step where it holds at once; asked
    // at every pick, so it changes nothing); waiting until fiber `fiber` has ended.
    void yield();
    void sleepUntil(long at);
    void sleepFor(long steps) { sleepUntil(mNow + steps); }
    bool waitUntil(std::function<bool()> holds, long at = kNever);
    void join(int fiber);

    // The fiber that runs now and its group, -1 each outside any fiber.
    int fiber() const;
    int group() const;
    int groupOf(int fiber) const;
    const std::string &name(int group) const;

    // The clock, in steps.
    long now() const { return mNow; }
    // Draws of the schedule's own sequence: a number from..to, and true with probability p.
    uint64_t draw(uint64_t from, uint64_t to);
    bool chance(double p);

    // A group not picked for the next `steps` steps (a fiber of it that runs goes on to its next
    // yield); ended or killed, its fibers dropped for good and its end told, which from a fiber
    // of the group never returns.
    void stop(int group, long steps);
    void end(int group) { finish(group, false); }
    void kill(int group) { finish(group, true); }
    bool stopped(int group) const;
    bool ended(int group) const;
    bool killed(int group) const;
    // Whether a fiber has ended: returned, or dropped with its group.
    bool fiberEnded(int fiber) const;

    // Called after every step, in the order added: the place of the checks that each step must
    // keep (SimKernel's limits). A check that fails calls fail().
    void afterEachStep(std::function<void()> check);
    // Ends the run: what failed, with the step it failed at. The first one given is kept.
    void fail(const std::string &what);
    const std::string &failure() const { return mFailure; }
    // A run in which nothing progressed (progress()) for `steps` steps waits for ever, as much
    // as one where nothing can go: what a loop of waits that look again shows. 0: not checked.
    void setStallBound(long steps) { mStall = steps; }
    void progress() { mProgress = mNow; }
    long lastProgress() const { return mProgress; }

    // Picks steps until every group that holds the run open has ended (Done), a step bound
    // (mostSteps), a failure, or until nothing can go on (WaitsForEver): no fiber may go and
    // none will, or every fiber of the groups holding the run open waits on a lock or a notify
    // without a deadline, or nothing progressed within the stall bound. It may be run again,
    // past a step bound, from where it stopped.
    enum class Outcome { Done, StepBound, WaitsForEver, Failed };
    struct Result
    {
        Outcome outcome = Outcome::Done;
        std::string what; // for WaitsForEver and Failed: what each fiber waits on, what failed
        long steps = 0;
    };
    Result run(long mostSteps);
    // Steps picked (the clock, less its leaps over steps where nothing could go), switches of
    // stack (a pick is two), and a digest of every pick: two runs that picked the same fibers
    // in the same order have the same.
    long picks() const { return mPicks; }
    long switches() const { return 2 * mPicks; }
    uint64_t digest() const { return mDigest; }

    // The trace: lines of what happened, each with its step (Events), and also each pick and
    // each point a process reaches (Picks), to sink (the standard output where none).
    enum class Trace { Off, Events, Picks };
    void setTrace(Trace trace, std::function<void(const std::string &)> sink = {});
    Trace trace() const { return mTrace; }
    bool traced() const { return mTrace != Trace::Off; }
    void note(const char *format, ...) __attribute__((format(printf, 2, 3)));

private:
    friend class SimMutex;
    friend class SimCondition;
    struct Fiber;
    struct Group;
    enum class Wait { Ready, Sleep, Lock, Notify, Until, Join };

    Fiber *current() const { return mCurrent; }
    // Where a fiber may go on from: a step (now or before: at once), or kNever; maybe: what it
    // waits on may change without a lock or a notify (a predicate, a background fiber's end).
    long wakes(const Fiber &fiber, bool &maybe) const;
    std::string waitsOn(const Fiber &fiber) const;
    // Blocks the fiber that runs in state wait until the schedule picks it again.
    void block(Wait wait);
    void finish(int group, bool killed);
    void drop(Fiber &fiber);
    void resume(Fiber &fiber);
    void switchOut(bool last);
    [[noreturn]] static void entry(void *fiber);
    [[noreturn]] static void entryOfContext(unsigned high, unsigned low);
    void releaseDropped();
    uint64_t below(uint64_t n);

    std::mt19937_64 mRng;
    bool mFast = false;
    std::vector<std::unique_ptr<Fiber>> mFibers;
    std::vector<std::unique_ptr<Group>> mGroups;
    std::vector<Fiber *> mLive, mReady, mDropped;
    Fiber *mCurrent = nullptr;
    struct Main;
    std::unique_ptr<Main> mMain; // the test's own stack, where the schedule picks
    long mNow = 0, mPicks = 0, mStall = 0, mProgress = 0;
    int mHolding = 0; // groups that hold the run open and have not ended
    uint64_t mDigest = 0;
    std::string mFailure;
    std::vector<std::function<void()>> mChecks;
    Trace mTrace = Trace::Off;
    std::function<void(const std::string &)> mSink;
};

// A lock of fibers: a fiber that takes it waits while another holds it (each take is a step);
// never taken twice by one fiber (a failure: it would wait on itself for ever).
class SimMutex
{
public:
    SimMutex(SimSchedule &schedule, std::string name);
    void lock();
    void unlock();
    // The fiber that holds it, -1 where none (kOutside: taken outside any fiber).
    static constexpr int kOutside = -2;
    int holder() const { return mHolder; }
    bool heldHere() const;
    const std::string &name() const { return mName; }

private:
    friend class SimSchedule;
    friend class SimCondition;
    SimSchedule &mSchedule;
    std::string mName;
    int mHolder = -1;
};

// A condition of fibers, waited on with a SimMutex held.
class SimCondition
{
public:
    explicit SimCondition(SimSchedule &schedule);
    // Lets mutex go, waits until notifyAll() or `steps` steps have passed (0: no bound), then
    // takes it again (a step more where another holds it): whether it was notified.
    bool wait(SimMutex &mutex, long steps = 0);
    void notifyAll() { ++mChanges; }

private:
    friend class SimSchedule;
    SimSchedule &mSchedule;
    uint64_t mChanges = 0;
};

} // namespace gbtest
