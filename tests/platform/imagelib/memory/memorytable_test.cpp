// The table the user's processes of the program share in their memory groups: where it lives,
// when a file found there is trusted, what of a trusted one is believed, and a cut under its
// mapping. The protocol over it runs in real groups (grouptable_test.cpp).

#include "platform/imagelib/memory/core/memorygroups.h"
#include "platform/imagelib/memory/system/memorytable.h"
#include "platform/imagelib/memory/system/programcopies.h"

#include "support/groupchild.h"
#include "support/tableplaces.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

// The running system this process's slot in table tells (its boot id), 0 and 0 where it has
// none; and as the system writes it (/proc/sys/kernel/random/boot_id).
std::array<uint64_t, 2> bootOf(MemoryTable &table)
{
    const MemoryTable::Slot *slot = table.own();
    return slot ? std::array<uint64_t, 2>{slot->boot[0].load(), slot->boot[1].load()} : std::array<uint64_t, 2>{};
}

std::string bootText(const std::array<uint64_t, 2> &boot)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx", (unsigned long long)(boot[0] >> 32),
                  (unsigned long long)(boot[0] >> 16 & 0xffff), (unsigned long long)(boot[0] & 0xffff),
                  (unsigned long long)(boot[1] >> 48), (unsigned long long)(boot[1] & 0xffffffffffffull));
    return text;
}

// What the system tells of a slot's owner, as a failure shows it.
const char *ownerName(SlotOwner owner)
{
    static const char *const names[] = {"lives", "ended", "unknown", "elsewhere"};
    return names[int(owner)];
}

// A forked child of no threads that waits until it is ended, as a live process of the program
// that owns a slot.
class Forked
{
public:
    Forked()
    {
        if (::pipe2(mGo, O_CLOEXEC) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            char c = 0;
            ::close(mGo[1]);
            ::_exit(::read(mGo[0], &c, 1) >= 0 ? 0 : 1);
        }
        ::close(mGo[0]);
    }
    ~Forked() { end(); }
    Forked(const Forked &) = delete;
    Forked &operator=(const Forked &) = delete;
    pid_t pid() const { return mPid; }
    // Ends it, and waits for its end: its pid names no process from then on.
    void end() const
    {
        if (mPid <= 0 || mEnded)
            return;
        ::close(mGo[1]);
        ::waitpid(mPid, nullptr, 0);
        mEnded = true;
    }

private:
    int mGo[2] = {-1, -1};
    pid_t mPid = -1;
    mutable bool mEnded = false;
};

} // namespace

