#pragma once

// A test of this program run as a process of its own in a real cgroup v1 memory group
// (memorygroup.h): started by fork and exec and moved into the group before it runs, so that
// all its pages are charged there. And the talk between a test and such children through
// pipes, every wait bounded, so that a child that hangs fails the test rather than hangs it.

#include "support/memorygroup.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace gbtest {

// Whether this process was started as such a child: a child test skips otherwise.
inline bool isGroupChild()
{
    return std::getenv("GB_GROUP_CHILD") != nullptr;
}

// A descriptor handed to a child by name (an environment variable), -1 when none.
inline int toldDescriptor(const char *variable)
{
    const char *text = std::getenv(variable);
    return text ? std::atoi(text) : -1;
}

// One byte told through fd.
inline bool tell(int fd, char said = 1)
{
    return ::write(fd, &said, 1) == 1;
}

// One byte heard from fd within `seconds` (into said, when given); false when none came, or
// every writer has closed it.
inline bool hear(int fd, double seconds = 20, char *said = nullptr)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(seconds * 1000)) != 1)
        return false;
    char c = 0;
    if (::read(fd, &c, 1) != 1)
        return false;
    if (said)
        *said = c;
    return true;
}

// Seconds since `from`.
inline double secondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The pipes between a test and one child: what the child tells, and what it hears. The child
// finds its ends by name (env(): GB_TELL_FD, GB_HEAR_FD; childTells(), childHears()).
struct ChildTalk
{
    int tells[2] = {-1, -1}, hears[2] = {-1, -1};
    ChildTalk()
    {
        if (::pipe2(tells, O_CLOEXEC) != 0 || ::pipe2(hears, O_CLOEXEC) != 0)
            return;
        // The child's ends go through the exec.
        ::fcntl(tells[1], F_SETFD, 0);
        ::fcntl(hears[0], F_SETFD, 0);
    }
    ChildTalk(const ChildTalk &) = delete;
    ChildTalk &operator=(const ChildTalk &) = delete;
    ~ChildTalk()
    {
        for (const int fd : {tells[0], tells[1], hears[0], hears[1]})
            if (fd >= 0)
                ::close(fd);
    }
    std::vector<std::string> env() const
    {
        return {"GB_TELL_FD=" + std::to_string(tells[1]), "GB_HEAR_FD=" + std::to_string(hears[0])};
    }
    // Once the child runs, this side keeps only its own ends.
    void started()
    {
        ::close(tells[1]);
        ::close(hears[0]);
        tells[1] = hears[0] = -1;
    }
    bool heard(char expected, double seconds = 30)
    {
        char said = 0;
        return hear(tells[0], seconds, &said) && said == expected;
    }
    bool say(char said) { return tell(hears[1], said); }
};

// In the child: its ends of ChildTalk.
inline int childTells()
{
    return toldDescriptor("GB_TELL_FD");
}

inline int childHears()
{
    return toldDescriptor("GB_HEAR_FD");
}

// What a child sees of the files apart from the test, in a mount namespace of its own (root
// only): a folder read-only (a home on a read-only file system), a folder empty (a tmpfs of its
// own: a sandbox's private runtime root) with a folder of mode 0700 made in it. None: the
// test's.
struct ChildMounts
{
    std::string readOnly, empty, madeInEmpty;
    bool any() const { return !readOnly.empty() || !empty.empty(); }
};

