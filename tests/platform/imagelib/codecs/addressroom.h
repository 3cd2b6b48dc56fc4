#pragma once

// Reads run where the address space is short, to show what a read asks of memory: a
// reader's own buffers or a library's, beyond what its picture needs.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GB_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GB_TEST_SANITIZED 1
#endif
#endif

namespace gbtest {

// Whether an address-space limit can show anything here: a sanitizer's shadow memory does
// not fit under one.
inline bool addressRoomTells()
{
#ifdef GB_TEST_SANITIZED
    return false;
#else
    return true;
#endif
}

// Runs read in a forked child whose address space may grow by room bytes past what it maps
// when the child starts, and returns what read returned there (a reader's error code, 0..254);
// 255 when the child could not be limited or did not end by itself. Mappings that exist
// already, the free parts of the parent's heaps among them, are not counted against room.
inline int underAddressRoom(size_t room, const std::function<int()> &read)
{
    const pid_t child = ::fork();
    if (child < 0)
        return 255;
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        std::string line;
        size_t kb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                kb = std::stoul(line.substr(7));
        const rlim_t limit = rlim_t(kb) * 1024 + rlim_t(room);
        const rlimit lim = {limit, limit};
        if (kb == 0 || setrlimit(RLIMIT_AS, &lim) != 0)
            ::_exit(255);
        ::_exit(std::min(read(), 254));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 255;
    return WEXITSTATUS(status);
}

} // namespace gbtest
