#pragma once

#include "platform/imagelib/memory/core/memorysystem.h"

#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace gb {

// This process's pid, as getpid() tells it, read once a process: the tables and the walks ask
// for it at every look, tens of times.
int thisPid();

// What this process's /proc tells of process pid: Running with the moment it started (clock
// ticks since the system's boot, /proc/<pid>/stat, which no later process of the same pid
// shares), Ended where no such process is or it has ended (a zombie), Unknown where it cannot
// be read. A read of one small file, a few microseconds.
enum class ProcessState { Running, Ended, Unknown };
ProcessState processState(int pid, uint64_t *started = nullptr);

// Whether this process's /proc is of its own pid namespace (/proc/self names it by pid, its pid
// here): where it is not (a namespace of its own without a /proc of its own), no pid of its
// namespace can be looked up there, its own included.
bool ownProc(int pid);

// What read tells of this process (its pid given), read once a process, and again in a forked
// child, whose pid, start and more are its own: for what does not change while it runs.
template <class Facts, Facts (*read)(int pid)>
Facts perProcess()
{
    static std::mutex mutex;
    static int of = 0;
    static Facts facts;
    const std::lock_guard<std::mutex> lock(mutex);
    if (of != thisPid()) {
        of = thisPid();
        facts = read(of);
    }
    return facts;
}

// The copies of this program in a control group folder and in the folders below it, as the
// group's member lists tell them (GroupReadings::copies()), whatever table each found or none:
// every process of the folders' process lists (cgroup.procs) that runs the program, with the
// moment it started, in the order they started (their start, then their pid).
//
// Which process runs the program. Where this process may look at a process's executable
// (/proc/<pid>/exe: its user's own processes, or any for root), the same file as its own
// (device and inode), so that another program of the same name is never taken for it. Where it
// may not (another user's process: EACCES), a process whose name (/proc/<pid>/stat, which anyone
// may read) is this process's own and whose command line's first word has this process's base
// name: another user's copy of the program started as the program is started, from the same
// install or another. What is not seen: processes of a pid namespace this process does not see
// (their pids are not in the lists here), a copy started under another name (a link of another
// name), and another user's processes where /proc hides them (mounted with hidepid=1, 2 or 4,
// as a systemd service's ProtectProc= mounts it for the service: their files there cannot be
// read, or are not there at all).
class ProgramCopies
{
public:
    ProgramCopies() = default;
    // folder: the outermost limited folder over the process, whose tree holds every other.
    explicit ProgramCopies(std::string folder);
    ProgramCopies(const ProgramCopies &) = delete;
    ProgramCopies &operator=(const ProgramCopies &) = delete;

    // Every copy of the program in the folder's tree, this process among them (self) where it is
    // there, pids as this process's pid namespace names them. A walk of the folders' process
    // lists, at most 16 folders deep and 4096 wide, and a look at each process there: two or
    // three small files of /proc a process, some microseconds, and nothing allocated for one but
    // its entry in the list. Empty where there is no folder, or this process's /proc is not of its own pid
    // namespace (whose pids the lists could not be looked up in).
    std::vector<ProgramCopy> all() const;

    // How many pid namespaces a copy has a pid in, kept from one walk to the next: fixed for a
    // process's life, and its /proc status, the one place that tells it, is the dearest file of
    // /proc to read. A copy is told by its pid and its start, which no later process shares.
    struct Depth
    {
        int64_t pid = 0;
        uint64_t started = 0;
        int depth = 0;
    };

private:
    std::string mFolder;
    // Whether the folders are of a control group file system, whose folders count their
    // subfolders in their links: a folder with two has none, and is not listed.
    bool mLinksCountFolders = false;
    mutable std::mutex mDepthsMutex;
    mutable std::vector<Depth> mDepths; // of the copies the last walk found
};

} // namespace gb