class GroupChild
{
public:
    // Runs the test `filter` (Suite.Name) of this program in group, with env set: name=value in
    // place of what this process has of name, a name alone to leave it out; seeing the files as
    // mounts says.
    GroupChild(const LimitedGroup &group, const char *filter, const std::vector<std::string> &env = {},
               const ChildMounts &mounts = {})
        : GroupChild(&group, filter, env, Pids::Shared, mounts)
    {
    }
    // Runs it in group as another user (root only): its user and group ids user's, with no
    // supplementary groups, as a process of that user's own login would be.
    GroupChild(const LimitedGroup &group, const char *filter, const std::vector<std::string> &env, uid_t user)
        : GroupChild(&group, filter, env, Pids::Shared, {}, user)
    {
    }
    // Runs it in no group of its own: in this pid namespace, or in one of its own (and a mount
    // namespace with its own /proc: root only), where its pid names no process here and ours
    // none there. pid() is -1 where it could not be started.
    enum class Pids { Shared, Own };
    // Runs it in group, in a pid namespace of its own (root only): a sandbox's copy.
    GroupChild(const LimitedGroup &group, const char *filter, const std::vector<std::string> &env, Pids pids)
        : GroupChild(&group, filter, env, pids, {})
    {
    }
    GroupChild(const char *filter, const std::vector<std::string> &env, Pids pids)
        : GroupChild(nullptr, filter, env, pids, {})
    {
    }
    ~GroupChild()
    {
        if (mPid > 0 && !mEnded) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &mStatus, 0);
        }
        ::unlink(mOutput.c_str());
    }
    GroupChild(const GroupChild &) = delete;
    GroupChild &operator=(const GroupChild &) = delete;

    pid_t pid() const { return mPid; }
    // Waits at most `seconds` until it has stopped itself (SIGSTOP): false when it did not.
    bool stopped(double seconds = 20)
    {
        const auto from = std::chrono::steady_clock::now();
        while (mPid > 0 && !mEnded && secondsSince(from) < seconds) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(mPid), &info, WSTOPPED | WNOHANG) == 0 && info.si_pid == mPid)
                return info.si_code == CLD_STOPPED;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void resume() const { ::kill(mPid, SIGCONT); }
    // Waits at most `seconds` for its end, and kills it then: the seconds it took, -1 when it
    // had to be killed.
    double endsWithin(double seconds)
    {
        const auto from = std::chrono::steady_clock::now();
        while (mPid > 0 && !mEnded) {
            if (::waitpid(mPid, &mStatus, WNOHANG) == mPid) {
                mEnded = true;
                return secondsSince(from);
            }
            if (secondsSince(from) > seconds) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &mStatus, 0);
                mEnded = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return mEnded ? 0 : -1;
    }
    // Fails the calling test unless it ends within `seconds` with 0, showing its output then.
    void endedWell(double seconds = 60)
    {
        ASSERT_GT(mPid, 0);
        const double took = endsWithin(seconds);
        ASSERT_TRUE(mJoined);
        EXPECT_TRUE(took >= 0 && WIFEXITED(mStatus) && WEXITSTATUS(mStatus) == 0)
            << mFilter << ": "
            << (took < 0 ? "still running after " + std::to_string(seconds) + " s"
                : WIFSIGNALED(mStatus) ? "killed by signal " + std::to_string(WTERMSIG(mStatus))
                                       : std::string("failed"))
            << "\n" << readText(mOutput);
    }

