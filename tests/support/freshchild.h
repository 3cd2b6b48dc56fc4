#pragma once

// Work run in this test program started afresh, for a child that needs threads: a forked
// child has none of its parent's threads, yet the thread pools it inherits (Qt's, which its
// painting waits on, and those of the libraries) still count them, and a lock one of them
// held stays held there. A child that starts no thread, paints nothing and waits on no pool
// may be forked (addresslimit.h); any other is started by exec, through these.

#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <QString>

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gbtest {

// How a child is started.
struct FreshChild
{
    // Values handed to it by name (toldChild()).
    std::vector<std::pair<const char *, QString>> told{};
    // The limit of mappings (AddressSpace, Data) it starts under, set far above anything it
    // maps: as a program started under such a limit does, it keeps its allocator to one arena
    // from its start (gb::limitArenas()), before its threads take one each. limitThisProcess()
    // lowers it. Resident: none.
    gb::MemoryLimitKind startsUnder = gb::MemoryLimitKind::Resident;
};

// Starts this program again to run the test named (Suite.Name) alone, as `how` says, and
// waits for it. The child's output goes to a file, shown here when the child did not end
// with 0; its errors stay on this program's. An alarm ends a child that hangs (4 minutes).
// Returns the child's exit code, -1 when a signal ended it, -3 when it could not be started.
int exitCodeOfChildTest(const std::string &test, const FreshChild &how = {});

// The test running now, run again in a child started as exitCodeOfChildTest() starts one:
// the child runs the test from its start up to this call, then work in its place, and ends
// with work's code (0..127). Here, in the parent, the child's end as exitCodeOfChildTest()
// tells it. So everything the test did before the call is done again in the child (its
// fixtures made in a folder of the child's own), and what work finds out comes back by its
// code alone, or through a file it is told. A test calls it once: the child knows no more
// than to stop at the first call.
int exitCodeInFreshChild(const std::function<int()> &work, const FreshChild &how = {});

// exitCodeInFreshChild() for children of the test running now at once, one started as each
// of children says: each is held before work until all have started, then all are let go
// together (a pipe's end closed), so that their work begins at the same moment. Here, each
// child's end as exitCodeOfChildTest() tells it, in the order given; in a child, its work's
// code alone (the call does not return there).
std::vector<int> exitCodesInFreshChildrenAtOnce(std::vector<FreshChild> children, const std::function<int()> &work);

// Starts the child test named as exitCodeOfChildTest() does, for a child that ends itself by
// killAtFileSize(): its process id when that killed it, or 0 when it ended otherwise.
pid_t childTestKilledAtFileSize(const std::string &test, const FreshChild &how = {});

// Whether this process was started to run the test running now (a child test skips
// otherwise), and a value it was told; empty when none.
bool isFreshChild();
QString toldChild(const char *name);

// From now on no file this process writes may grow past limit bytes: the first write beyond
// it kills the process (SIGXFSZ) in the middle of that write, as a kill of the program would,
// and leaves no core file.
void killAtFileSize(qint64 limit);

// Holds this process's memory of kind (AddressSpace: RLIMIT_AS, Data: RLIMIT_DATA) to what it
// maps of that kind now plus beside. With threads > 0, the program's thread count is set to
// threads first, the allocator kept to its one arena as the program keeps it under such a
// limit, and the stacks of the worker threads still to start are left room beside. The limit
// set, in bytes; 0 when it could not be set (or for the resident kind, which has none to set).
size_t limitThisProcess(gb::MemoryLimitKind kind, size_t beside, int threads = 0);

} // namespace gbtest
