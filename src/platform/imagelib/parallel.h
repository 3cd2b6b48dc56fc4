#pragma once

#include <atomic>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace gb {

// The process's one thread count: how many threads its work may use at once, the calling
// thread included. 0 (the default) means one per hardware thread. It bounds the worker
// threads every path asks for (runs over many files, the operations' bands, the parts of
// a split decode); 1 means no worker thread at all: everything runs on the calling thread.
// Operations split their work so that the result never depends on this number.
void setImageOpThreads(int count);
int imageOpThreads();

// The process's worker threads, started on demand and kept until it ends. startWorkerThreads
// makes sure that up to `wanted` exist, never more than imageOpThreads() and none when that
// is 1, and returns how many the caller may use (0 when none could be started);
// postToWorkerThreads queues a task for the first free one. A task must not wait for another
// task to start: the queue is first come, first served.
int startWorkerThreads(int wanted);
void postToWorkerThreads(std::function<void()> task);
// Ends the worker threads' work before the program ends: the tasks not begun are dropped
// (what they hold goes on the calling thread), the running ones are waited for, and from then
// on no thread is started and a task posted runs on the thread that posts it. Called once the
// windows are gone, before the statics that running tasks may still use are destroyed.
void finishWorkerThreads();
// True on one of those threads.
bool isPoolThread();
// How many tasks were queued for the worker threads since the process started (for tests).
size_t workerTasksPosted();

// Memory that decoders hold only while they run (the file they read, the picture they make,
// a progressive JPEG's coefficients, the parts of a split decode) is reserved first, out of
// one budget for the whole process: with every core decoding large photos at once, the later
// decoders wait for the earlier ones rather than hold several hundred megabytes together.
// Reservations are granted in the order asked among those that fit; one that fits may pass
// older ones that do not, until they have been passed by the budget's worth. One asked while
// nothing is held, or nothing but what finished items keep for their owners
// (returnPrepaidDecodeMemory()), is granted whatever its size, so every decode can go ahead:
// no reservation waits for room that only an owner's next step lets go, when that owner may
// be waiting for the very reservation. Release what was reserved with the returned amount
// (0 when nothing was).
size_t reserveDecodeMemory(size_t bytes);
void releaseDecodeMemory(size_t bytes);
// As reserveDecodeMemory(), but gives up once calledOff holds: 0 then, with nothing held, so
// that work called off while it waits for room ends at once rather than once room is made.
// Whoever sets the flag calls wakeDecodeMemoryWaiters() so that a wait under way sees it.
size_t reserveDecodeMemoryUnless(size_t bytes, const std::atomic<bool> &calledOff);
void wakeDecodeMemoryWaiters();
// As reserveDecodeMemory(), but never waits: the bytes when they would be granted at once
// (they fit beside what is held, and no waiting reservation comes first), else 0. For a
// decode that holds a reservation already and could use more: waiting for it there could
// wait for ever on decodes that wait in turn. With `leaving`, only when that much stays free
// beside them as well (unless nothing is held).
size_t tryReserveDecodeMemory(size_t bytes, size_t leaving = 0);
// The budget, in bytes: defaultDecodeMemoryBudget() unless set (tests make it small). Runs over
// many files also hand out their items within it (OrderedWork::costsMemory), so their workers
// make light items rather than wait here.
void setDecodeMemoryBudget(size_t bytes);
size_t decodeMemoryBudget();
// A quarter of the memory the process may use (processMemoryLimit()), and never less than
// 256 MB: on a desktop machine of 8 GB, 2 GB, room for eight 48-megapixel photos made at full
// size at once, so a run over large photos keeps every core busy and leaves three quarters
// to the rest of the desktop. 256 MB when the limit cannot be read.
size_t defaultDecodeMemoryBudget();
// What is reserved now, and how many reservations wait for room.
size_t decodeMemoryHeld();
int decodeMemoryWaiting();
// The most that was reserved at once since the last call (or the process's start); the
// count starts again from what is reserved now.
size_t takeDecodeMemoryPeak();
// How long reservations have waited for room since the process started, the waits of
// every thread added up (for the benchmarks: the time decoders sat idle on the budget).
double decodeMemoryWaitedSeconds();

