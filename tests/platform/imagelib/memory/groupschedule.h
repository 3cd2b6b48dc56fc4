#pragma once

// The program's processes ("copies") in one memory group as a simulation: each a batch whose
// items are made on worker threads within the room its admission grants them, their results
// kept until its owner writes them in list order (with a question open now and then), all
// sharing one table, under a schedule a seed draws. Every step of the protocol between them
// (a claim, a read of the table, a read of memory.stat, a decision, a take, a publication, a
// withdrawal) is a step of its own, so that any other thread of any copy may go between two of
// them; the 20 ms a wait looks again after is a number of steps. Every decision is the
// program's own (GroupView: the counts, the checks, whether a take waits, gives way or is
// refused); the steps around them follow the admission (memoryadmission.cpp), the large
// blocks (largememory.cpp) and the ordered work (orderedwork.cpp). The kernel is a sum:
// memory.stat is what every copy has touched.
//
// What each schedule must keep, checked as it runs:
//   - nothing passes the limit: what the copies have touched stays within it (else the kernel
//     would kill);
//   - no copy waits for ever: every run ends, and some item is made, written or refused
//     within a bounded number of steps of the one before (no cycle of waits, no livelock);
//   - a picture is refused "Out of memory" only where it does not fit the group even beside
//     the others idle (their own memory alone), with its own copy's part and results kept as
//     that copy's admission counts them;
//   - no memory is counted twice: what a check counts of another copy that stands still is no
//     more than what its items were granted and have not touched as blocks, with the margin
//     for what they take unchecked.

#include "platform/imagelib/memory/groupview.h"

#include "fibers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace gbtest {

class GroupSchedule
{
public:
    // The schedule of seed; trace: every step is written to the standard output.
    GroupSchedule(uint64_t seed, bool trace);
    // What a schedule may find: memory past the limit, copies that wait for ever, a refusal of
    // what fits beside the others idle, memory counted twice.
    enum Fault { PastTheLimit, WaitsForEver, RefusedWhatFits, CountedTwice, kFaults };
    static const char *faultName(Fault fault);
    // Runs it to its end (or to a fault that ends it: memory past the limit, a wait for
    // ever): empty where every property held, else what failed first.
    std::string run();
    // Whether it found that fault.
    bool found(Fault fault) const { return !mFound[fault].empty(); }
    // What it was made of, for the report of a failure.
    std::string describe() const;

    // Steps taken, and how many copies, items and refusals it had.
    long steps() const { return mNow; }

private:
    static constexpr size_t kMb = size_t(1) << 20;

    enum class ItemState { Pending, Handed, Done, Written };
    struct Item
    {
        size_t room = 0;    // its count: the most it holds
        size_t picture = 0; // a large block, checked
        size_t codec = 0;   // a codec's own buffer, taken unchecked within the room
        size_t draw = 0;    // what the count missed: drawn past the room, then taken unchecked
        size_t result = 0;  // its encoded output, kept until written
        long question = 0; // steps its owner's question stays open before it is written
        ItemState state = ItemState::Pending;
        bool tooLarge = false, waitsForRoom = false;
        int madeAgain = 0;
        size_t kept = 0; // what its result keeps until the owner's next take
    };
    struct Slot
    {
        bool live = false;
        size_t held = 0, kept = 0, large = 0, asking = 0, taking = 0, wanting = 0;
        int items = 0, waiting = 0, asks = 0, takes = 0;
    };
    struct Waiter
    {
        size_t bytes = 0, passedBy = 0;
    };
    struct Copy
    {
        int number = 0;
        size_t baseline = 0;
        int threads = 2;
        std::vector<Item> items;
        long startAt = 0, killAt = -1, stopAt = 0, stopFor = 0;
        bool started = false, ended = false, killed = false;
        // Its admission (MemoryAdmission::State).
        size_t held = 0, kept = 0, room = 0, budget = 0, before = 0, apart = 0;
        int making = 0, drawsWaiting = 0, asksWaiting = 0, takesWaiting = 0;
        size_t asksWanting = 0;
        long shortfalls = 0;
        size_t othersGranted = 0, othersDecided = 0, othersStaying = 0;
        bool othersTakeBelow = false;
        std::deque<Waiter *> queue;
        long changes = 0; // its condition variable: each notify adds one
        bool admissionLocked = false, runLocked = false;
        // What it holds: all it has touched (its own memory among it), its large blocks
        // (counted held; the part not yet charged), those being allocated, and what its items
        // took unchecked.
        size_t touched = 0, large = 0, uncharged = 0, allocating = 0, unchecked = 0;
        Slot slot; // as the others read it
        // The others' own memory as its last read found them, and its last read of the room.
        size_t othersOwnRead = 0, othersOwnAtRoom = 0;
        // Its run (OrderedWork): the item the owner waits for and when its question ends.
        int awaited = 0;
        bool handedOut = false, holdAhead = false;
        std::vector<std::unique_ptr<Fiber>> fibers;
    };
    // What a worker thread of a copy makes now (its thread-locals).
    struct Making
    {
        int index = -1;
        size_t room = 0, free = 0; // the item's room (with what was drawn past it), not drawn
        bool gaveWay = false;
    };

