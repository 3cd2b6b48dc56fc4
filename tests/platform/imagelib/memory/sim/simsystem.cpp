/*
 * Serves as the memory core's system for one simulated process, over SimSchedule and SimKernel.
 * Locks and waits go to SimMutex and SimCondition, so each take or wait is a schedule step. Reads
 * of the process's own figures and of its groups pass through reached(), which runs the kernel's
 * point hook and may yield. Memory is handed out as bare addresses from ranges of the process's
 * own, kept in maps and charged to or uncharged from the kernel's figure of the process. A misuse
 * calls fail(), which names the process and ends the run.
 */
#include "simsystem.h"

#include <algorithm>

namespace gbtest {

namespace {

constexpr uintptr_t kHugePage = uintptr_t(1) << 21;
// Where the addresses of each process's blocks start: far from each other's, and from anything
// mapped, so that a touch faults and a block given to the wrong process is told apart.
constexpr uintptr_t kBlocksFrom = uintptr_t(0x2000) << 32;
// Each process gets 2^38 bytes of addresses: large blocks from the start of its span, small ones
// from its middle.
constexpr uintptr_t kProcessSpan = uintptr_t(1) << 38;

// Assumes to > 0. For example, roundUp(20, 16) is 32 and roundUp(32, 16) stays 32.
uintptr_t roundUp(uintptr_t value, uintptr_t to)
{
    return (value + to - 1) / to * to;
}

// What the process reads of its limited groups.
class Readings final : public gb::GroupReadings
{
public:
    Readings(SimSystem &system, gb::MemoryGroup group, std::unique_ptr<gb::SharedSlots> slots)
        : mSystem(system)
        , mGroup(std::move(group))
        , mSlots(std::move(slots))
    {
    }
    // Stops the beat only where keepBeating() started one.
    ~Readings() override
    {
        if (mBeat >= 0)
            mSystem.kernel().stopBeating(mBeat);
    }

    // A folder index past the group's limited folders is false with no step. Otherwise the kernel
    // is told of the read, and a step falls before the stat is taken.
    bool held(size_t folder, size_t &bytes) override
    {
        if (folder >= mGroup.limited.size())
            return false;
        mSystem.reached(gb::MemoryPoint::StatRead);
        mSystem.kernel().readingStat(mSystem, folder);
        return mSystem.kernel().stat(mGroup.limited[folder].folder, bytes);
    }
    gb::SharedSlots &table() override { return *mSlots; }
    std::vector<gb::ProgramCopy> copies() override
    {
        // A walk of the folders' lists: a step, as another may start or end meanwhile.
        mSystem.reached(gb::MemoryPoint::OwnRead);
        return mSystem.kernel().copies(mSystem.process(), mGroup);
    }
    bool lives(const gb::ProgramCopy &copy) override
    {
        mSystem.reached(gb::MemoryPoint::OwnRead);
        return mSystem.kernel().copyLives(copy);
    }
    // Only the first call registers a beat; later calls are ignored.
    void keepBeating(std::chrono::microseconds every, std::function<void()> beat) override
    {
        if (mBeat < 0)
            mBeat = mSystem.kernel().keepBeating(mSystem.process(), every, std::move(beat));
    }

private:
    SimSystem &mSystem;
    const gb::MemoryGroup mGroup;
    std::unique_ptr<gb::SharedSlots> mSlots;
    int mBeat = -1;
};

} // namespace

// Example: process 1's large blocks start at kBlocksFrom + 2^38 and its small ones at kBlocksFrom
// + 2^38 + 2^37, which keeps the two kinds and the processes apart.
SimSystem::SimSystem(SimKernel &kernel, int process)
    : mKernel(kernel)
    , mSchedule(kernel.schedule())
    , mProcess(process)
    , mLock(mSchedule, "the core's lock of " + kernel.process(process).spec.name)
    , mKeepers(mSchedule, "the keepers' lock of " + kernel.process(process).spec.name)
    , mLarge(mSchedule, "the large blocks' lock of " + kernel.process(process).spec.name)
    , mChanged(mSchedule)
    , mNextLarge(kBlocksFrom + uintptr_t(process) * kProcessSpan)
    , mNextSmall(kBlocksFrom + uintptr_t(process) * kProcessSpan + kProcessSpan / 2)
{
}

SimSystem::~SimSystem() = default;

const std::string &SimSystem::name() const
{
    return mKernel.process(mProcess).spec.name;
}

void SimSystem::fail(const std::string &what)
{
    mSchedule.fail(name() + ": " + what);
}

int SimSystem::spawn(std::function<void()> body, std::string name)
{
    return mSchedule.spawn(mKernel.process(mProcess).group, std::move(body), std::move(name));
}

// With fiber -1 the running fiber is used, and outside any fiber that is key -1. operator[] makes
// the entry when none exists.
void SimSystem::setCallOff(const std::atomic<bool> *flag, int fiber)
{
    mFibers[fiber < 0 ? mSchedule.fiber() : fiber].callOff = flag;
}

gb::MemoryThread &SimSystem::threadOf(int fiber)
{
    return mFibers[fiber].thread;
}

// Uses find() rather than operator[], so asking adds no entry; a fiber never set hears null.
const std::atomic<bool> *SimSystem::callOff()
{
    const auto at = mFibers.find(mSchedule.fiber());
    return at != mFibers.end() ? at->second.callOff : nullptr;
}

// Example: 500 µs gives 1 step, 501 µs gives (501 + 499) / 500 = 2, and 1 µs gives 1. Zero or
// negative gives 0, which SimCondition takes as no bound.
long SimSystem::steps(std::chrono::microseconds most)
{
    // Whole steps, rounded up: a wait of a microsecond still lets the others go.
    if (most.count() <= 0)
        return 0;
    return long((most + SimSchedule::kStep - std::chrono::microseconds(1)) / SimSchedule::kStep);
}

// Needs the core's lock held, since the condition lets mLock go and takes it again.
void SimSystem::wait(std::chrono::microseconds most)
{
    mChanged.wait(mLock, steps(most));
}

// Each lock gets a mutex and condition of its own, unrelated to the core's lock.
std::unique_ptr<gb::MemorySystem::Lock> SimSystem::newLock()
{
    class Lock final : public gb::MemorySystem::Lock
    {
    public:
        explicit Lock(SimSchedule &schedule)
            : mMutex(schedule, "a run's lock")
            , mChanged(schedule)
        {
        }
        void lock() override { mMutex.lock(); }
        void unlock() override { mMutex.unlock(); }
        void wait(std::chrono::microseconds most) override { mChanged.wait(mMutex, steps(most)); }
        void notifyAll() override { mChanged.notifyAll(); }

    private:
        SimMutex mMutex;
        SimCondition mChanged;
    };
    return std::make_unique<Lock>(mSchedule);
}

// The clock's steps taken from steady_clock's epoch. Example: step 40 is 40 × 500 µs = 20 ms.
std::chrono::steady_clock::time_point SimSystem::now()
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(SimSchedule::kStep * mSchedule.now()));
}

