#pragma once

#include "platform/imagelib/memory/memorylimit.h"

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace gb {

class HandOut;

// The number of worker threads that runs over many files use: the "General Options"
// "Worker Threads" value when it is 1 or more, otherwise one per hardware thread. Reading it
// makes it the process's one thread count (setImageOpThreads()), which also bounds the
// image operations' own bands and the parts of a split decode, and the worker threads
// any of them may start: 1 keeps everything on the thread that owns the windows, with no
// worker thread at all. Start-up and every run read it.
int workerThreads();

// The weight of an item made from one file, for OrderedWork::orderBy(): the file's size
// (0 when it cannot be read). Larger photos take longer to decode.
int64_t weightOfFile(const QString &path);

// Per-file work of a run over many files, spread over a bounded pool of worker threads
// while the thread that owns the windows takes the files in list order: it asks the
// questions, writes the log and the files, and counts, exactly as a run on one thread would.
//
//   std::vector<Made> made(n);
//   OrderedWork pool(n, workerThreads(), [&](int i) { made[i] = make(sources[i]); });
//   pool.orderBy([&](int i) { return fileSize(sources[i]); });        // optional
//   pool.holdsBytes([&](int i) { return made[i].bytes.size(); });      // optional
//   pool.abortWhen([] { return glAbortBatch; });                       // optional
//   for (int i = 0; i < n; ++i) {
//       if (!pool.take(i))     // serves events until item i is done
//           break;             // or an Abort ended the run
//       commit(made[i]);       // in list order
//       made[i] = {};
//   }
//
// Only the taking follows the list; the making does not. Items up to `ahead` past the one
// the owner takes may be made, and the workers keep making them while the owner waits for
// a slow one: the item the owner waits for goes first, then the heaviest of the others
// (orderBy), so the longest items do not end the run alone. No more items are in the making
// at once than the run has threads. What finished items hold until they are taken
// (holdsBytes) keeps its room in the memory admission, which bounds it with everything
// else the run holds (costsMemory). work(i) runs once for every item the owner takes; it
// must touch nothing but item i's own result and must not throw (a throw leaves the result
// as it was). With one thread there is no pool: take(i) serves events once and runs work(i)
// on the calling thread (unless an Abort was seen then, see abortWhen()). With more, even a
// single item is made on a worker while take() serves events (a photo loaded for a
// window). Dropping the object (or stop()) hands out nothing more, calls off the items that
// are running (their decoders stop between rows, see workCancelled()) and waits for them
// while it serves events as take() does. The workers are the process's own kept threads
// (platform/imagelib/memory/parallel.h), so a run pays no thread start-up; created on one
// of them, the work runs on that thread alone.
class OrderedWork
{
public:
    OrderedWork(int count, int threads, std::function<void(int)> work, int ahead = -1);
    ~OrderedWork();
    OrderedWork(const OrderedWork &) = delete;
    OrderedWork &operator=(const OrderedWork &) = delete;

    // How much making item i costs, in any unit (its file's size will do); read on the
    // owner's thread as items come within reach, before they are handed out. Without it,
    // items are made in list order.
    void orderBy(std::function<int64_t(int)> weight);
    // With costsMemory: the bytes that item i's result holds once made, read on the worker
    // that made it, right after work(i), and what of them its pictures hold (large blocks;
    // none without pictures): the program's other processes count a result once, as memory
    // touched. That much of its room stays held until the owner takes the next item, its
    // output written, or the run is stopped or cancelled. Without it finished items keep
    // nothing, and only `ahead` bounds them.
    void holdsBytes(std::function<size_t(int)> bytes, std::function<size_t(int)> pictures = {});
    // The most that making item i holds at once, from its decode to its finished result
    // (the picture, the script's copies, the encoder's buffers); read on the owner's thread
    // with the weights, and again on the thread that makes item i when its file is found
    // changed since (CountedItem), so it must read nothing that the owner changes meanwhile.
    // An item is handed out only once MemoryAdmission grants that room; the worker holds it
    // while it makes the item (MemoryAdmission::ItemRoom), and the decodes draw on it. Items whose room cannot be had now wait, and others are made
    // meanwhile, so a worker does not sit waiting for room while other items could be made:
    // items of one size run on every thread whenever the budget holds that many of them. The
    // item the owner waits for is always handed out; its worker waits for its room before it
    // starts, holding nothing, so one larger than the whole budget runs once nothing else
    // holds room, and alone. What a finished item holds (holdsBytes) keeps its room until the
    // owner takes the next item, its output written; that room never keeps the item the
    // owner waits for waiting, or the owner could wait for ever on results that only its own
    // next step lets go. Items after one still to be made leave its room free beside what
    // they hold, so that it can run alone beside what their results keep by then.
    void costsMemory(std::function<MemoryCost(int)> bytes);
    // With costsMemory: an item whose room exceeds what the process could give it even
    // alone (MemoryAdmission::fitsAlone(), under the process's memory limits) is not made; refuse(i) runs
    // in place of work(i), on whichever thread would have made it, to say so in item i's
    // result. Decided as the item's cost is read, before anything of it is made, on every
    // path. Without it every item is made, the largest alone. A file found changed since its
    // count and too large once counted again fails its decode for memory instead (CountedItem).
    void refuseWhenTooLarge(std::function<void(int)> refuse);
    // With costsMemory: an item whose take gave way to another process of the program in the
    // same memory groups (MemoryAdmission::itemGaveWay(): it would have waited on a process
    // that waits on it, and lets go of what it took, its decode failing for memory) gives back
    // its room, waits for it again, hearing the call-off, and is made again by a second call
    // of work(i), its partial result first freed by letGo(i). Where the process gives way, the
    // finished results the owner has not reached yet are let go too (letGo(i) frees item i's
    // result, on any thread, while the owner reads none of them) and made again in their turn:
    // the owner writes them only once the item it waits for is made, and kept they would keep
    // that item's room from the process it gives way to. Without it, such an item keeps its
    // failure.
    void makeAgainWhenGivenWay(std::function<void(int)> letGo);

    // Serves events until item index is made: true when it is, and the owner may read its
    // result; false when the pool stopped first (cancel(), abortWhen()), and the item may
    // still be in the making: nothing of it may be touched until the pool is dropped.
    bool take(int index);
    // Hands out nothing more, calls off the items that are running and waits for them,
    // serving events meanwhile; at once when none runs.
    void stop();
    // Hands out nothing more, calls off the items that are running and gives back the room
    // finished results keep, without waiting: a take() under way returns at once. For a run
    // that a newer one replaces while it serves events.
    void cancel();
    // For a run the user may abort: aborted is read on the owner's thread each time take()
    // has served events, and once it holds the pool is cancelled (cancel()), so take()
    // returns false at once rather than wait for an item that nobody will use.
    void abortWhen(std::function<bool()> aborted);
    // What take() calls to serve events while it waits (by default every pending event is
    // processed); a window that must not take user input meanwhile gives its own.
    void serveEventsWith(std::function<void()> serve);
    // How far past the item the owner takes items may be handed out: the owner may prepare
    // what items up to that far need before it calls take().
    int ahead() const;

    struct State;

private:
    // Whether abortWhen()'s test holds; cancels the pool when it does.
    bool abortSeen();
    // Reads the weights and costs of items [from, to) on the owner's thread, and marks those
    // refused (refuseWhenTooLarge).
    void readItems(int from, int to);

    std::shared_ptr<State> d;
    std::shared_ptr<HandOut> mHandOut;
    std::function<void()> mServe;
    std::function<bool()> mAborted;
    std::function<int64_t(int)> mWeight;
    std::function<MemoryCost(int)> mMemory;
    bool mRefuse = false;
    QElapsedTimer mStarted;
};

// When one item of a run was handed out (came within reach of the workers), started,
// finished and taken by the owner, in milliseconds from the run's start (-1: never), and
// the worker that made it (0 for the owner's thread). Gathered only while an observer is
// set: the benchmarks use it to show where a run waits.
struct OrderedWorkItem
{
    double handedOut = -1;
    double started = -1;
    double finished = -1;
    double taken = -1;
    int worker = -1;
    int64_t weight = 0;
    size_t memory = 0; // the room it was handed out with (costsMemory)
};
// Called with every item of a run as it ends (on the owner's thread); an empty function
// stops the gathering.
void observeOrderedWork(std::function<void(const std::vector<OrderedWorkItem> &)> observer);

} // namespace gb
