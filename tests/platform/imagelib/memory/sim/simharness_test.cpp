// The simulation the memory core runs in (simschedule.h, simkernel.h, simsystem.h), tried with
// toy programs of its own: a seed replays its schedule, locks and conditions block and wake as
// threads' do, stopped and killed processes do not run, slots are let go or kept as the system
// would tell, a group past its limit is found, and a toy of the rule between copies runs many
// schedules within its group's limit.

#include "simsystem.h"

#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

using gbtest::SimKernel;
using gbtest::SimProcess;
using gbtest::SimSchedule;
using gbtest::SimSystem;
using namespace std::chrono_literals;

namespace {

constexpr size_t kMb = size_t(1) << 20;
constexpr int kSlots = gb::MemoryTableFile::kSlots;

// Three processes of three threads each, taking one lock, waiting and notifying, sleeping for
// what they draw: the whole trace of one schedule, every pick in it.
std::vector<std::string> toyTrace(uint64_t seed, SimSchedule::Switching switching, uint64_t &digest)
{
    SimSchedule schedule(seed, switching);
    std::vector<std::string> lines;
    schedule.setTrace(SimSchedule::Trace::Picks, [&lines](const std::string &line) { lines.push_back(line); });
    SimKernel kernel(schedule);
    for (int p = 0; p < 3; ++p)
        kernel.start({.name = "copy " + std::to_string(p), .own = 10 * kMb}, [](SimSystem &system) {
            SimSchedule &schedule = system.schedule();
            int rounds = 0;
            std::vector<int> threads;
            for (int t = 0; t < 3; ++t)
                threads.push_back(system.spawn([&] {
                    for (int i = 0; i < 20; ++i) {
                        system.lock();
                        ++rounds;
                        if (schedule.chance(0.3))
                            system.wait(1ms);
                        else
                            system.notifyAll();
                        system.unlock();
                        system.reached(gb::MemoryPoint::Looked);
                        schedule.sleepFor(long(schedule.draw(0, 5)));
                    }
                }));
            for (const int thread : threads)
                schedule.join(thread);
            system.trace("rounds", size_t(rounds) * kMb);
        });
    EXPECT_EQ(schedule.run(100000).outcome, SimSchedule::Outcome::Done) << "seed " << seed;
    digest = schedule.digest();
    return lines;
}

} // namespace

TEST(SimSchedule, ASeedReplaysItsScheduleStepForStep)
{
    uint64_t digest = 0, again = 0, ucontext = 0, other = 0;
    const std::vector<std::string> trace = toyTrace(7, SimSchedule::Switching::Fast, digest);
    EXPECT_GT(trace.size(), 500u);
    EXPECT_EQ(toyTrace(7, SimSchedule::Switching::Fast, again), trace);
    EXPECT_EQ(again, digest);
    // How a stack is switched to changes nothing of what is picked.
    EXPECT_EQ(toyTrace(7, SimSchedule::Switching::Ucontext, ucontext), trace);
    EXPECT_EQ(ucontext, digest);
    toyTrace(8, SimSchedule::Switching::Fast, other);
    EXPECT_NE(other, digest);
}

TEST(SimSchedule, ALockHasOneHolderAndAWaitEndsAtItsBoundOrItsNotify)
{
    // Four threads in and out of one lock, each a few steps inside: never two at once.
    {
        SimSchedule schedule(3);
        SimKernel kernel(schedule);
        int inside = 0, most = 0, entered = 0;
        kernel.start({}, [&](SimSystem &system) {
            std::vector<int> threads;
            for (int t = 0; t < 4; ++t)
                threads.push_back(system.spawn([&] {
                    for (int i = 0; i < 50; ++i) {
                        system.lock();
                        most = std::max(most, ++inside);
                        ++entered;
                        system.schedule().yield();
                        system.schedule().yield();
                        --inside;
                        system.unlock();
                    }
                }));
            for (const int thread : threads)
                system.schedule().join(thread);
        });
        EXPECT_EQ(schedule.run(100000).outcome, SimSchedule::Outcome::Done);
        EXPECT_EQ(most, 1);
        EXPECT_EQ(entered, 200);
    }
    // A wait of the core's (microseconds, at least a step, 0 without bound), alone or with a
    // thread that notifies at its step: that one's lock is a step, the wait ends the step after,
    // where it takes the lock again.
    struct Case
    {
        std::chrono::microseconds most;
        long notifyAfter; // -1: never
        long steps; // from the wait to its end
    };
    const Case cases[] = {
        {20ms, -1, 40},
        {1us, -1, 1},
        {1500us, -1, 3},
        {20ms, 10, 12},
        {0us, 100, 102},
    };
    for (const Case &c : cases) {
        SimSchedule schedule(5);
        SimKernel kernel(schedule);
        long waited = -1;
        kernel.start({}, [&](SimSystem &system) {
            SimSchedule &schedule = system.schedule();
            long from = -1;
            if (c.notifyAfter >= 0)
                system.spawn([&] {
                    schedule.waitUntil([&] { return from >= 0; });
                    schedule.sleepUntil(from + c.notifyAfter);
                    system.lock();
                    system.notifyAll();
                    system.unlock();
                });
            system.lock();
            from = schedule.now();
            system.wait(c.most);
            waited = schedule.now() - from;
            system.unlock();
        });
        EXPECT_EQ(schedule.run(100000).outcome, SimSchedule::Outcome::Done);
        EXPECT_EQ(waited, c.steps) << c.most.count() << " us, notified after " << c.notifyAfter;
    }
}

