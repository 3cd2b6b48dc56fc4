#include "common/orderedwork.h"

#include "common/registry.h"
#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/counteditem.h"
#include "platform/imagelib/memory/memoryadmission.h"
#include "platform/imagelib/memory/memorytrace.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace gb {

int workerThreads()
{
    const int stored = kvtQueryRtRegInt(QStringLiteral("General Options"), QStringLiteral("Worker Threads"));
    setImageOpThreads(stored >= 1 ? std::min(stored, 256) : 0);
    return imageOpThreads();
}

int64_t weightOfFile(const QString &path)
{
    return QFileInfo(path).size();
}

namespace {

enum ItemState : char { Waiting, Running, Done };

// How often an item whose take gave way is made again (makeAgainWhenGivenWay()): each time it
// gives way only to a process with a lower number that waits, and waits for its room before it
// is made again, beside what that one holds; so it is made within a few. The bound only keeps
// a run from going round for ever should the rule between the processes ever let it.
constexpr int kMakesAgain = 64;

std::mutex gObserverMutex;
std::function<void(const std::vector<OrderedWorkItem> &)> gObserver;
std::atomic<bool> gObserving{false};

// A small number for each thread that makes items, for the timelines.
int workerNumber()
{
    static std::atomic<int> next{1};
    thread_local int number = isPoolThread() ? next++ : 0;
    return number;
}

} // namespace

struct OrderedWork::State
{
    std::mutex mutex;
    std::condition_variable finished; // an item ended, or a runner left
    std::function<void(int)> work;
    std::function<size_t(int)> bytes, pictures;
    int count = 0;
    int ahead = 0;
    int threads = 0; // at most this many runners at once
    int reach = 0; // items [0, reach) may be handed out
    int taken = 0; // the owner is done with the items before this one
    int awaited = -1; // the item the owner waits for
    int runners = 0; // queued or running, not yet left
    int busy = 0; // items being worked on
    bool stopped = false;
    // Set with stopped: the items in flight are called off, their decoders stop early
    // (workCancelled()). Read by the workers without the lock.
    std::atomic<bool> cancelled{false};
    std::vector<char> state;
    std::vector<int64_t> weight;
    std::vector<size_t> memory;
    // The file each item's room was counted from: its decode counts another one found there
    // by then again (CountedItem), since it could hold far more than the room; with the
    // count that makes it again, read on the worker then.
    std::vector<FileIdentity> counted;
    std::function<MemoryCost(int)> cost;
    bool costed = false; // items are made within their room (costsMemory)
    // Items whose room could not be had even alone under the process's memory limit: they
    // are not made, refuse(i) says so in their result.
    std::vector<char> tooLarge;
    std::function<void(int)> refuse;
    bool makeAgain = false; // makeAgainWhenGivenWay()
    std::function<void(int)> letGo; // its result let go, to be made again
    int keeper = 0; // its token among the admission's keepers of results (0: none)
    // Results were let go for the item the owner waits for: none is made ahead of it again
    // until it has its room, or the owner has taken it (they would be let go again).
    bool holdAhead = false;
    // The item the owner waits for went out without its room, and its worker waits for it.
    std::vector<char> waitsForRoom;
    // The room a finished item keeps till taken (keep()); those before keptFrom are given back.
    std::vector<MemoryAdmission::Grant> roomKept;
    int keptFrom = 0;

    // The timeline, when one is gathered.
    bool tracing = false;
    std::chrono::steady_clock::time_point start;
    std::vector<OrderedWorkItem> trace;
    double now() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    bool awaitedWaits() const { return awaited >= 0 && awaited < reach && state[size_t(awaited)] == Waiting; }

    // The room item k holds while it is made (0: none is asked, or it is refused).
    size_t roomOf(int k) const { return costed && !tooLarge[size_t(k)] ? memory[size_t(k)] : 0; }
    // Item k's count as its making checks it (CountedItem): its file, none when not costed.
    MemoryCost countOf(int k) const
    {
        MemoryCost c(memory[size_t(k)]);
        if (costed)
            c.counted = counted[size_t(k)];
        return c;
    }

