#pragma once

#include <atomic>
#include <cstddef>

namespace gb {

// A log, for the benchmarks, of what a process of the program holds against what it counts: with
// GB_MEMORY_TRACE set in the environment (a path; each process appends ".<its pid>"), every grant
// of the admission, every large block and every growth of an encoder's output writes a line there:
//   the steady clock in milliseconds (the same in every process), thread, event, bytes, the process's anonymous resident
//   memory (statm), what the large blocks hold, what it last published to the program's other
//   processes in its memory groups (held, kept, large, items, waiting), and what its own control
//   group holds that cannot be taken back (memory.stat's total_rss and total_shmem), all in kB.
// Set against the kernel's report of a kill (each task's rss), the last lines of a killed process
// tell what it held beyond what the others counted of it. Unset, each call costs one load.
namespace memorytrace {
extern std::atomic<bool> gOn;
void write(const char *event, size_t bytes, const char *more = nullptr);
// What the process publishes to its memory groups' tables, kept here for the log.
void published(size_t held, size_t kept, int items, int waiting);
void publishedLarge(size_t large);
} // namespace memorytrace

inline bool memoryTraced()
{
    return memorytrace::gOn.load(std::memory_order_relaxed);
}

// more: what the event adds to the line, when it is not null.
inline void traceMemory(const char *event, size_t bytes, const char *more = nullptr)
{
    if (memoryTraced())
        memorytrace::write(event, bytes, more);
}

} // namespace gb
