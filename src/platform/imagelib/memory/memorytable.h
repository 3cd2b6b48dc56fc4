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

// Where the table that the user's processes of the program share lives: a function of the
// user alone, the same for every process of the user however and whenever it was started
// (from the desktop, su or sudo -u, cron, a script with a cleaned environment, before or after
// a login or a logout, left running under nohup or tmux, in a sandbox that shares the home):
// the program's own folder in the user's home (home/.local/share/Glimmerbox, home the user's
// home from the password database, its folders made where missing), when only the user can
// make files there (userOnlyFolder()). The runtime folder (/run/user/<uid>) is no place for it:
// made at the user's first login, removed at the last logout and private to a sandbox, it split
// the processes started on either side into two tables. Neither $XDG_RUNTIME_DIR nor $HOME nor
// GLIMMERBOX_HOME moves it. The name holds the table's layout (MemoryTable::kLayout), so that a
// build of another layout, run beside this one or before it, keeps a table of its own rather
// than leave one this build cannot trust. Empty when the home will not do.
std::string memoryTablePath(uid_t uid, const std::string &home);
// Where it lives for a process whose home cannot hold it (others may write in the home, or it
// is read-only or full): root/glimmerbox-<uid>/ (root /tmp, which no login or logout empties),
// the same for every process of the user in that case, the folder made with mode 0700 where
// missing. Empty where that folder is not the user's own alone: another user who made
// something at its name first denies the place (and the process says so, MemoryTable::
// openTheUsers()), but nothing of theirs is ever used.
std::string memoryTableFallbackPath(uid_t uid, const std::string &root);
// Both of this process's effective user, its home's from the password database and /tmp's, in
// that order, each left out where it will not do; or those of the places a test set.
std::vector<std::string> memoryTablePaths();
// For tests, which keep their tables apart from the user's: the home and the root of the
// fallback that memoryTablePaths() uses in this process from now on (empty: the system's).
void setMemoryTablePlaces(const std::string &home, const std::string &fallbackRoot);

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
// with mode 0600 and the table's size and mark: it is made whole (every byte written, so that a
// full file system refuses it then rather than fault a page of it later) under a private name
// (O_EXCL, O_NOFOLLOW) and only then linked into place, so that no process ever opens a
// half-made one, and one that is not so (a link, a pipe, a file of another size, another
// user's) is never used. Nothing read from it is believed beyond bounds: each figure at most
// the cap its reader gives (a folder's limit), counts within a few thousand. A cut of the file
// under the mapping (it can only be this user's own doing) puts private zeros in its place
// (guardWritableMapping()): the table is then empty to this process, which has no slot from
// then on (seen()).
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
// Where the file system refuses such locks (an NFS home without its lock manager, some cluster
// file systems: ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL), a slot is owned without one: taken by the
// compare-and-swap alone, its owner word marked kLockless, and alive while its owner's process
// is: every owner writes the moment its process started and its pid namespace (Slot::started,
// Slot::space) before it marks its slot ready, and a reader of the same namespace finds that
// process under its pid, started at that moment and not ended (processState()); a reader of
// another namespace cannot tell, and counts it alive and never takes it. A slot whose lock
// cannot be told is so told too. So a process alone on such a file system has a slot and the
// others count it, in one file. What it cannot tell: a slot taken without a lock by a process
// killed before it marked it ready stays taken (counted by no one), and one whose owner ended
// in another pid namespace stays counted by readers of the others until a process of its own
// namespace takes it again.
//
// Every process of the user has a slot: where the first file's slots are all taken, the next
// is taken in a second file beside it (its name the first's with "-1", "-2"...), made as the
// first is, and the first file's header tells readers how many there are, raised before any
// slot in them is taken. Past kFiles files, or where the next cannot be made, the process has
// no slot: nobody can count it (seen() false; MemoryGroups tells what it then takes), and it
// says so once on its standard error; a file it is told of and cannot read, whose processes it
// cannot count, it says so too (counted() false).
class MemoryTable
{
public:
    // Opens the table at path, or makes it, and takes a slot for this process, counted in the
    // folders given (their ids, folderId(); at most kFolders). Null where the table cannot be
    // trusted or had (why, when given, then says why). A table without a slot for this process
    // (seen() false) where every file is full.
    static std::unique_ptr<MemoryTable> open(const std::string &path, const std::vector<uint64_t> &folders,
                                             std::string *why = nullptr);
    // The user's table (memoryTablePaths()): in the home where it can be had there, else in the
    // fallback, which this process then says once on its standard error, as it says where it
    // has none; then a table of no file (without()).
    static std::unique_ptr<MemoryTable> openTheUsers(const std::vector<uint64_t> &folders);
    // A table of no file: this process counts no other in it, and none counts this one.
    static std::unique_ptr<MemoryTable> without();
    ~MemoryTable();
    MemoryTable(const MemoryTable &) = delete;
    MemoryTable &operator=(const MemoryTable &) = delete;

    static constexpr int kFolders = 6;
    // A folder's id in the table: a hash of its path, never 0.
    static uint64_t folderId(const std::string &folder);

    // Whether the table still stands: false once a file of it was cut under its mapping.
    bool intact() const;
    // Whether the others count this process: it has a slot in a table that still stands.
    bool seen() const;
    // Whether this process and the others count one another: seen(), and it has found every
    // file of the table it was told of (others()).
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
    static constexpr int kLayout = 4;
    static constexpr int kSlots = 256; // a file
    static constexpr int kFiles = 64;
    // The owner word: the pid, above it the count of takes, then kLockless and kReady.
    static constexpr uint64_t kReady = uint64_t(1) << 63;    // its figures set
    static constexpr uint64_t kLockless = uint64_t(1) << 62; // owned without a lock
    static constexpr uint64_t kPidBits = 0xffffffffu;
    struct Slot
    {
        std::atomic<uint64_t> owner;   // the owner word; 0: free
        std::atomic<uint64_t> process; // a number its process drew, the same in each of its slots
        std::atomic<uint64_t> started; // when its process started (processState()), 0: not told
        std::atomic<uint64_t> space;   // its process's pid namespace (its inode), 0: not told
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
    // Whether the owner of slot `slot` of the file-th file lives, its owner word and identity
    // as read together.
    bool lives(int file, int slot, uint64_t owner, uint64_t started, uint64_t space) const;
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
    bool mLockless = false;      // its file system refused this process a lock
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
// For tests, where no file system at hand refuses the slots' locks: every lock call on a file
// of the table fails from now on as such a file system fails it (ENOLCK), or none.
void setMemoryTableLocksRefused(bool refused);

} // namespace gb