    // The one place that decides what goes: walks the items that could be handed out now,
    // in the order they would go (the one the owner waits for, then the heaviest within
    // reach, the earliest of equals). An item goes when the admission grants its room beside
    // what is held, leaving the room of the largest item before it still to be made: that
    // one may have to run alone, beside what this one's result keeps until the owner has
    // taken both, so it never finds its room taken by results made after it. The item the
    // owner waits for goes whether or not its room can be had now, and its worker then waits
    // for the room before it starts, so a worker never sits waiting for room while a lighter
    // item could be made. Items that take no room, and items refused, go at once; no more
    // go than the run has threads.
    // Counting (grant null): how many would go now, up to `most`, each counted beside those
    // before it. Taking: the first whose room is granted now (held in *grant), or -1.
    int choose(int most, MemoryAdmission::Grant *grant)
    {
        if (stopped || (!grant && most <= 0))
            return grant ? -1 : 0;
        candidates.clear();
        if (awaitedWaits())
            candidates.push_back(awaited);
        const size_t first = candidates.size();
        for (int k = taken; k < reach && !holdAhead; ++k)
            if (state[size_t(k)] == Waiting && k != awaited)
                candidates.push_back(k);
        std::stable_sort(candidates.begin() + std::ptrdiff_t(first), candidates.end(),
                         [&](int a, int b) { return weight[size_t(a)] > weight[size_t(b)]; });
        if (costed) {
            largestBefore.assign(size_t(reach - taken), 0);
            size_t largest = 0;
            for (int k = taken; k < reach; ++k) {
                largestBefore[size_t(k - taken)] = largest;
                if (state[size_t(k)] == Waiting || waitsForRoom[size_t(k)])
                    largest = std::max(largest, roomOf(k));
            }
        }
        MemoryAdmission &admission = MemoryAdmission::instance();
        size_t counted = 0;
        int n = 0;
        for (const int k : candidates) {
            const size_t room = roomOf(k);
            if (room != 0) {
                const size_t leave = k == awaited ? 0 : largestBefore[size_t(k - taken)];
                if (grant)
                    *grant = admission.tryAdmit(room, leave);
                const bool fits = grant ? bool(*grant) : admission.wouldAdmit(counted, room, leave);
                if (!fits && k != awaited)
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

    // The one owner of the room finished results keep: item k's result keeps it while the
    // owner may still take it (k at or past `taken`, the run not stopped); each call gives
    // back the room of every other finished item. An item still running keeps nothing yet.
    void settleKept()
    {
        const int end = stopped ? count : taken;
        bool running = false;
        for (int k = keptFrom; k < end; ++k) {
            if (state[size_t(k)] == Running) {
                running = true;
                continue;
            }
            roomKept[size_t(k)].reset();
            if (!running)
                keptFrom = k + 1;
        }
    }
    // Item index is made; its result keeps `kept` as settleKept() says.
    void keep(int index, MemoryAdmission::Grant kept)
    {
        roomKept[size_t(index)] = std::move(kept);
        settleKept();
    }
    // Where the process gives way to another (MemoryAdmission::addResultsKeeper()): the
    // finished results the owner has not reached yet are let go, the last it would write
    // first, until `most` bytes are, their bytes first and then their room, and made again in
    // their turn; none is made ahead of the item the owner waits for meanwhile. How many bytes
    // were.
    size_t letResultsGo(size_t most)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdAhead = true;
        size_t freed = 0;
        for (int k = reach - 1; !stopped && freed < most && k > awaited && k >= taken; --k) {
            if (state[size_t(k)] != Done || !roomKept[size_t(k)])
                continue;
            freed += roomKept[size_t(k)].bytes();
            traceMemory("result let go", roomKept[size_t(k)].bytes());
            letGo(k);
            roomKept[size_t(k)].reset();
            state[size_t(k)] = Waiting;
        }
        return freed;
    }

    std::vector<size_t> largestBefore; // choose()'s scratch
    std::vector<int> candidates; // choose()'s scratch, kept to spare an allocation a pick
};

namespace {

// One runner makes items while choose() gives it any, then leaves; take() queues new runners
// as items come within reach or room is made. A runner that starts after stop() touches no
// work at all: the owner's data it refers to may be gone by then.
void runItems(const std::shared_ptr<OrderedWork::State> &s)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    MemoryAdmission::Grant granted;
    for (int index = s->choose(1, &granted); index >= 0; index = s->choose(1, &granted)) {
        s->state[size_t(index)] = Running;
        ++s->busy;
        if (s->tracing) {
            s->trace[size_t(index)].started = s->now();
            s->trace[size_t(index)].worker = workerNumber();
            s->trace[size_t(index)].memory = granted.bytes();
        }
        const bool costed = s->costed;
        const bool refused = costed && s->tooLarge[size_t(index)];
        const size_t room = s->roomOf(index);
        // The item the owner waits for goes out whether or not its room could be had: it
        // waits for it here, holding nothing, before it takes anything; called off meanwhile,
        // it is not made at all.
        const bool wait = costed && !granted && room != 0;
        s->waitsForRoom[size_t(index)] = wait;
        lock.unlock();
        bool calledOff = false, askRefused = false;
        if (wait) {
            granted = MemoryAdmission::instance().admit(room, &s->cancelled);
            calledOff = !granted;
            // Refused, not called off: it could not wait safely beside the program's other
            // processes (MemoryAdmission::admit()).
            askRefused = calledOff && !s->cancelled;
            lock.lock();
            s->waitsForRoom[size_t(index)] = false;
            s->holdAhead = false;
            lock.unlock();
        }
        MemoryAdmission::Grant kept;
        {
            // A refused item reads nothing it was counted for. One whose file changed since
            // its count and waits for the room of its new count is one still to be made: the
            // items handed out after it leave that room free (choose()).
            CountedItem item(refused ? MemoryCost() : s->countOf(index), [&s, index] { return s->cost(index); },
                             costed ? std::optional(std::move(granted)) : std::nullopt, &s->cancelled,
                             [&s, index](size_t bytes) {
                                 std::lock_guard<std::mutex> lock(s->mutex);
                                 if (bytes != 0)
                                     s->memory[size_t(index)] = bytes;
                                 s->waitsForRoom[size_t(index)] = bytes != 0;
                             });
            try {
                const WorkCancelScope scope(&s->cancelled);
                if (refused || askRefused) {
                    s->refuse(index);
                } else if (!calledOff) {
                    s->work(index);
                    // Its take gave way to another process's: made again in its turn, from
                    // nothing, as a result let go is.
                    for (int again = 0; s->makeAgain && again < kMakesAgain && MemoryAdmission::itemGaveWay()
                                        && !s->cancelled && item.askAgain();
                         ++again) {
                        if (s->letGo)
                            s->letGo(index);
                        s->work(index);
                    }
                }
            } catch (...) {
            }
            // What the result holds keeps its room until the owner has written it.
            kept = item.keep(costed && s->bytes ? s->bytes(index) : 0, costed && s->pictures ? s->pictures(index) : 0);
        }
        lock.lock();
        --s->busy;
        s->state[size_t(index)] = Done;
        s->keep(index, std::move(kept));
        if (s->tracing)
            s->trace[size_t(index)].finished = s->now();
        s->finished.notify_all();
    }
    --s->runners;
    s->finished.notify_all();
}

// Queues a runner for each item choose() could hand out now, up to one per thread; called
// with the lock held.
void addRunners(const std::shared_ptr<OrderedWork::State> &s)
{
    for (int more = s->choose(s->threads - s->runners, nullptr); more > 0; --more) {
        ++s->runners;
        postToWorkerThreads([s] { runItems(s); });
    }
}

} // namespace

void observeOrderedWork(std::function<void(const std::vector<OrderedWorkItem> &)> observer)
{
    std::lock_guard<std::mutex> lock(gObserverMutex);
    gObserver = std::move(observer);
    gObserving = bool(gObserver);
}

OrderedWork::OrderedWork(int count, int threads, std::function<void(int)> work, int ahead)
    : d(std::make_shared<State>())
{
    d->work = std::move(work);
    d->count = std::max(0, count);
    // A single item goes to a worker too, so that the owner serves events while it is made.
    threads = d->count == 0 ? 1 : std::clamp(threads, 1, std::max(2, d->count));
    // On a worker thread already every core is busy, and waiting there for other workers
    // could wait for itself.
    if (threads > 1 && !isPoolThread())
        threads = std::min(threads, startWorkerThreads(threads));
    else
        threads = 1;
    d->threads = threads;
    // Finished items hold little (encoded bytes, a thumbnail), and the admission counts what
    // they keep; the count bounds what the owner prepares ahead, and gives the weights room
    // to pick the longest items first.
    d->ahead = ahead >= 0 ? ahead : std::max(64, 16 * threads);
    d->state.assign(size_t(d->count), Waiting);
    d->weight.assign(size_t(d->count), 0);
    d->memory.assign(size_t(d->count), 0);
    d->counted.assign(size_t(d->count), FileIdentity());
    d->tooLarge.assign(size_t(d->count), 0);
    d->waitsForRoom.assign(size_t(d->count), 0);
    d->roomKept.resize(size_t(d->count));
    d->tracing = gObserving;
    if (d->tracing) {
        d->start = std::chrono::steady_clock::now();
        d->trace.resize(size_t(d->count));
    }
    mServe = [] { QCoreApplication::processEvents(); };
    mStarted.start();
}

OrderedWork::~OrderedWork()
{
    if (d->keeper)
        MemoryAdmission::removeResultsKeeper(d->keeper);
    stop();
    if (d->tracing) {
        std::lock_guard<std::mutex> lock(gObserverMutex);
        if (gObserver)
            gObserver(d->trace);
    }
    // Each worker thread keeps its own heap, which holds on to the large blocks that its
    // photos needed; after a long run they go back to the system rather than stay with the
    // program for as long as it runs. A short one (a page of thumbnails) keeps them for the
    // next page.
    if (d->threads > 1 && mStarted.elapsed() > 1000)
        malloc_trim(0);
}

void OrderedWork::orderBy(std::function<int64_t(int)> weight)
{
    mWeight = std::move(weight);
}

void OrderedWork::costsMemory(std::function<MemoryCost(int)> bytes)
{
    mMemory = std::move(bytes);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->costed = bool(mMemory);
    d->cost = mMemory;
}

void OrderedWork::makeAgainWhenGivenWay(std::function<void(int)> letGo)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->makeAgain = true;
    if (letGo && !d->keeper) {
        d->letGo = std::move(letGo);
        // The keeper lives no longer than the run: removed before it goes.
        d->keeper = MemoryAdmission::addResultsKeeper([s = d.get()](size_t most) { return s->letResultsGo(most); });
    }
}

