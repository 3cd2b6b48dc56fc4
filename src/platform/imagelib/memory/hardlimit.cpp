#include "platform/imagelib/memory/hardlimit.h"

#include "platform/imagelib/memory/memorygroups.h"
#include "platform/imagelib/memory/memorytrace.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace gb {

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// Left free under a hard limit beside all the program holds: the allocator's rounding, the
// huge page over-mapped while a large block is placed, the kernel's own for the pages, and
// the small allocations of the libraries, which fail where nobody hears it.
constexpr size_t kHardMargin = 16 * kMiB;

constexpr MemoryLimitKind kKinds[] = {MemoryLimitKind::Resident, MemoryLimitKind::AddressSpace, MemoryLimitKind::Data};

std::atomic<bool> gSet{false};
std::atomic<size_t> gLimit[3] = {}; // 0: none of that kind
std::atomic<size_t> gRoom[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
std::atomic<size_t> gLargeOwn{0};
std::atomic<size_t> gGroupOthers{0};
// What the admission has granted for items in the making (its results kept left out, and what
// their files mapped hold of it), as it last shared it under a memory group
// (shareProgramItems()).
std::atomic<size_t> gItemsGranted{0};
// What its finished results keep, and what of that their pictures hold among the large blocks
// (shareProgramItems()); and what the large blocks held as last shared (shareLargeHeld()).
std::atomic<size_t> gItemsKept{0}, gKeptPictures{0}, gLargeShared{0};
// Orders the publications of what the large blocks hold, from either side.
std::mutex gLargeMutex;

// The limited control groups over the process, their memory.stat files kept open as statm is;
// none: the process is counted alone. Replaced when the folders or their limits change, read
// and replaced under the lock; gGroupCounted tells without the lock whether any is counted. A
// forked child finds the lock free: it is held across the fork.
std::mutex gGroupMutex;
std::shared_ptr<const MemoryGroups> gGroups;
std::atomic<bool> gGroupCounted{false};
[[maybe_unused]] const int gGroupForks = pthread_atfork([] { gGroupMutex.lock(); }, [] { gGroupMutex.unlock(); },
                                                        [] { gGroupMutex.unlock(); });

// /proc/self/statm, opened once: an open took most of a read's time. A forked child opens its
// own, since the one it inherits tells of its parent.
std::atomic<int> gStatm{-1};

void openStatm()
{
    const int old = gStatm.exchange(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    if (old >= 0)
        ::close(old);
}

int statm()
{
    [[maybe_unused]] static const bool opened = [] {
        openStatm();
        pthread_atfork(nullptr, nullptr, openStatm);
        return true;
    }();
    return gStatm.load(std::memory_order_acquire);
}

// What the process holds now, in each limit's terms, from /proc/self/statm: its pages mapped,
// resident and shared (the resident pages of files and shared memory), text, 0, and data
// (private writable, stacks included). The anonymous resident pages are those a control group
// cannot take back. Read with plain calls: this runs on every large allocation under a limit.
bool processHolds(size_t held[3])
{
    const int fd = statm();
    if (fd < 0)
        return false;
    char text[160];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return false;
    text[got] = '\0';
    unsigned long long field[6] = {};
    char *at = text;
    for (unsigned long long &f : field) {
        char *end = nullptr;
        f = std::strtoull(at, &end, 10);
        if (end == at)
            return false;
        at = end;
    }
    static const size_t page = [] {
        const long size = sysconf(_SC_PAGE_SIZE);
        return size_t(size > 0 ? size : 4096);
    }();
    held[int(MemoryLimitKind::Resident)] = size_t(field[1] > field[2] ? field[1] - field[2] : 0) * page;
    held[int(MemoryLimitKind::AddressSpace)] = size_t(field[0]) * page;
    held[int(MemoryLimitKind::Data)] = size_t(field[5]) * page;
    return true;
}

} // namespace

void setHardMemoryGroup(const MemoryGroup &group)
{
    std::shared_ptr<const MemoryGroups> old;
    std::lock_guard<std::mutex> lock(gGroupMutex);
    if (group.limit == 0 ? !gGroups : gGroups && gGroups->same(group))
        return;
    // The groups let go, their files closed, once the last check that holds them ends.
    old = std::exchange(gGroups, group.limit == 0 ? nullptr : std::make_shared<const MemoryGroups>(group));
    gGroupCounted.store(group.limit != 0, std::memory_order_release);
}

bool memoryGroupCounted()
{
    return gGroupCounted.load(std::memory_order_relaxed);
}

namespace {

// The groups counted now, or none.
std::shared_ptr<const MemoryGroups> countedGroups()
{
    if (!gGroupCounted.load(std::memory_order_acquire))
        return nullptr;
    std::lock_guard<std::mutex> lock(gGroupMutex);
    return gGroups;
}

} // namespace

size_t memoryGroupBeyond(size_t own, bool alone, bool *othersBeside, size_t *decided)
{
    if (othersBeside)
        *othersBeside = false;
    if (decided)
        *decided = 0;
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups ? groups->beyond(own, alone ? MemoryGroups::Count::Alone : MemoryGroups::Count::Now, othersBeside, decided)
                  : 0;
}

bool otherProcessesMakeTheirWay()
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersMakeTheirWay();
}

