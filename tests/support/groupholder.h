#pragma once

// Another copy of the program in a memory group, for tests: a forked process that joins the
// program's table as a copy would and holds, touched, as much memory as it is told. It makes no
// item: beside it, the program finds a copy that is idle.

#include "platform/imagelib/memory/core/memoryadmission.h"

#include "support/memorygroup.h"

#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

namespace gbtest {

// A second process that holds, touched, as much memory as it is told: in this one's group, or in
// `group` when given, which it joins before it touches anything.
class GroupHolder
{
public:
    explicit GroupHolder(const gbtest::LimitedGroup *group = nullptr)
    {
        int command[2] = {-1, -1}, answer[2] = {-1, -1};
        if (::pipe(command) != 0 || ::pipe(answer) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(command[1]);
            ::close(answer[0]);
            if (group && !group->join(0))
                ::_exit(5);
            // A copy of the program by its executable: it counts in the table, holding nothing.
            gb::MemoryAdmission::instance().join();
            void *held = nullptr;
            size_t bytes = 0, wanted = 0;
            while (::read(command[0], &wanted, sizeof wanted) == ssize_t(sizeof wanted)) {
                if (held)
                    ::munmap(held, bytes);
                held = nullptr;
                bytes = wanted;
                if (bytes != 0) {
                    held = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    if (held == MAP_FAILED)
                        ::_exit(3);
                    for (size_t at = 0; at < bytes; at += 4096)
                        static_cast<volatile char *>(held)[at] = 1;
                }
                const char done = 1;
                if (::write(answer[1], &done, 1) != 1)
                    ::_exit(4);
            }
            ::_exit(0);
        }
        ::close(command[0]);
        ::close(answer[1]);
        mCommand = command[1];
        mAnswer = answer[0];
    }
    ~GroupHolder()
    {
        ::close(mCommand);
        ::close(mAnswer);
        int status = 0;
        if (mPid > 0)
            ::waitpid(mPid, &status, 0);
    }
    GroupHolder(const GroupHolder &) = delete;
    GroupHolder &operator=(const GroupHolder &) = delete;

    // Holds `bytes` in all from when it returns.
    bool hold(size_t bytes) const
    {
        char done = 0;
        return mPid > 0 && ::write(mCommand, &bytes, sizeof bytes) == ssize_t(sizeof bytes)
            && ::read(mAnswer, &done, 1) == 1;
    }

private:
    pid_t mPid = -1;
    int mCommand = -1, mAnswer = -1;
};

} // namespace gbtest