TEST(MemoryTable, LivesWhereOnlyItsUserCanMakeFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of another user are made as root";
    const uid_t uid = ::geteuid();
    const std::string name = "/glimmerbox-memory-v" + std::to_string(MemoryTable::kLayout);
    // A home as its owner and mode say, the fallback's root (/tmp) as its mode says, and what
    // is at the fallback's name before.
    struct Row
    {
        const char *name;
        uid_t homeOwner;
        mode_t homeMode;
        bool localOpen;     // the home's .local a link to a folder anyone may write in
        mode_t rootMode;
        enum { Nothing, Others, OthersLink, OwnLink } atFallback;
        enum { Home, Fallback, None } lives;
    } rows[] = {
        {"a home of the user's own", uid, 0755, false, 01777, Row::Nothing, Row::Home},
        {"a home of the user's own, another user's folder at the fallback's name", uid, 0700, false, 01777, Row::Others,
         Row::Home},
        {"a home others may write in", uid, 0775, false, 01777, Row::Nothing, Row::Fallback},
        {"another user's home", kNobody, 0755, false, 01777, Row::Nothing, Row::Fallback},
        {"the home's folder a link to one anyone may write in", uid, 0755, true, 01777, Row::Nothing, Row::Fallback},
        {"neither: the fallback's root anyone's, not sticky", uid, 0775, false, 0777, Row::Nothing, Row::None},
        {"neither: another user's folder at the fallback's name", uid, 0775, false, 01777, Row::Others, Row::None},
        {"neither: another user's link at the fallback's name", uid, 0775, false, 01777, Row::OthersLink, Row::None},
        {"neither: a link at the fallback's name to a folder of the user's", uid, 0775, false, 01777, Row::OwnLink,
         Row::None},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = tempFolder("place"), root = folder + "/tmp", home = folder + "/home",
                          fallback = root + "/glimmerbox-" + std::to_string(uid), open = folder + "/open",
                          mine = folder + "/mine";
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(root.c_str(), row.rootMode), 0);
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(home.c_str(), row.homeMode), 0);
        ASSERT_EQ(::chown(home.c_str(), row.homeOwner, row.homeOwner), 0);
        ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
        if (row.localOpen) {
            ASSERT_EQ(::symlink(open.c_str(), (home + "/.local").c_str()), 0);
        }
        switch (row.atFallback) {
        case Row::Nothing:
            break;
        case Row::Others:
            ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
            ASSERT_EQ(::chown(fallback.c_str(), kNobody, kNobody), 0);
            break;
        case Row::OthersLink:
        case Row::OwnLink:
            ASSERT_EQ(::symlink((row.atFallback == Row::OwnLink ? mine : open).c_str(), fallback.c_str()), 0);
            if (row.atFallback == Row::OthersLink) {
                ASSERT_EQ(::lchown(fallback.c_str(), kNobody, kNobody), 0);
            }
            break;
        }
        const struct stat before = statOf(fallback);
        const std::string own = home + "/.local/share/Glimmerbox";
        EXPECT_EQ(memoryTablePath(uid, home), row.lives == Row::Home ? own + name : std::string());
        if (row.lives != Row::Home) {
            EXPECT_EQ(memoryTableFallbackPath(uid, root), row.lives == Row::Fallback ? fallback + name : std::string());
        }
        // The folders made where missing are the user's own alone; what was at the fallback's
        // name stays as it was.
        if (row.lives == Row::Home) {
            EXPECT_EQ(statOf(own).st_mode & 07777, 0700u);
            EXPECT_EQ(statOf(own).st_uid, uid);
        }
        if (row.lives == Row::Fallback) {
            EXPECT_EQ(statOf(fallback).st_mode & 07777, 0700u);
            EXPECT_EQ(statOf(fallback).st_uid, uid);
        }
        if (row.atFallback != Row::Nothing) {
            EXPECT_EQ(statOf(fallback).st_ino, before.st_ino);
            EXPECT_EQ(statOf(fallback).st_uid, before.st_uid);
            EXPECT_TRUE(std::filesystem::is_empty(open));
            EXPECT_TRUE(std::filesystem::is_empty(mine));
        }
    }
}

