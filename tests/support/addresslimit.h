#pragma once

// Work run with little memory left, in a child process of its own.

#include "support/freshchild.h"
#include "support/sanitized.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

namespace gbtest {

// Runs work in a forked child whose address space (RLIMIT_AS) is held to what it maps as it
// starts plus extra bytes, and tells how the child ended: the code work returned, -1 when a
// signal ended it (an exception thrown out of work does, by std::terminate), -2 when the
// limit could not be set, -3 when no child could be started. The child leaves with _exit(),
// so nothing of the test runs twice. Only for work that starts no thread, paints nothing and
// waits on no thread pool (a codec's read or write): any other runs in a fresh child
// (exitCodeInFreshChild(), limitThisProcess()).
inline int exitCodeUnderAddressLimit(size_t extra, const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -3;
    if (child == 0) {
        if (limitThisProcess(gb::MemoryLimitKind::AddressSpace, extra) == 0)
            ::_exit(254);
        ::_exit(work() & 0x7F);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 254 ? -2 : WEXITSTATUS(status);
}

} // namespace gbtest
