#pragma once

// cgroup v1 memory groups made by a test or a benchmark below this process's own group, and the
// text files they are read and set through.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace gbtest {

inline std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool writeText(const std::string &path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    out.close();
    return bool(out);
}

// The folder of this process's own v1 memory group; empty where it has none.
inline std::string ownMemoryGroup()
{
    std::istringstream lines(readText("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(":memory:");
        if (at != std::string::npos) {
            const std::string path = line.substr(at + 8);
            return "/sys/fs/cgroup/memory" + (path == "/" ? std::string() : path);
        }
    }
    return {};
}

// A v1 memory group of its own below this process's, or below another such group, with a limit
// (0: none of its own); removed when it goes, once its processes have ended. name tells apart
// the groups a test makes together.
class LimitedGroup
{
public:
    explicit LimitedGroup(size_t limit, const LimitedGroup *below = nullptr, const char *name = "group")
    {
        mOwn = ownMemoryGroup();
        if (mOwn.empty() || (below && !below->made()))
            return;
        mFolder = (below ? below->mFolder : mOwn) + "/gbtest-" + name + "-" + std::to_string(::getpid());
        ::rmdir(mFolder.c_str());
        if (::mkdir(mFolder.c_str(), 0755) != 0
            || (limit != 0 && !writeText(mFolder + "/memory.limit_in_bytes", std::to_string(limit)))) {
            ::rmdir(mFolder.c_str());
            mFolder.clear();
        }
    }
    ~LimitedGroup()
    {
        if (mFolder.empty())
            return;
        if (mJoined)
            writeText(mOwn + "/cgroup.procs", "0");
        ::rmdir(mFolder.c_str());
    }
    LimitedGroup(const LimitedGroup &) = delete;
    LimitedGroup &operator=(const LimitedGroup &) = delete;

    bool made() const { return !mFolder.empty(); }
    const std::string &folder() const { return mFolder; }
    bool join(pid_t pid) const { return writeText(mFolder + "/cgroup.procs", std::to_string(pid)); }
    // This process joins it until the group goes, when it goes back to its own.
    bool joinThisProcess()
    {
        mJoined = join(0);
        return mJoined;
    }
    // How many of its processes the kernel killed for memory.
    long long oomKills() const
    {
        const std::string text = readText(mFolder + "/memory.oom_control");
        const size_t at = text.find("oom_kill ");
        return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + 9);
    }

private:
    std::string mOwn, mFolder;
    bool mJoined = false;
};

} // namespace gbtest
