#include "platform/imagelib/memory/memorylimit.h"

#include "platform/imagelib/memory/parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace gb {

namespace {

// The lower of two limits, 0 standing for none.
size_t lowerLimit(size_t a, size_t b)
{
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

// A limit file's number; 0 for "max", an unreadable file, or v1's "unlimited", which is the
// largest multiple of the page size and far past any machine.
size_t readLimit(const std::string &path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text[0] < '0' || text[0] > '9')
        return 0;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value >= (1ull << 62))
        return 0;
    return size_t(value);
}

// Adds the folders from folder up to the hierarchy's mount point (both under root) whose limit
// is set to group, keeping there the lowest of all (the folder nearest the process where two
// are equal).
void limitedOnTheWayUp(MemoryGroup &group, std::string folder, const std::string &mountPoint, bool v2)
{
    for (;;) {
        const size_t limit = v2 ? lowerLimit(readLimit(folder + "/memory.max"), readLimit(folder + "/memory.high"))
                                : readLimit(folder + "/memory.limit_in_bytes");
        if (limit != 0) {
            group.limited.push_back({folder, limit, v2});
            if (group.limit == 0 || limit < group.limit) {
                group.limit = limit;
                group.folder = folder;
                group.v2 = v2;
            }
        }
        if (folder.size() <= mountPoint.size())
            return;
        folder.erase(folder.find_last_of('/'));
    }
}

struct CgroupMount
{
    std::string root; // the part of the hierarchy mounted
    std::string point;
};

// The mount of the unified hierarchy (v2) or of v1's memory controller, from mountinfo:
// "id parent major:minor root point options [optional...] - type source superoptions".
bool findMount(const std::string &mountinfo, bool v2, CgroupMount &found)
{
    std::ifstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        if (!(fields >> id >> parent >> device >> root >> point))
            continue;
        while (fields >> word && word != "-") {
        }
        std::string type, source, super;
        if (!(fields >> type >> source >> super))
            continue;
        const bool match = v2 ? type == "cgroup2"
                              : type == "cgroup" && ("," + super + ",").find(",memory,") != std::string::npos;
        if (match) {
            found = {root, point};
            return true;
        }
    }
    return false;
}

} // namespace

MemoryGroup limitingMemoryGroup(const std::string &root)
{
    // Each line of /proc/self/cgroup: "id:controllers:path"; v2's has id 0 and no controllers.
    std::ifstream in(root + "/proc/self/cgroup");
    std::string line;
    MemoryGroup group;
    while (std::getline(in, line)) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2 && ("," + controllers + ",").find(",memory,") == std::string::npos)
            continue;
        CgroupMount mount;
        if (!findMount(root + "/proc/self/mountinfo", v2, mount))
            continue;
        // Inside a container the mount shows only the container's part of the hierarchy,
        // and the path may be given from above it.
        if (mount.root != "/" && path.compare(0, mount.root.size(), mount.root) == 0)
            path.erase(0, mount.root.size());
        if (path.empty() || path[0] != '/')
            path.insert(0, "/");
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path.find("/..") != std::string::npos)
            continue;
        const std::string point = root + mount.point;
        limitedOnTheWayUp(group, path == "/" ? point : point + path, point, v2);
    }
    return group;
}

size_t cgroupMemoryLimit(const std::string &root)
{
    return limitingMemoryGroup(root).limit;
}

size_t memoryGroupHeld(const char *stat, bool v2)
{
    // One "key value" a line, in bytes; v1 gives the folder's own figures first and the
    // hierarchy's after them as total_*, v2 the hierarchy's alone.
    const char *const keys[2] = {v2 ? "anon" : "total_rss", v2 ? "shmem" : "total_shmem"};
    unsigned long long held = 0;
    bool found = false;
    for (const char *line = stat; line && *line;) {
        const char *end = std::strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : std::strlen(line);
        for (const char *key : keys) {
            const size_t keyLength = std::strlen(key);
            if (length > keyLength && std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ' ') {
                char *after = nullptr;
                const unsigned long long value = std::strtoull(line + keyLength + 1, &after, 10);
                if (after != line + keyLength + 1) {
                    held += value;
                    found = true;
                }
            }
        }
        line = end ? end + 1 : nullptr;
    }
    return found ? size_t(held) : 0;
}

MemoryLimits processMemoryLimits()
{
    MemoryLimits limits;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        limits.resident = size_t(pages) * size_t(pageSize);
    limits.resident = lowerLimit(limits.resident, cgroupMemoryLimit());
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit r{};
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            (resource == RLIMIT_AS ? limits.addressSpace : limits.data) = size_t(r.rlim_cur);
    }
    return limits;
}

size_t processMemoryLimit(MemoryLimitKind *kind)
{
    const MemoryLimits limits = processMemoryLimits();
    size_t limit = 0;
    MemoryLimitKind lowest = MemoryLimitKind::Resident;
    for (const MemoryLimitKind k : {MemoryLimitKind::Resident, MemoryLimitKind::AddressSpace, MemoryLimitKind::Data}) {
        const size_t lower = lowerLimit(limit, limits.of(k));
        if (lower != limit) {
            limit = lower;
            lowest = k;
        }
    }
    if (kind)
        *kind = lowest;
    return limit;
}

