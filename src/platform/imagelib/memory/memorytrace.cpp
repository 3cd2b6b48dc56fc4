#include "platform/imagelib/memory/memorytrace.h"

#include "platform/imagelib/memory/core/memorycore.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

namespace gb::memorytrace {

std::atomic<bool> gOn{std::getenv("GB_MEMORY_TRACE") != nullptr};

namespace {

std::atomic<size_t> gHeld{0}, gKept{0}, gLarge{0};
std::atomic<int> gItems{0}, gWaiting{0};

std::mutex gMutex;
int gPid = 0; // the process whose log gLog is: a forked child opens its own
int gLog = -1, gStatm = -1, gStat = -1;

// This process's own v1 memory group's memory.stat, or v2's.
int openGroupStat()
{
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        if (const size_t at = line.find(":memory:"); at != std::string::npos)
            return ::open(("/sys/fs/cgroup/memory" + line.substr(at + 8) + "/memory.stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (line.rfind("0::", 0) == 0)
            return ::open(("/sys/fs/cgroup" + line.substr(3) + "/memory.stat").c_str(), O_RDONLY | O_CLOEXEC);
    }
    return -1;
}

void open()
{
    for (int *fd : {&gLog, &gStatm, &gStat})
        if (*fd >= 0)
            ::close(std::exchange(*fd, -1));
    gPid = int(::getpid());
    const std::string path = std::string(std::getenv("GB_MEMORY_TRACE")) + "." + std::to_string(gPid);
    gLog = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    gStatm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    gStat = openGroupStat();
}

// The whole of a small file of the kernel's, read again from its start; false when it cannot.
template <size_t N>
bool readWhole(int fd, char (&text)[N])
{
    const ssize_t got = fd >= 0 ? ::pread(fd, text, N - 1, 0) : -1;
    if (got <= 0)
        return false;
    text[got] = '\0';
    return true;
}

size_t anonymous()
{
    char text[160];
    if (!readWhole(gStatm, text))
        return 0;
    unsigned long long size = 0, resident = 0, shared = 0;
    if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3)
        return 0;
    return size_t(resident > shared ? resident - shared : 0) * size_t(::sysconf(_SC_PAGE_SIZE));
}

size_t groupHeld()
{
    char text[8192];
    if (!readWhole(gStat, text))
        return 0;
    return memoryGroupHeld(text, std::strstr(text, "total_rss") == nullptr);
}

// What the large blocks hold, where the process's memory is made already: a line may be written
// while it is made.
size_t largeHeld()
{
    const MemoryCore *core = MemoryCore::processIfMade();
    return core ? core->large.held() : 0;
}

} // namespace

void write(const char *event, size_t bytes, const char *more)
{
    const std::lock_guard<std::mutex> lock(gMutex);
    if (gPid != int(::getpid()))
        open();
    if (gLog < 0)
        return;
    // The same clock in every process, so that their logs interleave.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    char line[480];
    const int n = std::snprintf(line, sizeof line, "%.1f %ld %s %zu anon %zu large %zu held %zu kept %zu plarge %zu items %d waiting %d group %zu%s%s\n",
                                ms, long(::syscall(SYS_gettid)), event, bytes >> 10, anonymous() >> 10,
                                largeHeld() >> 10, gHeld.load() >> 10, gKept.load() >> 10, gLarge.load() >> 10,
                                gItems.load(), gWaiting.load(), groupHeld() >> 10, more ? " " : "", more ? more : "");
    if (n > 0 && ::write(gLog, line, size_t(std::min<int>(n, sizeof line - 1))) < 0)
        return;
}

void published(size_t held, size_t kept, int items, int waiting)
{
    gHeld.store(held, std::memory_order_relaxed);
    gKept.store(kept, std::memory_order_relaxed);
    gItems.store(items, std::memory_order_relaxed);
    gWaiting.store(waiting, std::memory_order_relaxed);
}

void publishedLarge(size_t large)
{
    gLarge.store(large, std::memory_order_relaxed);
}

} // namespace gb::memorytrace
