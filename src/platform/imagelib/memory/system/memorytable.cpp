#include "platform/imagelib/memory/system/memorytable.h"

#include "platform/imagelib/memory/mappingguard.h"
#include "platform/imagelib/memory/system/programcopies.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gb {

namespace {

using Slot = MemoryTable::Slot;
using Table = MemoryTable::Table;
constexpr uint64_t kReady = MemoryTable::kReady;
constexpr uint64_t kLockless = MemoryTable::kLockless;
constexpr uint64_t kPidBits = MemoryTable::kPidBits;
constexpr uint64_t kTakes = ~(kReady | kLockless | kPidBits);
constexpr uint64_t kMark = MemoryTable::kMark;
constexpr size_t kSize = sizeof(Table);
// Two builds whose tables differ in size but not in name would each find the other's file
// unusable, and run as though no table could be had (memorygroups.h): every change to a slot
// takes a new kLayout, and this size with it. Layout 5: each slot tells its running system's
// boot id and its waits' beat (three words more than layout 4's 36888 bytes). Layout 6: each
// slot names the copies below its namespace (eight words more).
static_assert(MemoryTable::kLayout == 6 && kSize == 59416, "the memory table's layout changed: give it a new kLayout");

std::atomic<void (*)(MemoryTablePlace)> gHook{nullptr};

// The places a test set (setMemoryTablePlaces()).
std::mutex gPlacesMutex;
std::string gHome, gFallbackRoot;

std::atomic<bool> gLocksRefused{false};

// The number this process drew (Slot::process): the same in every table it opens, another in a
// forked child, never 0.
uint64_t processNumber()
{
    static std::mutex mutex;
    static int drawnBy = 0;
    static uint64_t number = 0;
    const std::lock_guard<std::mutex> lock(mutex);
    if (drawnBy != thisPid()) {
        drawnBy = thisPid();
        if (::getrandom(&number, sizeof number, 0) != ssize_t(sizeof number))
            number = (uint64_t(::getpid()) << 32) ^ uint64_t(reinterpret_cast<uintptr_t>(&number));
        number |= 1;
    }
    return number;
}

// The lock of slot `slot` of the file open at fd, as F_OFD_* takes it.
struct flock slotLock(int slot, short type)
{
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = MemoryTable::lockOffset(slot);
    lock.l_len = 1;
    return lock;
}

// fcntl() on a slot's lock, or what a file system without locks answers (a test's).
int slotLockCall(int fd, int command, struct flock *lock)
{
    if (gLocksRefused.load(std::memory_order_relaxed)) {
        errno = ENOLCK;
        return -1;
    }
    return ::fcntl(fd, command, lock);
}

// Whether errno tells that the file system keeps no such locks, rather than that another
// holds this one.
bool locksRefused(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Whether another open file description than fd's holds the slot's lock: its owner lives,
// whatever its pid namespace. Unknown where the lock cannot be told.
enum class Lock { Held, Free, Unknown };
Lock lockOf(int fd, int slot)
{
    struct flock lock = slotLock(slot, F_WRLCK);
    if (slotLockCall(fd, F_OFD_GETLK, &lock) != 0)
        return Lock::Unknown;
    return lock.l_type != F_UNLCK ? Lock::Held : Lock::Free;
}

// The running system's boot id (/proc/sys/kernel/random/boot_id, a UUID the kernel draws at each
// boot, the same in every container and namespace of it): its 32 hex digits as two words, 0 and 0
// where it cannot be read. What tells a slot of this machine since its boot from one of another
// machine that shares the table's file (an NFS home), whose pid and start would name some
// process here or none, or one left by this machine before it was started again.
void readBoot(uint64_t boot[2])
{
    boot[0] = boot[1] = 0;
    char text[64] = {};
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long part[5] = {};
    if (got <= 0
        || std::sscanf(text, "%8llx-%4llx-%4llx-%4llx-%12llx", &part[0], &part[1], &part[2], &part[3], &part[4]) != 5)
        return;
    boot[0] = uint64_t(part[0]) << 32 | uint64_t(part[1]) << 16 | uint64_t(part[2]);
    boot[1] = uint64_t(part[3]) << 48 | uint64_t(part[4]);
}

// This process as a slot tells it to those who cannot see its lock: when it started, and its
// pid namespace (the inode of /proc/self/ns/pid); 0 each where it cannot be told. space also
// 0 where this process's /proc is not of its own pid namespace, whose pids it could not look
// up there. And the running system it runs on (readBoot()). Read once a process (again in a
// forked child).
struct Identity
{
    uint64_t started = 0, space = 0;
    uint64_t boot[2] = {0, 0};
};
Identity readIdentity(int pid)
{
    Identity self;
    struct stat space{};
    if (ownProc(pid) && processState(pid, &self.started) == ProcessState::Running
        && ::stat("/proc/self/ns/pid", &space) == 0)
        self.space = uint64_t(space.st_ino);
    readBoot(self.boot);
    return self;
}

Identity identity()
{
    return perProcess<Identity, readIdentity>();
}

// Whether a slot that tells boot runs on another running system than this process's: both told,
// and not the same.
bool elsewhere(const uint64_t boot[2], const Identity &self)
{
    const bool told = boot[0] != 0 || boot[1] != 0, known = self.boot[0] != 0 || self.boot[1] != 0;
    return told && known && (boot[0] != self.boot[0] || boot[1] != self.boot[1]);
}

// What the process an owner word and its identity name is, where no lock tells it: one of this
// process's pid namespace is looked up under its pid, and lives while the process there started
// when the slot says; one of another namespace, or one whose namespace (or this process's) is
// not told, or whose /proc cannot be read, cannot be looked up at all.
SlotOwner identityOwner(uint64_t owner, uint64_t started, uint64_t space, const Identity &self)
{
    if (space == 0 || self.space == 0 || space != self.space)
        return SlotOwner::Unknown;
    uint64_t now = 0;
    switch (processState(int(owner & kPidBits), &now)) {
    case ProcessState::Running:
        return now == started ? SlotOwner::Lives : SlotOwner::Ended;
    case ProcessState::Ended:
        return SlotOwner::Ended;
    case ProcessState::Unknown:
        break;
    }
    return SlotOwner::Unknown;
}

// The table's file at path when it can be trusted: a regular file of this user, mode 0600,
// of the table's size. -1 with errno ENOENT when there is none; -1 with another errno when
// what is there is not to be used.
int openTrusted(const std::string &path)
{
    // Not following a link, nor waiting on a pipe.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) == 0600 && info.st_size == off_t(kSize))
        return fd;
    ::close(fd);
    errno = EPERM;
    return -1;
}

// Makes a file of the table whole under a private name, its mark written, and links it into
// place, where nobody can open it half-made. The file at path, made here or by another process
// first (trusted as openTrusted() trusts it); -1 when neither.
int makeTable(const std::string &path)
{
    static std::atomic<unsigned> made{0};
    int fd = -1;
    std::string own;
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        own = path + "." + std::to_string(::getpid()) + "." + std::to_string(made++);
        fd = ::open(own.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return -1;
    static_assert(kSize % sizeof(uint64_t) == 0);
    // Every byte written, its head with them: a file system without room refuses the table
    // here, where a page of a file only cut to its size would fault once the mapping wrote it.
    std::vector<uint64_t> bytes(kSize / sizeof(uint64_t));
    bytes[0] = kMark;
    bytes[1] = kSize;
    const bool whole = ::fchmod(fd, 0600) == 0
        && ::pwrite(fd, bytes.data(), kSize, 0) == ssize_t(kSize);
    const bool placed = whole && ::link(own.c_str(), path.c_str()) == 0;
    const int error = errno;
    ::unlink(own.c_str());
    if (placed)
        return fd;
    ::close(fd);
    if (whole && error == EEXIST)
        return openTrusted(path);
    errno = error;
    return -1;
}

// Says once, on the standard error, what leaves processes of the program uncounted.
void sayOnce(std::atomic<bool> &said, const std::string &text)
{
    if (!said.exchange(true))
        std::fprintf(stderr, "glimmerbox: %s\n", text.c_str());
}

std::atomic<bool> gSaidFull{false}, gSaidUnread{false}, gSaidPlace{false};

// What a process that no other can count does (MemoryGroups).
constexpr const char *kUncounted = "no other process of the program can count this one, so it takes memory only while "
                                   "it is the first of them in its memory groups to have started";

// Where the table may live, or why not.
struct Place
{
    std::string folder; // where it would be
    std::string path, why;
};

const char *const kOthersWrite = "not the user's own alone";

// The table's name in the folder of parts below above, those made where missing (mode 0700),
// when only uid can make files in it: below above only where that is uid's own (own), else
// where it keeps what uid makes in it (anyone's but sticky, as /tmp).
Place placeIn(const std::string &above, const std::vector<std::string> &parts, uid_t uid, bool own)
{
    std::string whole = above;
    for (const std::string &part : parts)
        whole += "/" + part;
    if (own && !userOnlyFolder(above, uid))
        return {whole, {}, kOthersWrite};
    std::string folder = above;
    for (const std::string &part : parts) {
        folder += "/" + part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {whole, {}, std::strerror(errno)};
    }
    // In a folder anyone may make names in, a link of another's at the folder's name could be
    // turned to elsewhere later: only the user's own folder itself will do.
    struct stat info{};
    if (!userOnlyFolder(folder, uid) || (!own && (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))))
        return {folder, {}, kOthersWrite};
    return {folder, folder + "/glimmerbox-memory-v" + std::to_string(MemoryTable::kLayout), {}};
}

Place homePlace(uid_t uid, const std::string &home)
{
    // Made only below a home where no one else can put anything in the way.
    if (home.empty())
        return {"the home", {}, "none"};
    return placeIn(home, {".local", "share", "Glimmerbox"}, uid, true);
}

Place fallbackPlace(uid_t uid, const std::string &root)
{
    // The root is anyone's, sticky: the folder is the user's alone only where the user made it
    // first, which userOnlyFolder() tells after.
    if (root.empty())
        return {"the fallback", {}, "none"};
    return placeIn(root, {"glimmerbox-" + std::to_string(uid)}, uid, false);
}

// This process's user, the home its table is kept under and the fallback's root.
struct Roots
{
    uid_t uid;
    std::string home, fallbackRoot;
};

Roots roots()
{
    const uid_t uid = ::geteuid();
    {
        const std::lock_guard<std::mutex> lock(gPlacesMutex);
        if (!gHome.empty() || !gFallbackRoot.empty())
            return {uid, gHome, gFallbackRoot};
    }
    // The home of the password database, not $HOME: the environment does not move the table.
    std::string home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry{}, *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        home = found->pw_dir;
    return {uid, home, "/tmp"};
}

// This process's places: its home's, then the fallback's.
std::pair<Place, Place> places()
{
    const Roots at = roots();
    return {homePlace(at.uid, at.home), fallbackPlace(at.uid, at.fallbackRoot)};
}

} // namespace

bool userOnlyFolder(const std::string &folder, uid_t uid)
{
    char real[PATH_MAX];
    if (folder.empty() || folder[0] != '/' || !::realpath(folder.c_str(), real))
        return false;
    struct stat info{};
    if (::stat(real, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 022) != 0)
        return false;
    // A folder above that someone else may write in could have this one moved away and another
    // put in its place; a sticky one lets nobody else move what is in it.
    const std::string path = real;
    for (size_t cut = path.rfind('/'); cut != std::string::npos && path != "/"; cut = cut ? path.rfind('/', cut - 1) : std::string::npos) {
        const std::string above = cut == 0 ? "/" : path.substr(0, cut);
        if (::lstat(above.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_uid != 0 && info.st_uid != uid)
            || ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0))
            return false;
    }
    return true;
}

