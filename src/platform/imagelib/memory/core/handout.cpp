#include "platform/imagelib/memory/core/handout.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace gb {

// The hand-out's lock, for std::unique_lock.
class HandOut::Locked
{
public:
    explicit Locked(MemorySystem::Lock &lock) : mLock(lock) {}
    void lock() { mLock.lock(); }
    void unlock() { mLock.unlock(); }

private:
    MemorySystem::Lock &mLock;
};

std::shared_ptr<HandOut> makeHandOut(MemoryAdmission &admission, int count, int threads, HandOut::Run run)
{
    auto made = std::make_shared<HandOut>(admission, count, threads, std::move(run));
    made->mSelf = made;
    return made;
}

HandOut::HandOut(MemoryAdmission &admission, int count, int threads, Run run)
    : mAdmission(admission)
    , mLock(admission.system().newLock())
    , mRun(std::move(run))
    , mCount(std::max(0, count))
    , mThreads(std::max(1, threads))
{
    mState.assign(size_t(mCount), Waiting);
    mWeight.assign(size_t(mCount), 0);
    mMemory.assign(size_t(mCount), 0);
    mCounts.assign(size_t(mCount), MemoryCost());
    mTooLarge.assign(size_t(mCount), 0);
    mRefusals.assign(size_t(mCount), MemoryThread::Figures());
    mDeferred.assign(size_t(mCount), 0);
    mWaitsForRoom.assign(size_t(mCount), 0);
    mRoomKept.resize(size_t(mCount));
    if (!mRun.making)
        mRun.making = [](int, const MemoryCost &, std::optional<MemoryAdmission::Grant> room, const std::atomic<bool> *calledOff,
                         std::function<void(size_t)> waits) {
            return std::make_unique<ItemMaking>(std::move(room), calledOff, std::move(waits));
        };
}

HandOut::~HandOut() = default;

void HandOut::costed(bool costed)
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    mCosted = costed;
}

void HandOut::makeAgain(bool keepsResults)
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    mMakeAgain = true;
    if (keepsResults && mRun.letGo && !mKeeper)
        mKeeper = mAdmission.addResultsKeeper([this](size_t most) { return letResultsGo(most); });
}

void HandOut::forgetResults()
{
    if (const int keeper = std::exchange(mKeeper, 0))
        mAdmission.removeResultsKeeper(keeper);
}

void HandOut::readItems(int from, int to, const std::function<int64_t(int)> &weight,
                        const std::function<MemoryCost(int)> &cost, bool refusing)
{
    MemoryAdmission::AloneRoom alone = cost && refusing ? mAdmission.aloneRoom() : MemoryAdmission::AloneRoom{};
    for (int k = from; k < to; ++k) {
        if (weight)
            mWeight[size_t(k)] = weight(k);
        if (cost) {
            MemoryCost counted = cost(k);
            counted.recount.reset();
            mMemory[size_t(k)] = mAdmission.asked(counted);
            mCounts[size_t(k)] = counted;
            // Not refused on one reading of the room: the program's other processes may have
            // taken and let go of room while it was read (their table and the groups' charge
            // are read one after the other), and a block of this process charged between its
            // own reading and the groups' counts there as another's. Read again for each item
            // that does not fit, the few that are that large.
            // Nor on a reading during which the process's own items touched more of their rooms
            // (MemoryAdmission::aloneRoomFor()).
            bool touched = false;
            if (refusing && !alone.fits(counted))
                alone = mAdmission.aloneRoomFor(counted, &touched);
            // Not while the program's other processes have work of their own: what they hold
            // beyond what they publish ends with it, and the item waits its turn instead, before
            // it holds anything (runItems()); nor while its own were still touched as it was
            // read: its turn reads it again.
            mTooLarge[size_t(k)] = !alone.fits(counted) && !alone.othersAtWork && !touched;
            mDeferred[size_t(k)] = !alone.fits(counted) && (alone.othersAtWork || touched);
            if (mAdmission.system().traced()) {
                char text[96];
                std::snprintf(text, sizeof text, "item %d, room %zu MB, others at work %d", k, alone.least() >> 20,
                              int(alone.othersAtWork));
                mAdmission.system().trace("counted", mMemory[size_t(k)], text);
            }
            if (mTooLarge[size_t(k)]) {
                // Told on this thread as it is decided, as every refusal is (a run of one thread
                // says so here), and kept for the worker that says so (tellRefusal()).
                mAdmission.system().thread().refusal = mRefusals[size_t(k)] = alone.refusalOf(mMemory[size_t(k)]);
                mAdmission.system().reached(MemoryPoint::Refused);
            }
        }
    }
}

