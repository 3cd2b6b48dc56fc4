#include "platform/imagelib/memory/memorylimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

size_t MemoryLimits::of(MemoryLimitKind kind) const
{
    return const_cast<MemoryLimits *>(this)->of(kind);
}

size_t &MemoryLimits::of(MemoryLimitKind kind)
{
    switch (kind) {
    case MemoryLimitKind::AddressSpace: return addressSpace;
    case MemoryLimitKind::Data: return data;
    case MemoryLimitKind::Resident: break;
    }
    return resident;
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

} // namespace gb