TEST(MemoryTable, AHomeThatCannotHoldItKeepsItInTheFallback)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts are made as root";
    // A home on a read-only file system, and one on a full file system (whose table, only cut to
    // its size, would fault at its first page written): the table is made in the fallback, whole,
    // and none is left in the home. A home that holds it leaves no folder at the fallback's
    // name, made for nothing in /tmp. Each in a forked child of no threads, in a mount
    // namespace of its own.
    enum class Home { Writable, ReadOnly, Full };
    for (const Home kind : {Home::Writable, Home::ReadOnly, Home::Full}) {
        SCOPED_TRACE(kind == Home::Writable ? "writable" : kind == Home::ReadOnly ? "read-only" : "full");
        const std::string folder = gbtest::tableFolder(false), home = gbtest::tableHome(folder);
        gbtest::useTableFolder(folder);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(3);
            if (kind == Home::ReadOnly
                && (::mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0
                    || ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
                ::_exit(3);
            if (kind == Home::Full) {
                if (::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
                    ::_exit(3);
                const int fill = ::open((home + "/fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                static char bytes[4096];
                while (fill >= 0 && ::write(fill, bytes, sizeof bytes) == ssize_t(sizeof bytes)) {
                }
            }
            const std::unique_ptr<MemoryTable> table = MemoryTable::openTheUsers({kFolder});
            const bool inHome = std::filesystem::exists(home + "/.local/share/Glimmerbox/glimmerbox-memory-v"
                                                        + std::to_string(MemoryTable::kLayout));
            ::_exit(table && table->seen() && inHome == (kind == Home::Writable) ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
        const std::string fallback = gbtest::tableFallbackRoot(folder) + "/glimmerbox-" + std::to_string(::geteuid());
        if (kind == Home::Writable) {
            EXPECT_FALSE(std::filesystem::exists(fallback));
        } else {
            EXPECT_EQ(statOf(fallback).st_mode & 07777, 0700u);
            EXPECT_EQ(size_t(statOf(fallback + "/glimmerbox-memory-v" + std::to_string(MemoryTable::kLayout)).st_size),
                      sizeof(MemoryTable::Table));
        }
    }
    gbtest::useTestTableFolder();
}

TEST(MemoryTable, ItsPlaceIsTheUsersWhateverTheEnvironment)
{
    // Started from a desktop session, from su, cron or a script with a cleaned environment, by
    // a test or a portable set-up with a home of its own: one place.
    const std::vector<std::string> places = memoryTablePaths();
    ASSERT_FALSE(places.empty());
    const std::string elsewhere = tempFolder("elsewhere");
    ::chmod(elsewhere.c_str(), 0700);
    const char *variables[] = {"XDG_RUNTIME_DIR", "HOME", "GLIMMERBOX_HOME", "XDG_DATA_HOME", "TMPDIR"};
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
        EXPECT_EQ(memoryTablePaths(), places) << (set ? "each pointing elsewhere" : "none set");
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

TEST(MemoryTable, ASlotCountsWhileItsOwnerLivesAndNoFigureInItPastItsBounds)
{
    const std::string path = tempFolder("bounds") + "/table";
    const std::unique_ptr<MemoryTable> mine = MemoryTable::open(path, {kFolder});
    ASSERT_TRUE(mine);
    const Mapped table(path);
    ASSERT_TRUE(table);
    // Owners of slots taken without a lock (a file system that refuses locks): processes that
    // live, one that has ended, and this process's pid namespace.
    const Forked live, liveHere, liveThere, ended;
    ASSERT_TRUE(live.pid() > 0 && liveHere.pid() > 0 && liveThere.pid() > 0 && ended.pid() > 0);
    ended.end();
    uint64_t liveStarted = 0, hereStarted = 0, thereStarted = 0, parentStarted = 0;
    ASSERT_EQ(processState(live.pid(), &liveStarted), ProcessState::Running);
    ASSERT_EQ(processState(liveHere.pid(), &hereStarted), ProcessState::Running);
    ASSERT_EQ(processState(liveThere.pid(), &thereStarted), ProcessState::Running);
    ASSERT_EQ(processState(::getppid(), &parentStarted), ProcessState::Running);
    struct stat space{};
    ASSERT_EQ(::stat("/proc/self/ns/pid", &space), 0);
    const uint64_t here = space.st_ino;
    // The running system this process's slot tells is the one it runs on; another machine that
    // shares the file tells another.
    const std::array<uint64_t, 2> boot = bootOf(*mine);
    EXPECT_EQ(bootText(boot), gbtest::readText("/proc/sys/kernel/random/boot_id").substr(0, 36));
    const std::array<uint64_t, 2> elsewhere = {boot[0], boot[1] ^ 1};
    // Every figure past any bound: read at most the cap, counts within theirs.
    constexpr uint64_t kWrapping = ~uint64_t(0) - 560 * kMb;
    const size_t cap = 1000 * kMb;
    constexpr int64_t kNoPid = 0x7fff0000;
    using enum SlotOwner;
    // What the system tells of each owner; the core counts a slot ready, of its folder, whose
    // owner lives.
    struct Row
    {
        const char *name;
        int64_t pid;
        bool locked, ready;
        uint64_t folder;
        SlotOwner owner;
        bool lockless = false; // owned without a lock, by the process of this start and namespace
        uint64_t started = 0, space = 0;
        std::array<uint64_t, 2> boot = {0, 0}; // not told
    } rows[] = {
        {"a live process", kNoPid + 1, true, true, kFolder, Lives},
        // Its own pid namespace's number, which names no process here, or this one.
        {"a live process whose pid names none here", 0x7ffffffe, true, true, kFolder, Lives},
        {"a live process whose pid is this one's", ::getpid(), true, true, kFolder, Lives},
        {"a process that has ended: its lock gone", kNoPid + 2, false, true, kFolder, Ended},
        {"a slot still being taken", kNoPid + 3, true, false, kFolder, Lives},
        {"another folder's", kNoPid + 4, true, true, kFolder + 1, Lives},
        {"a live process without a lock", live.pid(), false, true, kFolder, Lives, true, liveStarted, here},
        {"a process without a lock that has ended", ended.pid(), false, true, kFolder, Ended, true, liveStarted, here},
        {"a process without a lock whose pid another has now", ::getppid(), false, true, kFolder, Ended, true,
         parentStarted + 1, here},
        {"a process without a lock in another pid namespace", kNoPid + 5, false, true, kFolder, Unknown, true, 1,
         here + 1},
        {"a process without a lock that did not tell its namespace", kNoPid + 6, false, true, kFolder, Unknown, true,
         1, 0},
        {"a slot still being taken without a lock", live.pid() + 0x10000, false, false, kFolder, Ended, true,
         liveStarted, here},
        {"a live process without a lock on this running system", liveHere.pid(), false, true, kFolder, Lives, true,
         hereStarted, here, boot},
        // A machine that shares the table's file (an NFS home): its slot's lock may be held, and
        // its pid, start and namespace (the first one's inode, the same on every machine) may
        // name a live process here.
        {"another running system's, its lock held", kNoPid + 7, true, true, kFolder, Elsewhere, false, 0, 0,
         elsewhere},
        {"another running system's without a lock, its pid a live process's here", liveThere.pid(), false, true,
         kFolder, Elsewhere, true, thereStarted, here, elsewhere},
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
        slot.started = row.started;
        slot.space = row.space;
        slot.boot[0] = row.boot[0];
        slot.boot[1] = row.boot[1];
        slot.owner = uint64_t(row.pid) | (row.ready ? MemoryTable::kReady : 0) | (row.lockless ? MemoryTable::kLockless : 0);
        if (row.locked) {
            locks.push_back(std::make_unique<gbtest::SlotLock>(path, at));
            ASSERT_TRUE(locks.back()->held()) << row.name;
        }
    }
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row &row = rows[k];
        const MemoryTable::Slot &slot = table->processes[MemoryTable::kSlots - 1 - int(k)];
        const uint64_t told[2] = {row.boot[0], row.boot[1]};
        EXPECT_STREQ(ownerName(mine->owner(0, MemoryTable::kSlots - 1 - int(k), slot.owner.load(), row.started,
                                           row.space, told)),
                     ownerName(row.owner))
            << row.name;
    }
    const std::vector<OtherSlot> others = readOtherSlots(*mine, kFolder, cap);
    std::vector<int64_t> counted;
    for (const OtherSlot &other : others) {
        counted.push_back(other.pid);
        for (const size_t figure : {other.held, other.large, other.asking, other.taking})
            EXPECT_EQ(figure, cap);
        EXPECT_LE(other.kept, other.held);
        EXPECT_LE(other.items, 1 << 16);
        EXPECT_EQ(other.waiting, 0);
    }
    for (const Row &row : rows) {
        // An owner that cannot be told counts: its memory may be here (never taken, though).
        const bool counts = row.ready && row.folder == kFolder && (row.owner == Lives || row.owner == Unknown);
        EXPECT_EQ(std::count(counted.begin(), counted.end(), row.pid), counts ? 1 : 0) << row.name;
    }
    // Of two with the same pid, in two namespaces, one comes after the other: by its place.
    for (const OtherSlot &other : others)
        if (other.pid == ::getpid()) {
            EXPECT_TRUE(other.higher);
        }
}

TEST(MemoryTable, CopiesOfOtherPidNamespacesAreOrderedAsTheyThemselvesSeeIt)
{
    // Slots of copies in pid namespaces other than this one's, as readOtherSlots() orders them
    // beside this process's own: one its member lists name below it comes first; one whose slot
    // names this process below its own comes after it; of two that neither sees (two sandboxes
    // side by side), the one that started first, as both of them find; and one the lists named
    // once but no longer has left the groups, killed where no lock tells it: its slot is not read.
    const std::string path = tempFolder("spaces") + "/table";
    const std::unique_ptr<MemoryTable> mine = MemoryTable::open(path, {kFolder});
    ASSERT_TRUE(mine && mine->own());
    const uint64_t started = mine->own()->started.load(), space = mine->space();
    ASSERT_NE(started, 0u);
    ASSERT_NE(space, 0u);
    constexpr int64_t kNoPid = 0x7fff0000;
    struct Row
    {
        const char *name;
        uint64_t started;
        bool namedBelowHere; // among this process's copies below
        bool namesThisOne;   // its slot names this process below its own
        bool gone;           // named below once, no longer
        bool read, higher;
    } rows[] = {
        {"below this one's namespace, started later", started + 50, true, false, false, true, false},
        {"above it, started earlier", started - 50, false, true, false, true, true},
        {"beside it, started earlier", started - 40, false, false, false, true, false},
        {"beside it, started later", started + 40, false, false, false, true, true},
        {"below it once, and no longer", started - 30, false, false, true, false, false},
    };
    std::vector<ProgramCopy> below;
    std::vector<uint64_t> gone;
    {
        const Mapped table(path);
        ASSERT_TRUE(table);
        for (size_t k = 0; k < std::size(rows); ++k) {
            const Row &row = rows[k];
            MemoryTable::Slot &slot = table->processes[MemoryTable::kSlots - 1 - int(k)];
            slot.process = 2000 + k;
            slot.folders[0] = kFolder;
            slot.started = row.started;
            slot.space = space + 1 + k;
            slot.below[0] = row.namesThisOne ? started : 0;
            // Its namespace cannot be looked into from here, and no lock tells whether it lives.
            slot.owner = uint64_t(kNoPid + int64_t(k)) | MemoryTable::kReady | MemoryTable::kLockless;
            if (row.namedBelowHere)
                below.push_back({kNoPid, row.started, false, true});
            if (row.gone)
                gone.push_back(row.started);
        }
    }
    const std::vector<OtherSlot> others = readOtherSlots(*mine, kFolder, SIZE_MAX, nullptr, below, gone);
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row &row = rows[k];
        const auto found = std::find_if(others.begin(), others.end(),
                                        [&](const OtherSlot &o) { return o.pid == kNoPid + int64_t(k); });
        ASSERT_EQ(found != others.end(), row.read) << row.name;
        if (row.read) {
            EXPECT_EQ(found->higher, row.higher) << row.name;
        }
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
    ASSERT_EQ(readOtherSlots(*mine, kFolder, SIZE_MAX).size(), 1u);
    ASSERT_TRUE(mine->intact());
    // Only the user's own processes can cut it: what they leave is believed no more.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_TRUE(readOtherSlots(*mine, kFolder, SIZE_MAX).empty());
    EXPECT_FALSE(mine->intact());
    claimInSlot(*mine, MemoryClaim::Block, 64 * kMb);
    shareInSlot(*mine, 10 * kMb, 0, 1, 0, 0, 0, 0);
    shareLargeInSlot(*mine, 5 * kMb);
    withdrawInSlot(*mine, MemoryClaim::Block, 64 * kMb);
    EXPECT_TRUE(readOtherSlots(*mine, kFolder, SIZE_MAX).empty());
    // And no process takes the cut file for a table.
    EXPECT_FALSE(MemoryTable::open(path, {kFolder}));
}

// A thread may read the clock, be stopped with its process, and store what it read once the
// process runs again, after another of its threads has beaten since: the slot must not go back
// to before the stop, or the others would take a process that decides a take beside them for
// one stopped, and count its claim for nothing.
TEST(MemoryTable, ABeatReadBeforeAStopAndStoredAfterItNeverSetsTheSlotBack)
{
    const std::string path = tempFolder("beat") + "/table";
    const std::unique_ptr<MemoryTable> mine = MemoryTable::open(path, {kFolder});
    ASSERT_TRUE(mine && mine->own());
    using namespace std::chrono_literals;
    const std::chrono::steady_clock::time_point beforeTheStop{100s}, runningAgain = beforeTheStop + 30s;
    const std::atomic<uint64_t> &beat = mine->own()->beat;
    beatInSlot(*mine, runningAgain);
    const uint64_t beaten = beat.load();
    ASSERT_GT(beaten, 0u);
    beatInSlot(*mine, beforeTheStop);
    EXPECT_EQ(beat.load(), beaten) << "the beat went back by "
                                   << (beaten - std::min(beaten, beat.load())) / 1000000 << " s";
    beatInSlot(*mine, runningAgain + 1s);
    EXPECT_GT(beat.load(), beaten);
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
    // Where it lives, in the home, and where it lives when the home cannot hold it (once its
    // folder there is the user's; another user who took the folder's name first only denies
    // the place: LivesWhereOnlyItsUserCanMakeFiles): every name it may take, its own, those of
    // the files after it, the private names it makes them under (for the next processes'
    // numbers).
    gbtest::useTableFolder(gbtest::tableFolder());
    const std::vector<std::string> paths = memoryTablePaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0].find("/home/.local/share/Glimmerbox/"), std::string::npos) << paths[0];
    EXPECT_NE(paths[1].find("/tmp/glimmerbox-" + std::to_string(::geteuid()) + "/"), std::string::npos) << paths[1];
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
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
    gbtest::refuseTableLocksWhenTold();
    const std::unique_ptr<MemoryTable> table = MemoryTable::open(std::getenv("GB_TABLE_PATH"), {kChildFolder});
    if (table)
        shareInSlot(*table, size_t(std::atoi(std::getenv("GB_HELD"))) * kMb, 0, 1, 0, 0, 0, 0);
    ASSERT_TRUE(gbtest::tell(gbtest::childTells(), table && table->counted() ? 'o' : 'n'));
    for (char said = 0; gbtest::hear(gbtest::childHears(), 60, &said) && said != 'e';) {
        const size_t count = table ? readOtherSlots(*table, kChildFolder, SIZE_MAX).size() : 0;
        ASSERT_TRUE(gbtest::tell(gbtest::childTells(), char(std::min<size_t>(count, 255))));
    }
}

TEST(MemoryTable, AProcessInAnotherPidNamespaceNeitherTakesNorLosesASlot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a pid namespace is made as root";
    // Either first: the one that comes second finds the other's pid naming no process it sees
    // (or another one), and must still leave its slot alone; with the slots' locks, and on a
    // file system that refuses them, where neither can look the other up.
    for (const bool locks : {true, false})
    for (const bool apartFirst : {false, true}) {
        SCOPED_TRACE(apartFirst ? "the one apart first" : "the one apart second");
        SCOPED_TRACE(locks ? "with locks" : "without locks");
        const std::string path = tempFolder("namespaces") + "/table";
        const auto env = [&](int held) {
            std::vector<std::string> env{"GB_TABLE_PATH=" + path, "GB_HELD=" + std::to_string(held)};
            if (!locks)
                env.push_back(gbtest::kLocksRefusedEntry);
            return env;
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
        // Two slots, each its own, and each counts the other: where its lock tells it lives, and
        // without locks where neither can tell (SlotOwner::Unknown), whose memory may be here.
        const int counts = 1;
        std::vector<std::pair<int64_t, uint64_t>> ready = readySlots(table);
        ASSERT_EQ(ready.size(), 2u);
        EXPECT_NE(std::find_if(ready.begin(), ready.end(), [](const auto &slot) { return slot.second == 10 * kMb; }),
                  ready.end());
        EXPECT_NE(std::find_if(ready.begin(), ready.end(), [](const auto &slot) { return slot.second == 20 * kMb; }),
                  ready.end());
        for (TableChild *child : {here.get(), apart.get()}) {
            ASSERT_TRUE(child->talk().say('c'));
            EXPECT_EQ(child->heard(), counts);
        }
        // The first to end frees its own slot alone; the other's stays, counted.
        apart->ends();
        ready = readySlots(table);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].second, 10 * kMb);
        // Another that starts takes another slot, and counts the one still running as the
        // first two did.
        TableChild next(env(30), gbtest::GroupChild::Pids::Own);
        ASSERT_EQ(next.heard(), 'o');
        ASSERT_TRUE(next.talk().say('c'));
        EXPECT_EQ(next.heard(), counts);
        EXPECT_EQ(readySlots(table).size(), 2u);
        here->ends();
        ready = readySlots(table);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].second, 30 * kMb);
        next.ends();
        EXPECT_TRUE(readySlots(table).empty());
    }
}