// Outside any fiber nothing happens, not even the kernel's hook. The hook runs before the yield,
// and the yield comes only for points the kernel marks as steps.
void SimSystem::reached(gb::MemoryPoint point)
{
    if (mSchedule.fiber() < 0)
        return;
    if (mSchedule.trace() == SimSchedule::Trace::Picks)
        mSchedule.note("%s: at %s", name().c_str(), pointName(point));
    mKernel.reachedPoint(*this, point);
    if (mKernel.steps(point))
        mSchedule.yield();
}

// The figure is read before the step, so by the time it is returned others may have changed it.
gb::MemoryLimits SimSystem::limits()
{
    gb::MemoryLimits limits;
    limits.resident = mKernel.groupOf(mProcess).limit;
    reached(gb::MemoryPoint::OwnRead);
    return limits;
}

gb::MemoryGroup SimSystem::group()
{
    gb::MemoryGroup group = mKernel.groupOf(mProcess);
    reached(gb::MemoryPoint::OwnRead);
    return group;
}

size_t SimSystem::programMemory(gb::MemoryLimitKind kind)
{
    // Only resident memory is charged here; any other kind reads 0.
    const size_t held = kind == gb::MemoryLimitKind::Resident ? mKernel.process(mProcess).charge : 0;
    reached(gb::MemoryPoint::OwnRead);
    return held;
}

bool SimSystem::processHolds(size_t held[3])
{
    held[0] = mKernel.process(mProcess).charge;
    held[1] = held[2] = 0;
    reached(gb::MemoryPoint::OwnRead);
    return true;
}

// Program memory at or above the limit leaves 0 rather than wrapping.
size_t SimSystem::usableMemory(size_t limit, size_t program, gb::MemoryLimitKind)
{
    return limit > program ? limit - program : 0;
}

// True only where the process's group has a limit.
bool SimSystem::giveBackFreeHeap()
{
    return mKernel.groupOf(mProcess).limit != 0;
}

// An empty path means the process's own table.
std::unique_ptr<gb::GroupReadings> SimSystem::openGroups(const gb::MemoryGroup &group, const std::string &tablePath)
{
    // The user's table is the one the process finds; another is named by its path.
    const int table = tablePath.empty() ? mKernel.process(mProcess).spec.table : mKernel.tableNamed(tablePath);
    std::vector<uint64_t> folders;
    // Only the first kMemoryTableFolders folders get slot ids.
    for (const gb::LimitedFolder &limited : group.limited)
        if (folders.size() < size_t(gb::kMemoryTableFolders))
            folders.push_back(gb::memoryFolderId(limited.folder));
    return std::make_unique<Readings>(*this, group, mKernel.openTable(mProcess, table, folders));
}

