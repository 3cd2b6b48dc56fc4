// What the check under a hard memory limit costs each large block: blocks of 64 KB (from the
// heap) and of 4 MB and 48 MB (mapped, never touched), each allocated and freed, without a
// hard limit, with one of each kind forced far above what the program holds, and under a
// control group's own limit far above it (the check then reads what the whole group holds as
// well, and a mapped block is charged to the group, its pages faulted in, as it is taken), on
// one thread and on 8 at once. The table gives nanoseconds a block, the median of 5
// runs. The group is a cgroup v1 memory group made below this process's own, which it joins
// for those rows and leaves after (run as root; the column is empty where it cannot be made).
//
//   hardlimit_bench [BLOCKS, 20000 unless given]

#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/memoryadmission.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace gb;

namespace {

// Nanoseconds a block of `bytes` takes to allocate and free, `blocks` of them on each of
// `threads` threads at once: the median of 5 runs.
double nanosPerBlock(size_t bytes, int blocks, int threads)
{
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < blocks; ++i) {
                    void *p = allocateLarge(bytes);
                    if (!p)
                        std::abort();
                    freeLarge(p, bytes);
                }
            });
        for (std::thread &w : workers)
            w.join();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        runs.push_back(took.count() / blocks);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeText(const std::string &path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    out.close();
    return bool(out);
}

// A cgroup v1 memory group below this process's own, with a limit far above what it holds,
// which the process joins for as long as it lives.
class FarGroup
{
public:
    FarGroup()
    {
        std::istringstream lines(readText("/proc/self/cgroup"));
        for (std::string line; std::getline(lines, line);)
            if (const size_t at = line.find(":memory:"); at != std::string::npos)
                mOwn = "/sys/fs/cgroup/memory" + (line.substr(at + 8) == "/" ? std::string() : line.substr(at + 8));
        if (mOwn.empty())
            return;
        mFolder = mOwn + "/gbbench-hardlimit-" + std::to_string(::getpid());
        if (::mkdir(mFolder.c_str(), 0755) != 0 || !writeText(mFolder + "/memory.limit_in_bytes", "68719476736")
            || !writeText(mFolder + "/cgroup.procs", "0")) {
            ::rmdir(mFolder.c_str());
            mFolder.clear();
        }
    }
    ~FarGroup()
    {
        if (mFolder.empty())
            return;
        writeText(mOwn + "/cgroup.procs", "0");
        ::rmdir(mFolder.c_str());
    }
    bool joined() const { return !mFolder.empty(); }

private:
    std::string mOwn, mFolder;
};

} // namespace

int main(int argc, char **argv)
{
    const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const size_t mb = size_t(1) << 20;
    MemoryLimits far;
    far.resident = programMemory(MemoryLimitKind::Resident) + 64 * 1024 * mb;
    far.addressSpace = programMemory(MemoryLimitKind::AddressSpace) + 64 * 1024 * mb;
    far.data = programMemory(MemoryLimitKind::Data) + 64 * 1024 * mb;
    std::printf("| block | threads | no hard limit | every kind of hard limit | the check | a control group's limit "
                "| the check |\n|---|---|---|---|---|---|---|\n");
    for (const size_t bytes : {64 * size_t(1024), 4 * mb, 48 * mb})
        for (const int threads : {1, 8}) {
            MemoryAdmission::instance().setLimitForTests(0);
            const double none = nanosPerBlock(bytes, blocks, threads);
            MemoryAdmission::instance().setLimitForTests(far);
            const double limited = nanosPerBlock(bytes, blocks, threads);
            MemoryAdmission::instance().setLimitForTests(0);
            std::string group = "| - | - |";
            {
                const FarGroup joined;
                if (joined.joined()) {
                    MemoryAdmission::instance().setLimitForTests(0); // the group's limit read anew
                    // A mapped block is charged to the group as it is taken: its pages are
                    // faulted in here, as they would be at their first use, so fewer blocks.
                    const double grouped = nanosPerBlock(bytes, bytes >= 2 * mb ? std::max(1, blocks / 100) : blocks, threads);
                    char cells[64];
                    std::snprintf(cells, sizeof cells, "| %.0f ns | %+.0f ns |", grouped, grouped - none);
                    group = cells;
                }
            }
            MemoryAdmission::instance().setLimitForTests(0);
            std::printf("| %zu KB | %d | %.0f ns | %.0f ns | %+.0f ns %s\n", bytes >> 10, threads, none, limited,
                        limited - none, group.c_str());
        }
    MemoryAdmission::instance().setLimitForTests(0);
    return 0;
}
