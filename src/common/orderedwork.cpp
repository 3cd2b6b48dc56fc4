#include "common/orderedwork.h"

#include "common/registry.h"
#include "platform/imagelib/jpegcodec.h"
#include "platform/imagelib/largememory.h"
#include "platform/imagelib/parallel.h"
#include "platform/imagelib/readcost.h"
#include "platform/imagelib/workcancel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

size_t memoryOfFile(const QString &path, int boxW, int boxH)
{
    const QByteArray name = QFile::encodeName(path);
    // The decode, then the picture and what it is fitted to, beside the file's bytes.
    const auto withFitted = [&](size_t decode, size_t fileBytes, int width, int height) {
        const size_t picture = pictureFootprint(width, height);
        const size_t fitted = boxW > 0 && boxH > 0 ? pictureFootprint(boxW, boxH) : picture;
        return std::max(decode, fileBytes + picture + fitted);
    };
    JpegDecodeCost jpeg;
    if (jpegDecodeCost(name.constData(), boxW, boxH, jpeg))
        return withFitted(jpeg.peak(), jpeg.fileBytes, jpeg.width, jpeg.height);
    ImageReadCost read;
    if (!imageReadCost(name.constData(), read))
        return 0;
    const size_t fileBytes = largeFootprint(size_t(std::max<qint64>(0, QFileInfo(path).size())));
    return withFitted(fileBytes + read.peak, fileBytes, read.width, read.height);
}

namespace {

enum ItemState : char { Waiting, Running, Done };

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
    std::function<size_t(int)> bytes;
    int count = 0;
    int ahead = 0;
    int threads = 0; // at most this many runners at once
    int reach = 0; // items [0, reach) may be handed out
    int taken = 0; // the owner is done with the items before this one
    int awaited = -1; // the item the owner waits for
    int runners = 0; // queued or running, not yet left
    int busy = 0; // items being worked on
    size_t held = 0; // what finished items from `taken` on hold
    bool stopped = false;
    // Set with stopped: the items in flight are called off, their decoders stop early
    // (workCancelled()). Read by the workers without the lock.
    std::atomic<bool> cancelled{false};
    std::vector<char> state;
    std::vector<int64_t> weight;
    std::vector<size_t> heldBy;
    std::vector<size_t> memory;
    std::vector<size_t> roomKept; // the room in the decode budget a finished item keeps till taken
    bool costed = false; // items are made within their room (costsMemory)
    // What light items in the making hold (lightItem()), and each one's part of it.
    size_t lightInFlight = 0;
    std::vector<size_t> lightRoom;

    // Items light enough that lightBudget() holds half the threads' worth of them are made
    // within it together: they keep the cores busy within it, and a run over many of them
    // (fitted pictures, thumbnails, pages of them) stays within a few hundred megabytes.
    // Heavier ones, of which it would hold too few to keep the cores busy, share the whole
    // budget, so that large photos are made on every core.
    bool lightItem(size_t room) const { return room != 0 && room <= 2 * lightBudget() / size_t(threads); }
    bool lightFits(size_t room) const
    {
        return !lightItem(room) || lightInFlight == 0 || lightInFlight + room <= lightBudget();
    }
    // Counts the item handed out with its room among the light ones when it is one.
    int handOut(int index)
    {
        const size_t room = memory[size_t(index)];
        if (costed && lightItem(room)) {
            lightRoom[size_t(index)] = room;
            lightInFlight += room;
        }
        return index;
    }

    // The timeline, when one is gathered.
    bool tracing = false;
    std::chrono::steady_clock::time_point start;
    std::vector<OrderedWorkItem> trace;
    double now() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    bool awaitedWaits() const { return awaited >= 0 && awaited < reach && state[size_t(awaited)] == Waiting; }

    // The next item to make, or -1: the one the owner waits for, else the heaviest within
    // reach (the earliest of equals) whose room in the decoders' budget can be had now,
    // while what finished items hold leaves room. The room is taken here, before the item
    // is handed out, and held by the worker until the item is made (`granted`): a worker
    // never sits in a decoder waiting for room while a lighter item could be made. The item
    // the owner waits for goes whether or not its room can be had; its worker then waits for
    // the room before it starts.
    int pick(size_t &granted)
    {
        granted = 0;
        if (stopped)
            return -1;
        if (awaitedWaits()) {
            granted = tryReserveDecodeMemory(memory[size_t(awaited)]);
            return handOut(awaited);
        }
        if (held > heldBudget())
            return -1;
        candidates.clear();
        for (int k = taken; k < reach; ++k)
            if (state[size_t(k)] == Waiting)
                candidates.push_back(k);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](int a, int b) { return weight[size_t(a)] > weight[size_t(b)]; });
        // Without costs, items reserve theirs in their decoders as they go: a part of the
        // budget stays free for them, so that they seldom wait for room behind the grants.
        // Items that hold their whole room count all they take, and use the whole budget.
        const size_t leaving = costed ? 0 : decodeMemoryBudget() / 8;
        for (const int k : candidates) {
            if (memory[size_t(k)] == 0)
                return k;
            if (costed && !lightFits(memory[size_t(k)]))
                continue;
            granted = tryReserveDecodeMemory(memory[size_t(k)], leaving);
            if (granted != 0)
                return handOut(k);
        }
        return -1;
    }
    std::vector<int> candidates; // pick()'s scratch, kept to spare an allocation a pick

    // How many items pick() could hand out now, up to `most`, judged by the room the
    // budget has left (pick() itself takes it, or passes the item over).
    int pickable(int most) const
    {
        if (stopped)
            return 0;
        if (held > heldBudget())
            return awaitedWaits() ? 1 : 0;
        const size_t budget = decodeMemoryBudget() / 8 * (costed ? 8 : 7), inUse = decodeMemoryHeld();
        const size_t room = budget > inUse ? budget - inUse : 0;
        const bool idle = inUse <= decodeMemoryKept();
        int n = 0;
        for (int k = taken; k < reach && n < most; ++k)
            n += state[size_t(k)] == Waiting
                && (k == awaited || ((memory[size_t(k)] <= room || idle) && (!costed || lightFits(memory[size_t(k)]))));
        return n;
    }
};

