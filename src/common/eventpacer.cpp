/*
 * Paces event processing during long loops on the window thread, timing each serve with a clock
 * that can be swapped. It also hands one long step to a worker through OrderedWork while the
 * calling thread serves events.
 */
#include "common/eventpacer.h"

#include "common/orderedwork.h"

#include <QCoreApplication>

#include <chrono>

namespace gb {

EventPacer::EventPacer(std::function<void()> serve, Clock now)
    : mServe(serve ? std::move(serve) : [] { QCoreApplication::processEvents(); })
    , mNow(now ? std::move(now) : [] {
        using namespace std::chrono;
        return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    })
    , mServed(mNow())
{
}

void EventPacer::serve()
{
    if (mNow() - mServed >= kIntervalMs)
        serveNow();
}

void EventPacer::serveNow()
{
    mServe();
    // The time is taken after serving, so the time spent processing events does not count toward
    // the next interval.
    mServed = mNow();
}

void runAside(const std::function<void()> &work, std::function<void()> serve)
{
    // A single item of ordered work goes to a worker while take() serves events.
    OrderedWork aside(1, workerThreads(), [&work](int) { work(); });
    if (serve)
        aside.serveEventsWith(std::move(serve));
    aside.take(0);
}

} // namespace gb
