#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gb {

// The layout of a file of the table the user's processes of the program share (memorytable.h
// keeps the files, groupprotocol.h says what the slots mean and in what order they are written
// and read): a mark, then the slots, one a process. A slot is written by its process alone (but
// for its owner word, taken by a compare-and-swap) and read by the others. Any change to it
// takes a new kMemoryTableLayout, which names the file, so that a build of another layout keeps
// a table of its own.
constexpr int kMemoryTableLayout = 6;
constexpr int kMemoryTableFolders = 6; // a slot names at most this many limited folders
constexpr int kMemoryTableBelow = 8;   // and the starts of at most this many copies below its namespace

struct MemoryTableSlot
{
    std::atomic<uint64_t> owner;   // the owner word (memorytable.h); 0: free
    std::atomic<uint64_t> process; // a number its process drew, the same in each of its slots
    std::atomic<uint64_t> started; // when its process started (processState()), 0: not told
    std::atomic<uint64_t> space;   // its process's pid namespace (its inode), 0: not told
    std::atomic<uint64_t> boot[2]; // the running system it runs on (its boot id), 0: not told
    // When its process last told that it runs, by its system's steady clock in microseconds:
    // every second from a thread of its own, and at each look of its waits (asks, takes,
    // wanting). A slot not beaten for a while is of a process that does not run.
    std::atomic<uint64_t> beat;
    std::atomic<uint64_t> folders[kMemoryTableFolders];
    // When the copies of pid namespaces below its process's that it found in the member lists
    // started (0: none), so that each of them knows it comes first, as it does: a copy cannot
    // see whether a namespace it does not see is above its own or beside it.
    std::atomic<uint64_t> below[kMemoryTableBelow];
    std::atomic<uint64_t> held, kept, large, asking, taking, wanting;
    std::atomic<int32_t> items, waiting, asks, takes;
};

struct MemoryTableFile
{
    static constexpr int kSlots = 256;
    std::atomic<uint64_t> mark, layout; // kMark, and sizeof(MemoryTableFile)
    std::atomic<uint64_t> files;        // in the first file: how many files hold slots (0: 1)
    MemoryTableSlot processes[kSlots];  // one a process
};

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the slots are shared between processes");

// The owner word: the pid, above it the count of takes, then kLockless and kReady.
constexpr uint64_t kSlotReady = uint64_t(1) << 63;    // its figures set
constexpr uint64_t kSlotLockless = uint64_t(1) << 62; // owned without a lock
constexpr uint64_t kSlotPidBits = 0xffffffffu;

// What a claim in a slot is for: an ask for an item's room, a large block being checked and
// charged.
enum class MemoryClaim { Ask, Block };

// A limited folder's id in the slots: a hash of its path (FNV-1a), never 0.
inline uint64_t memoryFolderId(const std::string &folder)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : folder)
        hash = (hash ^ c) * 1099511628211ull;
    return hash != 0 ? hash : 1;
}

} // namespace gb
