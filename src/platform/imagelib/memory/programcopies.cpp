#include "platform/imagelib/memory/programcopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// This process as the walk compares the others with it.
struct Me
{
    int pid = 0;
    uint64_t started = 0;
    struct stat exe{};
};

// This process, where its /proc is of its own pid namespace (the pids of the folders' lists are
// of that namespace): false where it cannot be told.
bool me(Me &self)
{
    self.pid = int(::getpid());
    char link[32] = {};
    if (::readlink("/proc/self", link, sizeof link - 1) <= 0 || std::atoi(link) != self.pid)
        return false;
    return ::stat("/proc/self/exe", &self.exe) == 0 && processState(self.pid, &self.started) == ProcessState::Running;
}

// The whole of a small file of the system (a folder's process list), empty where it cannot be
// read.
std::string readAll(const std::string &path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    ::close(fd);
    return text;
}

// Whether process pid runs this process's executable and started before it.
bool earlierCopy(int pid, const Me &self)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    struct stat exe{};
    if (::stat(path, &exe) != 0 || exe.st_dev != self.exe.st_dev || exe.st_ino != self.exe.st_ino)
        return false;
    uint64_t started = 0;
    return processState(pid, &started) == ProcessState::Running
        && (started < self.started || (started == self.started && pid < self.pid));
}

// Whether a copy of the program that started before this one is in folder or below it.
bool earlierIn(const std::string &folder, const Me &self, int depth, int &folders)
{
    const std::string procs = readAll(folder + "/cgroup.procs");
    for (const char *at = procs.c_str(); *at;) {
        char *end = nullptr;
        const long pid = std::strtol(at, &end, 10);
        if (end == at)
            break;
        at = end;
        if (pid > 0 && pid != self.pid && earlierCopy(int(pid), self))
            return true;
    }
    if (depth >= kDeepest)
        return false;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR || std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (++folders > kMostFolders)
            break;
        if ((found = earlierIn(folder + "/" + entry->d_name, self, depth + 1, folders)))
            break;
    }
    ::closedir(dir);
    return found;
}

} // namespace

ProcessState processState(int pid, uint64_t *started)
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
    const char *at = std::strrchr(text, ')');
    if (!at || at[1] != ' ')
        return ProcessState::Unknown;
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

ProgramCopies::ProgramCopies(std::string folder)
    : mFolder(std::move(folder))
{
}

bool ProgramCopies::first() const
{
    if (mFirst.load(std::memory_order_acquire))
        return true;
    Me self;
    int folders = 0;
    const bool first = mFolder.empty() || !me(self) || !earlierIn(mFolder, self, 0, folders);
    if (first)
        mFirst.store(true, std::memory_order_release);
    return first;
}

} // namespace gb
