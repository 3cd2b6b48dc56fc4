#include "platform/imagelib/memory/core/memorygroups.h"
#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include "support/memorygroup.h"
#include "support/tableplaces.h"
#include "platform/imagelib/memory/system/systemmemory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace gb;

namespace {

constexpr size_t kGiB = size_t(1) << 30;

// A folder standing for the root of the file system, with the files a row gives.
std::string fakeRoot(const std::vector<std::pair<std::string, std::string>> &files)
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/gbcgroupXXXXXX";
    const char *made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    for (const auto &[path, text] : files) {
        const std::filesystem::path full = pattern + path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << text;
    }
    return pattern;
}

const std::string kV2Mount = "30 22 0:27 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
const std::string kV1Mount = "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                             "36 31 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";

constexpr size_t kMb = size_t(1) << 20;

// A root where the process's own v1 folder, "job", is limited to 1000 MB and holds 300 MB.
std::string jobRoot()
{
    return fakeRoot({{"/proc/self/cgroup", "4:memory:/job\n"},
                     {"/proc/self/mountinfo", kV1Mount},
                     {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", std::to_string(1000 * kMb)},
                     {"/sys/fs/cgroup/memory/job/memory.stat", "total_rss " + std::to_string(300 * kMb) + "\ntotal_shmem 0\n"}});
}

// Another process of the program, forked, that runs in steps: it says it has ended each
// (reached()) and waits for the test's word to go on (next()) before the one after.
class OtherProcess
{
public:
    template <typename Steps>
    explicit OtherProcess(Steps steps)
    {
        if (::pipe(mCommand) != 0 || ::pipe(mAnswer) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            steps(*this);
            ::_exit(0);
        }
    }
    ~OtherProcess()
    {
        for (const int fd : {mCommand[0], mCommand[1], mAnswer[0], mAnswer[1]})
            if (fd >= 0)
                ::close(fd);
    }
    pid_t pid() const { return mPid; }
    // In the child: tells the test a step has ended and waits for its word; false once the
    // test is gone.
    bool ended()
    {
        char c = 0;
        return ::write(mAnswer[1], "s", 1) == 1 && ::read(mCommand[0], &c, 1) == 1;
    }
    // In the test: waits for the child's next step to end, then lets it go on.
    bool reached()
    {
        char c = 0;
        return ::read(mAnswer[0], &c, 1) == 1;
    }
    bool next() { return ::write(mCommand[1], "n", 1) == 1; }

private:
    int mCommand[2] = {-1, -1}, mAnswer[2] = {-1, -1};
    pid_t mPid = -1;
};

} // namespace

