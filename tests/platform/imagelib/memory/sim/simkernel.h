#pragma once

// What the simulated processes share, as figures, where the program reads it of the system:
// a tree of control-group folders, each with its memory limit, what it holds (memory.stat:
// every charge in it and below it) and who is in it (cgroup.procs); the processes, each in a
// folder, a pid namespace on a machine, with a pid there, a start, a user, a charge (its own
// memory as it starts and all it touches after), a table it finds and a schedule's group of
// fibers (its threads); the tables of slots (what a home's, /tmp's or another user's table
// file would map), each whose slots' locks are held or refused as a file system would; and
// memory that the program does not take (another program in a folder), which the workload
// moves as it likes. After every step of the schedule, no folder may hold more than its limit:
// the kernel would kill there, and the run fails with the folder, what it held and the step.
//
// Nothing here yields but what SimSystem's calls make of it (a reached() in the middle of a
// slot's take, as a process may be stopped there): the workload sets and reads every figure
// between two steps, as the kernel would at once.

#include "simschedule.h"

#include "platform/imagelib/memory/core/memorysystem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gbtest {

class SimSystem;

// A process as it starts (SimKernel::start()). GCC 12 warns of a designated initializer that
// leaves out the first member: name every process.
struct SimProcessSpec
{
    std::string name;         // in the trace and the reports; "p<number>" where empty
    std::string folder = "/"; // its control group's folder, made where missing
    int space = 0;            // its pid namespace (SimKernel::addSpace()); 0: the first machine's first
    int pid = 0;              // its pid there; 0: the next free one (another's that ended may be given)
    uint32_t uid = 1000;
    size_t own = 0;           // its own memory, charged as it starts
    bool program = true;      // a copy of the program, as ProgramCopies tells one
    int table = 0;            // the table it finds (SimKernel::addTable()), -1: none
    bool tells = true;        // its /proc is of its own namespace: it tells its start and namespace
};

// A process as the kernel keeps it, to the end of the simulation whatever became of it.
struct SimProcess
{
    enum class State { Running, Ended, Killed };
    int id = 0;
    SimProcessSpec spec;     // as started, its pid given
    uint64_t started = 0;    // in clock ticks, another for each process
    uint64_t number = 0;     // what it drew for its slots (SharedSlots::processNumber())
    size_t charge = 0;
    State state = State::Running;
    int group = -1;          // its fibers in the schedule
    std::vector<std::pair<int, int>> pids; // (namespace, pid) from its own up to its machine's first
};

class SimKernel
{
public:
    explicit SimKernel(SimSchedule &schedule);
    ~SimKernel();
    SimKernel(const SimKernel &) = delete;
    SimKernel &operator=(const SimKernel &) = delete;
    SimSchedule &schedule() { return mSchedule; }

    // Folders: a path ("/" the root, "/a", "/a/b"), made with those above it where missing,
    // and its limit set (0: none), at the start or as the run goes.
    void addFolder(const std::string &path, size_t limit = 0);
    size_t limit(const std::string &path) const;
    // What a folder itself holds that is no process of the program's, set as it changes; and
    // the same moved by the schedule: every `every` steps or so, a draw from..to, as long as
    // the run lasts (a background group).
    void setOther(const std::string &path, size_t bytes);
    size_t other(const std::string &path) const;
    void varyOther(const std::string &path, size_t from, size_t to, long every);
    // What the folder holds, and memory.stat as a process reads it (false where it cannot be,
    // as setStatReadable() makes it).
    size_t held(const std::string &path) const;
    bool stat(const std::string &path, size_t &bytes) const;
    void setStatReadable(const std::string &path, bool readable);
    // The first folder found past its limit, and when (step -1: none).
    struct PastLimit
    {
        std::string folder;
        size_t held = 0, limit = 0;
        long step = -1;
    };
    const PastLimit &pastLimit() const { return mPast; }
    // cgroup.procs of the folder and of those below it, as a reader in pid namespace `space`
    // lists them: the pids, as that namespace sees them, of the live processes of its machine
    // that it sees (its own namespace's and those below it); copies of the program alone with
    // programOnly.
    std::vector<int> members(const std::string &path, int space, bool programOnly = false) const;