TEST(SimSchedule, WhatWaitsForEverIsFoundAndTold)
{
    struct Case
    {
        const char *what;
        std::function<void(SimSystem &)> main;
        const char *told; // in the report
    };
    const Case cases[] = {
        {"two locks taken in either order",
         [](SimSystem &system) {
             SimSchedule &schedule = system.schedule();
             const int other = system.spawn([&] {
                 system.lockLarge();
                 schedule.waitUntil([&] { return false; }, schedule.now() + 5);
                 system.lock();
             });
             system.lock();
             schedule.sleepFor(5);
             system.lockLarge();
             schedule.join(other);
         },
         "waits for the large blocks' lock of p0, held by p0/fiber 1"},
        // A driver of the others' memory goes on for ever beside it, and holds nothing open.
        {"a wait without bound that nothing notifies",
         [](SimSystem &system) {
             system.kernel().varyOther("/", 0, 10 * kMb, 20);
             system.lock();
             system.wait(0us);
         },
         "p0/main waits for a notify"},
        {"a lock taken again", [](SimSystem &system) {
             system.lock();
             system.lock();
         },
         "takes the core's lock of p0, which it holds"},
        // What no deadline ends: waits that look again, each time finding what they found.
        {"a wait that looks again for ever",
         [](SimSystem &system) {
             system.schedule().setStallBound(1000);
             system.lock();
             for (;;)
                 system.wait(20ms);
         },
         "nothing progressed in 1000 steps:\n  p0/main waits for a notify until step"},
    };
    for (const Case &c : cases) {
        SimSchedule schedule(9);
        SimKernel kernel(schedule);
        kernel.start({}, c.main);
        const SimSchedule::Result result = schedule.run(100000);
        EXPECT_NE(result.outcome, SimSchedule::Outcome::Done) << c.what;
        EXPECT_NE(result.outcome, SimSchedule::Outcome::StepBound) << c.what;
        EXPECT_NE(result.what.find(c.told), std::string::npos) << c.what << ":\n" << result.what;
    }
}

TEST(SimSchedule, AStoppedProcessWaitsOutItsStopAndAKilledOneNeverGoesOn)
{
    // Three processes of two threads, each thread at a point every step: the first stopped,
    // the second killed where its main reaches its 50th, as a user would do there.
    SimSchedule schedule(11);
    SimKernel kernel(schedule);
    std::vector<long> ran[3];
    long stoppedAt = -1;
    constexpr long kSpan = 300;
    for (int p = 0; p < 3; ++p)
        kernel.start({.name = "p" + std::to_string(p), .own = 10 * kMb}, [&, p](SimSystem &system) {
            const auto steps = [&](bool main) {
                for (int i = 0; i < 400; ++i) {
                    if (main)
                        ran[p].push_back(system.schedule().now());
                    system.reached(main ? gb::MemoryPoint::Asking : gb::MemoryPoint::Looked);
                }
            };
            const int thread = system.spawn([&] { steps(false); });
            steps(true);
            system.schedule().join(thread);
        });
    bool wentOn = false;
    kernel.onPoint([&](SimSystem &system, gb::MemoryPoint point) {
        wentOn = wentOn || kernel.process(system.process()).state != SimProcess::State::Running;
        if (point != gb::MemoryPoint::Asking || ran[system.process()].size() != 50)
            return;
        if (system.process() == 0) {
            stoppedAt = system.schedule().now();
            kernel.stop(0, kSpan);
        } else if (system.process() == 1) {
            kernel.kill(1);
            ADD_FAILURE() << "a killed process went on";
        }
    });
    ASSERT_EQ(schedule.run(100000).outcome, SimSchedule::Outcome::Done);
    ASSERT_GE(stoppedAt, 0);
    EXPECT_EQ(ran[0][49], stoppedAt);
    EXPECT_GE(ran[0][50], stoppedAt + kSpan);
    EXPECT_EQ(ran[0].size(), 400u);
    const auto during = std::count_if(ran[2].begin(), ran[2].end(),
                                      [&](long step) { return step > stoppedAt && step < stoppedAt + kSpan; });
    EXPECT_GT(during, kSpan / 4) << "the others went on";
    EXPECT_EQ(ran[1].size(), 50u);
    EXPECT_FALSE(wentOn);
    EXPECT_EQ(kernel.process(1).state, SimProcess::State::Killed);
    EXPECT_EQ(kernel.process(1).charge, 0u);
    EXPECT_EQ(kernel.process(2).state, SimProcess::State::Ended);
}