private:
    GroupChild(const LimitedGroup *group, const char *filter, const std::vector<std::string> &env, Pids pids,
               const ChildMounts &mounts, uid_t user = 0)
        : mFilter(filter)
        , mOutput(testing::TempDir() + "/gbgroupchild-" + std::to_string(::getpid()) + "-" + std::to_string(++sCount) + ".txt")
    {
        // Everything the child is handed is made before the fork: between the fork and the
        // exec only calls that take no lock may run.
        std::vector<std::string> variables = {"GB_GROUP_CHILD=1"};
        for (char **e = environ; *e; ++e)
            if (!named(env, *e))
                variables.push_back(*e);
        for (const std::string &variable : env)
            if (variable.find('=') != std::string::npos)
                variables.push_back(variable);
        std::vector<char *> envp;
        for (std::string &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string self = "/proc/self/exe", argument = std::string("--gtest_filter=") + filter;
        char *argv[] = {const_cast<char *>(self.c_str()), const_cast<char *>(argument.c_str()), nullptr};
        const int output = ::open(mOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int go[2] = {-1, -1};
        if (output < 0 || ::pipe2(go, O_CLOEXEC) != 0)
            return;
        // A raw clone, which returns like a fork, for a pid namespace of its own.
        mPid = pids == Pids::Own
            ? pid_t(::syscall(SYS_clone, CLONE_NEWPID | CLONE_NEWNS | SIGCHLD, nullptr, nullptr, nullptr, nullptr))
            : ::fork();
        if (mPid == 0) {
            // Into the group before the program starts, so that it charges every page there.
            char moved = 0;
            ::close(go[1]);
            if (::read(go[0], &moved, 1) != 1)
                ::_exit(126);
            if (pids == Pids::Own
                && (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0))
                ::_exit(125);
            if (mounts.any() && !mounted(mounts))
                ::_exit(124);
            if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(user)) != 0 || ::setuid(user) != 0))
                ::_exit(123);
            ::alarm(120); // kept across the exec
            ::dup2(output, STDOUT_FILENO);
            ::execve(self.c_str(), argv, envp.data());
            ::_exit(127);
        }
        ::close(go[0]);
        ::close(output);
        mJoined = mPid > 0 && (!group || group->join(mPid));
        if (mPid > 0 && !tell(go[1]))
            mJoined = false;
        ::close(go[1]);
    }

    // In the child, between its fork and its exec: its own mount namespace, mounted as said.
    static bool mounted(const ChildMounts &mounts)
    {
        const char *readOnly = mounts.readOnly.c_str(), *empty = mounts.empty.c_str();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        if (*readOnly
            && (::mount(readOnly, readOnly, nullptr, MS_BIND | MS_REC, nullptr) != 0
                || ::mount(nullptr, readOnly, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
            return false;
        if (*empty && ::mount("tmpfs", empty, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
            return false;
        return mounts.madeInEmpty.empty() || ::mkdir(mounts.madeInEmpty.c_str(), 0700) == 0;
    }

    // Whether env sets or leaves out the variable of entry (name=value).
    static bool named(const std::vector<std::string> &env, const char *entry)
    {
        const std::string name(entry, std::strcspn(entry, "="));
        for (const std::string &variable : env)
            if (variable.substr(0, variable.find('=')) == name)
                return true;
        return false;
    }

    static inline int sCount = 0;
    const char *mFilter;
    std::string mOutput;
    pid_t mPid = -1;
    int mStatus = 0;
    bool mJoined = false;
    bool mEnded = false;
};

// The children of one test, each with its talk, started in group. A child the kernel killed
// fails the test where it is waited for, not the test itself as it talks to it.
struct GroupChildren
{
    GroupChildren() { ::sigaction(SIGPIPE, &kIgnore, &mBefore); }
    ~GroupChildren()
    {
        children.clear();
        ::sigaction(SIGPIPE, &mBefore, nullptr);
    }
    GroupChildren(const GroupChildren &) = delete;
    GroupChildren &operator=(const GroupChildren &) = delete;

    std::vector<std::unique_ptr<ChildTalk>> talks;
    std::vector<std::unique_ptr<GroupChild>> children;

    void start(const LimitedGroup &group, const char *filter, std::vector<std::string> env)
    {
        talks.push_back(std::make_unique<ChildTalk>());
        const std::vector<std::string> ends = talks.back()->env();
        env.insert(env.end(), ends.begin(), ends.end());
        children.push_back(std::make_unique<GroupChild>(group, filter, env));
        talks.back()->started();
    }
    // Starts `lead` and count - 1 of `other`, and waits until each says it is ready ('r'): false
    // when one does not. The lead's talk is the first, the others' after it.
    bool ready(const LimitedGroup &group, const char *lead, const char *other, int count,
               const std::vector<std::string> &env)
    {
        start(group, lead, env);
        for (int k = 1; k < count; ++k)
            start(group, other, env);
        for (auto &talk : talks)
            if (!talk->heard('r'))
                return false;
        return true;
    }
    void endedWell()
    {
        for (auto &child : children)
            child->endedWell();
    }

private:
    static inline const struct sigaction kIgnore = [] {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        return ignore;
    }();
    struct sigaction mBefore{};
};

} // namespace gbtest
