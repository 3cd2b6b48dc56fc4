#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace gb {

// What this process's /proc tells of process pid: Running with the moment it started (clock
// ticks since the system's boot, /proc/<pid>/stat, which no later process of the same pid
// shares), Ended where no such process is or it has ended (a zombie), Unknown where it cannot
// be read. A read of one small file, a few microseconds.
enum class ProcessState { Running, Ended, Unknown };
ProcessState processState(int pid, uint64_t *started = nullptr);

// The copies of this program in a control group folder and in the folders below it, told apart
// without the table the program's processes share (memorytable.h): its processes whose
// executable is this process's own file, in the order they started (their start, then their
// pid). What a process with no slot in that table goes by (MemoryGroups): no other process can
// count what it was granted and has not touched, so it takes room only once it is the first of
// them, when every copy that started before it has ended; those that start after it wait for it
// in turn. Processes of other pid namespaces are not seen (their pids are not in the folders'
// lists here), nor other users' where this process may not look at them.
class ProgramCopies
{
public:
    ProgramCopies() = default;
    // folder: the outermost limited folder over the process, whose tree holds every other.
    explicit ProgramCopies(std::string folder);
    ProgramCopies(const ProgramCopies &) = delete;
    ProgramCopies &operator=(const ProgramCopies &) = delete;

    // Whether no other copy of the program in the folder's tree started before this process. A
    // walk of the folders' process lists and a look at each process there (some microseconds a
    // process), made anew at each call until it is true; true stays true, since none that
    // starts later comes before it. A tree that cannot be read, or no folder, has no copy in it.
    bool first() const;

private:
    std::string mFolder;
    mutable std::atomic<bool> mFirst{false};
};

} // namespace gb
