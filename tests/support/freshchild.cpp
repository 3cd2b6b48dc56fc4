#include "support/freshchild.h"

#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "support/testutil.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace gbtest {

namespace {

// The test a child was started for, and the prefix of the values it is told.
constexpr const char *kChildVariable = "GLIMMERBOX_TEST_CHILD";
constexpr const char *kToldPrefix = "GLIMMERBOX_TEST_TOLD_";
// The value that tells children started at once the pipe that lets them go.
constexpr const char *kReleaseName = "RELEASE_FD";

std::string currentTest()
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

// How a child test ended: its process id (0: none was started) and its wait status.
struct ChildEnd
{
    pid_t pid = 0;
    int status = 0;
    QString outputPath;

    // Shows the child's output, as it ended unlike it should have.
    void showOutput(const std::string &test) const
    {
        std::cout << "[ CHILD    ] " << test << " ended with "
                  << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status)))
                  << ":\n" << readFile(outputPath).toStdString() << std::endl;
    }
};

// Starts the child test named, as runChildTest() does, without waiting for it: its process id
// in the result (0: not started), its status still to come.
ChildEnd startChildTest(const std::string &test, const FreshChild &how)
{
    // Everything the child is handed is made before the fork: between the fork and the exec
    // only calls that take no lock may run, since a thread of this process may hold one.
    const std::string self = "/proc/self/exe", filter = "--gtest_filter=" + test;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string var = *e;
        // The child runs its one test once, and tells its outcome by its exit code: no setting
        // of this program's run (a repeat, a report file) goes to it.
        if (var.rfind(kChildVariable, 0) != 0 && var.rfind(kToldPrefix, 0) != 0 && var.rfind("GTEST_", 0) != 0)
            env.push_back(var);
    }
    env.push_back(std::string(kChildVariable) + "=" + test);
    for (const auto &[name, value] : how.told)
        env.push_back(std::string(kToldPrefix) + name + "=" + value.toStdString());
    std::vector<char *> envp, argv = {const_cast<char *>(self.c_str()), const_cast<char *>(filter.c_str()), nullptr};
    for (std::string &var : env)
        envp.push_back(var.data());
    envp.push_back(nullptr);
    ChildEnd end;
    end.outputPath = makeTempDir("child") + "/output.txt";
    const int output = ::open(QFile::encodeName(end.outputPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0)
        return end;
    std::cout.flush();
    std::fflush(stdout);
    const rlimit far{rlim_t(1) << 40, RLIM_INFINITY};
    const bool underAs = how.startsUnder == gb::MemoryLimitKind::AddressSpace,
               underData = how.startsUnder == gb::MemoryLimitKind::Data;
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(240); // kept across the exec: a child that hangs fails the test rather than hang it
        if ((underAs && ::setrlimit(RLIMIT_AS, &far) != 0) || (underData && ::setrlimit(RLIMIT_DATA, &far) != 0))
            ::_exit(126);
        ::dup2(output, STDOUT_FILENO);
        ::execve(self.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output);
    end.pid = child > 0 ? child : 0;
    return end;
}

ChildEnd runChildTest(const std::string &test, const FreshChild &how)
{
    ChildEnd end = startChildTest(test, how);
    if (end.pid != 0 && ::waitpid(end.pid, &end.status, 0) != end.pid)
        end.pid = 0;
    return end;
}

int exitCodeOf(const ChildEnd &end, const std::string &test)
{
    if (end.pid == 0)
        return -3;
    const int code = WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
    if (code != 0)
        end.showOutput(test);
    return code;
}

} // namespace

int exitCodeOfChildTest(const std::string &test, const FreshChild &how)
{
    return exitCodeOf(runChildTest(test, how), test);
}

pid_t childTestKilledAtFileSize(const std::string &test, const FreshChild &how)
{
    const ChildEnd end = runChildTest(test, how);
    const bool killed = end.pid != 0 && WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGXFSZ;
    if (end.pid != 0 && !killed)
        end.showOutput(test);
    return killed ? end.pid : 0;
}

int exitCodeInFreshChild(const std::function<int()> &work, const FreshChild &how)
{
    const std::string test = currentTest();
    if (isFreshChild()) {
        const int code = work() & 0x7F;
        // Nothing of the test runs after the call: the child ends here, its output written.
        std::cout.flush();
        std::fflush(stdout);
        ::_exit(code);
    }
    return exitCodeOfChildTest(test, how);
}

std::vector<int> exitCodesInFreshChildrenAtOnce(std::vector<FreshChild> children, const std::function<int()> &work)
{
    const std::string test = currentTest();
    if (isFreshChild()) {
        return {exitCodeInFreshChild([&work] {
            // Held until the parent has started every child and lets them go, by closing the
            // pipe's other end.
            const int released = toldChild(kReleaseName).toInt();
            char c;
            while (::read(released, &c, 1) < 0 && errno == EINTR) {
            }
            ::close(released);
            return work();
        })};
    }
    // The children keep the reading end across their exec; the writing end stays here alone.
    int release[2];
    if (::pipe2(release, O_CLOEXEC) != 0 || ::fcntl(release[0], F_SETFD, 0) != 0)
        return std::vector<int>(children.size(), -3);
    std::vector<ChildEnd> ends;
    for (FreshChild &how : children) {
        how.told.emplace_back(kReleaseName, QString::number(release[0]));
        ends.push_back(startChildTest(test, how));
    }
    ::close(release[0]);
    ::close(release[1]);
    std::vector<int> codes;
    for (ChildEnd &end : ends) {
        if (end.pid != 0 && ::waitpid(end.pid, &end.status, 0) != end.pid)
            end.pid = 0;
        codes.push_back(exitCodeOf(end, test));
    }
    return codes;
}

bool isFreshChild()
{
    const char *test = std::getenv(kChildVariable);
    return test && !currentTest().empty() && currentTest() == test;
}

QString toldChild(const char *name)
{
    return qEnvironmentVariable((std::string(kToldPrefix) + name).c_str());
}

void killAtFileSize(qint64 limit)
{
    // The kill is meant: no core file of it.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit size{rlim_t(limit), rlim_t(limit)};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, SIG_DFL);
}

size_t limitThisProcess(gb::MemoryLimitKind kind, size_t beside, int threads)
{
    if (kind == gb::MemoryLimitKind::Resident)
        return 0;
    size_t stacks = 0;
    if (threads > 0) {
        gb::limitArenas(kind);
        gb::setImageOpThreads(threads);
        // What usableMemory() leaves apart from the program under a limit far above it: the
        // stacks of the worker threads still to start.
        const size_t program = gb::programMemory(kind), far = size_t(1) << 40;
        stacks = far - program - gb::usableMemory(far, program, kind);
    }
    const rlimit limit{gb::programMemory(kind) + stacks + beside, RLIM_INFINITY};
    const bool set = ::setrlimit(kind == gb::MemoryLimitKind::AddressSpace ? RLIMIT_AS : RLIMIT_DATA, &limit) == 0;
    return set ? size_t(limit.rlim_cur) : 0;
}

} // namespace gbtest
