#pragma once

#include <sys/types.h>

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gb {

// Where the table that the user's processes of the program share lives: in the user's runtime
// folder (runtimeDir, $XDG_RUNTIME_DIR) when that is a folder owned by uid with mode 0700, where
// no other user can make a file; else /dev/shm, under a name that holds the user id. The name
// holds the table's layout too (MemoryTable::kLayout), so that a build of another layout, run
// beside this one or before it, keeps a table of its own rather than leave one this build
// cannot trust. Empty when neither folder is there.
std::string memoryTablePath(const char *runtimeDir, uid_t uid);
// memoryTablePath() of this process's $XDG_RUNTIME_DIR and effective user.
std::string memoryTablePath();

// One process's slot as another reads it (MemoryTable::others()): what its admission holds,
// what of it finished results keep, what its large blocks hold, its claims still being decided
// (an ask for an item's room, large blocks being checked and charged), how many items it makes
// and how many of them wait for room. Each figure bounded (MemoryTable::others()).
struct OtherSlot
{
    int64_t pid = 0;
    size_t held = 0, kept = 0, large = 0, asking = 0, taking = 0;
    int items = 0, waiting = 0;
};

// The table the user's processes of the program share (MemoryGroups), one file mapped by each
// of them, one slot a process. The file is trusted only when it is a regular file of this user
// with mode 0600 and the table's size and mark: it is made whole under a private name (O_EXCL,
// O_NOFOLLOW) and only then linked into place, so that no process ever opens a half-made one,
// and one another user made first (or a link, a pipe, a file of another size) is never used:
// the groups are then counted by what the kernel charges alone, as for other users' processes.
// Nothing in it is locked, and nothing read from it is believed beyond bounds: each figure at
// most the cap its reader gives (a folder's limit), counts within a few thousand, and a slot
// counts only while its process runs (its pid, with a start time that is not 0 and is the
// process's own, of this user, not a zombie). A cut of the file under the mapping (it can only
// be this user's own doing) puts private zeros in its place (guardWritableMapping()): the table
// is then empty to this process, which counts by the kernel alone from then on.
//
// A slot is taken by a compare-and-swap on its owner word, from free or from a process that has
// ended, so that two starting processes never share one; its figures are set, and only then is
// it marked ready, which readers wait for: a process stopped or killed while it takes a slot
// leaves one nobody counts. Letting it go is one store. Neither waits for any other process.
class MemoryTable
{
public:
    // Opens the table at path, or makes it, and takes a slot for this process, counted in the
    // folders given (their ids, folderId(); at most kFolders). Null where the table cannot be
    // trusted or had, or has no free slot: the process is then counted by the kernel alone.
    static std::unique_ptr<MemoryTable> open(const std::string &path, const std::vector<uint64_t> &folders);
    ~MemoryTable();
    MemoryTable(const MemoryTable &) = delete;
    MemoryTable &operator=(const MemoryTable &) = delete;

    static constexpr int kFolders = 6;
    // A folder's id in the table: a hash of its path, never 0.
    static uint64_t folderId(const std::string &folder);

    // Whether the table still stands: false once its file was cut under the mapping.
    bool intact() const;

    // Each slot of another live process counted in folder, its figures at most cap each (and
    // kept at most held), in no order; where the table no longer stands, none.
    std::vector<OtherSlot> others(uint64_t folder, size_t cap) const;

    // This process's own figures, for the others to read. Only the process that opened the
    // table writes (a forked child writes nothing of its parent's).
    void share(size_t held, size_t kept, int items, int waiting) const;
    void shareLarge(size_t large) const;
    // What a claim is for: an ask for an item's room, a large block being checked and charged.
    enum class Claim { Ask, Block };
    // Adds bytes to this process's claims of that kind, as one sequentially consistent step
    // before the figures that decide it are read; withdraw() takes them back.
    void claim(Claim kind, size_t bytes) const;
    void withdraw(Claim kind, size_t bytes) const;

    // The file's layout: a mark, then the slots; any change to it takes a new kLayout. A slot
    // is written by its process alone (but for its owner word, taken by a compare-and-swap)
    // and read by the others.
    static constexpr int kLayout = 1;
    static constexpr int kSlots = 256;
    static constexpr uint64_t kReady = uint64_t(1) << 63; // in the owner word, above the pid
    struct Slot
    {
        std::atomic<uint64_t> owner;   // the process's pid, kReady once its figures are set; 0: free
        std::atomic<uint64_t> started; // the process's start, in clock ticks since boot
        std::atomic<uint64_t> folders[kFolders];
        std::atomic<uint64_t> held, kept, large, asking, taking;
        std::atomic<int32_t> items, waiting;
    };
    struct Table
    {
        std::atomic<uint64_t> mark, layout; // kMark, and sizeof(Table)
        Slot processes[kSlots]; // one a process
    };
    static constexpr uint64_t kMark = 0x676c696d6d657262ull; // "glimmerb"

private:
    MemoryTable() = default;
    bool mine() const;

    Table *mTable = nullptr;
    int mGuard = -1; // the mapping's guard against a cut (guardWritableMapping())
    int mSlot = -1;
    int mPid = 0;
};

// When process pid started, in clock ticks since boot (/proc/<pid>/stat), where it runs (not a
// zombie) and is this user's; 0 otherwise.
uint64_t processStartTime(int64_t pid);

// For tests: places inside the table's steps where a test stops a process, as a user could
// (Ctrl+Z, a debugger, a freezer), to show that no other process waits for it there:
//   - TakingSlot: a slot taken, not yet ready (the process's start);
//   - Asking: an ask for an item's room claimed, not yet decided;
//   - Taking: a large block claimed, not yet decided, mapped or charged;
//   - Leaving: before the slot is let go (the process's exit);
//   - Drawing: a draw past an item's room found to fit, not yet taken (the admission's lock
//     held: MemoryAdmission::draw()).
enum class MemoryTablePlace { TakingSlot, Asking, Taking, Leaving, Drawing };
// Runs hook at each of them from now on (null: none).
void setMemoryTableHook(void (*hook)(MemoryTablePlace));
void memoryTablePlaceReached(MemoryTablePlace place);

} // namespace gb