std::string memoryTablePath(uid_t uid, const std::string &home)
{
    return homePlace(uid, home).path;
}

std::string memoryTableFallbackPath(uid_t uid, const std::string &root)
{
    return fallbackPlace(uid, root).path;
}

std::vector<std::string> memoryTablePaths()
{
    std::vector<std::string> paths;
    const auto [home, fallback] = places();
    for (const Place &place : {home, fallback})
        if (!place.path.empty())
            paths.push_back(place.path);
    return paths;
}

void setMemoryTablePlaces(const std::string &home, const std::string &fallbackRoot)
{
    const std::lock_guard<std::mutex> lock(gPlacesMutex);
    gHome = home;
    gFallbackRoot = fallbackRoot;
}

off_t MemoryTable::lockOffset(int slot)
{
    return off_t(offsetof(Table, processes) + size_t(slot) * sizeof(Slot));
}

std::string MemoryTable::filePath(const std::string &path, int file)
{
    return file == 0 ? path : path + "-" + std::to_string(file);
}

std::unique_ptr<MemoryTable> MemoryTable::open(const std::string &path, const std::vector<uint64_t> &folders,
                                               std::string *why)
{
    if (path.empty())
        return nullptr;
    std::unique_ptr<MemoryTable> table(new MemoryTable);
    table->mPath = path;
    table->mPid = int(::getpid());
    Table *first = table->mapped(0, true);
    if (!first) {
        if (why)
            *why = errno == EPERM ? "a file there that is not the user's whole table" : std::strerror(errno);
        return nullptr;
    }
    const uint64_t number = gb::processNumber();
    // The next file only where every slot of those before is taken by a live process.
    for (int f = 0; f < kFiles && table->mSlot < 0; ++f) {
        if (!table->mapped(f, true))
            break;
        // Readers learn of a file before any slot in it is taken (the claims' order).
        uint64_t files = first->files.load();
        while (files < uint64_t(f + 1) && !first->files.compare_exchange_weak(files, uint64_t(f + 1))) {
        }
        table->take(f, number, folders);
    }
    if (!table->intact()) {
        if (why)
            *why = "cut as it was opened";
        return nullptr;
    }
    if (table->mSlot < 0)
        sayOnce(gSaidFull, "no slot for this process in the memory table " + path + ": " + kUncounted);
    return table;
}