namespace {

// One runner makes items while pick() gives it any, then leaves; take() queues new runners
// as items come within reach or room is made. A runner that starts after stop() touches no
// work at all: the owner's data it refers to may be gone by then.
void runItems(const std::shared_ptr<OrderedWork::State> &s)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    size_t granted = 0;
    for (int index = s->pick(granted); index >= 0; index = s->pick(granted)) {
        s->state[size_t(index)] = Running;
        ++s->busy;
        if (s->tracing) {
            s->trace[size_t(index)].started = s->now();
            s->trace[size_t(index)].worker = workerNumber();
            s->trace[size_t(index)].memory = granted;
        }
        const bool costed = s->costed;
        const size_t room = s->memory[size_t(index)];
        lock.unlock();
        // The item the owner waits for goes out whether or not its room could be had: it
        // waits for it here, holding nothing, before it takes anything; called off meanwhile,
        // it is not made at all.
        bool calledOff = false;
        if (costed && granted == 0 && room != 0) {
            granted = reserveDecodeMemoryUnless(room, s->cancelled);
            calledOff = granted == 0;
        }
        if (costed)
            prepayDecodeMemory(granted);
        try {
            const WorkCancelScope scope(&s->cancelled);
            if (!calledOff)
                s->work(index);
        } catch (...) {
        }
        const size_t bytes = s->bytes ? s->bytes(index) : 0;
        // What the result holds keeps its room until the owner has written it.
        const size_t kept = costed ? returnPrepaidDecodeMemory(bytes) : 0;
        lock.lock();
        --s->busy;
        s->state[size_t(index)] = Done;
        s->lightInFlight -= std::exchange(s->lightRoom[size_t(index)], 0);
        if (index >= s->taken) {
            s->heldBy[size_t(index)] = bytes;
            s->held += bytes;
            s->roomKept[size_t(index)] = kept;
        } else {
            releaseKeptDecodeMemory(kept);
        }
        if (s->tracing)
            s->trace[size_t(index)].finished = s->now();
        s->finished.notify_all();
    }
    --s->runners;
    s->finished.notify_all();
}

// Queues a runner for each item pick() could hand out now, up to one per thread; called with
// the lock held.
void addRunners(const std::shared_ptr<OrderedWork::State> &s)
{
    for (int more = s->pickable(s->threads - s->runners); more > 0; --more) {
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

size_t OrderedWork::heldBudget()
{
    return size_t(64) << 20;
}

size_t OrderedWork::lightBudget()
{
    return size_t(256) << 20;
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
    // Finished items hold little (encoded bytes, a thumbnail), and the held bytes bound
    // them; the count bounds what the owner prepares ahead, and gives the weights room to
    // pick the longest items first.
    d->ahead = ahead >= 0 ? ahead : std::max(64, 16 * threads);
    d->state.assign(size_t(d->count), Waiting);
    d->weight.assign(size_t(d->count), 0);
    d->heldBy.assign(size_t(d->count), 0);
    d->memory.assign(size_t(d->count), 0);
    d->roomKept.assign(size_t(d->count), 0);
    d->lightRoom.assign(size_t(d->count), 0);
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

void OrderedWork::costsMemory(std::function<size_t(int)> bytes)
{
    mMemory = std::move(bytes);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->costed = bool(mMemory);
}

void OrderedWork::holdsBytes(std::function<size_t(int)> bytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->bytes = std::move(bytes);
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
    std::unique_lock<std::mutex> lock(d->mutex);
    d->stopped = true;
    d->cancelled = true;
    wakeDecodeMemoryWaiters();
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
    // Finished items not taken keep no room once no more are taken.
    for (size_t &kept : d->roomKept)
        releaseKeptDecodeMemory(std::exchange(kept, 0));
}

void OrderedWork::cancel()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->stopped = true;
    d->cancelled = true;
    wakeDecodeMemoryWaiters();
    d->finished.notify_all();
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
        try {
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

    // Only this thread moves the reach, so the weights of the items coming within it are
    // read before the workers may see them, without holding them up.
    const int reach = std::max(d->reach, std::min(index + d->ahead + 1, d->count));
    if (mWeight)
        for (int k = d->reach; k < reach; ++k)
            d->weight[size_t(k)] = mWeight(k);
    if (mMemory)
        for (int k = d->reach; k < reach; ++k)
            d->memory[size_t(k)] = mMemory(k);

    std::unique_lock<std::mutex> lock(d->mutex);
    if (d->stopped)
        return false;
    if (d->tracing)
        for (int k = d->reach; k < reach; ++k) {
            d->trace[size_t(k)].handedOut = d->now();
            d->trace[size_t(k)].weight = d->weight[size_t(k)];
        }
    d->reach = reach;
    // What the owner took before this item is no longer held.
    for (; d->taken < index; ++d->taken) {
        d->held -= std::min(d->held, d->heldBy[size_t(d->taken)]);
        d->heldBy[size_t(d->taken)] = 0;
        releaseKeptDecodeMemory(std::exchange(d->roomKept[size_t(d->taken)], 0));
    }
    d->awaited = index;
    addRunners(d);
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