// The room of one item of a run over many files (OrderedWork::costsMemory), held by the
// thread that makes it from before its decode until its output is made: the decode, the
// picture, the script's copies and the encoder's buffers all live in it, so that a run
// holds no more than the budget whatever its photos and its script. prepayDecodeMemory()
// starts the item on the calling thread with bytes that tryReserveDecodeMemory() or
// reserveDecodeMemory() granted. While it runs, claimDecodeMemory() and
// tryClaimDecodeMemory() draw on that room first and releaseDecodeMemory() gives back to it,
// not to the budget. What a claim finds lacking is taken at once when the budget has it, and
// otherwise past the budget (counted by decodeMemoryShortfalls()): the item holds room, and
// waiting with it could wait for ever on items that wait in turn. Outside an item a claim
// waits as reserveDecodeMemory() does. returnPrepaidDecodeMemory() ends the item and gives
// its room back, all of it but `keep` bytes (what its result holds until it is written),
// which it returns for the caller to let go with releaseKeptDecodeMemory() once the result is
// written. Kept room stays counted in the budget, but never keeps a reservation waiting once
// nothing else is held (reserveDecodeMemory()).
void prepayDecodeMemory(size_t granted);
size_t claimDecodeMemory(size_t bytes);
size_t tryClaimDecodeMemory(size_t bytes);
size_t returnPrepaidDecodeMemory(size_t keep = 0);
void releaseKeptDecodeMemory(size_t bytes);
// What finished items keep now, of decodeMemoryHeld().
size_t decodeMemoryKept();
// How many claims found their item's room short since the process started (for tests: an
// item's room should cover everything its making reserves).
size_t decodeMemoryShortfalls();

// Holds one reservation of decode memory and gives it back when it goes, on every path
// (an exception included). Move-only; empty when made without bytes.
class DecodeMemoryReservation
{
public:
    DecodeMemoryReservation() = default;
    // Waits for room as reserveDecodeMemory() does, drawing first on what was prepaid to
    // this thread (claimDecodeMemory()).
    explicit DecodeMemoryReservation(size_t bytes) : mBytes(claimDecodeMemory(bytes)) {}
    ~DecodeMemoryReservation() { releaseDecodeMemory(mBytes); }
    DecodeMemoryReservation(DecodeMemoryReservation &&other) noexcept : mBytes(std::exchange(other.mBytes, 0)) {}
    DecodeMemoryReservation &operator=(DecodeMemoryReservation &&other) noexcept
    {
        std::swap(mBytes, other.mBytes);
        return *this;
    }
    DecodeMemoryReservation(const DecodeMemoryReservation &) = delete;
    DecodeMemoryReservation &operator=(const DecodeMemoryReservation &) = delete;

    // Adds bytes to what this holds when they can be had at once (tryClaimDecodeMemory());
    // false, with nothing more held, when they cannot.
    bool tryMore(size_t bytes)
    {
        if (bytes == 0)
            return true;
        const size_t got = tryClaimDecodeMemory(bytes);
        mBytes += got;
        return got != 0;
    }
    size_t bytes() const { return mBytes; }

private:
    size_t mBytes = 0;
};

// Runs fn(begin, end) over [0, count) cut into contiguous bands, one band per thread, on
// up to imageOpThreads() threads, and returns when all have finished. On a worker thread it
// runs on that thread alone: the workers are already kept busy with whole images or bands. Fewer than
// minPerThread items per thread are not worth a thread: small jobs run on the caller, as
// do the bands of threads that cannot be started. The helpers hear the caller's Abort
// (workCancelled()): fn asks it between its rows and leaves when it holds, and a band not
// begun by then is skipped. Nothing is thrown: false when a band threw (its scratch memory
// could not be had) or the work was called off, true when every band ran to its end.
bool parallelRanges(int count, int minPerThread, const std::function<void(int, int)> &fn);

// Runs every part once and returns when all have finished: the first on the calling thread,
// the others offered to idle workers. A part no worker has started by the time the caller
// is free is run by the caller itself, so with every worker busy (the caller one of them)
// nothing waits for a free thread; the caller waits only for parts already running
// elsewhere. One thread (setImageOpThreads(1)) runs them all here. Nothing is thrown: false
// when a part threw.
bool runTogether(std::vector<std::function<void()>> parts);

} // namespace gb
