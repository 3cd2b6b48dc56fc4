// The table the user's processes of the program share in their memory groups: where it lives,
// when a file found there is trusted, what of a trusted one is believed, and a cut under its
// mapping. The protocol over it runs in real groups (grouptable_test.cpp).

#include "platform/imagelib/memory/memorytable.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace gb;

namespace {

constexpr size_t kMb = size_t(1) << 20;
constexpr uid_t kNobody = 65534;
constexpr uint64_t kFolder = 7;

std::string tempFolder(const char *name)
{
    return gbtest::makeTempDir(QString::fromLatin1(name)).toStdString();
}

struct stat statOf(const std::string &path)
{
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info;
}

// A process of this test that runs until it is dropped, as `uid` when given (this process is
// root): a slot's process that is alive. It does nothing but wait, so a fork will do.
class Sleeper
{
public:
    explicit Sleeper(uid_t uid = ::geteuid())
    {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(3);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1)
                ::_exit(4);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        mReady = mPid > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~Sleeper()
    {
        end();
        reap();
    }
    pid_t pid() const { return mReady ? mPid : -1; }
    // Ends it, and leaves it a zombie until reap().
    void end()
    {
        siginfo_t info{};
        if (mPid > 0 && ::kill(mPid, SIGKILL) == 0)
            ::waitid(P_PID, id_t(mPid), &info, WEXITED | WNOWAIT);
    }
    void reap()
    {
        int status = 0;
        if (mPid > 0)
            ::waitpid(mPid, &status, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    bool mReady = false;
};

// The start time /proc tells of pid, whoever's it is.
uint64_t startTimeOf(pid_t pid)
{
    const std::string text = gbtest::readFile(QString("/proc/%1/stat").arg(pid)).toStdString();
    const size_t name = text.rfind(')');
    if (name == std::string::npos)
        return 0;
    size_t at = name;
    for (int field = 2; field < 22 && at != std::string::npos; ++field)
        at = text.find(' ', at + 1);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + 1));
}

// The table's file mapped here apart from its MemoryTable, as another process sees it.
class Mapped
{
public:
    explicit Mapped(const std::string &path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        void *at = ::mmap(nullptr, sizeof(MemoryTable::Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (at != MAP_FAILED)
            mTable = static_cast<MemoryTable::Table *>(at);
    }
    ~Mapped()
    {
        if (mTable)
            ::munmap(mTable, sizeof(MemoryTable::Table));
    }
    MemoryTable::Table *operator->() const { return mTable; }
    explicit operator bool() const { return mTable != nullptr; }

private:
    MemoryTable::Table *mTable = nullptr;
};

} // namespace

TEST(MemoryTable, LivesWhereOnlyItsUserCanMakeFiles)
{
    const std::string folder = tempFolder("runtime");
    const uid_t uid = ::geteuid();
    const std::string own = folder + "/own", open = folder + "/open", nobodys = folder + "/nobodys",
                      file = folder + "/file";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(nobodys.c_str(), 0700), 0);
    ASSERT_EQ(::chown(nobodys.c_str(), kNobody, kNobody), 0);
    ASSERT_TRUE(gbtest::writeFile(QString::fromStdString(file), "x"));
    const std::string shared = "/dev/shm/glimmerbox-memory-" + std::to_string(uid) + "-v1";
    struct Row
    {
        const char *name;
        const char *runtimeDir;
        std::string path;
    } rows[] = {
        {"no runtime folder", nullptr, shared},
        {"an empty name", "", shared},
        {"the user's own, mode 0700", own.c_str(), own + "/glimmerbox-memory-v1"},
        {"one others may write in", open.c_str(), shared},
        {"another user's", nobodys.c_str(), shared},
        {"a file", file.c_str(), shared},
        {"a relative name", "run", shared},
    };
    for (const Row &row : rows)
        EXPECT_EQ(memoryTablePath(row.runtimeDir, uid), row.path) << row.name;
    // Another user's number names another file in /dev/shm.
    EXPECT_EQ(memoryTablePath(nullptr, kNobody), "/dev/shm/glimmerbox-memory-65534-v1");
}

TEST(MemoryTable, IsUsedOnlyWhenItIsTheUsersOwnWholeFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user are made as root";
    // None there: made whole, the user's, 0600, and nothing else left in the folder.
    {
        const std::string folder = tempFolder("table"), path = folder + "/table";
        // Whatever the umask leaves.
        const mode_t umask = ::umask(0277);
        const bool opened = bool(MemoryTable::open(path, {kFolder}));
        ::umask(umask);
        ASSERT_TRUE(opened);
        const struct stat made = statOf(path);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_uid, ::geteuid());
        EXPECT_EQ(made.st_mode & 07777, 0600u);
        EXPECT_EQ(size_t(made.st_size), sizeof(MemoryTable::Table));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
        // Found whole, it is used again.
        EXPECT_TRUE(MemoryTable::open(path, {kFolder}));
    }
    // What another user, or a fault, put at its name first: never used, never changed.
    const auto whole = [](const std::string &path) {
        const std::string made = path + ".made";
        MemoryTable::open(made, {kFolder});
        return ::rename(made.c_str(), path.c_str()) == 0;
    };
    const auto as = [whole](uid_t owner, mode_t mode) {
        return [=](const std::string &path) {
            return whole(path) && ::chown(path.c_str(), owner, owner) == 0 && ::chmod(path.c_str(), mode) == 0;
        };
    };
    struct Row
    {
        const char *name;
        std::function<bool(const std::string &)> make;
    } rows[] = {
        {"another user's, mode 0666", as(kNobody, 0666)},
        {"another user's, mode 0600", as(kNobody, 0600)},
        {"the user's, mode 0666", as(::geteuid(), 0666)},
        {"the user's, cut", [whole](const std::string &path) { return whole(path) && ::truncate(path.c_str(), 0) == 0; }},
        {"the user's, a page too long",
         [whole](const std::string &path) {
             return whole(path) && ::truncate(path.c_str(), off_t(sizeof(MemoryTable::Table) + 4096)) == 0;
         }},
        {"a link to the user's own",
         [whole](const std::string &path) { return whole(path + ".real") && ::symlink((path + ".real").c_str(), path.c_str()) == 0; }},
        {"a named pipe", [](const std::string &path) { return ::mkfifo(path.c_str(), 0666) == 0; }},
        {"a folder", [](const std::string &path) { return ::mkdir(path.c_str(), 0777) == 0; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = tempFolder("found"), path = folder + "/table";
        ASSERT_TRUE(row.make(path));
        const struct stat before = statOf(path);
        const QByteArray bytes = S_ISREG(before.st_mode) ? gbtest::readFile(QString::fromStdString(path)) : QByteArray();
        EXPECT_FALSE(MemoryTable::open(path, {kFolder}));
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_size, before.st_size);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(gbtest::readFile(QString::fromStdString(path)), bytes);
        }
    }
}

