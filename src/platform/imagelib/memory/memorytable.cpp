#include "platform/imagelib/memory/memorytable.h"

#include "platform/imagelib/memory/sourcefile.h"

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

namespace gb {

namespace {

using Slot = MemoryTable::Slot;
using Table = MemoryTable::Table;
constexpr int kSlots = MemoryTable::kSlots;
constexpr int kFiles = MemoryTable::kFiles;
constexpr uint64_t kReady = MemoryTable::kReady;
constexpr uint64_t kPidBits = MemoryTable::kPidBits;
constexpr uint64_t kTakes = ~(kReady | kPidBits);
constexpr uint64_t kMark = MemoryTable::kMark;
constexpr size_t kSize = sizeof(Table);
// Counts beyond this in a slot are no process's.
constexpr int kMostItems = 1 << 16;
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the slots are shared between processes");

std::atomic<void (*)(MemoryTablePlace)> gHook{nullptr};

// The places a test set (setMemoryTablePlaces()).
std::mutex gPlacesMutex;
std::string gRuntimeRoot, gHome;

// The number this process drew (Slot::process): the same in every table it opens, another in a
// forked child, never 0.
uint64_t processNumber()
{
    static std::mutex mutex;
    static int drawnBy = 0;
    static uint64_t number = 0;
    const std::lock_guard<std::mutex> lock(mutex);
    if (drawnBy != int(::getpid())) {
        drawnBy = int(::getpid());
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

// Whether another open file description than fd's holds the slot's lock: its owner lives,
// whatever its pid namespace. Where it cannot be told, it does: counted, never taken.
bool held(int fd, int slot)
{
    struct flock lock = slotLock(slot, F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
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
    const uint64_t head[2] = {kMark, kSize};
    const bool whole = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, off_t(kSize)) == 0
        && ::pwrite(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    const bool placed = whole && ::link(own.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(own.c_str());
    if (placed)
        return fd;
    ::close(fd);
    return whole && linkError == EEXIST ? openTrusted(path) : -1;
}

// Says once, on the standard error, what leaves processes of the program uncounted.
void sayOnce(std::atomic<bool> &said, const char *what, const std::string &path)
{
    if (!said.exchange(true))
        std::fprintf(stderr, "glimmerbox: %s %s: the program's other processes in its memory groups are counted as "
                             "holding all the room they leave\n", what, path.c_str());
}

std::atomic<bool> gSaidFull{false}, gSaidUnread{false};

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

std::string memoryTablePath(uid_t uid, const std::string &runtimeRoot, const std::string &home)
{
    const std::string name = "/glimmerbox-memory-v" + std::to_string(MemoryTable::kLayout);
    const std::string runtime = runtimeRoot + "/" + std::to_string(uid);
    if (!runtimeRoot.empty() && userOnlyFolder(runtime, uid))
        return runtime + name;
    // Made only below a home where no one else can put anything in the way.
    if (home.empty() || !userOnlyFolder(home, uid))
        return {};
    std::string folder = home;
    for (const char *part : {"/.local", "/share", "/Glimmerbox"}) {
        folder += part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    return userOnlyFolder(folder, uid) ? folder + name : std::string();
}

std::string memoryTablePath()
{
    const uid_t uid = ::geteuid();
    {
        const std::lock_guard<std::mutex> lock(gPlacesMutex);
        if (!gRuntimeRoot.empty() || !gHome.empty())
            return memoryTablePath(uid, gRuntimeRoot, gHome);
    }
    // The home of the password database, not $HOME: the environment does not move the table.
    std::string home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry{}, *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        home = found->pw_dir;
    return memoryTablePath(uid, "/run/user", home);
}

void setMemoryTablePlaces(const std::string &runtimeRoot, const std::string &home)
{
    const std::lock_guard<std::mutex> lock(gPlacesMutex);
    gRuntimeRoot = runtimeRoot;
    gHome = home;
}

uint64_t MemoryTable::folderId(const std::string &folder)
{
    // FNV-1a of the folder's path.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : folder)
        hash = (hash ^ c) * 1099511628211ull;
    return hash != 0 ? hash : 1;
}

off_t MemoryTable::lockOffset(int slot)
{
    return off_t(offsetof(Table, processes) + size_t(slot) * sizeof(Slot));
}

std::string MemoryTable::filePath(const std::string &path, int file)
{
    return file == 0 ? path : path + "-" + std::to_string(file);
}

std::unique_ptr<MemoryTable> MemoryTable::open(const std::string &path, const std::vector<uint64_t> &folders)
{
    if (path.empty())
        return nullptr;
    std::unique_ptr<MemoryTable> table(new MemoryTable);
    table->mPath = path;
    table->mPid = int(::getpid());
    Table *first = table->file(0, true);
    if (!first)
        return nullptr;
    const uint64_t number = processNumber();
    for (int f = 0; f < kFiles && table->mSlot < 0; ++f) {
        if (!table->file(f, true))
            break;
        // Readers learn of a file before any slot in it is taken (the claims' order).
        uint64_t files = first->files.load();
        while (files < uint64_t(f + 1) && !first->files.compare_exchange_weak(files, uint64_t(f + 1))) {
        }
        table->take(f, number, folders);
    }
    if (!table->intact())
        return nullptr;
    if (table->mSlot < 0)
        sayOnce(gSaidFull, "no slot for this process in the memory table", path);
    return table;
}

MemoryTable::Table *MemoryTable::file(int file, bool make) const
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
    Table *table = file(f);
    const int fd = mFiles[f].fd;
    for (int i = 0; i < kSlots; ++i) {
        Slot &slot = table->processes[i];
        // Its lock first, which no one holds but a live owner (or another taker): a slot whose
        // lock is free is free, or left by a process that has ended.
        struct flock lock = slotLock(i, F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
            continue;
        uint64_t owner = slot.owner.load();
        const uint64_t taken = ((owner & kTakes) + (kPidBits + 1)) & kTakes;
        if (!slot.owner.compare_exchange_strong(owner, taken | uint64_t(mPid))) {
            lock.l_type = F_UNLCK;
            ::fcntl(fd, F_OFD_SETLK, &lock);
            continue;
        }
        mSlot = f * kSlots + i;
        memoryTablePlaceReached(MemoryTablePlace::TakingSlot);
        for (std::atomic<uint64_t> *figure : {&slot.held, &slot.kept, &slot.large, &slot.asking, &slot.taking, &slot.wanting})
            figure->store(0);
        slot.items.store(0);
        slot.waiting.store(0);
        slot.asks.store(0);
        slot.takes.store(0);
        for (int k = 0; k < kFolders; ++k)
            slot.folders[k].store(k < int(folders.size()) ? folders[size_t(k)] : 0);
        slot.process.store(number);
        mOwner = taken | uint64_t(mPid) | kReady;
        slot.owner.store(mOwner);
        return true;
    }
    return false;
}

MemoryTable::~MemoryTable()
{
    if (mine()) {
        if (Slot *slot = own()) {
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

MemoryTable::Slot *MemoryTable::own() const
{
    if (mSlot < 0)
        return nullptr;
    Table *table = mFiles[mSlot / kSlots].table.load(std::memory_order_acquire);
    return table ? &table->processes[mSlot % kSlots] : nullptr;
}

bool MemoryTable::mine() const
{
    return mPid == int(::getpid());
}

bool MemoryTable::counted() const
{
    return mine() && mSlot >= 0 && !mMissed.load(std::memory_order_relaxed);
}

bool MemoryTable::intact() const
{
    for (const File &at : mFiles)
        if (at.table.load(std::memory_order_acquire) && guardedMappingDamaged(at.guard))
            return false;
    return true;
}

std::vector<OtherSlot> MemoryTable::others(uint64_t folder, size_t cap) const
{
    std::vector<OtherSlot> found;
    if (!mine() || !intact())
        return found;
    const auto bounded = [cap](const std::atomic<uint64_t> &figure) { return size_t(std::min<uint64_t>(figure.load(), cap)); };
    const auto counted = [](const std::atomic<int32_t> &count) { return std::clamp(count.load(), 0, kMostItems); };
    const uint64_t number = processNumber();
    const int files = int(std::clamp<uint64_t>(mFiles[0].table.load()->files.load(), 1, kFiles));
    for (int f = 0; f < files; ++f) {
        const Table *table = file(f);
        if (!table) {
            mMissed.store(true, std::memory_order_relaxed);
            sayOnce(gSaidUnread, "cannot read the file of the memory table", filePath(mPath, f));
            continue;
        }
        for (int i = 0; i < kSlots; ++i) {
            const Slot &slot = table->processes[i];
            const uint64_t owner = slot.owner.load();
            if (!(owner & kReady) || slot.process.load() == number)
                continue;
            if (std::none_of(std::begin(slot.folders), std::end(slot.folders),
                             [folder](const std::atomic<uint64_t> &f) { return f.load() == folder; }))
                continue;
            // In the order their owner stores them the other way round (MemoryGroups): a claim
            // before what replaces it.
            OtherSlot other;
            other.pid = int64_t(owner & kPidBits);
            other.higher = other.pid != mPid ? other.pid > mPid : f * kSlots + i > mSlot;
            other.asking = bounded(slot.asking);
            other.taking = bounded(slot.taking);
            other.held = bounded(slot.held);
            other.kept = std::min(other.held, bounded(slot.kept));
            other.large = bounded(slot.large);
            other.items = counted(slot.items);
            other.waiting = counted(slot.waiting);
            other.asks = counted(slot.asks);
            other.takes = counted(slot.takes);
            other.wanting = bounded(slot.wanting);
            // Taken again meanwhile, those figures were not its; let go, they are no one's.
            if (slot.owner.load() != owner || !held(mFiles[f].fd, i))
                continue;
            found.push_back(other);
        }
    }
    // A cut found while they were read leaves nothing to believe.
    if (!intact())
        found.clear();
    return found;
}

void MemoryTable::share(size_t held, size_t kept, int items, int waiting, int asks, size_t wanting, int takes) const
{
    Slot *slot = mine() ? own() : nullptr;
    if (!slot)
        return;
    // A reader loads held before kept, and what its items were granted (held less kept) must
    // read no less than on either side of the change: kept is stored before held where it
    // goes down (a result let go takes as much from both), after it where it goes up (an
    // item ends keeping part of its room).
    slot->waiting.store(waiting);
    slot->wanting.store(wanting);
    slot->asks.store(asks);
    slot->takes.store(takes);
    if (kept < slot->kept.load()) {
        slot->kept.store(kept);
        slot->held.store(held);
    } else {
        slot->held.store(held);
        slot->kept.store(kept);
    }
    slot->items.store(items);
}

void MemoryTable::shareLarge(size_t large) const
{
    if (Slot *slot = mine() ? own() : nullptr)
        slot->large.store(large);
}

void MemoryTable::claim(Claim kind, size_t bytes) const
{
    Slot *slot = mine() ? own() : nullptr;
    if (!slot)
        return;
    (kind == Claim::Ask ? slot->asking : slot->taking).fetch_add(bytes);
    memoryTablePlaceReached(kind == Claim::Ask ? MemoryTablePlace::Asking : MemoryTablePlace::Taking);
}

void MemoryTable::withdraw(Claim kind, size_t bytes) const
{
    if (Slot *slot = mine() ? own() : nullptr)
        (kind == Claim::Ask ? slot->asking : slot->taking).fetch_sub(bytes);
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