std::unique_ptr<MemoryTable> MemoryTable::openTheUsers(const std::vector<uint64_t> &folders)
{
    const Roots at = roots();
    const Place home = homePlace(at.uid, at.home);
    std::string homeWhy = home.why;
    if (std::unique_ptr<MemoryTable> table = open(home.path, folders, &homeWhy))
        return table;
    // The fallback's folder is made only for a table kept there: a user whose home holds it
    // finds nothing of the program's in /tmp.
    const Place fallback = fallbackPlace(at.uid, at.fallbackRoot);
    std::string fallbackWhy = fallback.why;
    const std::string homeText = home.folder + " (" + homeWhy + ")";
    if (std::unique_ptr<MemoryTable> table = open(fallback.path, folders, &fallbackWhy)) {
        sayOnce(gSaidPlace, "the memory table cannot be kept in " + homeText + ": it is kept in " + fallback.folder
                                + ", where the program's processes whose home holds it do not count this one");
        return table;
    }
    sayOnce(gSaidPlace, "no memory table, neither in " + homeText + " nor in " + fallback.folder + " (" + fallbackWhy
                            + "): " + kUncounted);
    return without();
}

std::unique_ptr<MemoryTable> MemoryTable::without()
{
    std::unique_ptr<MemoryTable> table(new MemoryTable);
    table->mPid = int(::getpid());
    return table;
}

