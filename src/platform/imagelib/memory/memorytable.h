#pragma once

#include <sys/types.h>

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gb {

// Where the table that the user's processes of the program share lives: a function of the user
// alone, so that every process of the user meets every other in one table whatever its
// environment (started from the desktop, from su or sudo -u, a login without a session, cron, a
// script with a cleaned environment). In the user's runtime folder, runtimeRoot/<uid>
// (/run/user/<uid>), when that is a folder where only the user can make files (userOnlyFolder());
// else in the program's own folder in the user's home (home/.local/share/Glimmerbox, home the
// user's home from the password database, made where missing), when only the user can make
// files there; never in a folder others may write in (/dev/shm, /tmp). Neither $XDG_RUNTIME_DIR
// nor $HOME nor GLIMMERBOX_HOME moves it: two processes of one user in one group must count each
// other. The name holds the table's layout (MemoryTable::kLayout), so that a build of another
// layout, run beside this one or before it, keeps a table of its own rather than leave one this
// build cannot trust. Empty when neither folder will do.
std::string memoryTablePath(uid_t uid, const std::string &runtimeRoot, const std::string &home);
// memoryTablePath() of this process's effective user, /run/user and its home; or of the places a
// test set (setMemoryTablePlaces()).
std::string memoryTablePath();
// For tests, which keep their tables apart from the user's: the runtime root and home that
// memoryTablePath() uses in this process from now on (empty: the system's).
void setMemoryTablePlaces(const std::string &runtimeRoot, const std::string &home);

// Whether only uid can make a file in folder: a folder (after its links) that uid owns and no
// one else may write in, on a path whose every folder belongs to root or uid and may be written
// in by no one else (or is sticky, where no one else can move what is in it).
bool userOnlyFolder(const std::string &folder, uid_t uid);

// One process's slot as another reads it (MemoryTable::others()): what its admission holds,
// what of it finished results keep, what its large blocks hold, its claims still being decided
// (an ask for an item's room, large blocks being checked and charged), how many items it makes
// and how many of them wait for room; and how many of its asks (and for how much) and of its
// takes (large blocks, draws past an item's room) wait for the others, each published from
// before the figures that decide its wait are read until it has its room, gives way or is
// refused. Each figure bounded (MemoryTable::others()). pid is the
// process's own number in its own pid namespace; higher: whether its number comes after the
// reader's, an order every two processes agree on whatever their namespaces (the pid, then the
// slot's place in the table).
struct OtherSlot
{
    int64_t pid = 0;
    bool higher = false;
    size_t held = 0, kept = 0, large = 0, asking = 0, taking = 0;
    int items = 0, waiting = 0, asks = 0, takes = 0;
    size_t wanting = 0; // what its asks that wait for the others ask for
};

// The table the user's processes of the program share (MemoryGroups), one file mapped by each
// of them, one slot a process. The file is trusted only when it is a regular file of this user
// with mode 0600 and the table's size and mark: it is made whole under a private name (O_EXCL,
// O_NOFOLLOW) and only then linked into place, so that no process ever opens a half-made one,
// and one that is not so (a link, a pipe, a file of another size, another user's) is never
// used: the groups are then counted by what the kernel charges alone, as for other users'
// processes. Nothing read from it is believed beyond bounds: each figure at most the cap its
// reader gives (a folder's limit), counts within a few thousand. A cut of the file under the
// mapping (it can only be this user's own doing) puts private zeros in its place
// (guardWritableMapping()): the table is then empty to this process, which counts by the
// kernel alone from then on.
//
// Whose a slot is. Its owner holds an open-file-description lock (F_OFD_SETLK) on the slot's
// first byte for as long as it has the slot, through a descriptor of its own that the kernel
// closes when it ends however it ends: a slot is alive while that lock is held, which every
// process that maps the file sees whatever its pid namespace (a container, a sandbox), where a
// pid would name no process or another one. Nobody ever waits on such a lock: it is only taken
// without waiting and tested (F_OFD_GETLK). A process takes a slot by taking its lock first,
// then a compare-and-swap of its owner word (the pid, and a count of takes so that a reader
// tells a slot taken again); its figures are set, and only then is it marked ready, which
// readers wait for. So no live process's slot is ever taken, a slot whose owner cannot be seen
// is counted, and a slot is let go only by its owner: a compare-and-swap from its own word,
// then its lock goes. A process stopped or killed while it takes a slot leaves one nobody
// counts, and its lock (once killed) lets another take it.
//
// Every process of the user has a slot: where the first file's slots are all taken, the next
// is taken in a second file beside it (its name the first's with "-1", "-2"...), made as the
// first is, and the first file's header tells readers how many there are, raised before any
// slot in them is taken. Past kFiles files, or where the next cannot be made, the process has
// no slot: nobody can count it, so it counts every other process of the program in its groups
// as holding all their room (MemoryGroups), and says so once on its standard error; so too where
// a file it is told of cannot be read, whose processes it cannot count.
class MemoryTable
{
public:
    // Opens the table at path, or makes it, and takes a slot for this process, counted in the
    // folders given (their ids, folderId(); at most kFolders). Null where the table cannot be
    // trusted or had: the process is then counted by the kernel alone. A table without a slot
    // for this process (counted() false) where every file is full.
    static std::unique_ptr<MemoryTable> open(const std::string &path, const std::vector<uint64_t> &folders);
    ~MemoryTable();
    MemoryTable(const MemoryTable &) = delete;
    MemoryTable &operator=(const MemoryTable &) = delete;

    static constexpr int kFolders = 6;
    // A folder's id in the table: a hash of its path, never 0.
    static uint64_t folderId(const std::string &folder);

    // Whether the table still stands: false once a file of it was cut under its mapping.
    bool intact() const;
    // Whether this process and the others count one another: it has a slot, where they count
    // it, and has found every file of the table it was told of (others()).
    bool counted() const;

    // Each slot of another live process counted in folder, its figures at most cap each (and
    // kept at most held), in no order; where the table no longer stands, none.
    std::vector<OtherSlot> others(uint64_t folder, size_t cap) const;

    // This process's own figures, for the others to read. Only the process that opened the
    // table writes (a forked child writes nothing of its parent's).
    void share(size_t held, size_t kept, int items, int waiting, int asks, size_t wanting, int takes) const;
    void shareLarge(size_t large) const;
    // What a claim is for: an ask for an item's room, a large block being checked and charged.
    enum class Claim { Ask, Block };
    // Adds bytes to this process's claims of that kind, as one sequentially consistent step
    // before the figures that decide it are read; withdraw() takes them back.
    void claim(Claim kind, size_t bytes) const;
    void withdraw(Claim kind, size_t bytes) const;

    // A file's layout: a mark, then the slots; any change to it takes a new kLayout. A slot
    // is written by its process alone (but for its owner word, taken by a compare-and-swap)
    // and read by the others.
    static constexpr int kLayout = 3;
    static constexpr int kSlots = 256; // a file
    static constexpr int kFiles = 64;
    static constexpr uint64_t kReady = uint64_t(1) << 63; // in the owner word, above the pid
    static constexpr uint64_t kPidBits = 0xffffffffu;     // the pid; between them, the takes
    struct Slot
    {
        std::atomic<uint64_t> owner;   // the process's pid, its takes, kReady once its figures are set; 0: free
        std::atomic<uint64_t> process; // a number its process drew, the same in each of its slots
        std::atomic<uint64_t> folders[kFolders];
        std::atomic<uint64_t> held, kept, large, asking, taking, wanting;
        std::atomic<int32_t> items, waiting, asks, takes;
    };
    struct Table
    {
        std::atomic<uint64_t> mark, layout; // kMark, and sizeof(Table)
        std::atomic<uint64_t> files;        // in the first file: how many files hold slots (0: 1)
        Slot processes[kSlots];             // one a process
    };
    static constexpr uint64_t kMark = 0x676c696d6d657262ull; // "glimmerb"
    // Where a slot's lock lies in its file: its first byte.
    static off_t lockOffset(int slot);
    // The name of the file of the table at path that holds slots from file * kSlots on.
    static std::string filePath(const std::string &path, int file);

private:
    MemoryTable() = default;
    bool mine() const;
    // The file-th file, mapped (and trusted) once, made first where missing with make (a taker
    // makes it before it tells readers of it); null where it cannot be had.
    Table *file(int file, bool make = false) const;
    // Takes a slot in the file-th file, mapped: false where all are taken.
    bool take(int file, uint64_t number, const std::vector<uint64_t> &folders);
    Slot *own() const;

    struct File
    {
        std::atomic<Table *> table{nullptr};
        int fd = -1;     // kept open for the slot's lock
        int guard = -1;  // the mapping's guard against a cut (guardWritableMapping())
    };
    std::string mPath;
    mutable File mFiles[kFiles];
    mutable std::mutex mMapping; // a file mapped by one thread at a time
    mutable std::atomic<bool> mMissed{false}; // a file of it could not be read
    int mSlot = -1;              // over all the files: file * kSlots + slot
    uint64_t mOwner = 0;         // its owner word, once ready
    int mPid = 0;
};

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