void OrderedWork::refuseWhenTooLarge(std::function<void(int)> refuse)
{
    mRefuse = bool(refuse);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->refuse = std::move(refuse);
}

void OrderedWork::holdsBytes(std::function<size_t(int)> bytes, std::function<size_t(int)> pictures)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->bytes = std::move(bytes);
    d->pictures = std::move(pictures);
}

void OrderedWork::serveEventsWith(std::function<void()> serve)
{
    mServe = serve ? std::move(serve) : [] {};
}

int OrderedWork::ahead() const
{
    return d->ahead;
}

void OrderedWork::abortWhen(std::function<bool()> aborted)
{
    mAborted = std::move(aborted);
}

bool OrderedWork::abortSeen()
{
    if (!mAborted || !mAborted())
        return false;
    cancel();
    return true;
}

void OrderedWork::stop()
{
    cancel();
    std::unique_lock<std::mutex> lock(d->mutex);
    // The items in flight stop soon, called off; the window answers meanwhile, as it does
    // while take() waits. Nothing waits when none runs (the end of every whole run), and
    // none ever runs where the work is done on the calling thread (one thread, or a worker).
    while (d->busy > 0) {
        lock.unlock();
        mServe();
        lock.lock();
        if (d->busy == 0)
            break;
        d->finished.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void OrderedWork::cancel()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->stopped = true;
    d->cancelled = true;
    // No result will be taken now: what they keep goes back at once.
    d->settleKept();
    MemoryAdmission::instance().wake();
    wakeApartWaits();
    d->finished.notify_all();
}

void OrderedWork::readItems(int from, int to)
{
    // An item that could not be made even alone under the process's memory limit would have
    // the program killed or its allocations fail: it is refused before it starts. This is
    // the one place that decides it, for every path an item is made by.
    MemoryAdmission::AloneRoom alone = mMemory && mRefuse ? MemoryAdmission::instance().aloneRoom()
                                                          : MemoryAdmission::AloneRoom{};
    bool readAgain = mMemory && mRefuse;
    for (int k = from; k < to; ++k) {
        if (mWeight)
            d->weight[size_t(k)] = mWeight(k);
        if (mMemory) {
            const MemoryCost cost = mMemory(k);
            d->memory[size_t(k)] = cost.bytes;
            d->counted[size_t(k)] = cost.counted;
            // Not refused on one reading of the room: the program's other processes may have
            // taken and let go of room while it was read (their table and the groups' charge
            // are read one after the other).
            if (!alone.fits(cost) && std::exchange(readAgain, false))
                alone = MemoryAdmission::instance().aloneRoom();
            d->tooLarge[size_t(k)] = !alone.fits(cost);
        }
    }
}

bool OrderedWork::take(int index)
{
    if (index < 0 || index >= d->count)
        return false;
    if (d->threads <= 1) {
        mServe();
        if (abortSeen())
            return false;
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            if (d->state[size_t(index)] != Waiting || d->stopped)
                return d->state[size_t(index)] == Done && !d->stopped;
            d->state[size_t(index)] = Running;
        }
        const double started = d->tracing ? d->now() : -1;
        // One thread holds no room, but an item too large for the process even alone is
        // refused as on the workers.
        readItems(index, index + 1);
        try {
            const CountedItem item(d->countOf(index), [this, index] { return mMemory(index); }, std::nullopt, nullptr);
            if (d->tooLarge[size_t(index)])
                d->refuse(index);
            else
                d->work(index);
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(d->mutex);
        d->state[size_t(index)] = Done;
        if (d->tracing) {
            OrderedWorkItem &t = d->trace[size_t(index)];
            t.handedOut = t.started = started;
            t.taken = t.finished = d->now();
            t.worker = 0;
        }
        return true;
    }
    if (abortSeen())
        return false;

    // Only this thread moves the reach, so the weights and costs of the items coming within
    // it are read before the workers may see them, without holding them up. Reading a cost
    // reads a file's header: they are read a few at a time, and each few handed out at once,
    // so that the workers start on the first while this thread reads the rest.
    const int reach = std::max(d->reach, std::min(index + d->ahead + 1, d->count));
    const int step = std::max(4, d->threads);
    std::unique_lock<std::mutex> lock(d->mutex, std::defer_lock);
    for (int from = d->reach;;) {
        const int to = std::min(reach, std::max(from + step, index + 1));
        readItems(from, to);
        lock.lock();
        if (d->stopped)
            return false;
        if (d->tracing)
            for (int k = from; k < to; ++k) {
                d->trace[size_t(k)].handedOut = d->now();
                d->trace[size_t(k)].weight = d->weight[size_t(k)];
            }
        d->reach = to;
        // The owner is done with the items before this one: their results keep nothing now.
        d->taken = std::max(d->taken, index);
        d->settleKept();
        if (d->awaited != index)
            d->holdAhead = false;
        d->awaited = index;
        addRunners(d);
        if (to >= reach)
            break;
        lock.unlock();
        from = to;
    }
    // Events are served at least every few milliseconds while the item is worked on, so the
    // windows stay responsive and the Abort button is seen; an item's end wakes it at once.
    for (;;) {
        lock.unlock();
        mServe();
        if (abortSeen())
            return false;
        lock.lock();
        if (d->state[size_t(index)] == Done || d->stopped)
            break;
        d->finished.wait_for(lock, std::chrono::milliseconds(5));
        if (d->state[size_t(index)] == Done)
            break;
        // A runner that found nothing light enough has left; an item that ended since may
        // have made room for what it passed over.
        addRunners(d);
    }
    const bool made = d->state[size_t(index)] == Done && !d->stopped;
    if (d->tracing && made)
        d->trace[size_t(index)].taken = d->now();
    return made;
}

} // namespace gb