MemoryCost HandOut::countOf(int k) const
{
    return mCosted ? mCounts[size_t(k)] : MemoryCost(mMemory[size_t(k)]);
}

int HandOut::choose(int most, MemoryAdmission::Grant *grant)
{
    // The one place that decides what goes: walks the items that could be handed out now, in
    // the order they would go (the one the owner waits for, then the heaviest within reach, the
    // earliest of equals). An item goes when the admission grants its room beside what is held,
    // leaving the room of the largest item before it still to be made: that one may have to run
    // alone, beside what this one's result keeps until the owner has taken both, so it never
    // finds its room taken by results made after it. The item the owner waits for goes whether
    // or not its room can be had now, and its worker then waits for the room before it starts,
    // so a worker never sits waiting for room while a lighter item could be made. Items that
    // take no room, and items refused, go at once; no more go than the run has threads.
    // Counting (grant null): how many would go now, up to `most`, each counted beside those
    // before it. Taking: the first whose room is granted now (held in *grant), or -1.
    if (mStopped || (!grant && most <= 0))
        return grant ? -1 : 0;
    mCandidates.clear();
    if (awaitedWaits())
        mCandidates.push_back(mAwaited);
    const size_t first = mCandidates.size();
    for (int k = mTaken; k < mReach && !mHoldAhead; ++k)
        if (mState[size_t(k)] == Waiting && k != mAwaited)
            mCandidates.push_back(k);
    std::stable_sort(mCandidates.begin() + std::ptrdiff_t(first), mCandidates.end(),
                     [&](int a, int b) { return mWeight[size_t(a)] > mWeight[size_t(b)]; });
    if (mCosted) {
        mLargestBefore.assign(size_t(mReach - mTaken), 0);
        size_t largest = 0;
        for (int k = mTaken; k < mReach; ++k) {
            mLargestBefore[size_t(k - mTaken)] = largest;
            if (mState[size_t(k)] == Waiting || mWaitsForRoom[size_t(k)])
                largest = std::max(largest, roomOf(k));
        }
    }
    size_t counted = 0;
    int n = 0;
    for (const int k : mCandidates) {
        const size_t room = roomOf(k);
        if (room != 0) {
            const size_t leave = k == mAwaited ? 0 : mLargestBefore[size_t(k - mTaken)];
            if (grant)
                *grant = mAdmission.tryAdmit(room, leave);
            const bool fits = grant ? bool(*grant) : mAdmission.wouldAdmit(counted, room, leave);
            if (!fits && k != mAwaited)
                continue;
        }
        if (grant)
            return k;
        counted += room;
        if (++n >= most)
            break;
    }
    return grant ? -1 : n;
}

void HandOut::settleKept()
{
    // The one owner of the room finished results keep: item k's result keeps it while the
    // owner may still take it (k at or past `taken`, the run not stopped); each call gives back
    // the room of every other finished item. An item still running keeps nothing yet.
    const int end = mStopped ? mCount : mTaken;
    bool running = false;
    for (int k = mKeptFrom; k < end; ++k) {
        if (mState[size_t(k)] == Running) {
            running = true;
            continue;
        }
        mRoomKept[size_t(k)].reset();
        if (!running)
            mKeptFrom = k + 1;
    }
}

void HandOut::keep(int index, MemoryAdmission::Grant kept)
{
    mRoomKept[size_t(index)] = std::move(kept);
    settleKept();
}