TEST(SimKernel, AKilledProcessLeavesItsSlotToALockButNotToAnotherNamespace)
{
    // The process whose slot is read starts in the first namespace; the reader, and a process
    // that starts after in the reader's namespace, read it after it ended.
    struct Case
    {
        const char *what;
        bool locksRefused, killed, readerOfItsNamespace;
        bool letGo;    // its owner word 0
        bool lives;    // as the reader tells it, where not let go
        bool takenAgain;
    };
    const Case cases[] = {
        {"killed, a lock", false, true, false, false, false, true},
        {"killed, lockless, its namespace", true, true, true, false, false, true},
        {"killed, lockless, another namespace", true, true, false, false, true, false},
        {"ended, a lock", false, false, false, true, false, true},
        {"ended, lockless, another namespace", true, false, false, true, false, true},
    };
    for (const Case &c : cases) {
        SimSchedule schedule(13);
        SimKernel kernel(schedule);
        kernel.addFolder("/a", 512 * kMb);
        const int space = c.readerOfItsNamespace ? 0 : kernel.addSpace(0);
        const int table = c.locksRefused ? kernel.addTable("nfs", true) : 0;
        // Opened outside the run, where nothing runs beside the test.
        const auto open = [&kernel](int process) {
            SimSystem &system = kernel.system(process);
            return system.openGroups(system.group(), "");
        };
        const int reader = kernel.start({.name = "reader", .folder = "/a", .space = space, .table = table});
        const int owner = kernel.start({.name = "owner", .folder = "/a", .table = table});
        const auto readerGroups = open(reader);
        const auto ownerGroups = open(owner);
        const int place = ownerGroups->table().ownPlace();
        ASSERT_GE(place, 0) << c.what;
        if (c.killed)
            kernel.kill(owner);
        else
            kernel.end(owner);
        const gb::MemoryTableSlot &slot = kernel.tableFile(table, place / kSlots)->processes[place % kSlots];
        const uint64_t word = slot.owner.load();
        EXPECT_EQ(word == 0, c.letGo) << c.what;
        if (word != 0) {
            const uint64_t boot[2] = {slot.boot[0].load(), slot.boot[1].load()};
            EXPECT_EQ(readerGroups->table().owner(place / kSlots, place % kSlots, word, slot.started.load(), slot.space.load(),
                                                  boot) != gb::SlotOwner::Ended,
                      c.lives)
                << c.what;
        }
        const int next = kernel.start({.name = "next", .folder = "/a", .space = space, .table = table});
        EXPECT_EQ(open(next)->table().ownPlace() == place, c.takenAgain) << c.what;
    }
}

TEST(SimKernel, ATableWhoseSlotsAreAllTakenGrowsAFile)
{
    SimSchedule schedule(23);
    SimKernel kernel(schedule);
    std::vector<std::unique_ptr<gb::GroupReadings>> opened;
    for (int p = 0; p <= kSlots; ++p) {
        SimSystem &system = kernel.system(kernel.start({.name = "p" + std::to_string(p)}));
        opened.push_back(system.openGroups(system.group(), ""));
    }
    gb::SharedSlots &last = opened.back()->table();
    EXPECT_EQ(last.ownPlace(), kSlots);
    EXPECT_EQ(last.files(), 2);
    EXPECT_EQ(opened.front()->table().files(), 2);
    ASSERT_NE(last.file(1), nullptr);
    EXPECT_EQ(last.file(1)->mark.load(), 0x676c696d6d657262u);
    EXPECT_TRUE(last.counted());
    kernel.setFileReadable(0, 1, false);
    EXPECT_EQ(opened.front()->table().file(1), nullptr);
    EXPECT_TRUE(opened.front()->table().seen());
    EXPECT_FALSE(opened.front()->table().counted());
}

