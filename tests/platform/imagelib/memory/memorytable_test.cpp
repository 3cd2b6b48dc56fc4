// The table the user's processes of the program share in their memory groups: where it lives,
// when a file found there is trusted, what of a trusted one is believed, and a cut under its
// mapping. The protocol over it runs in real groups (grouptable_test.cpp).

#include "platform/imagelib/memory/memorytable.h"

#include "support/groupchild.h"
#include "support/tableplaces.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of another user are made as root";
    const uid_t uid = ::geteuid();
    const std::string name = "/glimmerbox-memory-v" + std::to_string(MemoryTable::kLayout);
    const std::string runtimeName = std::to_string(uid);
    // A root whose user folder is as mode says, owned by owner; a home as its mode says.
    struct Row
    {
        const char *name;
        bool runtime;      // the user's folder in the runtime root is there
        uid_t runtimeOwner;
        mode_t runtimeMode;
        mode_t rootMode;   // the runtime root's
        uid_t homeOwner;
        mode_t homeMode;
        bool localOpen;    // the home's .local a link to a folder anyone may write in
        enum { Runtime, Home, None } lives;
    } rows[] = {
        {"the user's runtime folder, mode 0700", true, uid, 0700, 0755, uid, 0755, false, Row::Runtime},
        {"no runtime folder: the home", false, uid, 0700, 0755, uid, 0755, false, Row::Home},
        {"a runtime folder others may write in", true, uid, 0777, 0755, uid, 0755, false, Row::Home},
        {"another user's runtime folder", true, kNobody, 0700, 0755, uid, 0755, false, Row::Home},
        {"a runtime root anyone may write in, not sticky", true, uid, 0700, 0777, uid, 0755, false, Row::Home},
        {"a runtime root anyone may write in, sticky", true, uid, 0700, 01777, uid, 0755, false, Row::Runtime},
        {"neither: another user's home", false, uid, 0700, 0755, kNobody, 0755, false, Row::None},
        {"neither: a home others may write in", false, uid, 0700, 0755, uid, 0775, false, Row::None},
        {"neither: the home's folder a link to one anyone may write in", false, uid, 0700, 0755, uid, 0755, true,
         Row::None},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = tempFolder("place"), root = folder + "/run", home = folder + "/home",
                          runtime = root + "/" + runtimeName, open = folder + "/open";
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(root.c_str(), row.rootMode), 0);
        if (row.runtime) {
            ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(runtime.c_str(), row.runtimeMode), 0);
            ASSERT_EQ(::chown(runtime.c_str(), row.runtimeOwner, row.runtimeOwner), 0);
        }
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(home.c_str(), row.homeMode), 0);
        ASSERT_EQ(::chown(home.c_str(), row.homeOwner, row.homeOwner), 0);
        if (row.localOpen) {
            ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
            ASSERT_EQ(::symlink(open.c_str(), (home + "/.local").c_str()), 0);
        }
        const std::string path = memoryTablePath(uid, root, home);
        const std::string own = home + "/.local/share/Glimmerbox";
        switch (row.lives) {
        case Row::Runtime:
            EXPECT_EQ(path, runtime + name);
            break;
        case Row::Home:
            EXPECT_EQ(path, own + name);
            // Its folders made where missing, the user's own alone.
            EXPECT_EQ(statOf(own).st_mode & 07777, 0700u);
            EXPECT_EQ(statOf(own).st_uid, uid);
            break;
        case Row::None:
            EXPECT_EQ(path, "");
            break;
        }
    }
}