TEST(MemoryLimit, TheLowestControlGroupLimitOnTheWayUpCounts)
{
    struct Row {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files;
        size_t limit;
    };
    const std::string unlimitedV1 = "9223372036854771712\n";
    const std::vector<Row> rows = {
        {"v2, a slice's limit above the process's own group",
         {{"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/user.slice/memory.max", "2147483648\n"},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"}},
         2 * kGiB},
        {"v2, memory.high below memory.max",
         {{"/proc/self/cgroup", "0::/app\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/app/memory.max", "4294967296\n"},
          {"/sys/fs/cgroup/app/memory.high", "1073741824\n"}},
         kGiB},
        {"v2 in a container, its own group at the mount point",
         {{"/proc/self/cgroup", "0::/\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/memory.max", "536870912\n"}},
         kGiB / 2},
        {"v2, only part of the hierarchy mounted",
         {{"/proc/self/cgroup", "0::/docker/abc/sub\n"},
          {"/proc/self/mountinfo", "30 22 0:27 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
          {"/sys/fs/cgroup/sub/memory.max", "3221225472\n"}},
         3 * kGiB},
        {"v1 memory controller, the root unlimited",
         {{"/proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/box/job\n0::/\n"},
          {"/proc/self/mountinfo", kV1Mount},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", unlimitedV1},
          {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", unlimitedV1},
          {"/sys/fs/cgroup/memory/box/job/memory.limit_in_bytes", "6442450944\n"}},
         6 * kGiB},
        {"v1, no limit anywhere", {{"/proc/self/cgroup", "4:memory:/box\n"},
                                   {"/proc/self/mountinfo", kV1Mount},
                                   {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", unlimitedV1}},
         0},
        {"nothing mounted", {{"/proc/self/cgroup", "0::/app\n"}, {"/proc/self/mountinfo", ""}}, 0},
        {"damaged files", {{"/proc/self/cgroup", "garbage\n0::\n:::\n"},
                           {"/proc/self/mountinfo", "30 22\n - cgroup2\n" + kV2Mount},
                           {"/sys/fs/cgroup/memory.max", "-5\n"}},
         0},
        {"no /proc at all", {}, 0},
    };
    for (const Row &row : rows) {
        const std::string root = fakeRoot(row.files);
        EXPECT_EQ(cgroupMemoryLimit(root), row.limit) << row.name;
        std::filesystem::remove_all(root);
    }
}

TEST(MemoryLimit, EveryLimitedGroupOnTheWayUpLeavesItsLimitLessWhatItCannotGiveBack)
{
    // The room is the least, over every limited folder, of its limit less the anonymous and
    // shared pages of its whole hierarchy (never its page cache): a parent whose limit is
    // higher than the process's own group, or the same, is filled as well by a sibling group.
    // own: the process's own pages, inside every folder's figure.
    struct Row {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files;
        size_t own, limit, room;
    };
    const auto v1Stat = [](int rss, int shmem) {
        return "cache 900\nrss 10\nshmem 3\nmapped_file 5\ntotal_cache 90000\ntotal_rss " + std::to_string(rss)
            + "\ntotal_rss_huge 50\ntotal_shmem " + std::to_string(shmem) + "\n";
    };
    const auto v2Stat = [](int anon, int shmem) {
        return "anon " + std::to_string(anon) + "\nfile 80000\nkernel 64\nshmem " + std::to_string(shmem)
            + "\nfile_mapped 7\nanon_thp 100\n";
    };
    const std::vector<Row> rows = {
        {"v2, the slice's limit below its scope's",
         {{"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/user.slice/memory.max", "1000\n"},
          {"/sys/fs/cgroup/user.slice/memory.stat", v2Stat(200, 20)},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "2000\n"},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.stat", v2Stat(1, 1)}},
         2, 1000, 780},
        {"v2, a parent above the process's own limit filled by a sibling",
         {{"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/user.slice/memory.max", "631\n"},
          {"/sys/fs/cgroup/user.slice/memory.stat", v2Stat(580, 20)},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.high", "479\n"},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.stat", v2Stat(100, 0)}},
         100, 479, 31},
        {"v2, the own group's room the least",
         {{"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/user.slice/memory.max", "631\n"},
          {"/sys/fs/cgroup/user.slice/memory.stat", v2Stat(300, 0)},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "479\n"},
          {"/sys/fs/cgroup/user.slice/app.scope/memory.stat", v2Stat(250, 50)}},
         100, 479, 179},
        {"v1, a parent's limit the same as the process's own, filled by a sibling",
         {{"/proc/self/cgroup", "4:memory:/box/job\n"},
          {"/proc/self/mountinfo", kV1Mount},
          {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "631\n"},
          {"/sys/fs/cgroup/memory/box/memory.stat", v1Stat(550, 50)},
          {"/sys/fs/cgroup/memory/box/job/memory.limit_in_bytes", "631\n"},
          {"/sys/fs/cgroup/memory/box/job/memory.stat", v1Stat(90, 10)}},
         100, 631, 31},
        {"v1, the process's own group unlimited below a filled parent",
         {{"/proc/self/cgroup", "4:memory:/box/job\n"},
          {"/proc/self/mountinfo", kV1Mount},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "631\n"},
          {"/sys/fs/cgroup/memory/box/memory.stat", v1Stat(600, 0)},
          {"/sys/fs/cgroup/memory/box/job/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/box/job/memory.stat", v1Stat(100, 0)}},
         100, 631, 31},
        {"v1, the job's own limit the lowest, the box's far above it",
         {{"/proc/self/cgroup", "4:memory:/box/job\n"},
          {"/proc/self/mountinfo", kV1Mount},
          {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "6000\n"},
          {"/sys/fs/cgroup/memory/box/memory.stat", v1Stat(3000, 0)},
          {"/sys/fs/cgroup/memory/box/job/memory.limit_in_bytes", "1000\n"},
          {"/sys/fs/cgroup/memory/box/job/memory.stat", v1Stat(100, 30)}},
         100, 1000, 870},
        {"v1, a stat that cannot be read counts for nothing",
         {{"/proc/self/cgroup", "4:memory:/job\n"},
          {"/proc/self/mountinfo", kV1Mount},
          {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1000\n"},
          {"/sys/fs/cgroup/memory/job/memory.stat", "total_rss\ngarbage 5\n"}},
         100, 1000, 900},
        {"no limit anywhere", {{"/proc/self/cgroup", "0::/app\n"}, {"/proc/self/mountinfo", kV2Mount}}, 0, 0, 0},
    };
    for (const Row &row : rows) {
        const std::string root = fakeRoot(row.files);
        const MemoryGroup group = limitingMemoryGroup(root);
        const MemoryGroups groups(systemMemory(), group);
        EXPECT_EQ(groups.limit(), row.limit) << row.name;
        EXPECT_TRUE(groups.same(group)) << row.name;
        EXPECT_EQ(groups.limit() - std::min(groups.limit(), row.own + groups.beyond(row.own)), row.room) << row.name;
        std::filesystem::remove_all(root);
    }
}

TEST(MemoryLimit, TheBudgetIsAQuarterOfWhatTheProcessMayUseAndNeverBelow256MB)
{
    const size_t limit = processMemoryLimit();
    ASSERT_GT(limit, 0u) << "the machine's memory could not be read";
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    EXPECT_LE(limit, size_t(pages) * size_t(pageSize));
    if (const size_t group = cgroupMemoryLimit()) {
        EXPECT_LE(limit, group);
    }
    // A quarter of what the program itself leaves of the limit.
    const size_t least = size_t(256) << 20, budget = MemoryAdmission::instance().defaultBudget();
    EXPECT_LE(budget, std::max(least, limit / 4));
    EXPECT_GE(budget, std::max(least, (limit - std::min(limit, programMemory(MemoryLimitKind::Resident) + (size_t(64) << 20))) / 4));
}

TEST(MemoryLimit, EveryLimitSetIsReportedWithItsKind)
{
    // In a child with an address-space limit and a data limit set, both come back beside the
    // machine's memory, each as its kind, and the lowest of them all is the one figure.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Far above anything mapped, even by a sanitizer's shadow memory.
        const rlim_t as = rlim_t(1) << 60, data = rlim_t(1) << 59;
        const rlimit a{as, as}, d{data, data};
        if (setrlimit(RLIMIT_AS, &a) != 0 || setrlimit(RLIMIT_DATA, &d) != 0)
            _exit(9);
        const MemoryLimits limits = processMemoryLimits();
        MemoryLimitKind kind = MemoryLimitKind::AddressSpace;
        const size_t lowest = processMemoryLimit(&kind);
        int code = 0;
        code |= limits.addressSpace == size_t(as) ? 0 : 1;
        code |= limits.data == size_t(data) ? 0 : 2;
        code |= limits.resident != 0 && limits.resident < size_t(data) ? 0 : 4;
        code |= lowest == limits.resident && kind == MemoryLimitKind::Resident ? 0 : 8;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: address space, 2: data, 4: resident, 8: the lowest";
}

TEST(MemoryLimit, TheProgramsOtherProcessesInAGroupCountWhatTheyWereGrantedWhileTheyRun)
{
    // Another process of the program in the same folder publishes its grants: while its items
    // make their way, what it was granted and has not touched counts now, and all it was
    // granted is left out of the room alone and is what an item here is granted beside; while
    // they all wait, what they have not touched is not counted, but an item here is still
    // granted beside their grant, which they take once there is room, and where it waits with
    // a lower number, its grant stays while this one waits (it waits on this one only for what
    // ends); once it has ended (killed, its slot left behind), nothing of it counts.
    const std::string root = jobRoot();
    const MemoryGroup group = limitingMemoryGroup(root);
    const std::string table = root + "/table";
    const MemoryGroups mine(systemMemory(), group, table);
    const size_t own = 100 * kMb; // the rest of the folder holds 200 MB
    OtherProcess other([&](OtherProcess &self) {
        const MemoryGroups theirs(systemMemory(), group, table);
        // 150 MB granted to one item, 50 MB of it touched; then that item waits.
        theirs.share(150 * kMb, 0, 1, 0, 0, 0, 0);
        theirs.shareLarge(50 * kMb);
        while (self.ended())
            theirs.share(150 * kMb, 0, 1, 1, 0, 0, 1);
    });
    ASSERT_GT(other.pid(), 0);
    ASSERT_TRUE(other.reached());
    // 100 MB untouched, and a margin for what it takes unchecked meanwhile.
    EXPECT_GT(mine.beyond(own), 300 * kMb);
    EXPECT_LE(mine.beyond(own), 400 * kMb);
    EXPECT_EQ(mine.beyond(own, MemoryGroups::Count::Alone), 50 * kMb);
    size_t staying = 0;
    EXPECT_TRUE(mine.othersMakeTheirWay());
    EXPECT_EQ(mine.othersGranted(nullptr, &staying), 150 * kMb);
    EXPECT_EQ(staying, 0u);

    ASSERT_TRUE(other.next());
    ASSERT_TRUE(other.reached());
    EXPECT_EQ(mine.beyond(own), 200 * kMb);
    EXPECT_EQ(mine.beyond(own, MemoryGroups::Count::Alone), 50 * kMb);
    EXPECT_FALSE(mine.othersMakeTheirWay());
    EXPECT_EQ(mine.othersGranted(nullptr, &staying), 150 * kMb);
    EXPECT_EQ(staying, other.pid() < ::getpid() ? 150 * kMb : 0);

    ::kill(other.pid(), SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(other.pid(), &status, 0), other.pid());
    EXPECT_EQ(mine.beyond(own), 200 * kMb);
    EXPECT_EQ(mine.beyond(own, MemoryGroups::Count::Alone), 200 * kMb);
    EXPECT_FALSE(mine.othersMakeTheirWay());
    EXPECT_EQ(mine.othersGranted(nullptr, &staying), 0u);
    EXPECT_EQ(staying, 0u);
    std::filesystem::remove_all(root);
}

TEST(MemoryLimit, AProcessWithoutASlotCountsTheProgramsOtherProcessesAsHoldingAllTheRoom)
{
    // Every slot of the table taken by a live process of the program in the folder, and no
    // further file to be had (a folder at its name): the others cannot count this process, so
    // it leaves them all the room there is; where it has a slot, they count at what they hold.
    const std::string root = jobRoot();
    const MemoryGroup group = limitingMemoryGroup(root);
    ASSERT_EQ(group.limited.size(), 1u);
    const std::string table = root + "/table";
    const size_t own = 100 * kMb; // the rest of the folder holds 200 MB
    {
        const MemoryGroups counted(systemMemory(), group, table);
        ASSERT_TRUE(counted.shared());
    }
    const auto locks = gbtest::takeEverySlot(table, MemoryTable::folderId(group.limited[0].folder), 0);
    ASSERT_EQ(locks.size(), size_t(MemoryTable::kSlots));
    {
        // A second file: a slot there, and the others counted as they stand.
        const MemoryGroups counted(systemMemory(), group, table);
        EXPECT_EQ(counted.beyond(own), 200 * kMb);
    }
    ASSERT_EQ(std::filesystem::remove(table + "-1"), true);
    ASSERT_TRUE(std::filesystem::create_directory(table + "-1"));
    const MemoryGroups uncounted(systemMemory(), group, table);
    bool beside = false;
    EXPECT_GE(uncounted.beyond(own, MemoryGroups::Count::Now, &beside), group.limit);
    EXPECT_TRUE(beside);
    std::filesystem::remove_all(root);
}

TEST(MemoryLimit, AProcessWithNoTableTakesOnlyOnceNoCopyStartedBeforeItIsInItsGroups)
{
    // No table to be had: nobody counts what such a process was granted and has not touched.
    // The first copy of the program in the groups to have started counts the rest as the
    // kernel charges it, as though alone (those after it take nothing); one started after it,
    // here in a folder below, counts it as holding all the room, its takes wait for it (it
    // makes its way, and has work of its own), and the room alone keeps what it holds now: an
    // item that does not fit waits its turn, until it has ended, rather than be refused.
    const std::string root = jobRoot(), folder = root + "/sys/fs/cgroup/memory/job";
    const MemoryGroup group = limitingMemoryGroup(root);
    ASSERT_EQ(group.limited.size(), 1u);
    const std::string none = root + "/none/table";
    const size_t own = 100 * kMb; // the rest of the folder holds 200 MB
    ASSERT_TRUE(std::filesystem::create_directory(folder + "/later"));
    OtherProcess later([&](OtherProcess &self) {
        if (!self.ended())
            ::_exit(1);
        const MemoryGroups theirs(systemMemory(), group, none);
        bool beside = false;
        // Its takes wait for the first, never give way, and nothing of it is counted as let go
        // for them: what it was granted and has not touched is not known, so all of it stays.
        size_t staying = 0;
        bool atWork = false;
        const bool counts = theirs.beyond(own, MemoryGroups::Count::Now, &beside) >= group.limit && beside
            && theirs.beyond(own, MemoryGroups::Count::Alone, nullptr, nullptr, &atWork) == 200 * kMb && atWork
            && theirs.othersMakeTheirWay()
            && theirs.othersGranted(nullptr, &staying) >= group.limit && staying >= group.limit;
        ::_exit(counts ? 0 : 2);
    });
    ASSERT_GT(later.pid(), 0);
    ASSERT_TRUE(later.reached());
    ASSERT_TRUE(gbtest::writeText(folder + "/cgroup.procs", std::to_string(::getpid()) + "\n"));
    ASSERT_TRUE(gbtest::writeText(folder + "/later/cgroup.procs", std::to_string(later.pid()) + "\n"));
    const MemoryGroups mine(systemMemory(), group, none);
    EXPECT_FALSE(mine.shared());
    bool beside = true;
    EXPECT_EQ(mine.beyond(own, MemoryGroups::Count::Now, &beside), 200 * kMb);
    EXPECT_FALSE(beside);
    EXPECT_EQ(mine.othersGranted(), 0u);
    ASSERT_TRUE(later.next());
    int status = 0;
    ASSERT_EQ(::waitpid(later.pid(), &status, 0), later.pid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the one started after counts the first";
    std::filesystem::remove_all(root);
}

TEST(MemoryLimit, ClaimsOfTheProgramsOtherProcessesCountAtOnceAndThoseOfHigherNumbersAreDecidedFirst)
{
    // Another process of the program claims room before it decides (an ask for an item's room,
    // a large block being charged): both count here at once, each at no less than its take, in
    // every figure: the ask as granted, the block beside what its grant and the ask cover;
    // what they hold "decided" leaves out the claims of a process whose number is higher than
    // this one's, which gives way to this one's, and counts those of a lower one, to which this
    // one gives way. Once decided, a grant counts as held and a block as charged, and nothing
    // twice.
    const std::string root = jobRoot();
    const MemoryGroup group = limitingMemoryGroup(root);
    const std::string table = root + "/table";
    const MemoryGroups mine(systemMemory(), group, table);
    ASSERT_TRUE(mine.shared());
    const size_t own = 100 * kMb; // the rest of the folder holds 200 MB
    OtherProcess other([&](OtherProcess &self) {
        const MemoryGroups theirs(systemMemory(), group, table);
        // An item that makes its way, 40 MB granted and untouched; an ask of 100 MB and a
        // block of 150 MB claimed; then both decided: the ask granted, the block charged.
        theirs.share(40 * kMb, 0, 1, 0, 0, 0, 0);
        theirs.claim(MemoryTable::Claim::Ask, 100 * kMb);
        theirs.claim(MemoryTable::Claim::Block, 150 * kMb);
        if (!self.ended())
            ::_exit(1);
        theirs.share(140 * kMb, 0, 1, 0, 0, 0, 0);
        theirs.withdraw(MemoryTable::Claim::Ask, 100 * kMb);
        theirs.shareLarge(150 * kMb);
        theirs.withdraw(MemoryTable::Claim::Block, 150 * kMb);
        if (!self.ended())
            ::_exit(1);
    });
    ASSERT_GT(other.pid(), 0);
    const bool higher = other.pid() > ::getpid();
    ASSERT_TRUE(other.reached());
    constexpr size_t kMargin = 32 * kMb; // for what an item making its way takes unchecked
    size_t decided = 0;
    // The block is not covered by the 140 MB of its grant and its ask: the 10 MB past them
    // count among what it was granted, and the block with the margin beside the rest, as much
    // as the ask and the block once decided.
    EXPECT_EQ(mine.othersGranted(&decided), 150 * kMb);
    EXPECT_EQ(decided, higher ? 40 * kMb : 150 * kMb);
    EXPECT_EQ(mine.beyond(own, MemoryGroups::Count::Now, nullptr, &decided), 350 * kMb + kMargin);
    EXPECT_EQ(decided, 200 * kMb + (higher ? 40 * kMb : 150 * kMb) + kMargin);

    // Decided: the stat file now shows the block charged, as the kernel would.
    std::ofstream(root + "/sys/fs/cgroup/memory/job/memory.stat") << "total_rss " << 450 * kMb << "\ntotal_shmem 0\n";
    ASSERT_TRUE(other.next());
    ASSERT_TRUE(other.reached());
    EXPECT_EQ(mine.othersGranted(&decided), 140 * kMb);
    EXPECT_EQ(decided, 140 * kMb);
    // Its 140 MB granted less the 150 MB its block holds: nothing untouched but the margin.
    EXPECT_EQ(mine.beyond(own, MemoryGroups::Count::Now, nullptr, &decided), 350 * kMb + kMargin);
    EXPECT_EQ(decided, 350 * kMb + kMargin);
    ASSERT_TRUE(other.next());
    int status = 0;
    ASSERT_EQ(::waitpid(other.pid(), &status, 0), other.pid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove_all(root);
}
