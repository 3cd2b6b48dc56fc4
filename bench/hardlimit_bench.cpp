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
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "support/memorygroup.h"
#include "platform/imagelib/memory/memorylimit.h"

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
                // A limit far above what the process holds, so that only the check's cost shows.
                gbtest::LimitedGroup farGroup(size_t(64) << 30);
                if (farGroup.made() && farGroup.joinThisProcess()) {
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
