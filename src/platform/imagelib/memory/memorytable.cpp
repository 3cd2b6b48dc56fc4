#include "platform/imagelib/memory/memorytable.h"

#include "platform/imagelib/memory/sourcefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gb {

namespace {

using Slot = MemoryTable::Slot;
constexpr int kSlots = MemoryTable::kSlots;
constexpr uint64_t kReady = MemoryTable::kReady;
constexpr uint64_t kPidBits = 0xffffffffu;
constexpr uint64_t kMark = MemoryTable::kMark;
// Counts beyond this in a slot are no process's.
constexpr int kMostItems = 1 << 16;
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the slots are shared between processes");

std::atomic<void (*)(MemoryTablePlace)> gHook{nullptr};

// A small file of /proc, whole, as text.
bool readText(const char *path, char *text, size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, text, size - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    return true;
}

} // namespace

uint64_t processStartTime(int64_t pid)
{
    if (pid <= 0 || pid > int64_t(kPidBits))
        return 0;
    // Whose it is: /proc/<pid>/status's effective user (the owner of its /proc files is root
    // for a process that changed its user, whoever it is now).
    char path[48], text[2048];
    std::snprintf(path, sizeof path, "/proc/%lld/status", static_cast<long long>(pid));
    if (!readText(path, text, sizeof text))
        return 0;
    const char *uid = std::strstr(text, "\nUid:");
    unsigned long real = 0, effective = 0;
    if (!uid || std::sscanf(uid + 5, "%lu %lu", &real, &effective) != 2 || uid_t(effective) != ::geteuid())
        return 0;
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    if (!readText(path, text, sizeof text))
        return 0;
    // The name in parentheses may hold anything; the fields after its last ')' are plain.
    const char *at = std::strrchr(text, ')');
    if (!at || at[1] != ' ' || at[2] == 'Z' || at[2] == 'X' || at[2] == 'x')
        return 0;
    // Past the state (field 3), the start time is field 22.
    for (int field = 2; field < 22 && at; ++field)
        at = std::strchr(at + 1, ' ');
    return at ? std::strtoull(at + 1, nullptr, 10) : 0;
}

namespace {

// Whether a slot's process still runs: its pid, with the start time it published.
bool running(int64_t pid, uint64_t started)
{
    return started != 0 && processStartTime(pid) == started;
}

bool exists(int64_t pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The table's file at path when it can be trusted: a regular file of this user, mode 0600,
// of the table's size. -1 with errno ENOENT when there is none; -1 with another errno when
// what is there is not to be used.
int openTrusted(const std::string &path, size_t size)
{
    // Not following a link, nor waiting on a pipe another user put there.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) == 0600 && info.st_size == off_t(size))
        return fd;
    ::close(fd);
    errno = EPERM;
    return -1;
}

// Makes the table whole under a private name, its mark written, and links it into place, where
// nobody can open it half-made. The file at path, made here or by another process first
// (trusted as openTrusted() trusts it); -1 when neither.
int makeTable(const std::string &path, size_t size, uint64_t layout)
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
    const uint64_t head[2] = {kMark, layout};
    const bool whole = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, off_t(size)) == 0
        && ::pwrite(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    const bool placed = whole && ::link(own.c_str(), path.c_str()) == 0;
    ::unlink(own.c_str());
    if (placed)
        return fd;
    ::close(fd);
    return whole && errno == EEXIST ? openTrusted(path, size) : -1;
}

} // namespace

std::string memoryTablePath(const char *runtimeDir, uid_t uid)
{
    struct stat info{};
    if (runtimeDir && runtimeDir[0] == '/' && ::stat(runtimeDir, &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == uid && (info.st_mode & 0777) == 0700)
        return std::string(runtimeDir) + "/glimmerbox-memory-v" + std::to_string(MemoryTable::kLayout);
    if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode))
        return "/dev/shm/glimmerbox-memory-" + std::to_string(uid) + "-v" + std::to_string(MemoryTable::kLayout);
    return {};
}

std::string memoryTablePath()
{
    return memoryTablePath(std::getenv("XDG_RUNTIME_DIR"), ::geteuid());
}

uint64_t MemoryTable::folderId(const std::string &folder)
{
    // FNV-1a of the folder's path.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : folder)
        hash = (hash ^ c) * 1099511628211ull;
    return hash != 0 ? hash : 1;
}

