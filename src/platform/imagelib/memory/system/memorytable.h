#pragma once

#include "platform/imagelib/memory/core/memorysystem.h"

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
// then on (seen()). What the slots say, and in what order they are written and read, is the
// memory core's (memorygroups.h); this keeps the files and tells whose a slot is.
//
// Whose a slot is. Its owner holds an open-file-description lock (F_OFD_SETLK) on the slot's
// first byte for as long as it has the slot, through a descriptor of its own that the kernel
// closes when it ends however it ends: a slot is alive while that lock is held, which every
// process that maps the file sees whatever its pid namespace (a container, a sandbox), where a
// pid would name no process or another one. Nobody ever waits on such a lock: it is only taken
// without waiting and tested (F_OFD_GETLK). A process takes a slot by taking its lock first,
// then a compare-and-swap of its owner word (the pid, and a count of takes so that a reader
// tells a slot taken again); its figures are set, and only then is it marked ready, which
// readers wait for. So no live process's slot is ever taken, nor one whose owner cannot be
// seen, and a slot is let go only by its owner: a compare-and-swap from its own word, then its
// lock goes. A process stopped or killed while it takes a slot leaves one nobody counts, and its
// lock (once killed) lets another take it. What a slot's owner is, as owner() tells it
// (SlotOwner, memorysystem.h), is all this tells: what the memory core counts of each is its
// own.
//
// Where the file system refuses such locks (an NFS home without its lock manager, some cluster
// file systems: ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL), a slot is owned without one: taken by the
// compare-and-swap alone, its owner word marked kLockless, and alive while its owner's process
// is: every owner writes the moment its process started and its pid namespace (Slot::started,
// Slot::space) before it marks its slot ready, and a reader of the same namespace finds that
// process under its pid, started at that moment and not ended (processState()); a reader of
// another namespace cannot tell (SlotOwner::Unknown, as where either namespace was not told)
// and never takes it. A slot whose lock cannot be told is so told too. So a process alone on
// such a file system has a slot and the others count it, in one file. What it cannot tell: a
// slot taken without a lock by a process killed before it marked it ready stays taken (counted
// by no one), and one whose owner ended in another pid namespace stays untold to readers of the
// others until a process of its own namespace takes it again.
//
// Which running system a slot's process runs on. A home on a network file system is one file
// for the processes of every machine that mounts it, whose memory is not this machine's and
// whose pids name no process here, or another one; and where locks are refused, the first pid
// namespace's inode, which every machine's processes outside containers tell, is the same on
// each. So every owner writes its running system's boot id (Slot::boot, from
// /proc/sys/kernel/random/boot_id: drawn anew at each boot, the same in every container and
// namespace of the machine) beside its start and namespace, before it marks its slot ready,
// and a slot of another boot id is elsewhere (SlotOwner::Elsewhere) whatever its lock or pid
// tells: counted for nothing here, and never taken. A slot left by this machine before it was
// last started (a crash, a power cut while the program ran) is so told too, and stays taken
// for good, one slot a crash: nothing in the file tells it from another machine's. A slot that
// does not tell its boot, or a process that cannot read its own, is judged by its lock and its
// pid alone.
//
// Every process of the user has a slot: where the first file's slots are all taken, the next
// is taken in a second file beside it (its name the first's with "-1", "-2"...), made as the
// first is, and the first file's header tells readers how many there are, raised before any
// slot in them is taken. Past kFiles files, or where the next cannot be made, the process has
// no slot: nobody can count it (seen() false; MemoryGroups tells what it then takes), and it
// says so once on its standard error; a file it is told of and cannot read, whose processes it
// cannot count, it says so too (counted() false).
class MemoryTable : public SharedSlots
{
public:
    // Opens the table at path, or makes it, and takes a slot for this process, counted in the
    // folders given (their ids, folderId(); at most kFolders). Null where the table cannot be
    // trusted or had (why, when given, then says why). A table without a slot for this process
    // (seen() false) where every file is full.
    static std::unique_ptr<MemoryTable> open(const std::string &path, const std::vector<uint64_t> &folders,
                                             std::string *why = nullptr);
    // The user's table (memoryTablePaths()): in the home where it can be had there, else in the
    // fallback (its folder made only then), which this process then says once on its standard
    // error, as it says where it has none; then a table of no file (without()).
    static std::unique_ptr<MemoryTable> openTheUsers(const std::vector<uint64_t> &folders);
    // A table of no file: this process counts no other in it, and none counts this one.
    static std::unique_ptr<MemoryTable> without();
    ~MemoryTable() override;
    MemoryTable(const MemoryTable &) = delete;
    MemoryTable &operator=(const MemoryTable &) = delete;

    static constexpr int kFolders = kMemoryTableFolders;
    // A folder's id in the table (memoryFolderId()).
    static uint64_t folderId(const std::string &folder) { return memoryFolderId(folder); }

    // SharedSlots: a forked child has no slot (its parent's is not its own) and reads none.
    MemoryTableSlot *own() override;
    int ownPlace() const override { return mSlot; }
    uint64_t processNumber() const override;
    int64_t pid() const override { return mPid; }
    int files() override;
    const MemoryTableFile *file(int file) override;
    SlotOwner owner(int file, int slot, uint64_t word, uint64_t started, uint64_t space, const uint64_t boot[2]) override;
    uint64_t space() const override;
    // Whether the table still stands: false once a file of it was cut under its mapping.
    bool intact() override;
    // Whether the others count this process: it has a slot in a table that still stands.
    bool seen() override;
    // Whether this process and the others count one another: seen(), and it has found every
    // file of the table it was told of (readOtherSlots()).
    bool counted() override;

    using Claim = MemoryClaim;
    static constexpr int kLayout = kMemoryTableLayout;
    static constexpr int kSlots = MemoryTableFile::kSlots; // a file
    static constexpr int kFiles = 64;
    static constexpr uint64_t kReady = kSlotReady;
    static constexpr uint64_t kLockless = kSlotLockless;
    static constexpr uint64_t kPidBits = kSlotPidBits;
    using Slot = MemoryTableSlot;
    using Table = MemoryTableFile;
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
    Table *mapped(int file, bool make = false) const;
    // Takes a slot in the file-th file, mapped: false where all are taken.
    bool take(int file, uint64_t number, const std::vector<uint64_t> &folders);
    Slot *ownSlot() const;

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
// (Ctrl+Z, a debugger, a freezer), to show that no other process waits for it there: the first
// five points of MemoryPoint (memorysystem.h), TakingSlot to Drawing.
using MemoryTablePlace = MemoryPoint;
// Runs hook at each of them from now on (null: none).
void setMemoryTableHook(void (*hook)(MemoryTablePlace));
void memoryTablePlaceReached(MemoryTablePlace place);
// For tests, where no file system at hand refuses the slots' locks: every lock call on a file
// of the table fails from now on as such a file system fails it (ENOLCK), or none.
void setMemoryTableLocksRefused(bool refused);

} // namespace gb