TEST(MemoryTable, ItsPlaceIsTheUsersWhateverTheEnvironment)
{
    // Started from a desktop session, from su, cron or a script with a cleaned environment, by
    // a test or a portable set-up with a home of its own: one place.
    const std::string place = memoryTablePath();
    ASSERT_FALSE(place.empty());
    const std::string elsewhere = tempFolder("elsewhere");
    ::chmod(elsewhere.c_str(), 0700);
    const char *variables[] = {"XDG_RUNTIME_DIR", "HOME", "GLIMMERBOX_HOME", "XDG_DATA_HOME"};
    std::vector<std::pair<std::string, std::string>> before;
    for (const char *variable : variables)
        if (const char *value = std::getenv(variable))
            before.emplace_back(variable, value);
    for (const bool set : {true, false}) {
        for (const char *variable : variables) {
            if (set)
                ::setenv(variable, elsewhere.c_str(), 1);
            else
                ::unsetenv(variable);
        }
        EXPECT_EQ(memoryTablePath(), place) << (set ? "each pointing elsewhere" : "none set");
    }
    for (const auto &[variable, value] : before)
        ::setenv(variable.c_str(), value.c_str(), 1);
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

TEST(MemoryTable, ASlotCountsWhileItsOwnersLockIsHeldAndNoFigureInItPastItsBounds)
{
    const std::string path = tempFolder("bounds") + "/table";
    const std::unique_ptr<MemoryTable> mine = MemoryTable::open(path, {kFolder});
    ASSERT_TRUE(mine);
    const Mapped table(path);
    ASSERT_TRUE(table);
    // Every figure past any bound: read at most the cap, counts within theirs.
    constexpr uint64_t kWrapping = ~uint64_t(0) - 560 * kMb;
    const size_t cap = 1000 * kMb;
    struct Row
    {
        const char *name;
        int64_t pid;
        bool locked, ready;
        uint64_t folder;
        bool counted;
    } rows[] = {
        {"a live process", ::getpid() + 1, true, true, kFolder, true},
        // Its own pid namespace's number, which names no process here, or this one.
        {"a live process whose pid names none here", 0x7ffffffe, true, true, kFolder, true},
        {"a live process whose pid is this one's", ::getpid(), true, true, kFolder, true},
        {"a process that has ended: its lock gone", ::getpid() + 2, false, true, kFolder, false},
        {"a slot still being taken", ::getpid() + 3, true, false, kFolder, false},
        {"another folder's", ::getpid() + 4, true, true, kFolder + 1, false},
    };
    std::vector<std::unique_ptr<gbtest::SlotLock>> locks;
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row &row = rows[k];
        const int at = MemoryTable::kSlots - 1 - int(k);
        MemoryTable::Slot &slot = table->processes[at];
        slot.process = 1000 + k;
        slot.folders[0] = row.folder;
        slot.held = kWrapping;
        slot.kept = ~uint64_t(0);
        slot.large = kWrapping;
        slot.asking = kWrapping;
        slot.taking = ~uint64_t(0);
        slot.items = INT32_MAX;
        slot.waiting = -5;
        slot.owner = uint64_t(row.pid) | (row.ready ? MemoryTable::kReady : 0);
        if (row.locked) {
            locks.push_back(std::make_unique<gbtest::SlotLock>(path, at));
            ASSERT_TRUE(locks.back()->held()) << row.name;
        }
    }
    const std::vector<OtherSlot> others = mine->others(kFolder, cap);
    std::vector<int64_t> counted;
    for (const OtherSlot &other : others) {
        counted.push_back(other.pid);
        for (const size_t figure : {other.held, other.large, other.asking, other.taking})
            EXPECT_EQ(figure, cap);
        EXPECT_LE(other.kept, other.held);
        EXPECT_LE(other.items, 1 << 16);
        EXPECT_EQ(other.waiting, 0);
    }
    for (const Row &row : rows)
        EXPECT_EQ(std::count(counted.begin(), counted.end(), row.pid), row.counted ? 1 : 0) << row.name;
    // Of two with the same pid, in two namespaces, one comes after the other: by its place.
    for (const OtherSlot &other : others)
        if (other.pid == ::getpid()) {
            EXPECT_TRUE(other.higher);
        }
}

TEST(MemoryTable, ACutUnderItsMappingLeavesItEmptyAndKillsNothing)
{
    const std::string path = tempFolder("cut") + "/table";
    const std::unique_ptr<MemoryTable> mine = MemoryTable::open(path, {kFolder});
    ASSERT_TRUE(mine);
    const gbtest::SlotLock live(path, MemoryTable::kSlots - 1);
    ASSERT_TRUE(live.held());
    {
        const Mapped table(path);
        ASSERT_TRUE(table);
        MemoryTable::Slot &slot = table->processes[MemoryTable::kSlots - 1];
        slot.process = 1;
        slot.folders[0] = kFolder;
        slot.held = 100 * kMb;
        slot.owner = uint64_t(::getpid() + 1) | MemoryTable::kReady;
    }
    ASSERT_EQ(mine->others(kFolder, SIZE_MAX).size(), 1u);
    ASSERT_TRUE(mine->intact());
    // Only the user's own processes can cut it: what they leave is believed no more.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_TRUE(mine->others(kFolder, SIZE_MAX).empty());
    EXPECT_FALSE(mine->intact());
    mine->claim(MemoryTable::Claim::Block, 64 * kMb);
    mine->share(10 * kMb, 0, 1, 0, 0, 0, 0);
    mine->shareLarge(5 * kMb);
    mine->withdraw(MemoryTable::Claim::Block, 64 * kMb);
    EXPECT_TRUE(mine->others(kFolder, SIZE_MAX).empty());
    // And no process takes the cut file for a table.
    EXPECT_FALSE(MemoryTable::open(path, {kFolder}));
}

