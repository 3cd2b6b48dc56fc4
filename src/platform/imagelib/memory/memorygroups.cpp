#include "platform/imagelib/memory/memorygroups.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gb {

namespace {

// More processes of the program in one group than this are counted alone, as before the table.
constexpr int kSlots = 64;
// What another process of the program may take unchecked while its items are in the making,
// beyond what it was granted: what its heaps keep of freed blocks, the libraries' small
// allocations, its threads' stacks as they grow. Left free beside each, as the margin of a
// check leaves room for the process's own.
constexpr size_t kUncheckedMargin = size_t(32) << 20;

// One process's slot; pid 0: free. Written by its process alone, read by the others.
struct Slot
{
    std::atomic<int64_t> pid;
    std::atomic<uint64_t> started; // the process's start, in clock ticks since boot
    std::atomic<uint64_t> held, kept, large;
    std::atomic<int32_t> items, waiting;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "the slots are shared between processes");

// When process pid started (/proc/<pid>/stat's 22nd field), which tells it from a later
// process given the same number; 0 when it has ended.
uint64_t startOf(int64_t pid)
{
    char path[48], text[1024];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    // The name in parentheses may hold anything; the fields after its last ')' are plain.
    const char *at = std::strrchr(text, ')');
    if (!at)
        return 0;
    // Past the state (field 3), the start time is field 22.
    for (int field = 2; field < 22 && at; ++field)
        at = std::strchr(at + 1, ' ');
    return at ? std::strtoull(at + 1, nullptr, 10) : 0;
}

// The shared table's file for a folder, named by it (FNV-1a of its path).
std::string tablePath(const std::string &folder)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : folder)
        hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "/dev/shm/glimmerbox-memory-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

void lockFile(int fd, int how)
{
    while (::flock(fd, how) != 0 && errno == EINTR) {
    }
}

} // namespace

struct MemoryGroups::Table
{
    Slot slots[kSlots];
};

namespace {

// Whether the slot's process is still running.
bool running(const Slot &slot, int64_t pid)
{
    return startOf(pid) == slot.started.load(std::memory_order_relaxed);
}

} // namespace