bool otherProcessesWaitBelow()
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersWaitBelow();
}

bool otherProcessesTakeBelow()
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersTakeBelow();
}

size_t otherProcessesGranted(size_t *decided, size_t *staying, bool *takeBelow)
{
    if (decided)
        *decided = 0;
    if (staying)
        *staying = 0;
    if (takeBelow)
        *takeBelow = false;
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups ? groups->othersGranted(decided, staying, takeBelow) : 0;
}

namespace {

// What the large blocks hold less the results' pictures, which count once, as touched.
void publishLarge(const MemoryGroups &groups)
{
    const std::lock_guard<std::mutex> lock(gLargeMutex);
    const size_t large = gLargeShared.load(std::memory_order_relaxed);
    const size_t pictures = gKeptPictures.load(std::memory_order_relaxed);
    groups.shareLarge(large > pictures ? large - pictures : 0);
    if (memoryTraced())
        memorytrace::publishedLarge(large);
}

} // namespace

void shareProgramItems(const ProgramItems &items)
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    if (!groups)
        return;
    const size_t granted = items.held - std::min(items.held, items.kept);
    gItemsGranted.store(granted - std::min(granted, items.mapped), std::memory_order_relaxed);
    gItemsKept.store(items.kept, std::memory_order_relaxed);
    // What its items may still touch (their grant less their blocks) reads no less than on
    // either side: pictures kept come off the blocks before their room leaves the grant, and
    // go back on after their room has left the results.
    const bool morePictures = items.keptPictures > gKeptPictures.exchange(items.keptPictures);
    if (morePictures)
        publishLarge(*groups);
    groups->share(items.held, items.kept, items.items, items.waiting, items.asks, items.wanting, items.takes);
    if (!morePictures)
        publishLarge(*groups);
    if (memoryTraced())
        memorytrace::published(items.held, items.kept, items.items, items.waiting);
}

void shareLargeHeld(size_t large)
{
    gLargeShared.store(large, std::memory_order_relaxed);
    if (const std::shared_ptr<const MemoryGroups> groups = countedGroups())
        publishLarge(*groups);
}

GroupClaim::GroupClaim(MemoryTable::Claim kind, size_t bytes)
    : mGroups(countedGroups())
    , mKind(kind)
    , mBytes(bytes)
{
    // The claim stays with the groups it was made in, should they be replaced meanwhile.
    if (mGroups)
        mGroups->claim(kind, bytes);
}

GroupClaim::GroupClaim(GroupClaim &&other) noexcept
    : mGroups(std::move(other.mGroups))
    , mKind(other.mKind)
    , mBytes(other.mBytes)
{
}

GroupClaim &GroupClaim::operator=(GroupClaim &&other) noexcept
{
    if (this != &other) {
        withdraw();
        mGroups = std::move(other.mGroups);
        mKind = other.mKind;
        mBytes = other.mBytes;
    }
    return *this;
}

void GroupClaim::withdraw()
{
    if (const std::shared_ptr<const MemoryGroups> groups = std::exchange(mGroups, nullptr))
        groups->withdraw(mKind, std::exchange(mBytes, 0));
}

void GroupClaim::withdraw(size_t bytes)
{
    bytes = std::min(bytes, mBytes);
    if (mGroups && bytes != 0) {
        mGroups->withdraw(mKind, bytes);
        mBytes -= bytes;
    }
}

void setHardMemoryLimits(const MemoryLimits &hard, const MemoryLimits &room, size_t largeOwn, size_t groupOthers)
{
    gLargeOwn.store(largeOwn, std::memory_order_relaxed);
    gGroupOthers.store(groupOthers, std::memory_order_relaxed);
    for (const MemoryLimitKind k : kKinds) {
        gLimit[int(k)].store(hard.of(k), std::memory_order_relaxed);
        gRoom[int(k)].store(hard.of(k) != 0 ? room.of(k) : SIZE_MAX, std::memory_order_relaxed);
    }
    gSet.store(hard.resident != 0 || hard.addressSpace != 0 || hard.data != 0, std::memory_order_release);
}

bool hardMemoryLimitsSet()
{
    return gSet.load(std::memory_order_acquire);
}