TEST(MemoryTable, WithoutLocksASlotIsOwnedWhileItsProcessLivesInOneFile)
{
    // A file system that refuses locks (an NFS home without its lock manager): each process
    // has a slot all the same, counts the others and is counted, and no file but the first is
    // made; the slot of one killed counts no more, and the next process takes it.
    const std::string folder = tempFolder("lockless"), path = folder + "/table";
    setMemoryTableLocksRefused(true);
    const std::unique_ptr<MemoryTable> reader = MemoryTable::open(path, {kFolder});
    setMemoryTableLocksRefused(false);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->counted());
    const std::vector<std::string> env = {"GB_TABLE_PATH=" + path, "GB_HELD=40", gbtest::kLocksRefusedEntry};
    auto killed = std::make_unique<TableChild>(env);
    TableChild kept(env);
    ASSERT_EQ(killed->heard(), 'o');
    ASSERT_EQ(kept.heard(), 'o');
    for (TableChild *child : {killed.get(), &kept}) {
        ASSERT_TRUE(child->talk().say('c'));
        EXPECT_EQ(child->heard(), 1);
    }
    EXPECT_EQ(readOtherSlots(*reader, kChildFolder, SIZE_MAX).size(), 2u);
    // Killed, its slot still marked taken: counted no more, and taken by the next.
    killed.reset();
    EXPECT_EQ(readOtherSlots(*reader, kChildFolder, SIZE_MAX).size(), 1u);
    ASSERT_TRUE(kept.talk().say('c'));
    EXPECT_EQ(kept.heard(), 0);
    const Mapped table(path);
    ASSERT_TRUE(table);
    EXPECT_EQ(readySlots(table).size(), 3u);
    TableChild next(env);
    ASSERT_EQ(next.heard(), 'o');
    EXPECT_EQ(readySlots(table).size(), 3u) << "the killed one's slot was not taken again";
    EXPECT_EQ(readOtherSlots(*reader, kChildFolder, SIZE_MAX).size(), 2u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    kept.ends();
    next.ends();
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
    const std::vector<OtherSlot> others = readOtherSlots(*reader, kChildFolder, SIZE_MAX);
    EXPECT_EQ(others.size(), size_t(MemoryTable::kSlots) + 2);
    EXPECT_EQ(std::count_if(others.begin(), others.end(), [](const OtherSlot &slot) { return slot.held == 40 * kMb; }), 2);
    first.ends();
    second.ends();
}