    // Pid namespaces, each on a machine (a boot id): namespace 0 is the first machine's first.
    // A machine's first namespace has the same inode on every machine, as Linux gives it, so
    // that a table shared by two machines (a home over NFS) finds the same namespace twice.
    static constexpr uint64_t kFirstSpace = 0xeffffffcu;
    int addMachine(const std::string &boot);
    // A namespace in parent's (on its machine); id: its inode, 0: one no other has.
    int addSpace(int parent, uint64_t id = 0);
    uint64_t spaceId(int space) const { return mSpaces[size_t(space)].id; }
    const std::string &machine(int space) const { return mSpaces[size_t(space)].machine; }

    // Tables of slots: one file, more as the processes fill them (as many as the program
    // makes); locksRefused: a file system that keeps no locks, where slots are owned without
    // one. Table 0, "home", is there from the start. A table's name is what openGroups()'s
    // tablePath finds it by.
    int addTable(const std::string &name, bool locksRefused = false);
    int tableNamed(const std::string &name) const;
    int tableFiles(int table) const;
    gb::MemoryTableFile *tableFile(int table, int file);
    // The table cut under its mapping (no longer intact to anyone), and a file of it that
    // processes cannot read.
    void cutTable(int table);
    void setFileReadable(int table, int file, bool readable);

    // Processes: started now (its own memory charged, its main run on a fiber of its own
    // group: the process ends normally when main returns), ended normally (its slots let go,
    // as its exit would), killed (its slots left as they are), stopped for a span. From a
    // fiber of the process, ending or killing it never returns.
    int start(const SimProcessSpec &spec, std::function<void(SimSystem &)> main = {});
    void end(int process);
    void kill(int process);
    void stop(int process, long steps);
    // What it takes and gives back beside its SimSystem's calls (a codec's own buffer, taken
    // unchecked), not a step.
    void charge(int process, size_t bytes);
    void uncharge(int process, size_t bytes);
    const SimProcess &process(int process) const { return mProcesses[size_t(process)]->figures; }
    int processes() const { return int(mProcesses.size()); }
    SimSystem &system(int process) { return *mProcesses[size_t(process)]->system; }
    bool lives(int process) const { return this->process(process).state == SimProcess::State::Running; }
    // Its pid as namespace `space` sees it, 0 where it does not.
    int pidIn(int process, int space) const;
    // The place (file * kSlots + slot) of the slot it took last and holds, -1 where none.
    int slotOf(int process) const;
    // Whether a killed process's slot stands as it left it, and `reader`'s opening of that
    // table cannot tell that it is no live process's (SlotOwner::Unknown: no lock, and no pid
    // the reader may look up): what nothing tells from a stopped process's.
    bool leftUntold(int reader, int process) const;
    // Whether `reader` may show that a live process lives: its slot stands and the reader's
    // opening of that table tells its owner alive (SlotOwner::Lives: its lock, or its pid in the
    // reader's namespace), or the reader's last walk of the member lists named it in a pid
    // namespace below the reader's, its slot telling its start.
    bool shownAlive(int reader, int process) const;
    // The place of the last slot a process took whose owner word still stands (-1: none): one
    // it holds, or one it left killed.
    int slotLeftBy(int process) const;

    // A process's beat (GroupReadings::keepBeating()): run at once and then every `every`, after
    // the step at which it falls due, for as long as the process runs and is not stopped (a
    // stopped one beats at the first step after its stop), as a thread of its own would: never
    // a step, so that the schedule draws no differently for it. Its id, for stopBeating().
    int keepBeating(int process, std::chrono::microseconds every, std::function<void()> beat);
    void stopBeating(int beat);

    // Called at every reached() of every process, before its step: where the workload stops or
    // kills a process at a point of its own choosing.
    void onPoint(std::function<void(SimSystem &, gb::MemoryPoint)> hook) { mOnPoint = std::move(hook); }
    // Whether a point is a step of its own (all are, but those the workload leaves out): a
    // point between two others where nothing is read nor stored adds only ways to stop there.
    void leaveOutStep(gb::MemoryPoint point) { mLeftOut |= 1u << unsigned(point); }
    bool steps(gb::MemoryPoint point) const { return !(mLeftOut & (1u << unsigned(point))); }
    // Called as a process reads a group's memory.stat (its folder's index over the process, 0 the
    // first a reading reads), after its point's step: what it reads is the group as it stands
    // then, whatever ran since the point.
    void onStatRead(std::function<void(SimSystem &, size_t folder)> hook) { mOnStatRead = std::move(hook); }
    // Called as a process's slot stands half-stored (SharedSlots::storing()), with the slot as
    // a reader would find it then and the pair it goes from and to. No step: it is checked where
    // it stands, whether or not a reader comes.
    using Storing = std::function<void(int process, const gb::MemoryTableSlot &slot, size_t heldBefore,
                                       size_t keptBefore, size_t held, size_t kept)>;
    void onStoring(Storing hook) { mOnStoring = std::move(hook); }