bool hardRoomHolds(size_t imagesHold)
{
    if (!hardMemoryLimitsSet())
        return true;
    for (const MemoryLimitKind k : kKinds)
        if (imagesHold > gRoom[int(k)].load(std::memory_order_relaxed))
            return false;
    return true;
}

bool giveBackFreeHeap()
{
    if (!hardMemoryLimitsSet())
        return false;
    malloc_trim(0);
    return true;
}

namespace {

// The groups as they stand now beside the process holding `own` (its resident pages): read
// after the process's own, so that pages the process touches between the two reads count as
// others' (never too few; its shared memory, which statm does not tell apart, counts so too).
// Empty without a group.
GroupView groupView(size_t own)
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups ? groups->view(own) : GroupView();
}

// The block as the process stands: held[] in each kind's terms.
GroupView::Block blockOf(const size_t held[3], size_t more, size_t imagesHold, size_t counted, size_t roomWithOwn)
{
    GroupView::Block block;
    for (const MemoryLimitKind k : kKinds) {
        block.limit[int(k)] = gLimit[int(k)].load(std::memory_order_relaxed);
        block.held[int(k)] = held[int(k)];
    }
    block.more = more;
    block.imagesHold = imagesHold;
    block.pictures = gKeptPictures.load(std::memory_order_relaxed);
    block.kept = gItemsKept.load(std::memory_order_relaxed);
    block.granted = gItemsGranted.load(std::memory_order_relaxed);
    block.counted = counted;
    block.roomWithOwn = roomWithOwn;
    block.before = gGroupOthers.load(std::memory_order_relaxed);
    block.margin = kHardMargin;
    return block;
}

// hardLimitsRoom() as the process stands now. imagesHold: the large blocks held.
BlockRoom processLeaves(size_t more, size_t imagesHold, size_t counted, size_t roomWithOwn)
{
    size_t held[3] = {};
    // What cannot be read refuses nothing: the counted room still holds.
    if (!processHolds(held))
        return BlockRoom::Fits;
    GroupView view;
    if (gLimit[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed) != 0)
        view = groupView(held[int(MemoryLimitKind::Resident)]);
    const GroupView::Block block = blockOf(held, more, imagesHold, counted, roomWithOwn);
    const BlockRoom room = view.block(block);
    if (memoryTraced() && block.limit[0] != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "own %zu others %zu before %zu granted %zu beside %d room %d",
                      held[0] >> 10, view.beyond(GroupView::Count::Now) >> 10, block.before >> 10,
                      block.granted >> 10, int(view.othersBeside()), int(room));
        traceMemory("check", more, text);
    }
    return room;
}

} // namespace

bool hardLimitsLeave(size_t more, size_t imagesHold, bool readProcess)
{
    return hardLimitsRoom(more, imagesHold, readProcess) == BlockRoom::Fits;
}

BlockRoom hardLimitsRoom(size_t more, size_t imagesHold, bool readProcess)
{
    if (!hardMemoryLimitsSet())
        return BlockRoom::Fits;
    // Every large block held is counted here, those the room already took as the program's own
    // among them: they are given back to the room, not counted twice.
    const size_t counted = imagesHold + more;
    const size_t room = gRoom[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed);
    const size_t own = gLargeOwn.load(std::memory_order_relaxed);
    const size_t roomWithOwn = room > SIZE_MAX - own ? SIZE_MAX : room + own;
    if (counted < more || counted > roomWithOwn)
        return BlockRoom::Lacks;
    if (!readProcess)
        return BlockRoom::Fits;
    // What the allocator keeps unused is given back before the block waits or is refused.
    const BlockRoom found = processLeaves(more, imagesHold, counted, roomWithOwn);
    if (found == BlockRoom::Fits || found == BlockRoom::FitsOnceOthersDecide || !giveBackFreeHeap())
        return found;
    return processLeaves(more, imagesHold, counted, roomWithOwn);
}

BlockRoom groupRoomHolds(size_t imagesHold, size_t alone)
{
    const bool fits = hardRoomHolds(imagesHold);
    if (!memoryGroupCounted() || gLimit[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed) == 0)
        return fits ? BlockRoom::Fits : BlockRoom::Lacks;
    // Past the room of a limit that is no group's, nothing another process gives back helps.
    const size_t room = gRoom[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed);
    if (!fits && imagesHold <= room)
        return BlockRoom::Lacks;
    size_t held[3] = {};
    if (!processHolds(held))
        return fits ? BlockRoom::Fits : BlockRoom::Lacks;
    return groupView(held[int(MemoryLimitKind::Resident)])
        .draw(imagesHold, alone, room, gGroupOthers.load(std::memory_order_relaxed));
}

} // namespace gb