TEST(MemoryTable, NoFigureInItIsBelievedPastItsBounds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process of another user is made as root";
    const std::string path = tempFolder("bounds") + "/table";
    const std::unique_ptr<MemoryTable> mine = MemoryTable::open(path, {kFolder});
    ASSERT_TRUE(mine);
    const Mapped table(path);
    ASSERT_TRUE(table);
    Sleeper live, ended, zombie, nobodys(kNobody);
    ASSERT_GT(live.pid(), 0);
    ASSERT_GT(nobodys.pid(), 0);
    const pid_t endedPid = ended.pid(), zombiePid = zombie.pid();
    const uint64_t liveStart = processStartTime(live.pid()), endedStart = processStartTime(endedPid),
                   zombieStart = processStartTime(zombiePid), nobodysStart = startTimeOf(nobodys.pid());
    ASSERT_NE(liveStart, 0u);
    ASSERT_NE(zombieStart, 0u);
    ASSERT_NE(nobodysStart, 0u);
    EXPECT_EQ(processStartTime(nobodys.pid()), 0u) << "another user's process is no slot's";
    ended.end();
    ended.reap();
    zombie.end();
    ASSERT_EQ(processStartTime(zombiePid), 0u);
    // Every figure past any bound: read at most the cap, counts within theirs.
    constexpr uint64_t kWrapping = ~uint64_t(0) - 560 * kMb;
    const size_t cap = 1000 * kMb;
    struct Row
    {
        const char *name;
        int64_t pid;
        uint64_t started;
        bool ready;
        uint64_t folder;
        bool counted;
    } rows[] = {
        {"a live process of this user's", live.pid(), liveStart, true, kFolder, true},
        {"start time 0", live.pid(), 0, true, kFolder, false},
        {"another start time: its pid used again", live.pid(), liveStart + 1, true, kFolder, false},
        {"a process that has ended", endedPid, endedStart, true, kFolder, false},
        {"a zombie", zombiePid, zombieStart, true, kFolder, false},
        {"another user's process", nobodys.pid(), nobodysStart, true, kFolder, false},
        {"a slot still being taken", live.pid(), liveStart, false, kFolder, false},
        {"another folder's", live.pid(), liveStart, true, kFolder + 1, false},
        {"a pid past any the system gives", 0x7fffffff, liveStart, true, kFolder, false},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row &row = rows[k];
        MemoryTable::Slot &slot = table->processes[MemoryTable::kSlots - 1 - int(k)];
        slot.started = row.started;
        slot.folders[0] = row.folder;
        slot.held = kWrapping;
        slot.kept = ~uint64_t(0);
        slot.large = kWrapping;
        slot.asking = kWrapping;
        slot.taking = ~uint64_t(0);
        slot.items = INT32_MAX;
        slot.waiting = -5;
        slot.owner = uint64_t(row.pid) | (row.ready ? MemoryTable::kReady : 0);
    }
    const std::vector<OtherSlot> others = mine->others(kFolder, cap);
    ASSERT_EQ(others.size(), 1u) << "only " << rows[0].name << " counts";
    const OtherSlot &other = others.front();
    EXPECT_EQ(other.pid, live.pid());
    for (const size_t figure : {other.held, other.large, other.asking, other.taking})
        EXPECT_EQ(figure, cap);
    EXPECT_LE(other.kept, other.held);
    EXPECT_LE(other.items, 1 << 16);
    EXPECT_EQ(other.waiting, 0);
}

