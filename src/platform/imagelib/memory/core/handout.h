#pragma once

#include "platform/imagelib/memory/core/itemmaking.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/core/memorysystem.h"
#include "platform/imagelib/memory/core/memorytypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gb {

// The items of a run over many files as they are handed out to the threads that make them
// within their rooms (OrderedWork, orderedwork.h, says what a run sees of it): which item goes
// next, the room finished results keep until the owner takes them, the results let go where
// the process gives way to another of the program, and the making of each item, made again
// where its take gave way. The owner's thread moves the reach and waits for the item it takes;
// runners on worker threads (post) make items while there are any to make. All of it under one
// lock of the system's (MemorySystem::newLock()), so that the simulation of the program's
// processes runs it as the program does.
class HandOut
{
public:
    // What a run gives to make its items. work(i) makes item i, refuse(i) says that it was
    // refused (it could not be made even alone); bytes(i) and pictures(i) what its result holds
    // (OrderedWork::holdsBytes()); cost(i) its count made again; letGo(i) frees its result, to be
    // made again (OrderedWork::makeAgainWhenGivenWay()); making() makes what checks item i's
    // file while it is made (CountedItem; by default none is checked); post() runs a runner on a
    // worker thread.
    struct Run
    {
        std::function<void(int)> work, refuse;
        std::function<size_t(int)> bytes, pictures;
        std::function<MemoryCost(int)> cost;
        std::function<void(int)> letGo;
        std::function<std::unique_ptr<ItemMaking>(int index, const MemoryCost &count, std::optional<MemoryAdmission::Grant> room,
                                                  const std::atomic<bool> *calledOff, std::function<void(size_t)> waits)>
            making;
        std::function<void(std::function<void()>)> post;
        // Told under the lock as item i starts (the room it was handed out with) and ends, for
        // a run's timeline.
        std::function<void(int, size_t)> started;
        std::function<void(int)> finished;
        // Told as items [from, to) come within reach, on the owner's thread.
        std::function<void(int, int)> handedOut;
    };

    HandOut(MemoryAdmission &admission, int count, int threads, Run run);
    ~HandOut();
    HandOut(const HandOut &) = delete;
    HandOut &operator=(const HandOut &) = delete;

    int count() const { return mCount; }
    int threads() const { return mThreads; }
    MemoryAdmission &admission() const { return mAdmission; }
    // The call-off of the items in flight: set once the run stops, read by their decoders.
    const std::atomic<bool> &cancelled() const { return mCancelled; }

    // The items are made within their rooms (costsMemory), and made again where they gave way
    // (makeAgainWhenGivenWay()), whose results are then let go where the process gives way;
    // set before the first take.
    void costed(bool costed);
    // keepsResults: its finished results may be let go (Run::letGo frees them).
    void makeAgain(bool keepsResults);
    // Lets the admission forget the results it may let go: before the run's own data goes
    // (letGo() frees them), while runners may still be in flight. The run calls it; the
    // hand-out, which its last runner may drop long after, does not.
    void forgetResults();

    // Reads the weights and costs of items [from, to), before they come within reach (no lock
    // held: no runner reads them yet), and marks those refused: an item whose room could not
    // be had even alone under the process's memory limits (MemoryAdmission::fitsAlone()), when
    // refusing is asked. The one place that decides it, for every path an item is made by.
    void readItems(int from, int to, const std::function<int64_t(int)> &weight, const std::function<MemoryCost(int)> &cost,
                   bool refusing);

    // The owner's take of item `index` (OrderedWork::take(), where items are made on workers):
    // the reach moved up to `ahead` items past it, the weights and costs of the items coming
    // within it read a few at a time (readItems()) and each few handed out at once, so that the
    // workers start on the first while the owner reads the rest; then a wait for item index,
    // serve() called at least every few milliseconds (false: aborted, and the run cancelled).
    // Whether it was made (false: the run stopped first, and the item may still be in the
    // making: nothing of it may be touched until the hand-out is dropped).
    bool take(int index, int ahead, const std::function<int64_t(int)> &weight, const std::function<MemoryCost(int)> &cost,
              bool refusing, const std::function<bool()> &serve);
    // Its steps: items up to `to` within reach, the owner taking index (false where the run
    // stopped): the results before it keep nothing from now on, and runners are added for
    // what can go now.
    bool handOut(int index, int to);
    int reach() const;
    // Waits for item index, at most `most`: whether it is made or the run stopped; where not,
    // runners are added for what may go since (a runner that found nothing light enough has
    // left; an item that ended since may have made room for what it passed over).
    bool waitFor(int index, std::chrono::microseconds most);
    bool made(int index) const;
    bool stopped() const;
    // Hands out nothing more, calls off the items in flight and gives back what finished
    // results keep, without waiting.
    void cancel();
    // Whether no item is in the making; the same after a wait, at most `most`, while one is.
    bool idle() const;
    bool waitIdle(std::chrono::microseconds most);

