// The copies of the program in a memory group as its member lists tell them (programcopies.h):
// in a real cgroup v1 group and a folder below it, the program's processes of this user and of
// another, beside processes of other programs that share its name, its first word or both.
// Skipped where no such group can be made (not root, no v1 memory controller).

#include "platform/imagelib/memory/system/programcopies.h"

#include "support/groupchild.h"
#include "support/memorygroup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace gb;

namespace {

constexpr uid_t kNobody = 65534;

// A list of copies as text, a line each: its pid, its start, and whether it is the lister.
std::string described(std::vector<ProgramCopy> copies)
{
    std::sort(copies.begin(), copies.end(), [](const ProgramCopy &a, const ProgramCopy &b) {
        return a.started != b.started ? a.started < b.started : a.pid < b.pid;
    });
    std::string text;
    for (const ProgramCopy &copy : copies)
        text += std::to_string(copy.pid) + " " + std::to_string(copy.started) + (copy.self ? " self" : "") + "\n";
    return text;
}

// What a child lists (ProgramCopiesChild.Listing), told through fd up to its end mark; "none"
// where it told nothing whole within 30 s.
std::string heardListing(int fd)
{
    std::string text;
    while (text.size() < 2 || text.compare(text.size() - 2, 2, ".\n") != 0) {
        pollfd p{fd, POLLIN, 0};
        char piece[512];
        const ssize_t got = ::poll(&p, 1, 30000) == 1 ? ::read(fd, piece, sizeof piece) : -1;
        if (got <= 0)
            return "none";
        text.append(piece, size_t(got));
    }
    return text.substr(0, text.size() - 2);
}

// A process of another program in a group: path run with first as its command line's first
// word, as user where one is given, moved into the group before it runs; killed as it goes.
class OtherProgram
{
public:
    OtherProgram(const gbtest::LimitedGroup &group, const std::string &path, std::string first, uid_t user = 0)
    {
        std::string seconds = "120";
        char *argv[] = {first.data(), seconds.data(), nullptr};
        int go[2] = {-1, -1}, ran[2] = {-1, -1};
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(ran, O_CLOEXEC) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            char c = 0;
            if (::read(go[0], &c, 1) != 1)
                ::_exit(126);
            if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(user)) != 0 || ::setuid(user) != 0))
                ::_exit(123);
            ::execv(path.c_str(), argv);
            ::_exit(127);
        }
        ::close(go[0]);
        ::close(ran[1]);
        const bool moved = mPid > 0 && group.join(mPid) && gbtest::tell(go[1]);
        ::close(go[1]);
        // Its end of ran closes as it runs the program (or as it fails before, and ends).
        pollfd p{ran[0], POLLIN, 0};
        char c = 0;
        mRuns = moved && ::poll(&p, 1, 20000) == 1 && ::read(ran[0], &c, 1) == 0 && ::waitpid(mPid, nullptr, WNOHANG) == 0;
        ::close(ran[0]);
    }
    ~OtherProgram()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;
    bool runs() const { return mRuns; }

private:
    pid_t mPid = -1;
    bool mRuns = false;
};

} // namespace

// Run by ProgramCopies.AreTheProgramsProcessesInItsGroupWhoeverRunsThem: on 'l' tells the
// copies it lists in GB_COPIES_FOLDER, on 'e' ends.
TEST(ProgramCopiesChild, Listing)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by ProgramCopies.AreTheProgramsProcessesInItsGroupWhoeverRunsThem";
    const ProgramCopies copies(std::getenv("GB_COPIES_FOLDER"));
    ASSERT_TRUE(gbtest::tell(gbtest::childTells(), 'r'));
    for (char said = 0; gbtest::hear(gbtest::childHears(), 60, &said) && said != 'e';) {
        const std::string text = described(copies.all()) + ".\n";
        ASSERT_EQ(::write(gbtest::childTells(), text.data(), text.size()), ssize_t(text.size()));
    }
}