    // The table and memory.stat as copy c reads them; own: its own pages, read before.
    gb::GroupView::Others othersOf(const Copy &c);
    size_t charged() const;
    // Whether copy c's own memory fits the group as it starts (the program's start takes it
    // unchecked: the schedule starts it later where it would not).
    bool startFits(Copy &c);
    size_t othersOwn(const Copy &c) const;
    bool stopped(const Copy &c) const;
    // alone: as the room reads them (MemoryGroups::Count::Alone), else as a take does.
    Co readView(Copy &c, Fiber &f, size_t own, bool alone, gb::GroupView &view);

    // The admission's steps.
    void share(Copy &c);
    void notify(Copy &c) { ++c.changes; }
    Co lock(Fiber &f, bool &locked);
    Co aloneRoom(Copy &c, Fiber &f);
    Co readOthers(Copy &c, Fiber &f);
    bool mayGo(const Copy &c, const Waiter &me, size_t others) const;
    Co admit(Copy &c, Fiber &f, size_t bytes);
    Co tryAdmit(Copy &c, Fiber &f, size_t bytes, size_t leave);
    Co waitForOthers(Copy &c, Fiber &f, gb::GroupView::Wait who);
    // A take's wait (MemoryAdmission::TakeWait).
    struct TakeWait
    {
        bool published = false, roomRead = false;
    };
    // Whether a take that found `room` looks again (waits, its wait published first), or gives
    // way or is refused (MemoryAdmission::waitForOtherItems()).
    Co waitsFor(Copy &c, Fiber &f, Making &m, gb::GroupView::Room room, TakeWait &wait, bool &again);
    void letResultsGo(Copy &c, size_t most = SIZE_MAX);
    Co drawPastBudget(Copy &c, Fiber &f, Making &m, size_t lacking);
    Co allocateLarge(Copy &c, Fiber &f, Making &m, size_t bytes);
    void endItem(Copy &c, Making &m, size_t keep);

    // The run's steps.
    Co work(Copy &c, Fiber &f, Making &m);
    Co runner(Copy &c, Fiber &f);
    Co owner(Copy &c, Fiber &f);
    void end(Copy &c, bool killed);

    // The properties.
    void fail(Fault fault, const std::string &what);
    void checkCount(const Copy &c, const gb::OtherSlot &slot);
    void refused(const Copy &c, const Item &item, const char *where);
    void progress() { mProgress = mNow; }
    void say(const Copy &c, const char *what, size_t bytes = 0);
    // The figures of a decision, in the trace.
    void figures(const char *format, ...) __attribute__((format(printf, 2, 3)));

    std::mt19937_64 mRng;
    bool mTrace;
    size_t mLimit = 0;
    std::vector<std::unique_ptr<Copy>> mCopies;
    long mNow = 0, mProgress = 0;
    std::string mFailure, mFound[kFaults];
    long mRefusals = 0, mResultsLetGo = 0;
};

} // namespace gbtest