size_t HandOut::letResultsGo(size_t most)
{
    // Where the process gives way to another (MemoryAdmission::addResultsKeeper()): the
    // finished results the owner has not reached yet are let go, the last it would write
    // first, until `most` bytes are, their bytes first and then their room, and made again in
    // their turn; none is made ahead of the item the owner waits for meanwhile. How many bytes
    // were.
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    mHoldAhead = true;
    size_t freed = 0;
    for (int k = mReach - 1; !mStopped && freed < most && k > mAwaited && k >= mTaken; --k) {
        if (mState[size_t(k)] != Done || !mRoomKept[size_t(k)])
            continue;
        freed += mRoomKept[size_t(k)].bytes();
        if (mAdmission.system().traced())
            mAdmission.system().trace("result let go", mRoomKept[size_t(k)].bytes());
        mRun.letGo(k);
        mRoomKept[size_t(k)].reset();
        mState[size_t(k)] = Waiting;
    }
    return freed;
}

void HandOut::addRunners()
{
    // A runner for each item choose() could hand out now, up to one per thread; the lock held.
    for (int more = choose(mThreads - mRunners, nullptr); more > 0; --more) {
        ++mRunners;
        mRun.post([self = mSelf.lock()] { runItems(self); });
    }
}

void HandOut::runItems(const std::shared_ptr<HandOut> &self)
{
    HandOut &s = *self;
    Locked locked(*s.mLock);
    std::unique_lock<Locked> lock(locked);
    MemoryAdmission::Grant granted;
    for (int index = s.choose(1, &granted); index >= 0; index = s.choose(1, &granted)) {
        s.mState[size_t(index)] = Running;
        ++s.mBusy;
        if (s.mRun.started)
            s.mRun.started(index, granted.bytes());
        const bool costed = s.mCosted;
        bool refused = costed && s.mTooLarge[size_t(index)];
        const bool refusedAtCount = refused;
        const bool deferred = costed && !refused && s.mDeferred[size_t(index)];
        const size_t room = s.roomOf(index);
        // The item the owner waits for goes out whether or not its room could be had: it
        // waits for it here, holding nothing, before it takes anything; called off meanwhile,
        // it is not made at all.
        bool wait = costed && !granted && room != 0;
        s.mWaitsForRoom[size_t(index)] = wait;
        lock.unlock();
        bool calledOff = false, askRefused = false;
        // One that did not fit alone as it was counted, beside others' work: its turn comes once
        // it fits, or they are idle (then it is refused), its room given back meanwhile.
        if (deferred) {
            const bool hadRoom = bool(granted);
            granted.reset();
            if (!s.mAdmission.fitsAloneInTurn(s.countOf(index), &s.mCancelled)) {
                refused = !s.mCancelled;
                calledOff = s.mCancelled;
            } else if (hadRoom) {
                granted = s.mAdmission.admit(room, &s.mCancelled);
                calledOff = !granted;
                askRefused = calledOff && !s.mCancelled;
            } else {
                wait = true;
            }
        }
        if (wait && !calledOff && !refused) {
            granted = s.mAdmission.admit(room, &s.mCancelled);
            calledOff = !granted;
            // Refused, not called off: it could not wait safely beside the program's other
            // processes (MemoryAdmission::admit()).
            askRefused = calledOff && !s.mCancelled;
            lock.lock();
            s.mWaitsForRoom[size_t(index)] = false;
            s.mHoldAhead = false;
            lock.unlock();
        }
        MemoryAdmission::Grant kept;
        {
            // A refused item reads nothing it was counted for. One whose file changed since
            // its count and waits for the room of its new count is one still to be made: the
            // items handed out after it leave that room free (choose()).
            const std::unique_ptr<ItemMaking> item = s.mRun.making(
                index, refused ? MemoryCost() : s.countOf(index),
                costed ? std::optional(std::move(granted)) : std::nullopt, &s.mCancelled, [&s, index](size_t bytes) {
                    Locked locked(*s.mLock);
                    const std::lock_guard<Locked> lock(locked);
                    if (bytes != 0)
                        s.mMemory[size_t(index)] = bytes;
                    s.mWaitsForRoom[size_t(index)] = bytes != 0;
                });
            try {
                if (refused || askRefused) {
                    // A refusal at the count was decided on the owner's thread and is told again
                    // here, where the run says so; one in its turn or at the ask was decided here.
                    if (refusedAtCount)
                        s.tellRefusal(index);
                    s.mRun.refuse(index);
                } else if (!calledOff) {
                    s.mRun.work(index);
                    // Its take gave way to another process's: made again in its turn, from
                    // nothing, as a result let go is.
                    if (s.mMakeAgain)
                        item->makeAgainWhileGivenWay([&s, index] {
                            if (s.mRun.letGo)
                                s.mRun.letGo(index);
                            s.mRun.work(index);
                        });
                }
            } catch (...) {
            }
            // What the result holds keeps its room until the owner has written it.
            kept = item->keep(costed && s.mRun.bytes ? s.mRun.bytes(index) : 0,
                              costed && s.mRun.pictures ? s.mRun.pictures(index) : 0);
        }
        lock.lock();
        --s.mBusy;
        s.mState[size_t(index)] = Done;
        s.keep(index, std::move(kept));
        if (s.mRun.finished)
            s.mRun.finished(index);
        s.mLock->notifyAll();
    }
    --s.mRunners;
    s.mLock->notifyAll();
}