TEST(SimKernel, AFolderPastItsLimitIsFoundAfterTheStep)
{
    // Each process charges `more` in a step of its own, after it started with its own memory.
    struct Process
    {
        const char *folder;
        size_t own, more;
    };
    struct Case
    {
        const char *what;
        std::vector<std::pair<const char *, size_t>> limits;
        std::vector<Process> processes;
        size_t other; // in the first folder
        const char *past; // nullptr: none
    };
    const Case cases[] = {
        {"its own limit", {{"/a", 100 * kMb}}, {{"/a", 60 * kMb, 50 * kMb}}, 0, "/a"},
        {"to its limit exactly", {{"/a", 100 * kMb}}, {{"/a", 60 * kMb, 40 * kMb}}, 0, nullptr},
        {"a parent's limit filled by a sibling folder",
         {{"/a", 200 * kMb}, {"/a/b", 150 * kMb}, {"/a/c", 150 * kMb}},
         {{"/a/b", 100 * kMb, 0}, {"/a/c", 90 * kMb, 20 * kMb}},
         0,
         "/a"},
        {"memory the program does not take", {{"/a", 100 * kMb}, {"/a/b", 0}}, {{"/a/b", 50 * kMb, 0}}, 60 * kMb, "/a"},
    };
    for (const Case &c : cases) {
        SimSchedule schedule(17);
        SimKernel kernel(schedule);
        for (const auto &[folder, limit] : c.limits)
            kernel.addFolder(folder, limit);
        kernel.setOther(c.limits.front().first, c.other);
        for (const Process &p : c.processes)
            kernel.start({.name = p.folder, .folder = p.folder, .own = p.own}, [more = p.more](SimSystem &system) {
                system.schedule().yield();
                system.kernel().charge(system.process(), more);
                system.schedule().yield();
            });
        const SimSchedule::Result result = schedule.run(1000);
        const SimKernel::PastLimit &past = kernel.pastLimit();
        if (!c.past) {
            EXPECT_EQ(result.outcome, SimSchedule::Outcome::Done) << c.what << ": " << result.what;
            continue;
        }
        EXPECT_EQ(result.outcome, SimSchedule::Outcome::Failed) << c.what;
        EXPECT_EQ(past.folder, c.past) << c.what;
        EXPECT_GT(past.held, past.limit) << c.what;
        EXPECT_EQ(past.step, result.steps) << c.what;
        EXPECT_NE(result.what.find(std::string(c.past) + " holds"), std::string::npos) << result.what;
    }
}