MemoryTable::Table *MemoryTable::mapped(int file, bool make) const
{
    File &at = mFiles[file];
    if (Table *table = at.table.load(std::memory_order_acquire))
        return table;
    const std::lock_guard<std::mutex> lock(mMapping);
    if (Table *table = at.table.load(std::memory_order_acquire))
        return table;
    const std::string path = filePath(mPath, file);
    int fd = openTrusted(path);
    if (fd < 0 && errno == ENOENT && make)
        fd = makeTable(path);
    if (fd < 0)
        return nullptr;
    void *mapped = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    const int guard = guardWritableMapping(mapped, kSize);
    Table *table = static_cast<Table *>(mapped);
    if (guard < 0 || table->mark.load() != kMark || table->layout.load() != kSize || guardedMappingDamaged(guard)) {
        unguardMapping(guard);
        ::munmap(mapped, kSize);
        ::close(fd);
        return nullptr;
    }
    at.fd = fd;
    at.guard = guard;
    at.table.store(table, std::memory_order_release);
    return table;
}

bool MemoryTable::take(int f, uint64_t number, const std::vector<uint64_t> &folders)
{
    Table *table = mapped(f);
    const int fd = mFiles[f].fd;
    const Identity self = identity();
    for (int i = 0; i < kSlots; ++i) {
        Slot &slot = table->processes[i];
        // Its lock first, which no one holds but a live owner (or another taker): a slot whose
        // lock is free is free, or left by a process that has ended, or owned without a lock.
        // Where the file system keeps no locks, its owner is looked at instead.
        struct flock lock = slotLock(i, F_WRLCK);
        bool locked = false;
        if (!mLockless) {
            locked = slotLockCall(fd, F_OFD_SETLK, &lock) == 0;
            if (!locked && !locksRefused(errno))
                continue;
            mLockless = !locked;
        }
        uint64_t owner = slot.owner.load();
        if (owner != 0) {
            // Another's figures are its own only while its word stays as it was read. Only a
            // slot whose owner is shown to have ended is taken: one of another running system
            // never (its pid names no process here, or another one, and where locks are refused
            // its namespace's inode is the first one's, the same on every machine), nor one
            // whose owner cannot be looked up.
            const uint64_t started = slot.started.load(), space = slot.space.load();
            const uint64_t boot[2] = {slot.boot[0].load(), slot.boot[1].load()};
            const bool free = slot.owner.load() == owner
                && ((owner & kReady) ? this->owner(f, i, owner, started, space, boot) == SlotOwner::Ended
                                     // A taker of its lock that ended before its slot was ready.
                                     : locked && !(owner & kLockless) && !elsewhere(boot, self));
            if (!free) {
                if (locked) {
                    lock.l_type = F_UNLCK;
                    slotLockCall(fd, F_OFD_SETLK, &lock);
                }
                continue;
            }
        }
        const uint64_t taken = ((owner & kTakes) + (kPidBits + 1)) & kTakes;
        const uint64_t word = taken | uint64_t(mPid) | (locked ? 0 : kLockless);
        if (!slot.owner.compare_exchange_strong(owner, word)) {
            if (locked) {
                lock.l_type = F_UNLCK;
                slotLockCall(fd, F_OFD_SETLK, &lock);
            }
            continue;
        }
        mSlot = f * kSlots + i;
        memoryTablePlaceReached(MemoryTablePlace::TakingSlot);
        for (std::atomic<uint64_t> *figure :
             {&slot.held, &slot.kept, &slot.large, &slot.asking, &slot.taking, &slot.wanting, &slot.beat})
            figure->store(0);
        slot.items.store(0);
        slot.waiting.store(0);
        slot.asks.store(0);
        slot.takes.store(0);
        for (int k = 0; k < kFolders; ++k)
            slot.folders[k].store(k < int(folders.size()) ? folders[size_t(k)] : 0);
        for (std::atomic<uint64_t> &started : slot.below)
            started.store(0);
        slot.process.store(number);
        slot.started.store(self.started);
        slot.space.store(self.space);
        slot.boot[0].store(self.boot[0]);
        slot.boot[1].store(self.boot[1]);
        mOwner = word | kReady;
        slot.owner.store(mOwner);
        return true;
    }
    return false;
}