namespace {

// Another user's attempts, in a forked child of no threads, to make something at each name:
// a file, a link to one of its own, a hard link to one of its own, a named pipe, a folder. How
// many it made, -1 when the child could not make even one where anyone may (the control).
int madeByAnotherUser(const std::vector<std::string> &names)
{
    const std::string own = "/tmp/gbtest-nobody-" + std::to_string(::getpid()),
                      control = own + "-control";
    ::unlink(own.c_str());
    ::unlink(control.c_str());
    const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::fchown(fd, kNobody, kNobody) != 0)
        return -1;
    ::close(fd);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(255);
        const int made = ::mkdir(control.c_str(), 0700);
        ::rmdir(control.c_str());
        if (made != 0)
            ::_exit(255);
        int count = 0;
        for (const std::string &name : names) {
            const char *at = name.c_str();
            const int file = ::open(at, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            count += file >= 0;
            if (file >= 0)
                ::close(file);
            count += ::symlink(own.c_str(), at) == 0;
            count += ::link(own.c_str(), at) == 0;
            count += ::mkfifo(at, 0666) == 0;
            count += ::mkdir(at, 0777) == 0;
        }
        ::_exit(std::min(count, 254));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unlink(own.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(MemoryTable, AnotherUserCanPutNothingWhereItLives)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's attempts are made as root";
    // Where it lives for this process as for any (its runtime folder), then in the home: every
    // name it may take, its own, those of the files after it, the private names it makes them
    // under (for the next processes' numbers).
    for (const bool runtime : {true, false}) {
        SCOPED_TRACE(runtime ? "the runtime folder" : "the home");
        if (!runtime)
            gbtest::useTableFolder(gbtest::tableFolder(false));
        const std::string path = memoryTablePath();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.find("/.local/share/Glimmerbox/") == std::string::npos, runtime) << path;
        std::vector<std::string> names;
        for (int file = 0; file < 3; ++file) {
            const std::string name = MemoryTable::filePath(path, file);
            names.push_back(name);
            for (int next = 0; next < 4; ++next)
                for (int made = 0; made < 2; ++made)
                    names.push_back(name + "." + std::to_string(::getpid() + next) + "." + std::to_string(made));
        }
        EXPECT_EQ(madeByAnotherUser(names), 0);
        // So the table is made there, whole, and used.
        const std::unique_ptr<MemoryTable> table = MemoryTable::open(path, {kFolder});
        ASSERT_TRUE(table);
        EXPECT_TRUE(table->counted());
        const struct stat made = statOf(path);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_uid, ::geteuid());
        EXPECT_EQ(made.st_mode & 07777, 0600u);
    }
    gbtest::useTestTableFolder();
}

namespace {

constexpr uint64_t kChildFolder = 11;

// A process that holds a slot (MemoryTableChild.HoldingASlot), started afresh in this pid
// namespace or in one of its own, and the talk with it.
class TableChild
{
public:
    TableChild(std::vector<std::string> env, gbtest::GroupChild::Pids pids = gbtest::GroupChild::Pids::Shared)
    {
        const std::vector<std::string> ends = mTalk.env();
        env.insert(env.end(), ends.begin(), ends.end());
        mChild = std::make_unique<gbtest::GroupChild>("MemoryTableChild.HoldingASlot", env, pids);
        mTalk.started();
    }

    bool started() const { return mChild->pid() > 0; }
    gbtest::ChildTalk &talk() { return mTalk; }
    // What it tells next, -1 when nothing within 30 s.
    int heard()
    {
        char said = 0;
        return gbtest::hear(mTalk.tells[0], 30, &said) ? uint8_t(said) : -1;
    }
    // Tells it to end, and waits for its end.
    void ends()
    {
        mTalk.say('e');
        mChild->endedWell();
    }

private:
    gbtest::ChildTalk mTalk;
    std::unique_ptr<gbtest::GroupChild> mChild;
};

// The slots of the table's file at path that are ready: their owner's pid and held figure.
std::vector<std::pair<int64_t, uint64_t>> readySlots(const Mapped &table)
{
    std::vector<std::pair<int64_t, uint64_t>> ready;
    for (const MemoryTable::Slot &slot : table->processes) {
        const uint64_t owner = slot.owner.load();
        if (owner & MemoryTable::kReady)
            ready.emplace_back(int64_t(owner & MemoryTable::kPidBits), slot.held.load());
    }
    return ready;
}

} // namespace

// Run by the tests below: takes a slot in the table at GB_TABLE_PATH, tells whether it has one
// ('o', else 'n'), publishes GB_HELD MB held; on 'c' tells how many others it counts (at most
// 255), on 'e' lets its slot go and ends.
TEST(MemoryTableChild, HoldingASlot)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by the tests of MemoryTable that start processes";
    const std::unique_ptr<MemoryTable> table = MemoryTable::open(std::getenv("GB_TABLE_PATH"), {kChildFolder});
    if (table)
        table->share(size_t(std::atoi(std::getenv("GB_HELD"))) * kMb, 0, 1, 0, 0, 0, 0);
    ASSERT_TRUE(gbtest::tell(gbtest::childTells(), table && table->counted() ? 'o' : 'n'));
    for (char said = 0; gbtest::hear(gbtest::childHears(), 60, &said) && said != 'e';) {
        const size_t count = table ? table->others(kChildFolder, SIZE_MAX).size() : 0;
        ASSERT_TRUE(gbtest::tell(gbtest::childTells(), char(std::min<size_t>(count, 255))));
    }
}

