/*
 * Simulates the kernel side of a shared memory table for tests: a tree of folders with byte limits
 * and totals, processes charged into their folder chains, nested pid namespaces, and tables made
 * of files of slots with per-slot locks. start() gives each process a schedule group, and its
 * charges are added to every folder from its own up to the root. check() runs after each schedule
 * step to fire heartbeats and to fail the run the first time a folder's total passes its limit.
 * openTable() records an Opening, takes a slot the way the table's own open and take would, and
 * returns a Slots view that the code under test uses as its gb::SharedSlots. slotOwner() and
 * identityOwner() decide who holds a slot from lock holders, boot ids, namespace ids, pids and
 * start ticks, and exited() returns a process's charge and lets go of all its openings.
 */
#include "simkernel.h"

#include "simsystem.h"

#include <algorithm>

namespace gbtest {

namespace {

// Slots per table file: a place is f * kSlots + i, with file f and index i, as take() sets it.
constexpr int kSlots = gb::MemoryTableFile::kSlots;
// As many files as the program's table makes (MemoryTable::kFiles).
constexpr int kFiles = 64;
// The owner-word bits other than ready, lockless and pid; take() carries them from the old word
// into the new one, stepped by kSlotPidBits + 1.
constexpr uint64_t kTakes = ~(gb::kSlotReady | gb::kSlotLockless | gb::kSlotPidBits);
// Stored as the mark of each file that fileOf() makes.
constexpr uint64_t kMark = 0x676c696d6d657262ull;
constexpr size_t kMb = size_t(1) << 20;

// "/a/b/" and "a/b" are "/a/b".
std::string normal(std::string path)
{
    // An empty path becomes "/", and the size check keeps the root from losing its only slash.
    if (path.empty() || path[0] != '/')
        path.insert(0, "/");
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// The table as one process's opening sees it (memorytable.h's, over the kernel's figures).
class SimKernel::Slots final : public gb::SharedSlots
{
public:
    // Keeps the opening's index and looks the Opening up on every call, so each call sees the
    // fields as take(), letGo() and exited() last left them.
    Slots(SimKernel &kernel, int opening)
        : mKernel(kernel)
        , mOpening(opening)
    {
    }
    // Leaving is reported only for an open opening that holds a slot and whose process still
    // lives, and the owner word is released only for a live process, so a dead one's word stays in
    // its slot for others to judge.
    ~Slots() override
    {
        // As MemoryTable's: a process may be stopped or killed before its slot goes.
        const Opening &at = opening();
        if (at.open && at.place >= 0 && mKernel.lives(at.process))
            mKernel.system(at.process).reached(gb::MemoryPoint::Leaving);
        mKernel.letGo(mKernel.mOpenings[size_t(mOpening)], mKernel.lives(at.process));
    }

    // Splits the place back into file place / kSlots and index place % kSlots; nullptr when take()
    // found no slot.
    gb::MemoryTableSlot *own() override
    {
        const Opening &at = opening();
        if (at.place < 0)
            return nullptr;
        return &mKernel.mTables[size_t(at.table)]->files[size_t(at.place / kSlots)]->processes[at.place % kSlots];
    }
    int ownPlace() const override { return opening().place; }
    uint64_t processNumber() const override { return mKernel.process(opening().process).number; }
    int64_t pid() const override { return mKernel.process(opening().process).spec.pid; }
    // Reads the file count stored in file 0 and clamps it to 1..kFiles, so a stored 0 reads as 1
    // and a stored 200 reads as 64.
    int files() override
    {
        const Opening &at = opening();
        if (at.table < 0)
            return 0;
        const uint64_t told = mKernel.mTables[size_t(at.table)]->files[0]->files.load();
        return int(std::clamp<uint64_t>(told, 1, kFiles));
    }
    // A missing, out-of-range or unreadable file marks the opening missed, and from then on
    // counted() is false for it.
    const gb::MemoryTableFile *file(int file) override
    {
        Opening &at = mKernel.mOpenings[size_t(mOpening)];
        const Table *table = at.table >= 0 ? mKernel.mTables[size_t(at.table)].get() : nullptr;
        if (!table || file < 0 || size_t(file) >= table->files.size() || !table->readable[size_t(file)]) {
            at.missed = true;
            return nullptr;
        }
        return table->files[size_t(file)].get();
    }
    // Passes this opening's index, so slotOwner() does not count this opening's own lock against
    // it.
    gb::SlotOwner owner(int file, int slot, uint64_t word, uint64_t started, uint64_t space, const uint64_t boot[2]) override
    {
        return mKernel.slotOwner(mOpening, file, slot, word, started, space, boot);
    }
    // Zero for a process that does not tell its namespace, as take() writes into the slot.
    uint64_t space() const override
    {
        const SimProcess &me = mKernel.process(opening().process);
        return me.spec.tells ? mKernel.mSpaces[size_t(me.spec.space)].id : 0;
    }
    // An opening without a table counts as intact; one whose table was cut by cutTable() does not.
    bool intact() override
    {
        const Opening &at = opening();
        return at.table < 0 || !mKernel.mTables[size_t(at.table)]->cut;
    }
    // Seen needs a slot on an intact table; counted also needs that no file() read has missed.
    bool seen() override { return opening().place >= 0 && intact(); }
    bool counted() override { return seen() && !opening().missed; }
    // Forwards the figures to the test's storing hook, and only when this opening holds a slot.
    void storing(size_t heldBefore, size_t keptBefore, size_t held, size_t kept) override
    {
        const gb::MemoryTableSlot *slot = own();
        if (slot && mKernel.mOnStoring)
            mKernel.mOnStoring(opening().process, *slot, heldBefore, keptBefore, held, kept);
    }

private:
    const Opening &opening() const { return mKernel.mOpenings[size_t(mOpening)]; }

    SimKernel &mKernel;
    const int mOpening;
};

// Every later step needs this order: the root folder, machine space 0 and table 0 named "home"
// exist before any process starts, and check() runs after every schedule step.
SimKernel::SimKernel(SimSchedule &schedule)
    : mSchedule(schedule)
{
    mFolders["/"];
    addMachine("boot-1");
    addTable("home");
    mSchedule.afterEachStep([this] { check(); });
}

SimKernel::~SimKernel() = default;

// The root holds every path; otherwise a path is inside a folder when it equals it or continues it
// after a '/', so "/a/bc" is not within "/a/b".
bool SimKernel::within(const std::string &path, const std::string &folder)
{
    return folder == "/" || path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                                               && path[folder.size()] == '/');
}

// Makes every ancestor too: "/a/b/c" makes "/a" at the first cut, then "/a/b", then "/a/b/c"; the
// root already exists from the constructor.
SimKernel::FolderAt SimKernel::folder(const std::string &path)
{
    const std::string at = normal(path);
    for (size_t cut = at.find('/', 1); cut != std::string::npos; cut = at.find('/', cut + 1))
        mFolders.try_emplace(at.substr(0, cut));
    return mFolders.try_emplace(at).first;
}

// Looks the folder up without making it; nullptr when it is unknown.
const SimKernel::Folder *SimKernel::find(const std::string &path) const
{
    const auto at = mFolders.find(normal(path));
    return at != mFolders.end() ? &at->second : nullptr;
}

std::vector<SimKernel::FolderAt> SimKernel::chainOf(const std::string &path)
{
    // The folder, then each above it: what a charge there counts in.
    std::vector<FolderAt> chain;
    // Each pass cuts at the last '/', kept at least 1 long: "/a/b" gives "/a" (rfind 2), then "/"
    // (rfind 0 raised to 1), where the loop returns.
    for (std::string up = folder(path)->first;; up = up.substr(0, std::max<size_t>(up.rfind('/'), 1))) {
        chain.push_back(mFolders.find(up));
        if (up == "/")
            return chain;
    }
}

// Only growth sets mChanged, since only growth can carry a folder past its limit; callers never
// take away more than they added, so the unsigned totals do not wrap.
void SimKernel::add(std::vector<FolderAt> &chain, size_t bytes, bool more)
{
    for (FolderAt &at : chain)
        at->second.total = more ? at->second.total + bytes : at->second.total - bytes;
    mChanged = mChanged || more;
}

// Makes the folder if needed; mChanged makes the next check() compare totals against the new
// limit.
void SimKernel::addFolder(const std::string &path, size_t limit)
{
    folder(path)->second.limit = limit;
    mChanged = true;
}

size_t SimKernel::limit(const std::string &path) const
{
    const Folder *at = find(path);
    return at ? at->limit : 0;
}

// Keeps the other bytes on the folder itself and moves only the difference through the chain:
// going from 5 MB to 8 MB adds 3 MB to the folder and to each folder above it.
void SimKernel::setOther(const std::string &path, size_t bytes)
{
    std::vector<FolderAt> chain = chainOf(path);
    const FolderAt at = chain.front();
    const size_t before = at->second.other;
    at->second.other = bytes;
    if (bytes > before)
        add(chain, bytes - before, true);
    else
        add(chain, before - bytes, false);
}

size_t SimKernel::other(const std::string &path) const
{
    const Folder *at = find(path);
    return at ? at->other : 0;
}

// Runs in a schedule group of its own: it sleeps a drawn number of steps between 1 and 2 * every,
// then sets the folder's other bytes to a draw between from and to.
void SimKernel::varyOther(const std::string &path, size_t from, size_t to, long every)
{
    const std::string at = normal(path);
    const int group = mSchedule.addGroup("other in " + at, true);
    mSchedule.spawn(group, [this, at, from, to, every] {
        for (;;) {
            mSchedule.sleepFor(long(mSchedule.draw(1, uint64_t(2 * every))));
            setOther(at, size_t(mSchedule.draw(from, to)));
            mSchedule.note("%s holds %zu MB of others'", at.c_str(), other(at) / kMb);
        }
    });
}

size_t SimKernel::held(const std::string &path) const
{
    const Folder *at = find(path);
    return at ? at->total : 0;
}

// Fails for an unknown folder or one made unreadable by setStatReadable(); otherwise gives the
// total, which includes other bytes and the charges below it.
bool SimKernel::stat(const std::string &path, size_t &bytes) const
{
    const Folder *at = find(path);
    if (!at || !at->readable)
        return false;
    bytes = at->total;
    return true;
}

void SimKernel::setStatReadable(const std::string &path, bool readable)
{
    folder(path)->second.readable = readable;
}

// The period becomes whole schedule steps, at least 1. Because next starts at now, the immediate
// beat() call fires this beat at once; the returned index is what stopBeating() takes.
int SimKernel::keepBeating(int process, std::chrono::microseconds every, std::function<void()> beat)
{
    const long steps = std::max<long>(1, long(every / SimSchedule::kStep));
    mBeats.push_back({process, steps, mSchedule.now(), std::move(beat)});
    this->beat();
    return int(mBeats.size()) - 1;
}

// Clears only the function, so the indices of the other beats stay valid.
void SimKernel::stopBeating(int beat)
{
    mBeats[size_t(beat)].beat = nullptr;
}

// Skips a beat that is cleared, not yet due, whose process has exited or whose group is stopped;
// next is set before the call runs.
void SimKernel::beat()
{
    for (Beat &beat : mBeats) {
        if (!beat.beat || mSchedule.now() < beat.next || !lives(beat.process)
            || mSchedule.stopped(process(beat.process).group))
            continue;
        beat.next = mSchedule.now() + beat.every;
        beat.beat();
    }
}

// Beats run on every step, but the limit scan runs only after growth and only until a first breach
// is recorded in mPast. The scan then fails the run once, for the first folder in mFolders order
// that is past its limit; a limit of 0 means none.
void SimKernel::check()
{
    beat();
    if (!mChanged || mPast.step >= 0)
        return;
    mChanged = false;
    for (const auto &[path, at] : mFolders) {
        if (at.limit == 0 || at.total <= at.limit)
            continue;
        mPast = {path, at.total, at.limit, mSchedule.now()};
        mSchedule.fail(path + " holds " + std::to_string(at.total) + " bytes (" + std::to_string(at.total / kMb)
                       + " MB), past its limit of " + std::to_string(at.limit) + " (" + std::to_string(at.limit / kMb)
                       + " MB): the kernel would kill");
        return;
    }
}

// Gives the pids, as seen in the given space, of running processes in the folder's subtree, only
// program copies when asked; a process without a pid in that space is left out.
std::vector<int> SimKernel::members(const std::string &path, int space, bool programOnly) const
{
    const std::string at = normal(path);
    std::vector<int> pids;
    for (const auto &p : mProcesses) {
        const SimProcess &figures = p->figures;
        if (figures.state != SimProcess::State::Running || (programOnly && !figures.spec.program)
            || !within(figures.spec.folder, at))
            continue;
        if (const int pid = pidIn(figures.id, space))
            pids.push_back(pid);
    }
    return pids;
}

// A machine is a root namespace: kFirstSpace id, no parent, the boot name, and pids counted from
// 1000.
int SimKernel::addMachine(const std::string &boot)
{
    mSpaces.push_back({kFirstSpace, -1, boot, 1000});
    return int(mSpaces.size()) - 1;
}

int SimKernel::addSpace(int parent, uint64_t id)
{
    // A child namespace on its parent's machine; id 0 draws a fresh id from mNextInode, and its
    // pids count from 1.
    mSpaces.push_back({id != 0 ? id : mNextInode++, parent, mSpaces[size_t(parent)].machine, 1});
    return int(mSpaces.size()) - 1;
}

// Gives 0 when the process has no pid in that space.
int SimKernel::pidIn(int process, int space) const
{
    for (const auto &[in, pid] : this->process(process).pids)
        if (in == space)
            return pid;
    return 0;
}

// A wanted pid is returned as given even when a running process of that space holds it, after
// failing the run. Otherwise the space's counter moves past every pid that a running process there
// holds; the counter only goes up.
int SimKernel::freePid(int space, int wanted)
{
    const auto taken = [this, space](int pid) {
        return std::any_of(mProcesses.begin(), mProcesses.end(), [&](const auto &p) {
            return p->figures.state == SimProcess::State::Running && pidIn(p->figures.id, space) == pid;
        });
    };
    if (wanted > 0) {
        if (taken(wanted))
            mSchedule.fail("pid " + std::to_string(wanted) + " is taken by a live process of its namespace");
        return wanted;
    }
    int pid = mSpaces[size_t(space)].nextPid++;
    while (taken(pid))
        pid = mSpaces[size_t(space)].nextPid++;
    return pid;
}

// File 0 is made at once and its file count set to 1, so files() and take() always have a first
// file.
int SimKernel::addTable(const std::string &name, bool locksRefused)
{
    auto table = std::make_unique<Table>();
    table->name = name;
    table->locksRefused = locksRefused;
    mTables.push_back(std::move(table));
    fileOf(*mTables.back(), 0)->files.store(1);
    return int(mTables.size()) - 1;
}

int SimKernel::tableNamed(const std::string &name) const
{
    for (size_t t = 0; t < mTables.size(); ++t)
        if (mTables[t]->name == name)
            return int(t);
    return -1;
}

int SimKernel::tableFiles(int table) const
{
    return int(mTables[size_t(table)]->files.size());
}

gb::MemoryTableFile *SimKernel::tableFile(int table, int file)
{
    return mTables[size_t(table)]->files[size_t(file)].get();
}

void SimKernel::cutTable(int table)
{
    mTables[size_t(table)]->cut = true;
}

void SimKernel::setFileReadable(int table, int file, bool readable)
{
    mTables[size_t(table)]->readable[size_t(file)] = readable;
}

gb::MemoryTableFile *SimKernel::fileOf(Table &table, int file)
{
    // Grows files, holders and readable together so any file index is valid in all three; -1 in
    // holders means no opening holds that slot's lock.
    while (table.files.size() <= size_t(file)) {
        // Zeroed, with the head a made file has (makeTable()).
        auto made = std::make_unique<gb::MemoryTableFile>();
        made->mark.store(kMark);
        made->layout.store(sizeof(gb::MemoryTableFile));
        table.files.push_back(std::move(made));
        table.holders.emplace_back();
        table.holders.back().fill(-1);
        table.readable.push_back(true);
    }
    return table.files[size_t(file)].get();
}

// Gives the process its pid in its own space and a fresh pid in each namespace above it up to the
// machine. The start tick is unique and rising, and the odd random number is never zero. The
// folder chain is fixed here. The SimSystem is made after the push because it is built from the
// id; the own bytes are charged before main is spawned.
int SimKernel::start(const SimProcessSpec &spec, std::function<void(SimSystem &)> main)
{
    const int id = int(mProcesses.size());
    auto p = std::make_unique<Process>();
    SimProcess &figures = p->figures;
    figures.id = id;
    figures.spec = spec;
    if (figures.spec.name.empty())
        figures.spec.name = "p" + std::to_string(id);
    figures.spec.folder = folder(spec.folder)->first;
    figures.spec.pid = freePid(spec.space, spec.pid);
    figures.pids.emplace_back(spec.space, figures.spec.pid);
    for (int up = mSpaces[size_t(spec.space)].parent; up >= 0; up = mSpaces[size_t(up)].parent)
        figures.pids.emplace_back(up, freePid(up, 0));
    figures.started = ++mTicks;
    figures.number = mSchedule.draw(1, UINT64_MAX) | 1;
    p->chain = chainOf(figures.spec.folder);
    figures.group = mSchedule.addGroup(figures.spec.name, false, [this, id](bool killed) { exited(id, killed); });
    mProcesses.push_back(std::move(p));
    mProcesses.back()->system = std::make_unique<SimSystem>(*this, id);
    mSchedule.note("%s starts in %s, pid %d, its own %zu MB", figures.spec.name.c_str(), figures.spec.folder.c_str(),
                   figures.spec.pid, spec.own / kMb);
    charge(id, spec.own);
    if (main)
        mSchedule.spawn(figures.group, [this, id, main = std::move(main)] { main(system(id)); }, "main");
    return id;
}

// Ends the process's schedule group; exited() then runs through the group's callback.
void SimKernel::end(int process)
{
    mSchedule.end(this->process(process).group);
}

void SimKernel::kill(int process)
{
    mSchedule.kill(this->process(process).group);
}

// Stops the group for the given number of steps; the process stays Running, and its beats are
// skipped meanwhile.
void SimKernel::stop(int process, long steps)
{
    mSchedule.note("%s stopped for %ld steps", this->process(process).spec.name.c_str(), steps);
    mSchedule.stop(this->process(process).group, steps);
}

// The state changes first, so later charge() and uncharge() calls for this process do nothing. Its
// whole charge leaves its folder chain. Only a clean end releases the slot words, so a killed
// process leaves its word standing for slotOwner() to judge.
void SimKernel::exited(int process, bool killed)
{
    Process &p = *mProcesses[size_t(process)];
    p.figures.state = killed ? SimProcess::State::Killed : SimProcess::State::Ended;
    add(p.chain, p.figures.charge, false);
    p.figures.charge = 0;
    // Its descriptors close, however it ended, and their locks go with them.
    for (Opening &at : mOpenings)
        if (at.process == process)
            letGo(at, !killed);
    mSchedule.note("%s %s", p.figures.spec.name.c_str(), killed ? "killed" : "ends");
}

// Ignored once the process is no longer Running.
void SimKernel::charge(int process, size_t bytes)
{
    Process &p = *mProcesses[size_t(process)];
    if (p.figures.state != SimProcess::State::Running)
        return;
    p.figures.charge += bytes;
    add(p.chain, bytes, true);
}

void SimKernel::uncharge(int process, size_t bytes)
{
    Process &p = *mProcesses[size_t(process)];
    if (p.figures.state != SimProcess::State::Running)
        return;
    // Giving back more than is held fails the run, then is cut to the held amount so the folder
    // totals do not wrap.
    if (bytes > p.figures.charge) {
        mSchedule.fail(p.figures.spec.name + " gives back " + std::to_string(bytes) + " bytes, holding "
                       + std::to_string(p.figures.charge));
        bytes = p.figures.charge;
    }
    p.figures.charge -= bytes;
    add(p.chain, bytes, false);
}

// The newest open opening of the process gives its place, which may be -1 when take() found
// nothing; -1 also when it has no open opening.
int SimKernel::slotOf(int process) const
{
    for (auto at = mOpenings.rbegin(); at != mOpenings.rend(); ++at)
        if (at->process == process && at->open)
            return at->place;
    return -1;
}

// Open or not, the newest opening of the process whose slot still carries the word it wrote and
// the start it told.
const SimKernel::Opening *SimKernel::standing(int process) const
{
    for (auto at = mOpenings.rbegin(); at != mOpenings.rend(); ++at) {
        if (at->process != process || at->place < 0 || at->table < 0)
            continue;
        // Its owner word and its start: copies of other pid namespaces may have the same pid
        // there, and take slots with the same word.
        const Table &table = *mTables[size_t(at->table)];
        const gb::MemoryTableSlot &slot = table.files[size_t(at->place / kSlots)]->processes[at->place % kSlots];
        const SimProcess &me = this->process(process);
        if (slot.owner.load() == at->word && slot.started.load() == (me.spec.tells ? me.started : 0))
            return &*at;
    }
    return nullptr;
}

// Gives -1 when no slot of the process still stands.
int SimKernel::slotLeftBy(int process) const
{
    const Opening *left = standing(process);
    return left ? left->place : -1;
}

// Judges the slot's current fields through the reader's own open opening of the same table;
// nullopt when the reader has none.
std::optional<gb::SlotOwner> SimKernel::ownerAsRead(int reader, const Opening &at) const
{
    const int file = at.place / kSlots, slot = at.place % kSlots;
    const gb::MemoryTableSlot &read = mTables[size_t(at.table)]->files[size_t(file)]->processes[slot];
    const uint64_t boot[2] = {read.boot[0].load(), read.boot[1].load()};
    for (size_t k = 0; k < mOpenings.size(); ++k) {
        const Opening &opening = mOpenings[k];
        if (opening.process == reader && opening.open && opening.table == at.table)
            return slotOwner(int(k), file, slot, read.owner.load(), read.started.load(), read.space.load(), boot);
    }
    return std::nullopt;
}

// True for a process that has exited but whose slot still stands, when the reader can only call
// its owner Unknown.
bool SimKernel::leftUntold(int reader, int process) const
{
    const Opening *left = lives(process) ? nullptr : standing(process);
    return left && ownerAsRead(reader, *left) == gb::SlotOwner::Unknown;
}

// A live process with a standing slot shows alive when the reader's last copies() named it and it
// tells a namespace other than the reader's; otherwise only when the reader judges its owner
// Lives.
bool SimKernel::shownAlive(int reader, int process) const
{
    const Opening *at = lives(process) ? standing(process) : nullptr;
    if (!at)
        return false;
    if (const auto named = mNamed.find(reader); named != mNamed.end()
        && std::find(named->second.last.begin(), named->second.last.end(), process) != named->second.last.end()
        && this->process(process).spec.tells && this->process(process).spec.space != this->process(reader).spec.space)
        return true;
    return ownerAsRead(reader, *at) == gb::SlotOwner::Lives;
}

void SimKernel::reachedPoint(SimSystem &system, gb::MemoryPoint point)
{
    if (mOnPoint)
        mOnPoint(system, point);
}

// Walks the chain from the process's folder up to the root, so limited lists the limited folders
// innermost first. The smallest limit wins, and a tie keeps the inner folder: /a at 8 MB and /a/b
// at 4 MB give 4 MB at /a/b.
gb::MemoryGroup SimKernel::groupOf(int process) const
{
    gb::MemoryGroup group;
    for (const FolderAt &at : mProcesses[size_t(process)]->chain) {
        const size_t limit = at->second.limit;
        if (limit == 0)
            continue;
        group.limited.push_back({at->first, limit, false});
        if (group.limit == 0 || limit < group.limit) {
            group.limit = limit;
            group.folder = at->first;
        }
    }
    return group;
}

std::vector<gb::ProgramCopy> SimKernel::copies(int process, const gb::MemoryGroup &group)
{
    // As ProgramCopies walks the outermost folder's tree: every running copy of the program
    // there whose pid this process's namespace sees, whoever's it is; a process whose /proc is
    // not of its own namespace cannot look, and finds none.
    std::vector<gb::ProgramCopy> found;
    const SimProcess &me = this->process(process);
    // The last entry of limited is the outermost limited folder, the one whose tree is searched.
    if (!me.spec.tells || group.limited.empty())
        return found;
    const std::string &outermost = group.limited.back().folder;
    for (const auto &p : mProcesses) {
        const SimProcess &other = p->figures;
        const int pid = pidIn(other.id, me.spec.space);
        if (!other.spec.program || other.state != SimProcess::State::Running || pid == 0
            || !within(other.spec.folder, outermost))
            continue;
        // Below this one's namespace: its own is another, and this one's is among those it has
        // a pid in (it sees nothing of this one's).
        const bool below = other.spec.space != me.spec.space;
        found.push_back({int64_t(pid), other.started, other.id == process, below});
    }
    // Records the processes found in this call as last and adds them to ever, matched by start
    // tick; sawLeave() compares the two lists.
    Named &named = mNamed[process];
    named.last.clear();
    for (const auto &p : mProcesses)
        if (std::any_of(found.begin(), found.end(), [&p](const gb::ProgramCopy &c) { return c.started == p->figures.started; })) {
            named.last.push_back(p->figures.id);
            if (std::find(named.ever.begin(), named.ever.end(), p->figures.id) == named.ever.end())
                named.ever.push_back(p->figures.id);
        }
    return found;
}

// True when the reader's copies() once found the process but its latest call did not.
bool SimKernel::sawLeave(int reader, int process) const
{
    const auto at = mNamed.find(reader);
    if (at == mNamed.end())
        return false;
    const Named &named = at->second;
    return std::find(named.ever.begin(), named.ever.end(), process) != named.ever.end()
        && std::find(named.last.begin(), named.last.end(), process) == named.last.end();
}

// Start ticks are unique per process, so a tick names one process, which must still be Running.
bool SimKernel::copyLives(const gb::ProgramCopy &copy) const
{
    return std::any_of(mProcesses.begin(), mProcesses.end(), [&copy](const auto &p) {
        return p->figures.started == copy.started && p->figures.state == SimProcess::State::Running;
    });
}

// Depends only on the machine's name, so every namespace of a machine gives the same boot id. The
// |1 keeps boot[0] nonzero, so a telling process never writes an all-zero boot id.
void SimKernel::bootOf(int space, uint64_t boot[2]) const
{
    // The machine's name, hashed into the two words of a boot id.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : mSpaces[size_t(space)].machine)
        hash = (hash ^ c) * 1099511628211ull;
    boot[0] = hash | 1;
    boot[1] = ~hash;
}

// A table of -1 records an opening with no table and no slot; with a table, place stays -1 when
// take() finds no free slot.
std::unique_ptr<gb::SharedSlots> SimKernel::openTable(int process, int table, const std::vector<uint64_t> &folders)
{
    Opening opening;
    opening.process = process;
    opening.table = table;
    mOpenings.push_back(opening);
    const int id = int(mOpenings.size()) - 1;
    if (table >= 0)
        take(id, folders);
    return std::make_unique<Slots>(*this, id);
}

// Walks files in order, making each as needed, until a slot is placed. The count in file 0 only
// rises, to f + 1, through its compare-exchange loop.
void SimKernel::take(int opening, const std::vector<uint64_t> &folders)
{
    // MemoryTable::open() and take(), step for step, the slots' locks the kernel's.
    Opening &at = mOpenings[size_t(opening)];
    Table &table = *mTables[size_t(at.table)];
    const SimProcess &me = process(at.process);
    const bool lockless = table.locksRefused;
    for (int f = 0; f < kFiles && at.place < 0; ++f) {
        gb::MemoryTableFile &file = *fileOf(table, f);
        gb::MemoryTableFile &first = *table.files[0];
        uint64_t files = first.files.load();
        while (files < uint64_t(f + 1) && !first.files.compare_exchange_weak(files, uint64_t(f + 1))) {
        }
        for (int i = 0; i < kSlots; ++i) {
            gb::MemoryTableSlot &slot = file.processes[i];
            // Found again after each step: another's take may add a file, and its locks.
            const auto holder = [&]() -> int & { return table.holders[size_t(f)][size_t(i)]; };
            bool locked = false;
            // With locks kept, a slot whose lock any opening holds is passed over; otherwise this
            // opening takes the lock and notes it in at.locked.
            if (!lockless) {
                if (holder() >= 0)
                    continue;
                holder() = opening;
                at.locked = f * kSlots + i;
                locked = true;
            }
            const auto unlock = [&] {
                if (locked) {
                    holder() = -1;
                    at.locked = -1;
                }
            };
            uint64_t owner = slot.owner.load();
            if (owner != 0) {
                const uint64_t started = slot.started.load(), space = slot.space.load();
                const uint64_t boots[2] = {slot.boot[0].load(), slot.boot[1].load()};
                // A used slot is free only if the word has not changed: a ready word whose owner
                // is judged Ended, or a word without ready, while this opening holds the lock,
                // that was not written lockless.
                const bool free = slot.owner.load() == owner
                    && ((owner & gb::kSlotReady) ? slotOwner(opening, f, i, owner, started, space, boots) == gb::SlotOwner::Ended
                                                 : locked && !(owner & gb::kSlotLockless));
                if (!free) {
                    unlock();
                    continue;
                }
            }
            // Another taker may go between what was read and the compare-and-swap.
            mSchedule.yield();
            // Keeps the old word's bits under kTakes, steps them by kSlotPidBits + 1, masks them
            // again, and then adds the pid and, without a lock, the lockless bit.
            const uint64_t taken = ((owner & kTakes) + (gb::kSlotPidBits + 1)) & kTakes;
            const uint64_t word = taken | uint64_t(uint32_t(me.spec.pid)) | (locked ? 0 : gb::kSlotLockless);
            if (!slot.owner.compare_exchange_strong(owner, word)) {
                unlock();
                continue;
            }
            at.place = f * kSlots + i;
            system(at.process).reached(gb::MemoryPoint::TakingSlot);
            // Every figure, count, folder id and recorded start is reset; folder ids past
            // kMemoryTableFolders are dropped, and missing ones are zero.
            for (std::atomic<uint64_t> *figure : {&slot.held, &slot.kept, &slot.large, &slot.asking, &slot.taking, &slot.wanting})
                figure->store(0);
            for (std::atomic<int32_t> *count : {&slot.items, &slot.waiting, &slot.asks, &slot.takes})
                count->store(0);
            for (int k = 0; k < gb::kMemoryTableFolders; ++k)
                slot.folders[k].store(k < int(folders.size()) ? folders[size_t(k)] : 0);
            for (std::atomic<uint64_t> &started : slot.below)
                started.store(0);
            slot.process.store(me.number);
            // Start, namespace id and boot id are written only by a process that tells; otherwise
            // they stay zero, which slotOwner() and identityOwner() read as untold.
            slot.started.store(me.spec.tells ? me.started : 0);
            slot.space.store(me.spec.tells ? mSpaces[size_t(me.spec.space)].id : 0);
            uint64_t boot[2] = {};
            if (me.spec.tells)
                bootOf(me.spec.space, boot);
            slot.boot[0].store(boot[0]);
            slot.boot[1].store(boot[1]);
            slot.beat.store(0);
            at.word = word | gb::kSlotReady;
            // The ready bit is stored last, after every field is written; a lock taken stays noted
            // in at.locked until letGo().
            slot.owner.store(at.word);
            return;
        }
    }
}

void SimKernel::letGo(Opening &at, bool release)
{
    // Returns on a second call, so a process's openings can be let go by both exited() and a Slots
    // destructor.
    if (!at.open)
        return;
    at.open = false;
    if (at.table < 0)
        return;
    Table &table = *mTables[size_t(at.table)];
    // Only while it is still this opening's word (MemoryTable::~MemoryTable()): its lock goes
    // after.
    if (release && at.place >= 0) {
        uint64_t owner = at.word;
        table.files[size_t(at.place / kSlots)]->processes[at.place % kSlots].owner.compare_exchange_strong(owner, 0);
    }
    // The lock is freed whatever release says, as a descriptor's locks go with it.
    if (at.locked >= 0)
        table.holders[size_t(at.locked / kSlots)][size_t(at.locked % kSlots)] = -1;
    at.locked = -1;
}

gb::SlotOwner SimKernel::slotOwner(int opening, int file, int slot, uint64_t owner, uint64_t started, uint64_t space,
                                   const uint64_t boot[2]) const
{
    const Opening &at = mOpenings[size_t(opening)];
    const Table &table = *mTables[size_t(at.table)];
    // Out-of-range coordinates give Unknown and are never read.
    if (file < 0 || size_t(file) >= table.files.size() || slot < 0 || slot >= kSlots)
        return gb::SlotOwner::Unknown;
    // A slot of another running system, where both tell theirs: not here.
    const SimProcess &me = process(at.process);
    uint64_t mine[2] = {};
    if (me.spec.tells)
        bootOf(me.spec.space, mine);
    // Both boot ids must be told, and they must differ, before the owner is placed on another
    // machine.
    if ((boot[0] | boot[1]) != 0 && (mine[0] | mine[1]) != 0 && (boot[0] != mine[0] || boot[1] != mine[1]))
        return gb::SlotOwner::Elsewhere;
    // A lock held by another opening (its own does not stand in its way, as F_OFD_GETLK
    // tells), where the file system keeps them.
    if (!(owner & gb::kSlotLockless) && !table.locksRefused) {
        // With no holder, or only this opening holding the lock, the owner is Ended.
        const int holder = table.holders[size_t(file)][size_t(slot)];
        return holder >= 0 && holder != opening ? gb::SlotOwner::Lives : gb::SlotOwner::Ended;
    }
    return identityOwner(at.process, owner, started, space);
}

gb::SlotOwner SimKernel::identityOwner(int reader, uint64_t owner, uint64_t started, uint64_t space) const
{
    // Only a reader of the namespace the slot tells can look its pid up, on its own machine.
    const SimProcess &me = process(reader);
    // Both sides must tell the same namespace id; otherwise the pid means nothing to the reader.
    const uint64_t mine = me.spec.tells ? mSpaces[size_t(me.spec.space)].id : 0;
    if (space == 0 || mine == 0 || space != mine)
        return gb::SlotOwner::Unknown;
    // The pid is looked up among running processes in the reader's namespace; a match with another
    // start tick is a reused pid, so Ended, and no match at all is Ended too.
    const int pid = int(owner & gb::kSlotPidBits);
    for (const auto &p : mProcesses)
        if (p->figures.state == SimProcess::State::Running && pidIn(p->figures.id, me.spec.space) == pid)
            return p->figures.started == started ? gb::SlotOwner::Lives : gb::SlotOwner::Ended;
    return gb::SlotOwner::Ended;
}

} // namespace gbtest