TEST(MemoryTable, ASlotOfAnotherRunningSystemIsNeverTaken)
{
    // A machine that shares the table's file (an NFS home) has a live copy in one slot: its pid
    // names no process here, its start looks like a live one's, and its namespace is the first
    // one's, as this process's is (where locks are refused nothing else tells it). Every other
    // slot of the file is held by a live process, so that slot is the only one a process that
    // starts here could take: it is never taken, nor its figures touched, and it counts for
    // nothing here. The same slot told as this running system's, its process gone, is taken:
    // what shows a take would be seen.
    struct Row
    {
        const char *name;
        bool elsewhere, lockless, locksRefused, taken;
    } rows[] = {
        {"this running system's without a lock, its process gone", false, true, false, true},
        {"another's without a lock", true, true, false, false},
        {"another's without a lock, where locks are refused here too", true, true, true, false},
        {"another's, its lock free here (the lock of that machine's own)", true, false, false, false},
    };
    constexpr int kThere = 100;
    constexpr int64_t kNoPid = 0x7fff0000;
    constexpr size_t kHeld = 300 * kMb;
    struct stat space{};
    ASSERT_EQ(::stat("/proc/self/ns/pid", &space), 0);
    uint64_t started = 0;
    ASSERT_EQ(processState(::getpid(), &started), ProcessState::Running);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = tempFolder("elsewhere") + "/table";
        std::array<uint64_t, 2> boot{};
        {
            const std::unique_ptr<MemoryTable> first = MemoryTable::open(path, {kFolder});
            ASSERT_TRUE(first);
            boot = bootOf(*first);
        }
        auto locks = gbtest::takeEverySlot(path, kFolder, 1 * kMb);
        ASSERT_EQ(locks.size(), size_t(MemoryTable::kSlots));
        locks[kThere].reset();
        const Mapped table(path);
        ASSERT_TRUE(table);
        MemoryTable::Slot &slot = table->processes[kThere];
        slot.process = 999;
        slot.held = kHeld;
        slot.started = started;
        slot.space = space.st_ino;
        slot.boot[0] = boot[0];
        slot.boot[1] = row.elsewhere ? boot[1] ^ 1 : boot[1];
        const uint64_t word = uint64_t(kNoPid) | (uint64_t(3) << 32) | MemoryTable::kReady
            | (row.lockless ? MemoryTable::kLockless : 0);
        slot.owner = word;

        setMemoryTableLocksRefused(row.locksRefused);
        const std::unique_ptr<MemoryTable> taker = MemoryTable::open(path, {kFolder});
        setMemoryTableLocksRefused(false);
        ASSERT_TRUE(taker);
        EXPECT_EQ(taker->ownPlace() == kThere, row.taken) << "the slot taken: " << taker->ownPlace();
        if (row.taken)
            continue;
        EXPECT_EQ(slot.owner.load(), word);
        EXPECT_EQ(slot.process.load(), 999u);
        EXPECT_EQ(slot.held.load(), kHeld);
        EXPECT_EQ(slot.boot[1].load(), boot[1] ^ 1);
        const std::vector<OtherSlot> others = readOtherSlots(*taker, kFolder, SIZE_MAX);
        EXPECT_EQ(std::count_if(others.begin(), others.end(), [](const OtherSlot &other) { return other.pid == kNoPid; }),
                  0);
    }
}
