#include "platform/imagelib/memory/system/programcopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace gb {

namespace {

// How far a walk of a tree of control groups goes: deeper or wider than any system's.
constexpr int kDeepest = 16;
constexpr int kMostFolders = 4096;

// What /proc/<pid>/stat tells: the process's state, when it started, and (into name, size
// bytes, where given) its name, cut to what name holds.
ProcessState readStat(int pid, uint64_t *started, char *name, size_t size)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ESRCH ? ProcessState::Ended : ProcessState::Unknown;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    const int error = errno;
    ::close(fd);
    // A process that ended as it was opened reads nothing, or ESRCH.
    if (got <= 0)
        return got == 0 || error == ESRCH ? ProcessState::Ended : ProcessState::Unknown;
    text[got] = '\0';
    // Its name, in brackets, may hold anything: the fields are those after the last bracket,
    // the state first (field 3), the start field 22.
    const char *opened = std::strchr(text, '(');
    const char *at = std::strrchr(text, ')');
    if (!opened || !at || at < opened || at[1] != ' ')
        return ProcessState::Unknown;
    if (name && size > 0) {
        const size_t length = std::min(size_t(at - opened - 1), size - 1);
        std::memcpy(name, opened + 1, length);
        name[length] = '\0';
    }
    at += 2;
    if (*at == 'Z' || *at == 'X' || *at == 'x')
        return ProcessState::Ended;
    for (int field = 3; field < 22; ++field) {
        at = std::strchr(at, ' ');
        if (!at)
            return ProcessState::Unknown;
        ++at;
    }
    char *end = nullptr;
    const unsigned long long value = std::strtoull(at, &end, 10);
    if (end == at)
        return ProcessState::Unknown;
    if (started)
        *started = value;
    return ProcessState::Running;
}

// The base name of the first word of process pid's command line (what follows its last '/'),
// into base (size bytes): false where it has none (a thread of the kernel's, a zombie) or it
// is longer than base holds.
bool commandBase(int pid, char *base, size_t size)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    const char *end = got > 0 ? static_cast<const char *>(std::memchr(text, '\0', size_t(got))) : nullptr;
    if (!end)
        return false;
    const char *start = text;
    for (const char *at = text; at < end; ++at)
        if (*at == '/')
            start = at + 1;
    if (start == end || size_t(end - start) >= size)
        return false;
    std::memcpy(base, start, size_t(end - start));
    base[end - start] = '\0';
    return true;
}

// This process as the walk compares the others with it: its pid, start and executable, its
// name (at most 15 bytes: the kernel's cut) and its command line's base name (empty where it
// cannot be read: another user's process is then never taken for a copy).
struct Me
{
    int pid = 0;
    uint64_t started = 0;
    dev_t device = 0;
    ino_t inode = 0;
    char name[64] = {};
    char base[256] = {};
    int depth = 0;     // how many pid namespaces it has a pid in (NSpid), 0: not told
    bool told = false; // false where it cannot be told, or its /proc is another pid namespace's
};

// How many pid namespaces process pid has a pid in, its own and those above it (the fields of
// NSpid in /proc/<pid>/status, which everyone may read); 0 where it cannot be told.
int namespaceDepth(int pid)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE *f = std::fopen(path, "re");
    if (!f)
        return 0;
    char line[256];
    int depth = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "NSpid:", 6) == 0) {
            for (const char *at = line + 6; *at;) {
                while (*at == ' ' || *at == '\t')
                    ++at;
                if (*at < '0' || *at > '9')
                    break;
                ++depth;
                while (*at >= '0' && *at <= '9')
                    ++at;
            }
            break;
        }
    std::fclose(f);
    return depth;
}

Me readMe(int pid)
{
    Me self;
    self.pid = pid;
    struct stat exe{};
    self.told = ownProc(pid) && ::stat("/proc/self/exe", &exe) == 0
        && readStat(pid, &self.started, self.name, sizeof self.name) == ProcessState::Running;
    self.device = exe.st_dev;
    self.inode = exe.st_ino;
    if (!commandBase(pid, self.base, sizeof self.base))
        self.base[0] = '\0';
    self.depth = namespaceDepth(pid);
    return self;
}

// Whether process pid runs the program (ProgramCopies), and when it started where it does.
bool runsTheProgram(int pid, const Me &self, uint64_t &started)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    struct stat exe{};
    if (::stat(path, &exe) == 0)
        return exe.st_dev == self.device && exe.st_ino == self.inode
            && readStat(pid, &started, nullptr, 0) == ProcessState::Running;
    // Another user's process, whose executable only its user and root may look at; anything
    // else (it ended, a thread of the kernel's) runs no program.
    if ((errno != EACCES && errno != EPERM) || self.base[0] == '\0')
        return false;
    char name[sizeof self.name], base[sizeof self.base];
    return readStat(pid, &started, name, sizeof name) == ProcessState::Running && std::strcmp(name, self.name) == 0
        && commandBase(pid, base, sizeof base) && std::strcmp(base, self.base) == 0;
}

