#pragma once

// Work run with little memory left, in a child process of its own.

#include "support/sanitized.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace gbtest {

// Runs work in a forked child whose address space (RLIMIT_AS) is held to what it maps as it
// starts plus extra bytes, and tells how the child ended: the code work returned, -1 when a
// signal ended it (an exception thrown out of work does, by std::terminate), -2 when the
// limit could not be set, -3 when no child could be started. The child leaves with _exit(),
// so nothing of the test runs twice.
inline int exitCodeUnderAddressLimit(size_t extra, const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -3;
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        std::string line;
        size_t kb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                kb = std::stoul(line.substr(7));
        const rlim_t limit = rlim_t(kb) * 1024 + extra;
        const rlimit lim = {limit, limit};
        if (kb == 0 || setrlimit(RLIMIT_AS, &lim) != 0)
            ::_exit(254);
        ::_exit(work() & 0x7F);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 254 ? -2 : WEXITSTATUS(status);
}

} // namespace gbtest