SlotOwner MemoryTable::owner(int f, int slot, uint64_t word, uint64_t started, uint64_t space, const uint64_t boot[2])
{
    const Identity self = identity();
    // Its memory is not here, whatever its lock or its pid tells.
    if (elsewhere(boot, self))
        return SlotOwner::Elsewhere;
    if (!(word & kLockless)) {
        const Lock lock = lockOf(mFiles[f].fd, slot);
        if (lock != Lock::Unknown)
            return lock == Lock::Held ? SlotOwner::Lives : SlotOwner::Ended;
    }
    return identityOwner(word, started, space, self);
}

uint64_t MemoryTable::space() const
{
    return identity().space;
}

MemoryTable::~MemoryTable()
{
    if (mine()) {
        if (Slot *slot = ownSlot()) {
            memoryTablePlaceReached(MemoryTablePlace::Leaving);
            // Only while it is still this process's word: its lock is let go below, and
            // nobody else stores here while it is held.
            uint64_t owner = mOwner;
            slot->owner.compare_exchange_strong(owner, 0);
        }
    }
    // Closing the descriptor lets the slot's lock go, but in a forked child, whose parent
    // still holds it through its own.
    for (File &at : mFiles) {
        if (Table *table = at.table.load()) {
            unguardMapping(at.guard);
            ::munmap(table, kSize);
            ::close(at.fd);
        }
    }
}