namespace {

constexpr size_t kMiB = size_t(1) << 20;

} // namespace

size_t programMemory(MemoryLimitKind kind)
{
    // The pages the memory limit cannot take back: /proc/self/status's RssAnon and RssShmem,
    // in kB. Pages of files (the libraries' code, a file mapped to be read) are the system's
    // cache, which a control group or the machine reclaims before it fails an allocation.
    if (kind == MemoryLimitKind::Resident) {
        FILE *f = std::fopen("/proc/self/status", "re");
        if (!f)
            return 0;
        char line[256];
        unsigned long long kb = 0, anon = 0, shmem = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "RssAnon: %llu", &kb) == 1)
                anon = kb;
            else if (std::sscanf(line, "RssShmem: %llu", &kb) == 1)
                shmem = kb;
        }
        std::fclose(f);
        return size_t(anon + shmem) * 1024;
    }
    // /proc/self/statm: the pages mapped, resident, shared, text, 0, and data (private
    // writable, stacks included).
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, unused = 0, data = 0;
    FILE *f = std::fopen("/proc/self/statm", "re");
    if (!f)
        return 0;
    const bool read = std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &unused, &data) == 6;
    std::fclose(f);
    if (!read)
        return 0;
    const long page = sysconf(_SC_PAGE_SIZE);
    return size_t(kind == MemoryLimitKind::AddressSpace ? size : data) * size_t(page > 0 ? page : 4096);
}

namespace {

// Whether limitArenas() kept the allocator to its one arena.
std::atomic<bool> gOneArena{false};

// What starting a thread maps: its stack, as threads are made by default, and its guard page.
size_t threadStack()
{
    size_t stack = 8 * kMiB;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        size_t size = 0;
        if (pthread_attr_getstacksize(&attr, &size) == 0 && size != 0)
            stack = size;
        pthread_attr_destroy(&attr);
    }
    return stack + size_t(std::max(4096L, sysconf(_SC_PAGE_SIZE)));
}

// The program's start, before any thread is made: the limit it was started under.
[[maybe_unused]] const bool gArenasAtStart = [] {
    for (const auto &[resource, kind] : {std::pair{RLIMIT_AS, MemoryLimitKind::AddressSpace}, std::pair{RLIMIT_DATA, MemoryLimitKind::Data}}) {
        rlimit r{};
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            limitArenas(kind);
    }
    return true;
}();

} // namespace

namespace {

// Whether a limit of mappings keeps the heap small (limitArenas()).
std::atomic<bool> gHeapKeptSmall{false};

} // namespace

void settleHeap()
{
    // Photos' buffers are megabytes each. glibc raises its threshold for taking a block
    // straight from the system to the largest one freed, after which such buffers come from
    // the heap of the thread that asked and stay there: with a heap per worker, every worker
    // would keep the peak of its own largest photo (near 400 MB over a set of 20-megapixel
    // photos on 8 cores). A fixed threshold sends buffers of 4 MB or more back to the system
    // when they are freed; the smaller ones stay in the heaps, which are not trimmed below
    // 64 MB, so that their pages are not faulted in again and again. Under a limit of
    // mappings what a heap keeps counts as long as it is mapped, and the heaps kept so held
    // 250-450 MB of a 512 MB data limit once a run's first photos were made: there only
    // blocks under 1 MB come from the one heap, and it keeps no more than 4 MB free at its top.
    const bool small = gHeapKeptSmall.load();
    mallopt(M_MMAP_THRESHOLD, small ? 1 << 20 : 4 << 20);
    mallopt(M_TRIM_THRESHOLD, small ? 4 << 20 : 64 << 20);
}

void limitArenas(MemoryLimitKind kind)
{
    if (kind == MemoryLimitKind::Resident)
        return;
    if (!gOneArena && mallopt(M_ARENA_MAX, 1) != 0)
        gOneArena = true;
    if (!gHeapKeptSmall.exchange(true))
        settleHeap();
}

size_t usableMemory(size_t limit, size_t programBytes, MemoryLimitKind kind)
{
    // Each worker thread the process may still start maps its stack, and, unless the
    // allocator is kept to one arena, an arena of its own once it allocates, reserved 64 MB
    // at a time: under a limit of mappings they take room that images cannot have. Those
    // already started are in programBytes.
    size_t program = programBytes;
    if (kind != MemoryLimitKind::Resident) {
        const int threads = imageOpThreads();
        const int toStart = threads > 1 ? std::max(0, threads - workerThreadsStarted()) : 0;
        const size_t arena = kind == MemoryLimitKind::AddressSpace && !gOneArena ? 64 * kMiB : 0;
        program += size_t(toStart) * (threadStack() + arena);
    }
    return limit > program ? limit - program : 0;
}

} // namespace gb
