#include "common/orderedwork.h"

#include "common/registry.h"
#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/core/handout.h"
#include "platform/imagelib/files/counteditem.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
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

// What the run gives its items (the hand-out reads it through its Run as they are made), and
// its timeline. Runners hold it as long as the hand-out they were posted for.
struct OrderedWork::State
{
    HandOut *handOut = nullptr;
    std::function<void(int)> work;
    std::function<size_t(int)> bytes, pictures;
    std::function<MemoryCost(int)> cost;
    std::function<void(int)> refuse;
    std::function<void(int)> letGo; // its result let go, to be made again
    int count = 0;
    int ahead = 0;
    int threads = 0;
    // The timeline, when one is gathered.
    bool tracing = false;
    std::chrono::steady_clock::time_point start;
    std::vector<OrderedWorkItem> trace;
    double now() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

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
    d->tracing = gObserving;
    if (d->tracing) {
        d->start = std::chrono::steady_clock::now();
        d->trace.resize(size_t(d->count));
    }
    HandOut::Run run;
    // Each under the run's call-off, which its decoders hear (workCancelled()).
    run.work = [s = d](int i) {
        const WorkCancelScope scope(&s->handOut->cancelled());
        s->work(i);
    };
    run.refuse = [s = d](int i) {
        const WorkCancelScope scope(&s->handOut->cancelled());
        s->refuse(i);
    };
    run.bytes = [s = d](int i) { return s->bytes ? s->bytes(i) : 0; };
    run.pictures = [s = d](int i) { return s->pictures ? s->pictures(i) : 0; };
    run.cost = [s = d](int i) { return s->cost(i); };
    run.letGo = [s = d](int i) {
        if (s->letGo)
            s->letGo(i);
    };
    // The item's file is checked as it is read, and counted again where it changed since.
    run.making = [s = d](int index, const MemoryCost &count, std::optional<MemoryAdmission::Grant> room,
                         const std::atomic<bool> *calledOff, std::function<void(size_t)> waits) -> std::unique_ptr<ItemMaking> {
        return std::make_unique<CountedItem>(count, [s, index] { return s->cost(index); }, std::move(room), calledOff,
                                             std::move(waits));
    };
    run.post = [](std::function<void()> runner) { postToWorkerThreads(std::move(runner)); };
    if (d->tracing) {
        run.handedOut = [s = d.get(), this](int from, int to) {
            for (int k = from; k < to; ++k) {
                s->trace[size_t(k)].handedOut = s->now();
                s->trace[size_t(k)].weight = mHandOut->weight(k);
            }
        };
        run.started = [s = d.get()](int index, size_t bytes) {
            s->trace[size_t(index)].started = s->now();
            s->trace[size_t(index)].worker = workerNumber();
            s->trace[size_t(index)].memory = bytes;
        };
        run.finished = [s = d.get()](int index) { s->trace[size_t(index)].finished = s->now(); };
    }
    mHandOut = makeHandOut(MemoryAdmission::instance(), d->count, threads, std::move(run));
    d->handOut = mHandOut.get();
    mServe = [] { QCoreApplication::processEvents(); };
    mStarted.start();
}

OrderedWork::~OrderedWork()
{
    mHandOut->forgetResults();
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
    d->cost = mMemory;
    mHandOut->costed(bool(mMemory));
}

void OrderedWork::makeAgainWhenGivenWay(std::function<void(int)> letGo)
{
    // The keeper lives no longer than the run: forgotten before it goes.
    d->letGo = std::move(letGo);
    mHandOut->makeAgain(bool(d->letGo));
}

void OrderedWork::refuseWhenTooLarge(std::function<void(int)> refuse)
{
    mRefuse = bool(refuse);
    d->refuse = std::move(refuse);
}

void OrderedWork::holdsBytes(std::function<size_t(int)> bytes, std::function<size_t(int)> pictures)
{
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
    // The items in flight stop soon, called off; the window answers meanwhile, as it does
    // while take() waits. Nothing waits when none runs (the end of every whole run), and
    // none ever runs where the work is done on the calling thread (one thread, or a worker).
    while (!mHandOut->idle()) {
        mServe();
        if (mHandOut->waitIdle(std::chrono::milliseconds(5)))
            break;
    }
}

void OrderedWork::cancel()
{
    mHandOut->cancel();
    wakeApartWaits();
}

void OrderedWork::readItems(int from, int to)
{
    // An item that could not be made even alone under the process's memory limit would have
    // the program killed or its allocations fail: it is refused before it starts.
    mHandOut->readItems(from, to, mWeight, mMemory, mMemory && mRefuse);
}

bool OrderedWork::take(int index)
{
    if (index < 0 || index >= d->count)
        return false;
    if (d->threads <= 1) {
        mServe();
        if (abortSeen())
            return false;
        if (!mHandOut->startHere(index))
            return mHandOut->made(index);
        const double started = d->tracing ? d->now() : -1;
        // One thread holds no room, but an item too large for the process even alone is
        // refused as on the workers.
        readItems(index, index + 1);
        try {
            const CountedItem item(mHandOut->countOf(index), [this, index] { return mMemory(index); }, std::nullopt, nullptr);
            if (mHandOut->tooLarge(index))
                d->refuse(index);
            else
                d->work(index);
        } catch (...) {
        }
        mHandOut->endHere(index);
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

    const bool made = mHandOut->take(index, d->ahead, mWeight, mMemory, mMemory && mRefuse, [this] {
        // Served while the item is worked on, so that the windows stay responsive and the
        // Abort button is seen.
        mServe();
        return !abortSeen();
    });
    if (d->tracing && made)
        d->trace[size_t(index)].taken = d->now();
    return made;
}

} // namespace gb