MemoryTable::Slot *MemoryTable::ownSlot() const
{
    if (mSlot < 0)
        return nullptr;
    Table *table = mFiles[mSlot / kSlots].table.load(std::memory_order_acquire);
    return table ? &table->processes[mSlot % kSlots] : nullptr;
}

bool MemoryTable::mine() const
{
    return mPid == thisPid();
}

MemoryTableSlot *MemoryTable::own()
{
    return mine() ? ownSlot() : nullptr;
}

uint64_t MemoryTable::processNumber() const
{
    return gb::processNumber();
}

int MemoryTable::files()
{
    const Table *first = mine() && intact() ? mFiles[0].table.load() : nullptr;
    return first ? int(std::clamp<uint64_t>(first->files.load(), 1, kFiles)) : 0;
}

const MemoryTableFile *MemoryTable::file(int f)
{
    const Table *table = mapped(f);
    if (!table) {
        mMissed.store(true, std::memory_order_relaxed);
        sayOnce(gSaidUnread, "cannot read the file of the memory table " + filePath(mPath, f)
                                 + ": the program's other processes in its memory groups are counted as holding "
                                   "all the room they leave");
    }
    return table;
}

bool MemoryTable::seen()
{
    return mine() && mSlot >= 0 && intact();
}

bool MemoryTable::counted()
{
    return seen() && !mMissed.load(std::memory_order_relaxed);
}

bool MemoryTable::intact()
{
    for (const File &at : mFiles)
        if (at.table.load(std::memory_order_acquire) && guardedMappingDamaged(at.guard))
            return false;
    return true;
}

void setMemoryTableLocksRefused(bool refused)
{
    gLocksRefused.store(refused);
}

void setMemoryTableHook(void (*hook)(MemoryTablePlace))
{
    gHook.store(hook);
}

void memoryTablePlaceReached(MemoryTablePlace place)
{
    if (void (*hook)(MemoryTablePlace) = gHook.load(std::memory_order_relaxed))
        hook(place);
}

} // namespace gb