TEST(MemoryTable, AProcessInAnotherPidNamespaceNeitherTakesNorLosesASlot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a pid namespace is made as root";
    // Either first: the one that comes second finds the other's pid naming no process it sees
    // (or another one), and must still leave its slot alone.
    for (const bool apartFirst : {false, true}) {
        SCOPED_TRACE(apartFirst ? "the one apart first" : "the one apart second");
        const std::string path = tempFolder("namespaces") + "/table";
        const auto env = [&](int held) {
            return std::vector<std::string>{"GB_TABLE_PATH=" + path, "GB_HELD=" + std::to_string(held)};
        };
        std::unique_ptr<TableChild> here, apart;
        for (const bool first : {true, false}) {
            if (first != apartFirst) {
                here = std::make_unique<TableChild>(env(10));
                ASSERT_TRUE(here->started());
                ASSERT_EQ(here->heard(), 'o');
            } else {
                apart = std::make_unique<TableChild>(env(20), gbtest::GroupChild::Pids::Own);
                if (!apart->started())
                    GTEST_SKIP() << "no pid namespace can be made here";
                ASSERT_EQ(apart->heard(), 'o');
            }
        }
        const Mapped table(path);
        ASSERT_TRUE(table);
        // Two slots, each its own, and each counts the other.
        std::vector<std::pair<int64_t, uint64_t>> ready = readySlots(table);
        ASSERT_EQ(ready.size(), 2u);
        EXPECT_NE(std::find_if(ready.begin(), ready.end(), [](const auto &slot) { return slot.second == 10 * kMb; }),
                  ready.end());
        EXPECT_NE(std::find_if(ready.begin(), ready.end(), [](const auto &slot) { return slot.second == 20 * kMb; }),
                  ready.end());
        for (TableChild *child : {here.get(), apart.get()}) {
            ASSERT_TRUE(child->talk().say('c'));
            EXPECT_EQ(child->heard(), 1);
        }
        // The first to end frees its own slot alone; the other's stays, counted.
        apart->ends();
        ready = readySlots(table);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].second, 10 * kMb);
        // Another that starts takes another slot, and counts the one still running.
        TableChild next(env(30), gbtest::GroupChild::Pids::Own);
        ASSERT_EQ(next.heard(), 'o');
        ASSERT_TRUE(next.talk().say('c'));
        EXPECT_EQ(next.heard(), 1);
        EXPECT_EQ(readySlots(table).size(), 2u);
        here->ends();
        ready = readySlots(table);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].second, 30 * kMb);
        next.ends();
        EXPECT_TRUE(readySlots(table).empty());
    }
}

TEST(MemoryTable, MoreProcessesThanAFileHoldsAreAllCounted)
{
    // Every slot of the table's first file held by a live process (its lock held here).
    const std::string path = tempFolder("full") + "/table";
    ASSERT_TRUE(MemoryTable::open(path, {kFolder}));
    const auto locks = gbtest::takeEverySlot(path, kChildFolder, 1 * kMb);
    ASSERT_EQ(locks.size(), size_t(MemoryTable::kSlots));
    for (const auto &lock : locks)
        ASSERT_TRUE(lock->held());
    // The next two processes have slots all the same, and count them all and each other.
    const std::vector<std::string> env = {"GB_TABLE_PATH=" + path, "GB_HELD=40"};
    TableChild first(env), second(env);
    ASSERT_EQ(first.heard(), 'o') << "the first past a full file has no slot";
    ASSERT_EQ(second.heard(), 'o') << "the second past a full file has no slot";
    for (TableChild *child : {&first, &second}) {
        ASSERT_TRUE(child->talk().say('c'));
        EXPECT_EQ(child->heard(), 255);
    }
    const std::unique_ptr<MemoryTable> reader = MemoryTable::open(path, {kChildFolder});
    ASSERT_TRUE(reader);
    const std::vector<OtherSlot> others = reader->others(kChildFolder, SIZE_MAX);
    EXPECT_EQ(others.size(), size_t(MemoryTable::kSlots) + 2);
    EXPECT_EQ(std::count_if(others.begin(), others.end(), [](const OtherSlot &slot) { return slot.held == 40 * kMb; }), 2);
    first.ends();
    second.ends();
}