void MemoryGroups::openTable(Folder &folder, uint64_t started) const
{
    // The last process to leave a table removes its file; one that opened the file just
    // before finds it removed once it holds the lock, and opens the new one.
    for (int attempt = 0; attempt < 3 && folder.slot < 0; ++attempt) {
        const int fd = ::open(tablePath(folder.path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        lockFile(fd, LOCK_EX);
        struct stat info{};
        void *mapped = MAP_FAILED;
        if (::fstat(fd, &info) == 0 && info.st_nlink > 0
            && (size_t(info.st_size) >= sizeof(Table) || ::ftruncate(fd, sizeof(Table)) == 0))
            mapped = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            lockFile(fd, LOCK_UN);
            ::close(fd);
            if (info.st_nlink > 0)
                return;
            continue;
        }
        Table *table = static_cast<Table *>(mapped);
        for (int i = 0; i < kSlots && folder.slot < 0; ++i) {
            Slot &slot = table->slots[i];
            const int64_t pid = slot.pid.load();
            if (pid != 0 && running(slot, pid))
                continue;
            slot.pid.store(0);
            slot.held.store(0);
            slot.kept.store(0);
            slot.large.store(0);
            slot.items.store(0);
            slot.waiting.store(0);
            slot.started.store(started);
            slot.pid.store(mPid);
            folder.slot = i;
        }
        lockFile(fd, LOCK_UN);
        // A full table still locks the step: the process is then counted by what the kernel
        // sees alone.
        folder.shared = fd;
        folder.table = table;
        return;
    }
}

void MemoryGroups::closeTable(Folder &folder) const
{
    if (!folder.table)
        return;
    if (int(::getpid()) == mPid && folder.slot >= 0) {
        lockFile(folder.shared, LOCK_EX);
        folder.table->slots[folder.slot].pid.store(0);
        bool empty = true;
        for (const Slot &slot : folder.table->slots) {
            const int64_t pid = slot.pid.load();
            empty = empty && (pid == 0 || !running(slot, pid));
        }
        if (empty)
            ::unlink(tablePath(folder.path).c_str());
        lockFile(folder.shared, LOCK_UN);
    }
    ::munmap(folder.table, sizeof(Table));
    ::close(folder.shared);
}

MemoryGroups::MemoryGroups(const MemoryGroup &group)
    : mLimit(group.limit)
    , mPid(int(::getpid()))
{
    const uint64_t started = startOf(mPid);
    for (const LimitedFolder &limited : group.limited) {
        Folder folder{limited.folder, limited.limit, limited.v2,
                      ::open((limited.folder + "/memory.stat").c_str(), O_RDONLY | O_CLOEXEC)};
        // Without its table a folder is still counted, by what the kernel sees alone.
        if (started != 0)
            openTable(folder, started);
        mFolders.push_back(std::move(folder));
    }
}

MemoryGroups::~MemoryGroups()
{
    for (Folder &folder : mFolders) {
        if (folder.stat >= 0)
            ::close(folder.stat);
        closeTable(folder);
    }
}

bool MemoryGroups::same(const MemoryGroup &group) const
{
    return mPid == int(::getpid())
        && std::equal(mFolders.begin(), mFolders.end(), group.limited.begin(), group.limited.end(),
                      [](const Folder &a, const LimitedFolder &b) {
                          return a.path == b.folder && a.limit == b.limit && a.v2 == b.v2;
                      });
}

MemoryGroups::Others MemoryGroups::others(const Folder &folder) const
{
    Others others;
    if (!folder.table)
        return others;
    for (const Slot &slot : folder.table->slots) {
        const int64_t pid = slot.pid.load(std::memory_order_acquire);
        if (pid == 0 || pid == mPid)
            continue;
        const size_t held = slot.held.load(std::memory_order_relaxed), large = slot.large.load(std::memory_order_relaxed);
        const size_t kept = std::min(held, size_t(slot.kept.load(std::memory_order_relaxed)));
        const int items = slot.items.load(std::memory_order_relaxed), waiting = slot.waiting.load(std::memory_order_relaxed);
        if ((held == 0 && items == 0) || !running(slot, pid))
            continue;
        // What a process whose items all wait was granted is not touched while they wait:
        // they wait for the others, and take it, each block checked, once there is room.
        if (items == 0 || waiting < items)
            others.untouched += (held > large ? held - large : 0) + (items > 0 ? kUncheckedMargin : 0);
        // All it was granted, touched or not, its finished results kept among it (let go as
        // its owner writes them): the room alone may count a little more than is free once
        // they end, never less, and every take is checked against the groups now.
        others.inItems += held;
        others.making = others.making || items > 0;
        if (items > 0)
            others.granted += held - kept;
        if (waiting < items) {
            others.makeTheirWay = true;
        } else if (items > 0 && pid > mPid) {
            others.giveWay = true;
        }
    }
    return others;
}

size_t MemoryGroups::beyond(size_t own, Count count, bool *othersMaking) const
{
    size_t most = 0;
    if (othersMaking)
        *othersMaking = false;
    for (const Folder &folder : mFolders) {
        if (folder.stat < 0)
            continue;
        // v1's whole file is under a kilobyte, v2's a few; what is asked for comes first in both.
        char text[8192];
        const ssize_t got = ::pread(folder.stat, text, sizeof text - 1, 0);
        if (got <= 0)
            continue;
        text[got] = '\0';
        const size_t held = memoryGroupHeld(text, folder.v2);
        size_t rest = held > own ? held - own : 0;
        if (folder.table && mPid == int(::getpid())) {
            const Others program = others(folder);
            if (othersMaking)
                *othersMaking = *othersMaking || program.making;
            rest = count == Count::Now ? rest + program.untouched : rest - std::min(rest, program.inItems);
        }
        const size_t above = folder.limit - std::min(folder.limit, mLimit);
        most = std::max(most, rest > above ? rest - above : 0);
    }
    return most;
}

bool MemoryGroups::othersMakeTheirWay() const
{
    if (mPid != int(::getpid()))
        return false;
    return std::any_of(mFolders.begin(), mFolders.end(), [this](const Folder &folder) { return others(folder).makeTheirWay; });
}

bool MemoryGroups::othersMayGiveBack() const
{
    if (mPid != int(::getpid()))
        return false;
    return std::any_of(mFolders.begin(), mFolders.end(), [this](const Folder &folder) {
        const Others program = others(folder);
        return program.makeTheirWay || program.giveWay;
    });
}

size_t MemoryGroups::othersGranted() const
{
    size_t most = 0;
    if (mPid == int(::getpid()))
        for (const Folder &folder : mFolders)
            most = std::max(most, others(folder).granted);
    return most;
}

void MemoryGroups::share(size_t held, size_t kept, int items, int waiting) const
{
    if (mPid != int(::getpid()))
        return;
    for (const Folder &folder : mFolders)
        if (folder.slot >= 0) {
            Slot &slot = folder.table->slots[folder.slot];
            slot.held.store(held, std::memory_order_relaxed);
            slot.kept.store(kept, std::memory_order_relaxed);
            slot.items.store(items, std::memory_order_relaxed);
            slot.waiting.store(waiting, std::memory_order_release);
        }
}

void MemoryGroups::shareLarge(size_t large) const
{
    if (mPid != int(::getpid()))
        return;
    for (const Folder &folder : mFolders)
        if (folder.slot >= 0)
            folder.table->slots[folder.slot].large.store(large, std::memory_order_release);
}

MemoryGroups::Step::Step(const MemoryGroups &groups)
    : mGroups(groups)
{
    // A forked child's threads took no lock of its parent's, and the tables' locks it inherits
    // are its parent's own: it takes none until it has groups of its own.
    if (mGroups.mPid != int(::getpid()))
        return;
    // The process's threads share the tables' locks (one open file each): the first in takes
    // them, the last out lets them go; among themselves their blocks are counted in one order
    // (allocateLarge()).
    std::lock_guard<std::mutex> lock(mGroups.mStep);
    if (mGroups.mInside++ == 0)
        for (const Folder &folder : mGroups.mFolders)
            if (folder.shared >= 0)
                lockFile(folder.shared, LOCK_EX);
}

MemoryGroups::Step::~Step()
{
    if (mGroups.mPid != int(::getpid()))
        return;
    std::lock_guard<std::mutex> lock(mGroups.mStep);
    if (--mGroups.mInside == 0)
        for (auto folder = mGroups.mFolders.rbegin(); folder != mGroups.mFolders.rend(); ++folder)
            if (folder->shared >= 0)
                lockFile(folder->shared, LOCK_UN);
}

} // namespace gb