    // What SimSystem reads (limitingMemoryGroup(), ProgramCopies::first(), the table).
    gb::MemoryGroup groupOf(int process) const;
    std::vector<gb::ProgramCopy> copies(int process, const gb::MemoryGroup &group);
    // Whether a reader's walks of the member lists named a process once and its last walk
    // no longer does: all a reader may know of a copy ended in a pid namespace below its own.
    bool sawLeave(int reader, int process) const;
    // Whether a copy copies() told of still runs: a process started then, running.
    bool copyLives(const gb::ProgramCopy &copy) const;
    // A table as a process opens it, a slot taken in it as MemoryTable::open() takes one (in
    // the counted folders); table -1: none, a table of no file.
    std::unique_ptr<gb::SharedSlots> openTable(int process, int table, const std::vector<uint64_t> &folders);
    void reachedPoint(SimSystem &system, gb::MemoryPoint point);
    void readingStat(SimSystem &system, size_t folder)
    {
        if (mOnStatRead)
            mOnStatRead(system, folder);
    }

private:
    struct Folder
    {
        size_t limit = 0, other = 0, total = 0;
        bool readable = true;
    };
    using FolderAt = std::map<std::string, Folder>::iterator;
    struct Space
    {
        uint64_t id = 0;
        int parent = -1;
        std::string machine;
        int nextPid = 1;
    };
    struct Table
    {
        std::string name;
        bool locksRefused = false, cut = false;
        std::vector<std::unique_ptr<gb::MemoryTableFile>> files;
        // Which opening holds each slot's lock (-1: none), as the file system's lock would tell.
        std::vector<std::array<int, gb::MemoryTableFile::kSlots>> holders;
        std::vector<bool> readable;
    };
    // A table opened by a process: the slot it took, whose lock it holds.
    struct Opening
    {
        int process = -1, table = -1, place = -1, locked = -1;
        uint64_t word = 0;
        bool open = true, missed = false;
    };
    struct Beat
    {
        int process = -1;
        long every = 1, next = 0;
        std::function<void()> beat; // empty once stopped
    };
    struct Process
    {
        SimProcess figures;
        std::vector<FolderAt> chain; // its folder, then each above it
        std::unique_ptr<SimSystem> system;
    };
    class Slots;

    FolderAt folder(const std::string &path);
    std::vector<FolderAt> chainOf(const std::string &path);
    const Folder *find(const std::string &path) const;
    void add(std::vector<FolderAt> &chain, size_t bytes, bool more);
    void check();
    void beat();
    // The last opening of a process whose slot's owner word still stands, null where none.
    const Opening *standing(int process) const;
    // What `reader`'s opening of the table tells of the owner of the slot at `at` (none: the
    // reader has not that table open).
    std::optional<gb::SlotOwner> ownerAsRead(int reader, const Opening &at) const;
    void exited(int process, bool killed);
    int freePid(int space, int wanted);
    gb::MemoryTableFile *fileOf(Table &table, int file);
    void take(int opening, const std::vector<uint64_t> &folders);
    void letGo(Opening &opening, bool release);
    gb::SlotOwner slotOwner(int opening, int file, int slot, uint64_t owner, uint64_t started, uint64_t space,
                            const uint64_t boot[2]) const;
    gb::SlotOwner identityOwner(int reader, uint64_t owner, uint64_t started, uint64_t space) const;
    void bootOf(int space, uint64_t boot[2]) const;
    static bool within(const std::string &path, const std::string &folder);

    SimSchedule &mSchedule;
    std::map<std::string, Folder> mFolders;
    // Per reader, the processes its walks of the member lists named: ever, and at its last.
    struct Named
    {
        std::vector<int> ever, last;
    };
    std::map<int, Named> mNamed;
    std::vector<Space> mSpaces;
    std::vector<std::unique_ptr<Table>> mTables;
    std::deque<Opening> mOpenings;
    std::vector<std::unique_ptr<Process>> mProcesses;
    std::vector<Beat> mBeats;
    uint64_t mTicks = 100000, mNextInode = 0xf0000000u;
    bool mChanged = false;
    PastLimit mPast;
    std::function<void(SimSystem &, gb::MemoryPoint)> mOnPoint;
    unsigned mLeftOut = 0;
    std::function<void(SimSystem &, size_t)> mOnStatRead;
    Storing mOnStoring;
};

} // namespace gbtest