std::unique_ptr<MemoryTable> MemoryTable::open(const std::string &path, const std::vector<uint64_t> &folders)
{
    const int64_t pid = ::getpid();
    const uint64_t started = processStartTime(pid);
    if (path.empty() || started == 0)
        return nullptr;
    constexpr size_t kSize = sizeof(Table);
    int fd = openTrusted(path, kSize);
    if (fd < 0 && errno == ENOENT)
        fd = makeTable(path, kSize, kSize);
    if (fd < 0)
        return nullptr;
    void *mapped = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return nullptr;
    std::unique_ptr<MemoryTable> table(new MemoryTable);
    table->mTable = static_cast<Table *>(mapped);
    table->mPid = int(pid);
    table->mGuard = guardWritableMapping(mapped, kSize);
    Table &t = *table->mTable;
    if (table->mGuard < 0 || t.mark.load() != kMark || t.layout.load() != kSize || !table->intact())
        return nullptr;
    for (int i = 0; i < kSlots && table->mSlot < 0; ++i) {
        Slot &slot = t.processes[i];
        uint64_t owner = slot.owner.load();
        if (owner != 0) {
            const int64_t other = int64_t(owner & kPidBits);
            // A slot still being taken counts for nobody, and is the taker's while it runs.
            if ((owner & kReady) ? running(other, slot.started.load()) : exists(other))
                continue;
        }
        if (!slot.owner.compare_exchange_strong(owner, uint64_t(pid)))
            continue;
        table->mSlot = i;
        memoryTablePlaceReached(MemoryTablePlace::TakingSlot);
        for (std::atomic<uint64_t> *figure : {&slot.held, &slot.kept, &slot.large, &slot.asking, &slot.taking})
            figure->store(0);
        slot.items.store(0);
        slot.waiting.store(0);
        for (int f = 0; f < kFolders; ++f)
            slot.folders[f].store(f < int(folders.size()) ? folders[size_t(f)] : 0);
        slot.started.store(started);
        slot.owner.store(uint64_t(pid) | kReady);
    }
    if (table->mSlot < 0 || !table->intact())
        return nullptr;
    return table;
}

MemoryTable::~MemoryTable()
{
    if (!mTable)
        return;
    if (mine() && mSlot >= 0) {
        memoryTablePlaceReached(MemoryTablePlace::Leaving);
        mTable->processes[mSlot].owner.store(0);
    }
    unguardMapping(mGuard);
    ::munmap(mTable, sizeof(Table));
}

bool MemoryTable::mine() const
{
    return mPid == int(::getpid());
}

bool MemoryTable::intact() const
{
    return !guardedMappingDamaged(mGuard);
}

std::vector<OtherSlot> MemoryTable::others(uint64_t folder, size_t cap) const
{
    std::vector<OtherSlot> found;
    if (!mine() || !intact())
        return found;
    const auto bounded = [cap](const std::atomic<uint64_t> &figure) { return size_t(std::min<uint64_t>(figure.load(), cap)); };
    const auto counted = [](const std::atomic<int32_t> &count) { return std::clamp(count.load(), 0, kMostItems); };
    for (const Slot &slot : mTable->processes) {
        const uint64_t owner = slot.owner.load();
        const int64_t pid = int64_t(owner & kPidBits);
        if (!(owner & kReady) || pid == mPid)
            continue;
        if (std::none_of(std::begin(slot.folders), std::end(slot.folders),
                         [folder](const std::atomic<uint64_t> &f) { return f.load() == folder; }))
            continue;
        // In the order their owner stores them the other way round (MemoryGroups): a claim
        // before what replaces it.
        OtherSlot other;
        other.pid = pid;
        other.asking = bounded(slot.asking);
        other.taking = bounded(slot.taking);
        other.held = bounded(slot.held);
        other.kept = std::min(other.held, bounded(slot.kept));
        other.large = bounded(slot.large);
        other.items = counted(slot.items);
        other.waiting = counted(slot.waiting);
        const uint64_t started = slot.started.load();
        // Taken again by another process meanwhile: those figures were not its.
        if (slot.owner.load() != owner || !running(pid, started))
            continue;
        found.push_back(other);
    }
    // A cut found while they were read leaves nothing to believe.
    if (!intact())
        found.clear();
    return found;
}

void MemoryTable::share(size_t held, size_t kept, int items, int waiting) const
{
    if (!mine())
        return;
    Slot &slot = mTable->processes[mSlot];
    slot.held.store(held);
    slot.kept.store(kept);
    slot.items.store(items);
    slot.waiting.store(waiting);
}

void MemoryTable::shareLarge(size_t large) const
{
    if (mine())
        mTable->processes[mSlot].large.store(large);
}

void MemoryTable::claim(Claim kind, size_t bytes) const
{
    if (!mine())
        return;
    Slot &slot = mTable->processes[mSlot];
    (kind == Claim::Ask ? slot.asking : slot.taking).fetch_add(bytes);
    memoryTablePlaceReached(kind == Claim::Ask ? MemoryTablePlace::Asking : MemoryTablePlace::Taking);
}

void MemoryTable::withdraw(Claim kind, size_t bytes) const
{
    if (!mine())
        return;
    Slot &slot = mTable->processes[mSlot];
    (kind == Claim::Ask ? slot.asking : slot.taking).fetch_sub(bytes);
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
