#pragma once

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
// How many of those threads have been started (or are starting): each maps its stack.
int workerThreadsStarted();
// Ends the worker threads' work before the program ends: the tasks not begun are dropped
// (what they hold goes on the calling thread), the running ones are waited for, and from then
// on no thread is started and a task posted runs on the thread that posts it. Called once the
// windows are gone, before the statics that running tasks may still use are destroyed.
void finishWorkerThreads();
// True on one of those threads.
bool isPoolThread();
// How many tasks were queued for the worker threads since the process started (for tests).
size_t workerTasksPosted();

// The memory image work holds while it runs is admitted by MemoryAdmission
// (platform/imagelib/memory/core/memoryadmission.h).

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