// The pid is asked once a process: a child forked after the parent asked has its own.
TEST(ProgramCopies, AForkedChildsPidIsItsOwn)
{
    ASSERT_EQ(thisPid(), int(::getpid()));
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(thisPid() == int(::getpid()) && thisPid() != 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(thisPid(), int(::getpid()));
}

TEST(ProgramCopies, AreTheProgramsProcessesInItsGroupWhoeverRunsThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "groups and another user's processes are made as root";
    gbtest::LimitedGroup group(0, nullptr, "copies");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const gbtest::LimitedGroup below(0, &group, "below");
    ASSERT_TRUE(below.made());
    // Two copies, each started as the program is (the path it runs by, its name, its first
    // word): the user's own in the group, another user's in the folder below it. This process,
    // started by another path, is in neither yet.
    const std::vector<std::string> env = {"GB_COPIES_FOLDER=" + group.folder()};
    gbtest::ChildTalk mineTalk, theirsTalk;
    std::vector<std::string> mineEnv = mineTalk.env(), theirsEnv = theirsTalk.env();
    mineEnv.insert(mineEnv.end(), env.begin(), env.end());
    theirsEnv.insert(theirsEnv.end(), env.begin(), env.end());
    // Its test files of its own, in a folder it may write in.
    theirsEnv.push_back("GLIMMERBOX_TEST_ROOT");
    gbtest::GroupChild mine(group, "ProgramCopiesChild.Listing", mineEnv);
    mineTalk.started();
    gbtest::GroupChild theirs(below, "ProgramCopiesChild.Listing", theirsEnv, kNobody);
    theirsTalk.started();
    ASSERT_TRUE(mineTalk.heard('r'));
    ASSERT_TRUE(theirsTalk.heard('r'));

    // Other programs beside them, root's but the last: another one; one under the program's
    // name (a link of that name: "exe", as the copies run by /proc/self/exe are named) with
    // another first word; one with the program's first word under another name; and one of the
    // other user's with both, whose executable that user may look at.
    char made[] = "/tmp/gbtest-copies-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string folder = made, named = folder + "/exe";
    ASSERT_EQ(::chmod(made, 0755), 0);
    ASSERT_EQ(::symlink("/bin/sleep", named.c_str()), 0);
    {
        const OtherProgram another(group, "/bin/sleep", "sleep"), underItsName(group, named, "sleep"),
            itsFirstWord(group, "/bin/sleep", "/proc/self/exe"), theirsBoth(below, named, named, kNobody);
        for (const OtherProgram *other : {&another, &underItsName, &itsFirstWord, &theirsBoth})
            ASSERT_TRUE(other->runs());

        uint64_t mineStarted = 0, theirsStarted = 0, ownStarted = 0;
        ASSERT_EQ(processState(mine.pid(), &mineStarted), ProcessState::Running);
        ASSERT_EQ(processState(theirs.pid(), &theirsStarted), ProcessState::Running);
        ASSERT_EQ(processState(::getpid(), &ownStarted), ProcessState::Running);
        // As the other user sees them, who may not look at root's executables: by name and
        // first word, itself among them.
        ASSERT_TRUE(theirsTalk.say('l'));
        EXPECT_EQ(heardListing(theirsTalk.tells[0]),
                  described({{mine.pid(), mineStarted, false}, {theirs.pid(), theirsStarted, true}}));
        // As root sees them, by their executables, this process among them once it is there:
        // in a folder made after the first walk, which the next walk of the same list looks in.
        const ProgramCopies copies(group.folder());
        EXPECT_EQ(described(copies.all()),
                  described({{mine.pid(), mineStarted, false}, {theirs.pid(), theirsStarted, false}}));
        gbtest::LimitedGroup later(0, &below, "later");
        ASSERT_TRUE(later.made());
        ASSERT_TRUE(later.joinThisProcess());
        EXPECT_EQ(described(copies.all()),
                  described({{mine.pid(), mineStarted, false},
                             {theirs.pid(), theirsStarted, false},
                             {::getpid(), ownStarted, true}}));
    }
    std::filesystem::remove_all(folder);
    for (gbtest::ChildTalk *talk : {&mineTalk, &theirsTalk})
        ASSERT_TRUE(talk->say('e'));
    mine.endedWell();
    theirs.endedWell();
}
