#include "common/runonworker.h"

#include "common/orderedwork.h"
#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace gb {

namespace {

// Carries done to the receiver's thread. It is made there, with done, and only posted by the
// worker, so nothing of done is ever touched on the worker.
class DoneEvent : public QEvent
{
public:
    explicit DoneEvent(std::function<void()> done)
        : QEvent(type())
        , mDone(std::move(done))
    {
    }
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    void run() { mDone(); }

private:
    std::function<void()> mDone;
};

// What the worker shares with the receiver's thread: the guard below while it lives, and the
// event to post to it until it is posted (Qt owns it from then on).
struct Link
{
    std::mutex mutex;
    QObject *guard = nullptr;
    DoneEvent *event = nullptr;
};

// A child of the receiver that stands for it on the worker's side and goes with it. The
// worker posts the event to it only while it lives, under the link's lock, so the post and
// the receiver's end never cross; an event posted and not yet delivered goes with the guard,
// as Qt drops the posted events of an object it deletes, and one never posted goes here.
class Guard : public QObject
{
public:
    Guard(QObject *receiver, std::shared_ptr<Link> link)
        : QObject(receiver)
        , mLink(std::move(link))
    {
        mLink->guard = this;
    }
    ~Guard() override
    {
        std::lock_guard<std::mutex> lock(mLink->mutex);
        mLink->guard = nullptr;
        delete std::exchange(mLink->event, nullptr);
    }

    bool event(QEvent *e) override
    {
        if (e->type() != DoneEvent::type())
            return QObject::event(e);
        // The worker posted under the link's lock: taking it here orders everything the work
        // wrote before the call, in terms a thread checker sees too (the event queue's own
        // locks are not ones it knows).
        { std::lock_guard<std::mutex> lock(mLink->mutex); }
        // Later: done may end the receiver, and the guard with it.
        deleteLater();
        static_cast<DoneEvent *>(e)->run();
        return true;
    }

private:
    std::shared_ptr<Link> mLink;
};

// What waits for the last EndedBeforeClose to go; the window's thread's alone.
struct NoneLeftWait {
    QPointer<QObject> receiver;
    std::function<void()> then;
};

std::vector<NoneLeftWait> &noneLeftWaits()
{
    static std::vector<NoneLeftWait> waits;
    return waits;
}

void callNoneLeftWaits()
{
    if (EndedBeforeClose::any())
        return;
    for (const NoneLeftWait &wait : std::exchange(noneLeftWaits(), {}))
        if (wait.receiver)
            wait.then();
}

// The work that can end sooner (EndedBeforeClose's endSoon), and whether a close waits for it
// now. Named and asked on the window's thread, let go on any: under the lock.
struct EndingSoon {
    std::mutex mutex;
    std::vector<std::pair<const std::function<void()> *, bool *>> work; // endSoon, asked already
};

EndingSoon &endingSoon()
{
    static EndingSoon list;
    return list;
}

void askToEndSoon(const std::function<void()> &endSoon, bool &asked)
{
    if (!asked) {
        asked = true;
        endSoon();
    }
}

// The call-offs named for the program's close; the window's thread's alone.
std::vector<const std::function<void()> *> &closeCallOffs()
{
    static std::vector<const std::function<void()> *> callOffs;
    return callOffs;
}

} // namespace

bool runOnWorker(QObject *receiver, std::function<void()> work, std::function<void()> done)
{
    if (!receiver || startWorkerThreads(1) < 1)
        return false;
    auto link = std::make_shared<Link>();
    link->event = new DoneEvent(std::move(done));
    new Guard(receiver, link);
    postToWorkerThreads([link, work = std::move(work)]() mutable {
        try {
            work();
        } catch (...) {
        }
        // What the work held goes here, on the worker, whatever became of the receiver.
        work = nullptr;
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->guard)
            QCoreApplication::postEvent(link->guard, std::exchange(link->event, nullptr));
    });
    return true;
}

bool runOnWorkerOrHere(QObject *receiver, const std::function<void()> &work, const std::function<void()> &done)
{
    if (workerThreads() > 1 && runOnWorker(receiver, work, done))
        return true;
    try {
        work();
    } catch (...) {
    }
    done();
    return false;
}

CalledOffAtClose::CalledOffAtClose(std::function<void()> callOff)
    : mCallOff(std::move(callOff))
{
    closeCallOffs().push_back(&mCallOff);
}

CalledOffAtClose::~CalledOffAtClose()
{
    auto &callOffs = closeCallOffs();
    callOffs.erase(std::remove(callOffs.begin(), callOffs.end(), &mCallOff), callOffs.end());
}

std::atomic<int> EndedBeforeClose::sCount{0};

EndedBeforeClose::EndedBeforeClose()
{
    sCount.fetch_add(1);
}

EndedBeforeClose::EndedBeforeClose(std::function<void()> endSoon)
    : mEndSoon(std::move(endSoon))
{
    sCount.fetch_add(1);
    EndingSoon &list = endingSoon();
    const std::lock_guard<std::mutex> lock(list.mutex);
    list.work.emplace_back(&mEndSoon, &mAskedToEnd);
    // A close waits already: this work is over as soon as it starts.
    if (!noneLeftWaits().empty())
        askToEndSoon(mEndSoon, mAskedToEnd);
}

EndedBeforeClose::~EndedBeforeClose()
{
    if (mEndSoon) {
        EndingSoon &list = endingSoon();
        const std::lock_guard<std::mutex> lock(list.mutex);
        list.work.erase(std::remove_if(list.work.begin(), list.work.end(),
                                       [this](const auto &work) { return work.first == &mEndSoon; }),
                        list.work.end());
    }
    // The last one may go on a worker: what waits for it hears of it on the window's thread.
    if (sCount.fetch_sub(1) == 1)
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, callNoneLeftWaits, Qt::QueuedConnection);
}

bool EndedBeforeClose::any()
{
    return sCount.load() > 0;
}

void EndedBeforeClose::whenNoneLeft(QObject *receiver, std::function<void()> then)
{
    if (!any()) {
        then();
        return;
    }
    noneLeftWaits().push_back({receiver, std::move(then)});
    EndingSoon &list = endingSoon();
    const std::lock_guard<std::mutex> lock(list.mutex);
    for (const auto &[endSoon, asked] : list.work)
        askToEndSoon(*endSoon, *asked);
}

void callOffWork(std::atomic<bool> &calledOff)
{
    calledOff.store(true);
    MemoryAdmission::instance().wake();
    wakeApartWaits();
}

void endWorkOnWorkers()
{
    // A call-off may end its owner, and its note with it: each is taken from the list first.
    auto &callOffs = closeCallOffs();
    while (!callOffs.empty()) {
        const std::function<void()> callOff = *callOffs.back();
        callOffs.pop_back();
        callOff();
    }
    // The work called off may wait for room meanwhile: it hears its call-off now, not at its
    // next look.
    MemoryAdmission::instance().wake();
    wakeApartWaits();
    finishWorkerThreads();
}

} // namespace gb