TEST(MemoryTable, ACutUnderItsMappingLeavesItEmptyAndKillsNothing)
{
    const std::string path = tempFolder("cut") + "/table";
    const std::unique_ptr<MemoryTable> mine = MemoryTable::open(path, {kFolder});
    ASSERT_TRUE(mine);
    const Sleeper live;
    {
        const Mapped table(path);
        ASSERT_TRUE(table);
        MemoryTable::Slot &slot = table->processes[MemoryTable::kSlots - 1];
        slot.started = processStartTime(live.pid());
        slot.folders[0] = kFolder;
        slot.held = 100 * kMb;
        slot.owner = uint64_t(live.pid()) | MemoryTable::kReady;
    }
    ASSERT_EQ(mine->others(kFolder, SIZE_MAX).size(), 1u);
    ASSERT_TRUE(mine->intact());
    // Only the user's own processes can cut it: what they leave is believed no more.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_TRUE(mine->others(kFolder, SIZE_MAX).empty());
    EXPECT_FALSE(mine->intact());
    mine->claim(MemoryTable::Claim::Block, 64 * kMb);
    mine->share(10 * kMb, 0, 1, 0);
    mine->shareLarge(5 * kMb);
    mine->withdraw(MemoryTable::Claim::Block, 64 * kMb);
    EXPECT_TRUE(mine->others(kFolder, SIZE_MAX).empty());
    // And no process takes the cut file for a table.
    EXPECT_FALSE(MemoryTable::open(path, {kFolder}));
}