// One walk of a tree of folders: what it compares with, the copies' depths an earlier walk read
// (known) and those this one tells (read), and what it has found.
struct Walk
{
    const Me &self;
    bool linksCountFolders;
    const std::vector<ProgramCopies::Depth> &known;
    std::vector<ProgramCopies::Depth> read;
    int folders = 0;
    std::vector<ProgramCopy> found;

    // How many pid namespaces copy pid (started then) has a pid in: as an earlier walk read
    // it, or read now.
    int depthOf(int pid, uint64_t started)
    {
        const auto at = std::find_if(known.begin(), known.end(), [&](const ProgramCopies::Depth &d) {
            return d.pid == pid && d.started == started;
        });
        const int depth = at != known.end() ? at->depth : namespaceDepth(pid);
        read.push_back({pid, started, depth});
        return depth;
    }
};

// Every copy of the program in the folder at path or below it (depth folders below the walk's
// first). path is the walk's one buffer: each folder's name is put on it and taken off again.
void copiesIn(std::string &path, Walk &walk, int depth)
{
    const Me &self = walk.self;
    const size_t length = path.size();
    const auto look = [&](long pid) {
        uint64_t started = 0;
        if (pid > 0 && pid < INT_MAX && runsTheProgram(int(pid), self, started)) {
            // Of a pid namespace below this one's: it sees nothing of this process.
            const int depth = pid == self.pid || self.depth == 0 ? 0 : walk.depthOf(int(pid), started);
            walk.found.push_back({int64_t(pid), started, pid == self.pid, depth > self.depth});
        }
    };
    path += "/cgroup.procs";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    path.resize(length);
    if (fd >= 0) {
        // A piece at a time, a pid cut between two pieces carried over.
        char piece[4096];
        long pid = -1;
        for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) > 0;) {
            for (ssize_t k = 0; k < got; ++k) {
                if (piece[k] >= '0' && piece[k] <= '9') {
                    pid = std::min<long>(std::max(pid, 0L) * 10 + (piece[k] - '0'), INT_MAX);
                    continue;
                }
                look(pid);
                pid = -1;
            }
        }
        look(pid);
        ::close(fd);
    }
    if (depth >= kDeepest)
        return;
    struct stat folder{};
    if (walk.linksCountFolders && ::stat(path.c_str(), &folder) == 0 && folder.st_nlink == 2)
        return;
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR || std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (++walk.folders > kMostFolders)
            break;
        path += '/';
        path += entry->d_name;
        copiesIn(path, walk, depth + 1);
        path.resize(length);
    }
    ::closedir(dir);
}

} // namespace

int thisPid()
{
    // 0 in a forked child until it asks: its pid is its own.
    static std::atomic<int> pid{0};
    [[maybe_unused]] static const int forks = ::pthread_atfork(nullptr, nullptr, [] { pid.store(0); });
    int known = pid.load(std::memory_order_relaxed);
    if (known == 0) {
        known = int(::getpid());
        pid.store(known, std::memory_order_relaxed);
    }
    return known;
}

bool ownProc(int pid)
{
    char link[32] = {};
    return ::readlink("/proc/self", link, sizeof link - 1) > 0 && std::atoi(link) == pid;
}

ProcessState processState(int pid, uint64_t *started)
{
    return readStat(pid, started, nullptr, 0);
}

ProgramCopies::ProgramCopies(std::string folder)
    : mFolder(std::move(folder))
{
    struct statfs fs{};
    mLinksCountFolders = !mFolder.empty() && ::statfs(mFolder.c_str(), &fs) == 0
        && (fs.f_type == CGROUP_SUPER_MAGIC || fs.f_type == CGROUP2_SUPER_MAGIC);
}

std::vector<ProgramCopy> ProgramCopies::all() const
{
    if (mFolder.empty())
        return {};
    const Me self = perProcess<Me, readMe>();
    if (!self.told)
        return {};
    std::vector<Depth> known;
    {
        const std::lock_guard<std::mutex> lock(mDepthsMutex);
        known = mDepths;
    }
    Walk walk{self, mLinksCountFolders, known, {}, 0, {}};
    std::string path = mFolder;
    path.reserve(path.size() + 256);
    copiesIn(path, walk, 0);
    // A depth not told (0) is read again by the next walk.
    std::erase_if(walk.read, [](const Depth &d) { return d.depth == 0; });
    {
        const std::lock_guard<std::mutex> lock(mDepthsMutex);
        mDepths = std::move(walk.read);
    }
    std::sort(walk.found.begin(), walk.found.end(), [](const ProgramCopy &a, const ProgramCopy &b) {
        return a.started != b.started ? a.started < b.started : a.pid < b.pid;
    });
    return std::move(walk.found);
}

} // namespace gb