// A refused map returns null and records nothing. Example: with mNextLarge at an aligned B, a 3
// MiB block goes at B and the next one at B + 4 MiB + 2 MiB, a gap page apart. Mapping alone
// charges nothing.
void *SimSystem::mapLarge(size_t length)
{
    if (mRefuseMaps)
        return nullptr;
    const uintptr_t at = roundUp(mNextLarge, kHugePage);
    mNextLarge = at + roundUp(length, kHugePage) + kHugePage;
    mBlocks[at] = {length, 0};
    mSchedule.note("%s: maps %zu MB at %#lx", name().c_str(), length >> 20, (unsigned long)at);
    return reinterpret_cast<void *>(at);
}

void SimSystem::chargeLarge(void *at, size_t part)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(at);
    // upper_bound followed by a step back finds the block starting at or before the address. The
    // part must end inside it, and the block's total charge must stay within its length.
    auto block = mBlocks.upper_bound(address);
    if (block == mBlocks.begin() || address + part > (--block)->first + block->second.length
        || block->second.charged + part > block->second.length) {
        fail("charges " + std::to_string(part) + " bytes at " + std::to_string(address) + ", past its large blocks");
        return;
    }
    block->second.charged += part;
    mKernel.charge(mProcess, part);
    // The step falls after the kernel is charged, so hooks see the new figure.
    reached(gb::MemoryPoint::Charged);
}

void SimSystem::unmapLarge(void *at, size_t length)
{
    // Needs the exact start and length given by mapLarge(). Uncharges only what was charged.
    const auto block = mBlocks.find(reinterpret_cast<uintptr_t>(at));
    if (block == mBlocks.end() || block->second.length != length) {
        fail("lets go of " + std::to_string(length) + " bytes at " + std::to_string(uintptr_t(at))
             + ", no large block of its");
        return;
    }
    mKernel.uncharge(mProcess, block->second.charged);
    mBlocks.erase(block);
}

void *SimSystem::allocateSmall(size_t bytes)
{
    const uintptr_t at = mNextSmall;
    // Addresses advance by whole 16-byte units, and zero bytes still takes 16, so each block has
    // an address of its own. Example: 20 bytes advances by 32.
    mNextSmall += roundUp(std::max<size_t>(bytes, 1), 16);
    mSmall[at] = bytes;
    // Charged at once with the size asked, not the rounded one, and with no step.
    mKernel.charge(mProcess, bytes);
    return reinterpret_cast<void *>(at);
}

void SimSystem::freeSmall(void *block)
{
    // A null block is ignored, as free() does.
    if (!block)
        return;
    const auto at = mSmall.find(reinterpret_cast<uintptr_t>(block));
    if (at == mSmall.end()) {
        fail("frees " + std::to_string(uintptr_t(block)) + ", no small block of its");
        return;
    }
    mKernel.uncharge(mProcess, at->second);
    mSmall.erase(at);
}

size_t SimSystem::largeMapped() const
{
    size_t sum = 0;
    for (const auto &[at, block] : mBlocks)
        sum += block.length;
    return sum;
}

size_t SimSystem::largeCharged() const
{
    size_t sum = 0;
    for (const auto &[at, block] : mBlocks)
        sum += block.charged;
    return sum;
}

size_t SimSystem::smallHeld() const
{
    size_t sum = 0;
    for (const auto &[at, bytes] : mSmall)
        sum += bytes;
    return sum;
}

void SimSystem::trace(const char *event, size_t bytes, const char *more)
{
    mSchedule.note("%s: %s %zu MB%s%s", name().c_str(), event, bytes >> 20, more ? " " : "", more ? more : "");
}

void SimSystem::tracePublished(size_t held, size_t kept, int items, int waiting)
{
    mSchedule.note("%s: published held %zu MB, kept %zu MB, %d items, %d waiting", name().c_str(), held >> 20,
                   kept >> 20, items, waiting);
}

void SimSystem::tracePublishedLarge(size_t large)
{
    mSchedule.note("%s: published large %zu MB", name().c_str(), large >> 20);
}

const char *SimSystem::pointName(gb::MemoryPoint point)
{
    // Ties the table to the last enumerator, so a new point fails to build until it is named here.
    static_assert(int(gb::MemoryPoint::Refused) == 13, "a point added takes its name here");
    static const char *const names[] = {"TakingSlot", "Asking",  "Taking",   "Leaving", "Drawing", "Granting", "Published",
                                        "Withdrawn",  "SlotRead", "StatRead", "OwnRead", "Charged", "Looked",   "Refused"};
    return names[int(point)];
}

} // namespace gbtest