TEST(SimSystem, ReadsItsGroupsItsFolderListsAndTheCopiesBeforeIt)
{
    SimSchedule schedule(19);
    SimKernel kernel(schedule);
    kernel.addFolder("/a", 1024 * kMb);
    kernel.addFolder("/a/b", 512 * kMb);
    const int inner = kernel.addSpace(0), sibling = kernel.addSpace(0);
    // Pids: 1000 on in the first namespace, 1 on in each other.
    kernel.start({.name = "early", .folder = "/a", .space = sibling, .own = 40 * kMb});
    const int elder = kernel.start({.name = "elder", .folder = "/a/b", .space = inner, .own = 20 * kMb});
    const int copy = kernel.start({.name = "copy", .folder = "/a/b/c", .space = inner, .own = 30 * kMb});
    kernel.start({.name = "tool", .folder = "/a/b", .own = 5 * kMb, .program = false});

    SimSystem &system = kernel.system(copy);
    const gb::MemoryGroup group = system.group();
    ASSERT_EQ(group.limited.size(), 2u);
    EXPECT_EQ(group.limited[0].folder, "/a/b");
    EXPECT_EQ(group.limited[1].folder, "/a");
    EXPECT_EQ(group.limit, 512 * kMb);
    EXPECT_EQ(group.folder, "/a/b");
    EXPECT_EQ(system.limits().resident, 512 * kMb);

    const auto readings = system.openGroups(group, "");
    size_t held = 0;
    ASSERT_TRUE(readings->held(0, held));
    EXPECT_EQ(held, 55 * kMb);
    kernel.setOther("/a", 100 * kMb);
    ASSERT_TRUE(readings->held(1, held));
    EXPECT_EQ(held, 195 * kMb);
    kernel.setStatReadable("/a", false);
    EXPECT_FALSE(readings->held(1, held));

    EXPECT_EQ(kernel.members("/a", 0), (std::vector<int>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(kernel.members("/a", 0, true), (std::vector<int>{1000, 1001, 1002}));
    EXPECT_EQ(kernel.members("/a", inner), (std::vector<int>{1, 2}));
    EXPECT_EQ(kernel.members("/a", sibling), (std::vector<int>{1}));
    EXPECT_EQ(kernel.members("/a/b", 0), (std::vector<int>{1001, 1002, 1003}));

    // "early" started first, in a namespace this one does not see; "elder" in its own.
    const auto first = [&readings] {
        const std::vector<gb::ProgramCopy> copies = readings->copies();
        const auto self = std::find_if(copies.begin(), copies.end(), [](const gb::ProgramCopy &c) { return c.self; });
        return std::none_of(copies.begin(), copies.end(), [&](const gb::ProgramCopy &c) { return !c.self && c.started < self->started; });
    };
    EXPECT_FALSE(first());
    kernel.end(elder);
    EXPECT_TRUE(first());
    EXPECT_EQ(kernel.members("/a", inner), (std::vector<int>{2}));

    // A process that found no table has one of no file: it counts no other, none counts it.
    SimSystem &lone = kernel.system(kernel.start({.name = "lone", .folder = "/a", .table = -1}));
    const auto alone = lone.openGroups(lone.group(), "");
    gb::SharedSlots &slots = alone->table();
    EXPECT_EQ(slots.own(), nullptr);
    EXPECT_EQ(slots.ownPlace(), -1);
    EXPECT_EQ(slots.files(), 0);
    EXPECT_TRUE(slots.intact());
    EXPECT_FALSE(slots.seen());
    EXPECT_FALSE(slots.counted());
}

namespace {

// A toy of the rule between copies, over the system as the core stands on it: a large block is
// claimed in the copy's slot first (taking), then the others' claims and the group's
// memory.stat are read, in that order, so that a part charged between the two reads is
// counted twice rather than missed; where they leave no room, the claim is withdrawn and the
// take waits 20 ms, or until a block of its own copy is let go.
class ToyCopy
{
public:
    explicit ToyCopy(SimSystem &system)
        : mSystem(system)
        , mGroup(system.group())
        , mReadings(system.openGroups(mGroup, ""))
    {
    }

    char *take(size_t bytes)
    {
        gb::SharedSlots &slots = mReadings->table();
        gb::MemoryTableSlot *own = slots.own();
        mSystem.lock();
        for (;;) {
            own->taking.fetch_add(bytes);
            mSystem.reached(gb::MemoryPoint::Taking);
            size_t others = 0;
            for (int f = 0; f < slots.files(); ++f)
                for (int i = 0; i < kSlots; ++i) {
                    const gb::MemoryTableSlot &slot = slots.file(f)->processes[i];
                    const uint64_t owner = slot.owner.load();
                    const uint64_t boot[2] = {slot.boot[0].load(), slot.boot[1].load()};
                    if (&slot != own && (owner & gb::kSlotReady)
                        && slots.owner(f, i, owner, slot.started.load(), slot.space.load(), boot) != gb::SlotOwner::Ended)
                        others += slot.taking.load();
                }
            mSystem.reached(gb::MemoryPoint::SlotRead);
            size_t held = 0;
            if (mReadings->held(0, held) && held + others + own->taking.load() <= mGroup.limit)
                break;
            own->taking.fetch_sub(bytes);
            mSystem.reached(gb::MemoryPoint::Withdrawn);
            mSystem.wait(20ms);
        }
        mSystem.unlock();
        char *block = static_cast<char *>(mSystem.mapLarge(bytes));
        for (size_t done = 0; done < bytes; done += kPart) {
            const size_t part = std::min(kPart, bytes - done);
            mSystem.chargeLarge(block + done, part);
            own->taking.fetch_sub(part);
        }
        return block;
    }

    void give(char *block, size_t bytes)
    {
        mSystem.unmapLarge(block, bytes);
        mSystem.lock();
        mSystem.notifyAll();
        mSystem.unlock();
    }

private:
    static constexpr size_t kPart = 32 * kMb;
    SimSystem &mSystem;
    const gb::MemoryGroup mGroup;
    const std::unique_ptr<gb::GroupReadings> mReadings;
};

} // namespace

TEST(SimSystem, ToyCopiesShareTheirGroupWithinItsLimit)
{
    // Copies of two threads, each taking blocks of up to two fifths of a group, holding each a
    // while; now and then one stopped or killed while it takes, or killed as it leaves.
    constexpr int kSchedules = 60;
    int taken = 0, killed = 0;
    for (uint64_t seed = 1; seed <= kSchedules; ++seed) {
        SimSchedule schedule(seed);
        SimKernel kernel(schedule);
        kernel.addFolder("/g", 512 * kMb);
        const int copies = int(schedule.draw(2, 4));
        for (int c = 0; c < copies; ++c)
            kernel.start({.name = "copy " + std::to_string(c), .folder = "/g", .own = 30 * kMb}, [&taken](SimSystem &system) {
                SimSchedule &schedule = system.schedule();
                ToyCopy copy(system);
                std::vector<int> threads;
                for (int t = 0; t < 2; ++t)
                    threads.push_back(system.spawn([&] {
                        for (int b = 0; b < 3; ++b) {
                            const size_t bytes = size_t(schedule.draw(40, 200)) * kMb;
                            char *block = copy.take(bytes);
                            ++taken;
                            schedule.sleepFor(long(schedule.draw(10, 200)));
                            copy.give(block, bytes);
                        }
                    }));
                for (const int thread : threads)
                    schedule.join(thread);
            });
        // Killed as it leaves, its slot stays all the same.
        kernel.onPoint([&](SimSystem &system, gb::MemoryPoint point) {
            if (point == gb::MemoryPoint::Taking && schedule.chance(0.02))
                system.kernel().stop(system.process(), long(schedule.draw(50, 500)));
            else if (schedule.chance(point == gb::MemoryPoint::Leaving  ? 0.05
                                     : point == gb::MemoryPoint::Taking ? 0.005
                                                                        : 0)) {
                ++killed;
                system.kernel().kill(system.process());
            }
        });
        const int killedBefore = killed;
        const SimSchedule::Result result = schedule.run(200000);
        ASSERT_EQ(result.outcome, SimSchedule::Outcome::Done) << "seed " << seed << ": " << result.what;
        // Every copy let its slot go but those killed.
        int owned = 0;
        for (const gb::MemoryTableSlot &slot : kernel.tableFile(0, 0)->processes)
            owned += slot.owner.load() != 0;
        EXPECT_EQ(owned, killed - killedBefore) << "seed " << seed;
    }
    EXPECT_GT(taken, kSchedules * 10);
    EXPECT_GT(killed, 0);
}

TEST(SimSchedule, SwitchRate)
{
    // Threads that only yield: the cost of a step of the schedule itself, two switches of
    // stack and a pick among them, printed for each way of switching and for a few threads and
    // as many as a simulation of eight copies has.
    for (const auto switching : {SimSchedule::Switching::Fast, SimSchedule::Switching::Ucontext})
        for (const int threads : {2, 32}) {
            SimSchedule schedule(1, switching);
            if (switching == SimSchedule::Switching::Fast && !schedule.fast()) {
                std::printf("fast switching: not in this build\n");
                break;
            }
            const long picks = switching == SimSchedule::Switching::Fast && !gbtest::kSanitized ? 2000000 : 200000;
            const int group = schedule.addGroup("yields");
            schedule.spawn(group, [&] {
                std::vector<int> others;
                for (int t = 1; t < threads; ++t)
                    others.push_back(schedule.spawn(group, [&] {
                        for (long i = 0; i < picks / threads; ++i)
                            schedule.yield();
                    }));
                for (long i = 0; i < picks / threads; ++i)
                    schedule.yield();
                for (const int other : others)
                    schedule.join(other);
            });
            const auto start = std::chrono::steady_clock::now();
            ASSERT_EQ(schedule.run(SimSchedule::kNever).outcome, SimSchedule::Outcome::Done);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%s switching, %d threads: %ld switches in %.3f s, %.1f million a second\n",
                        switching == SimSchedule::Switching::Fast ? "fast" : "ucontext", threads, schedule.switches(),
                        seconds, double(schedule.switches()) / seconds / 1e6);
        }
}