    // For one thread, where the owner makes item index itself: whether it is to be made (not
    // made or taken yet, the run not stopped), marked as in the making; and its end.
    bool startHere(int index);
    void endHere(int index);
    bool tooLarge(int index) const { return mTooLarge[size_t(index)] != 0; }
    // Its weight, as readItems() read it.
    int64_t weight(int index) const { return mWeight[size_t(index)]; }
    // Item index's count as its making checks it: its file, none where it is not costed.
    MemoryCost countOf(int index) const;

    // Runs one runner: makes items while choose() gives it any, then leaves. A runner that
    // starts after the run stopped touches no work at all: the owner's data it refers to may
    // be gone by then. Static: a runner holds the hand-out it was posted for.
    static void runItems(const std::shared_ptr<HandOut> &self);

private:
    enum ItemState : char { Waiting, Running, Done };
    // Tells the calling thread (a worker) why item index was refused at its count, for the run's
    // log (takeMemoryRefusal()): the owner's thread decided it.
    void tellRefusal(int index) const { mAdmission.system().thread().refusal = mRefusals[size_t(index)]; }
    class Locked;
    bool awaitedWaits() const { return mAwaited >= 0 && mAwaited < mReach && mState[size_t(mAwaited)] == Waiting; }
    size_t roomOf(int k) const { return mCosted && !mTooLarge[size_t(k)] ? mMemory[size_t(k)] : 0; }
    int choose(int most, MemoryAdmission::Grant *grant);
    void settleKept();
    void keep(int index, MemoryAdmission::Grant kept);
    size_t letResultsGo(size_t most);
    void addRunners();

    MemoryAdmission &mAdmission;
    const std::unique_ptr<MemorySystem::Lock> mLock; // the lock, and an item ended or a runner left
    Run mRun;
    std::weak_ptr<HandOut> mSelf;
    friend std::shared_ptr<HandOut> makeHandOut(MemoryAdmission &, int, int, HandOut::Run);
    int mCount = 0;
    int mThreads = 0;   // at most this many runners at once
    int mReach = 0;     // items [0, reach) may be handed out
    int mTaken = 0;     // the owner is done with the items before this one
    int mAwaited = -1;  // the item the owner waits for
    int mRunners = 0;   // queued or running, not yet left
    int mBusy = 0;      // items being worked on
    bool mStopped = false;
    // Set with stopped: the items in flight are called off, their decoders stop early.
    // Read by the workers without the lock.
    std::atomic<bool> mCancelled{false};
    std::vector<char> mState;
    std::vector<int64_t> mWeight;
    // What each item asks of the budget (MemoryAdmission::asked()): its room.
    std::vector<size_t> mMemory;
    // Each item's count as made, both its figures and the file its room was counted from: its
    // decode counts another one found there by then again (CountedItem).
    std::vector<MemoryCost> mCounts;
    bool mCosted = false; // items are made within their room
    // Items whose room could not be had even alone under the process's memory limit: they
    // are not made, refuse(i) says so in their result.
    std::vector<char> mTooLarge;
    // Why each of those was refused, as the count read the room (tellRefusal()).
    std::vector<MemoryThread::Figures> mRefusals;
    // Items that did not fit alone as they were counted while the program's other processes had
    // work of their own: their turn comes once they fit (MemoryAdmission::fitsAloneInTurn()).
    std::vector<char> mDeferred;
    bool mMakeAgain = false;
    int mKeeper = 0; // its token among the admission's keepers of results (0: none)
    // Results were let go for the item the owner waits for: none is made ahead of it again
    // until it has its room, or the owner has taken it (they would be let go again).
    bool mHoldAhead = false;
    // The item the owner waits for went out without its room, and its worker waits for it.
    std::vector<char> mWaitsForRoom;
    // The room a finished item keeps till taken (keep()); those before mKeptFrom are given back.
    std::vector<MemoryAdmission::Grant> mRoomKept;
    int mKeptFrom = 0;
    std::vector<size_t> mLargestBefore; // choose()'s scratch
    std::vector<int> mCandidates;       // choose()'s scratch, kept to spare an allocation a pick
};

// A hand-out of `count` items to at most `threads` runners, over the admission's system.
std::shared_ptr<HandOut> makeHandOut(MemoryAdmission &admission, int count, int threads, HandOut::Run run);

} // namespace gb