bool HandOut::take(int index, int ahead, const std::function<int64_t(int)> &weight,
                   const std::function<MemoryCost(int)> &cost, bool refusing, const std::function<bool()> &serve)
{
    // Only this thread moves the reach, so the weights and costs of the items coming within it
    // are read before the workers may see them, without holding them up. Reading a cost reads
    // a file's header.
    const int reach = std::max(this->reach(), std::min(index + ahead + 1, mCount));
    const int step = std::max(4, mThreads);
    for (int from = this->reach();;) {
        const int to = std::min(reach, std::max(from + step, index + 1));
        readItems(from, to, weight, cost, refusing);
        if (mRun.handedOut)
            mRun.handedOut(from, to);
        if (!handOut(index, std::max(to, this->reach())))
            return false;
        if (to >= reach)
            break;
        from = to;
    }
    // An item's end wakes the wait at once; otherwise the owner is served every few
    // milliseconds (a window answers, and sees its Abort).
    for (;;) {
        if (!serve())
            return false;
        if (waitFor(index, std::chrono::milliseconds(5)))
            break;
    }
    return made(index);
}

bool HandOut::handOut(int index, int to)
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    if (mStopped)
        return false;
    mReach = to;
    // The owner is done with the items before this one: their results keep nothing now.
    mTaken = std::max(mTaken, index);
    settleKept();
    if (mAwaited != index)
        mHoldAhead = false;
    mAwaited = index;
    addRunners();
    return true;
}

int HandOut::reach() const
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    return mReach;
}

bool HandOut::waitFor(int index, std::chrono::microseconds most)
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    if (mState[size_t(index)] == Done || mStopped)
        return true;
    mLock->wait(most);
    if (mState[size_t(index)] == Done)
        return true;
    addRunners();
    return mStopped;
}

bool HandOut::made(int index) const
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    return mState[size_t(index)] == Done && !mStopped;
}

bool HandOut::stopped() const
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    return mStopped;
}

void HandOut::cancel()
{
    {
        Locked locked(*mLock);
        const std::lock_guard<Locked> lock(locked);
        mStopped = true;
        mCancelled = true;
        // No result will be taken now: what they keep goes back at once.
        settleKept();
        mLock->notifyAll();
    }
    mAdmission.wake();
}

bool HandOut::idle() const
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    return mBusy == 0;
}

bool HandOut::waitIdle(std::chrono::microseconds most)
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    if (mBusy > 0)
        mLock->wait(most);
    return mBusy == 0;
}

bool HandOut::startHere(int index)
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    if (mState[size_t(index)] != Waiting || mStopped)
        return false;
    mState[size_t(index)] = Running;
    return true;
}

void HandOut::endHere(int index)
{
    Locked locked(*mLock);
    const std::lock_guard<Locked> lock(locked);
    mState[size_t(index)] = Done;
}

} // namespace gb
