#include "platform/imagelib/memory/memoryadmission.h"

#include "platform/imagelib/memory/hardlimit.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/memory/memorytable.h"
#include "platform/imagelib/memory/memorytrace.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace gb {

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// How often an ask or a take waiting for the program's other processes in its memory groups
// looks again: what they give back is seen in their table and their groups' figures, with no
// call of theirs to wake it.
constexpr auto kOtherProcessesLook = std::chrono::milliseconds(20);

// How long an ask or a block whose way only claims of other processes still being decided
// stand in (memorygroups.h) waits before it looks again: a running process decides in
// microseconds, so the first looks come soon; one that is stopped is looked at no more often
// than what waits for room looks.
std::chrono::microseconds lookAgain(int looked)
{
    return std::min<std::chrono::microseconds>(std::chrono::microseconds(500 << std::clamp(looked, 0, 6)),
                                               kOtherProcessesLook);
}

// The room of the item this thread makes (ItemRoom), while it makes one: all of it (what was
// granted, and what its draws took past it), and the part no draw holds now.
thread_local bool tItem = false;
thread_local size_t tItemRoom = 0;
thread_local size_t tItemFree = 0;
// What of that room the item's file mapped holds (noteItemFileMapped()).
thread_local size_t tItemMapped = 0;
// Whether this thread's last item was handed over (handOverItemRoom()): its draws no longer
// hold room of their own.
thread_local bool tItemHanded = false;
// Whether a take of the item this thread makes gave way to another process (itemGaveWay()).
thread_local bool tItemGaveWay = false;

// One ask waiting for room, oldest first.
struct Waiter
{
    size_t bytes = 0;
    size_t passedBy = 0; // what later asks were granted before this one
};

// Kept free beside what the program holds under a limit: the allocator's rounding, the huge
// page over-mapped while each large block is placed, the kernel's own for the pages.
constexpr size_t kRoomMargin = 16 * kMiB;

// The budget within room: chosen (0: a quarter of the room, never less than 256 MB), never
// more than the room. 256 MB, or the one chosen, where no limit is read (room unbounded).
size_t budgetWithin(size_t room, size_t chosen)
{
    if (room == std::numeric_limits<size_t>::max())
        return chosen != 0 ? chosen : 256 * kMiB;
    return std::min(room, chosen != 0 ? chosen : std::max(256 * kMiB, room / 4));
}

// The room images have under limit beside `apart`, what the program holds apart from them.
size_t roomUnder(size_t limit, size_t apart, MemoryLimitKind kind)
{
    if (limit == 0)
        return std::numeric_limits<size_t>::max();
    const size_t usable = usableMemory(limit, apart, kind);
    return usable > kRoomMargin ? usable - kRoomMargin : 0;
}

// Ends the item this thread makes, if any: its room goes back to the budget but `keep`
// bytes, which stay held as kept room, `pictures` of them in large blocks; returns what is
// kept, and in *keptPictures what of it the pictures hold.
size_t endItem(size_t keep, size_t pictures = 0, size_t *keptPictures = nullptr);

constexpr MemoryLimitKind kKinds[] = {MemoryLimitKind::Resident, MemoryLimitKind::AddressSpace, MemoryLimitKind::Data};

// What the program holds now as each limit set counts it (0 for a kind not set), and what the
// rest of its control groups hold beside it but for the items the program's other processes
// there are making (memoryGroupBeyond() alone: 0 without a limited group): a picture that
// would fit once they end waits for them rather than be refused.
struct ProgramNow
{
    size_t bytes[3] = {};
    size_t mapped = 0; // what the large blocks of images map (LargeBlocksMapped)
    size_t groupOthers = 0;
    // What the program's other processes there were granted for items that make their way
    // (otherProcessesGranted()).
    size_t othersGranted = 0;
    // What a limit of kind k counts beside the program's own.
    size_t beside(MemoryLimitKind k) const { return k == MemoryLimitKind::Resident ? groupOthers : 0; }
};

ProgramNow programNow(const MemoryLimits &limits)
{
    ProgramNow now;
    // What the large blocks map is taken off what the program holds as the largest it may
    // have been while that was read: a picture's pages found there but not among the blocks
    // (one being mapped, or let go, on another thread) would count as the program's own apart
    // from its images, and the room, which keeps the most that own part ever was while items
    // are in the making, would lose the picture's size until none is: a giant's next block, or
    // the next giant, would be refused with nothing else in flight.
    const LargeBlocksMapped mapped;
    for (const MemoryLimitKind k : kKinds)
        if (limits.of(k) != 0)
            now.bytes[int(k)] = programMemory(k);
    now.mapped = mapped.most();
    if (limits.resident != 0) {
        now.groupOthers = memoryGroupBeyond(now.bytes[int(MemoryLimitKind::Resident)], true);
        now.othersGranted = otherProcessesGranted();
    }
    return now;
}

} // namespace

struct MemoryAdmission::State
{
    State() { readLimit(); }

    // The limits the room is counted from (the process's, each kind a test forced in place of
    // its own), and the room and budget that follow from them and from what the program holds
    // now. Called with the lock held, or before the state is shared.
    void readLimit()
    {
        limits = processMemoryLimits();
        // The machine's own memory is no hard limit: only a control group's kernel kills. A
        // limit a test forces is no group's, so the program is then counted alone.
        hard = limits;
        MemoryGroup group = limitingMemoryGroup();
        if (group.limit == 0)
            hard.resident = 0;
        if (forced.resident != 0)
            group = {};
        setHardMemoryGroup(group);
        for (const MemoryLimitKind k : kKinds)
            if (forced.of(k) != 0)
                limits.of(k) = hard.of(k) = forced.of(k);
        if (limits.addressSpace != 0)
            limitArenas(MemoryLimitKind::AddressSpace);
        if (limits.data != 0)
            limitArenas(MemoryLimitKind::Data);
        std::fill(std::begin(apart), std::end(apart), 0);
        follow(programNow(limits));
    }
    // The room and the budget for what the program holds now (as each limit counts it) and
    // what of it the large blocks hold. With nothing in the making, what it holds apart from
    // the results kept is its own; otherwise its own is that less the large blocks, the
    // items' buffers, but never less than it was when nothing was in the making: a block
    // mapped but not yet touched is not resident, and room granted but not yet used is not
    // held at all.
    void follow(const ProgramNow &now)
    {
        const auto less = [](size_t a, size_t b) { return a > b ? a - b : 0; };
        // With nothing in the making, the large blocks held (a picture a window keeps) are the
        // program's own; the hard limit's count of every large block gives them back.
        if (held <= kept)
            largeOwn = less(largeBytesHeld(), kept);
        for (const MemoryLimitKind k : kKinds) {
            size_t &own = apart[int(k)];
            if (held <= kept)
                own = less(now.bytes[int(k)], kept);
            else if (k == MemoryLimitKind::Resident)
                own = std::max(own, less(less(now.bytes[int(k)], now.mapped), kept));
            // Under a limit of mappings the program's own part stays what it was when nothing
            // was in the making: what items in the making map beside their blocks (a codec's
            // buffers, what the heap keeps of them) is theirs, and counting it as the
            // program's refused a photo that fits alone because of the photos before it.
            // Every block's check reads the process as it is.
            // The rest of the group is counted as it is now, larger or smaller: it is not the
            // program's, and what it takes after this is seen by every large block's check.
            rooms.of(k) = roomUnder(limits.of(k), own + now.beside(k), k);
        }
        room = rooms.least();
        othersGranted = now.othersGranted;
        budget = budgetWithin(room, chosenBudget);
        setHardMemoryLimits(hard, MemoryLimits{rooms.resident, rooms.addressSpace, rooms.data}, largeOwn,
                            now.groupOthers);
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    MemoryLimits forced; // setLimitForTests()
    MemoryLimits limits;
    MemoryLimits hard; // the limits that kill or fail allocations (hardlimit.h)
    size_t apart[3] = {}; // what the program holds apart from its images, as follow() counts it
    size_t largeOwn = 0; // the large blocks counted in apart, as follow() last found them
    AloneRoom rooms; // aloneRoom()
    size_t room = std::numeric_limits<size_t>::max(); // rooms.least()
    size_t chosenBudget = 0; // setBudget(); 0: the room's
    size_t budget = 0;
    size_t held = 0;
    // The part of held that finished items keep for their owners (ItemRoom::keep()). An
    // owner takes its results in order, so what it keeps is let go only once the item it
    // waits for is made: an ask that waited for that room could wait for ever.
    size_t kept = 0;
    size_t mostHeld = 0; // since takePeak()
    std::deque<Waiter *> waiting;
    std::chrono::steady_clock::duration waited{}; // by every ask that had to wait, together
    size_t shortfalls = 0;
    // Items in the making (ItemRoom), and how many of them wait in a draw for the others to
    // give back room (drawPastRoom()); and the asks and blocks that look again shortly for the
    // claims of other processes to be decided (waitForOthersToDecide()).
    int items = 0;
    int drawsWaiting = 0;
    int decidesWaiting = 0;
    // Asks that wait for the program's other processes, and takes (large blocks, draws past an
    // item's room) that do, each from before the figures that decide its wait are read until it
    // has its room, gives way or is refused: published, so that no process waits on one that
    // waits on it (groupview.h).
    int asksWaiting = 0, takesWaiting = 0;
    size_t asksWanting = 0; // what those asks ask for
    // What of kept the results' pictures hold among the large blocks (ItemRoom::keep()).
    size_t keptPictures = 0;
    // What the program's other processes in its memory groups were granted and are asking for,
    // as last read (0 without a group), and the same without the asks of those with a higher
    // number (MemoryGroups::othersGranted()).
    size_t othersGranted = 0, othersDecided = 0;
    // And what of it and of their finished results stays while this process waits
    // (GroupView::Count::Later), and whether one with a lower number has a take that waits.
    size_t othersStaying = 0;
    bool othersTakeBelow = false;
    // Whether a group's other processes are counted at all (a limit that kills, and a group).
    bool besideOthers() const { return limits.resident != 0 && memoryGroupCounted(); }
    // Reads that anew, for an ask about to be decided: what the room last read found is
    // seconds old by then, and another process may have started an item since, whose grant
    // an ask granted beside it would take. Nothing is read without a group.
    void readOthers()
    {
        if (besideOthers())
            othersGranted = otherProcessesGranted(&othersDecided, &othersStaying, &othersTakeBelow);
    }

    // The rule, in one place: `already` is what was counted as going before this ask, and
    // `leave` what it must leave of the room beside all that is held. Beside the program's
    // other processes in its memory groups, all that is granted, `others` with it (what they
    // were granted and ask for), stays within the room alone (which leaves their items out):
    // one that does not fit beside theirs waits for them, holding nothing, where it would take
    // part of its room and wait for the rest while they did the same; with nothing held by
    // any of them, the first goes.
    bool fits(size_t already, size_t bytes, size_t leave, size_t others) const
    {
        return GroupView::fits({held, kept, already, bytes, leave, others, room, budget});
    }
    bool fits(size_t already, size_t bytes, size_t leave = 0) const { return fits(already, bytes, leave, othersGranted); }
    // Whether me goes now, beside `others` of the program's other processes.
    bool mayGo(const Waiter &me, size_t others) const
    {
        if (!fits(0, me.bytes, 0, others))
            return false;
        for (const Waiter *w : waiting) {
            if (w == &me)
                return true;
            if (fits(0, w->bytes) || w->passedBy >= budget)
                return false;
        }
        return true;
    }
    bool mayGo(const Waiter &me) const { return mayGo(me, othersGranted); }
    void take(size_t bytes)
    {
        held += bytes;
        mostHeld = std::max(mostHeld, held);
        share();
        traceMemory("grant", bytes);
    }
    // What the program's other processes in its memory groups count of this one
    // (shareProgramItems()), after every change of held, items or of what waits.
    void share() const
    {
        ProgramItems figures;
        figures.held = held;
        figures.kept = kept;
        figures.keptPictures = keptPictures;
        figures.mapped = mapped;
        figures.items = items;
        figures.waiting = drawsWaiting;
        figures.asks = asksWaiting;
        figures.wanting = asksWanting;
        figures.takes = takesWaiting;
        shareProgramItems(figures);
    }
    // What of held the files that items in the making mapped hold (noteItemFileMapped()).
    size_t mapped = 0;
    // Ends this thread's part of it, the lock held.
    void unmapItem() { mapped -= std::min(mapped, std::exchange(tItemMapped, 0)); }
};

namespace {

std::atomic<MemoryAdmission::State *> gState{nullptr};
// Grants of a parent's admission mean nothing in its forked child, whose admission is new.
std::atomic<unsigned> gEpoch{0};

MemoryAdmission::State &state()
{
    MemoryAdmission::State *s = gState.load(std::memory_order_acquire);
    if (s)
        return *s;
    auto *made = new MemoryAdmission::State;
    if (gState.compare_exchange_strong(s, made, std::memory_order_acq_rel))
        return *made;
    delete made;
    return *s;
}

} // namespace

namespace {

// The runs whose finished results may be let go and made again (OrderedWork::
// makeAgainWhenGivenWay()), by their tokens. Called without the admission's lock.
std::mutex gKeepersMutex;
std::vector<std::pair<int, std::function<size_t(size_t)>>> gKeepers;
int gKeeperTokens = 0;

// Where this process gives way to another of the program: the runs let go of the results they
// keep and may make again, `most` bytes of them or a little more (all by default).
void letResultsGo(size_t most = SIZE_MAX)
{
    const std::lock_guard<std::mutex> lock(gKeepersMutex);
    for (const auto &keeper : gKeepers) {
        if (most == 0)
            break;
        const size_t freed = keeper.second(most);
        most -= std::min(most, freed);
    }
}

} // namespace

int MemoryAdmission::addResultsKeeper(std::function<size_t(size_t)> letGo)
{
    const std::lock_guard<std::mutex> lock(gKeepersMutex);
    gKeepers.emplace_back(++gKeeperTokens, std::move(letGo));
    return gKeeperTokens;
}

void MemoryAdmission::removeResultsKeeper(int token)
{
    const std::lock_guard<std::mutex> lock(gKeepersMutex);
    gKeepers.erase(std::remove_if(gKeepers.begin(), gKeepers.end(), [token](const auto &k) { return k.first == token; }),
                   gKeepers.end());
}

namespace {

size_t endItem(size_t keep, size_t pictures, size_t *keptPictures)
{
    if (!tItem)
        return 0;
    tItem = false;
    const size_t room = std::exchange(tItemRoom, 0);
    tItemFree = 0;
    const size_t kept = std::min(keep, room);
    if (keptPictures)
        *keptPictures = std::min(pictures, kept);
    MemoryAdmission::State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.held -= std::min(room - kept, s.held);
        s.kept += kept;
        s.keptPictures += std::min(pictures, kept);
        --s.items;
        s.unmapItem();
        s.share();
    }
    s.changed.notify_all();
    return kept;
}

} // namespace

size_t programMemory(MemoryLimitKind kind)
{
    // The pages the memory limit cannot take back: /proc/self/status's RssAnon and RssShmem,
    // in kB. Pages of files (the libraries' code, a file mapped to be read) are the system's
    // cache, which a control group or the machine reclaims before it fails an allocation.
    if (kind == MemoryLimitKind::Resident) {
        FILE *f = std::fopen("/proc/self/status", "re");
        if (!f)
            return 0;
        char line[256];
        unsigned long long kb = 0, anon = 0, shmem = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "RssAnon: %llu", &kb) == 1)
                anon = kb;
            else if (std::sscanf(line, "RssShmem: %llu", &kb) == 1)
                shmem = kb;
        }
        std::fclose(f);
        return size_t(anon + shmem) * 1024;
    }
    // /proc/self/statm: the pages mapped, resident, shared, text, 0, and data (private
    // writable, stacks included).
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, unused = 0, data = 0;
    FILE *f = std::fopen("/proc/self/statm", "re");
    if (!f)
        return 0;
    const bool read = std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &unused, &data) == 6;
    std::fclose(f);
    if (!read)
        return 0;
    const long page = sysconf(_SC_PAGE_SIZE);
    return size_t(kind == MemoryLimitKind::AddressSpace ? size : data) * size_t(page > 0 ? page : 4096);
}

namespace {

// Whether limitArenas() kept the allocator to its one arena.
std::atomic<bool> gOneArena{false};

// What starting a thread maps: its stack, as threads are made by default, and its guard page.
size_t threadStack()
{
    size_t stack = 8 * kMiB;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        size_t size = 0;
        if (pthread_attr_getstacksize(&attr, &size) == 0 && size != 0)
            stack = size;
        pthread_attr_destroy(&attr);
    }
    return stack + size_t(std::max(4096L, sysconf(_SC_PAGE_SIZE)));
}

// The program's start, before any thread is made: the limit it was started under.
[[maybe_unused]] const bool gArenasAtStart = [] {
    for (const auto &[resource, kind] : {std::pair{RLIMIT_AS, MemoryLimitKind::AddressSpace}, std::pair{RLIMIT_DATA, MemoryLimitKind::Data}}) {
        rlimit r{};
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            limitArenas(kind);
    }
    return true;
}();

} // namespace

namespace {

// Whether a limit of mappings keeps the heap small (limitArenas()).
std::atomic<bool> gHeapKeptSmall{false};

} // namespace

void settleHeap()
{
    // Photos' buffers are megabytes each. glibc raises its threshold for taking a block
    // straight from the system to the largest one freed, after which such buffers come from
    // the heap of the thread that asked and stay there: with a heap per worker, every worker
    // would keep the peak of its own largest photo (near 400 MB over a set of 20-megapixel
    // photos on 8 cores). A fixed threshold sends buffers of 4 MB or more back to the system
    // when they are freed; the smaller ones stay in the heaps, which are not trimmed below
    // 64 MB, so that their pages are not faulted in again and again. Under a limit of
    // mappings what a heap keeps counts as long as it is mapped, and the heaps kept so held
    // 250-450 MB of a 512 MB data limit once a run's first photos were made: there only
    // blocks under 1 MB come from the one heap, and it keeps no more than 4 MB free at its top.
    const bool small = gHeapKeptSmall.load();
    mallopt(M_MMAP_THRESHOLD, small ? 1 << 20 : 4 << 20);
    mallopt(M_TRIM_THRESHOLD, small ? 4 << 20 : 64 << 20);
}

void limitArenas(MemoryLimitKind kind)
{
    if (kind == MemoryLimitKind::Resident)
        return;
    if (!gOneArena && mallopt(M_ARENA_MAX, 1) != 0)
        gOneArena = true;
    if (!gHeapKeptSmall.exchange(true))
        settleHeap();
}

size_t usableMemory(size_t limit, size_t programBytes, MemoryLimitKind kind)
{
    // Each worker thread the process may still start maps its stack, and, unless the
    // allocator is kept to one arena, an arena of its own once it allocates, reserved 64 MB
    // at a time: under a limit of mappings they take room that images cannot have. Those
    // already started are in programBytes.
    size_t program = programBytes;
    if (kind != MemoryLimitKind::Resident) {
        const int threads = imageOpThreads();
        const int toStart = threads > 1 ? std::max(0, threads - workerThreadsStarted()) : 0;
        const size_t arena = kind == MemoryLimitKind::AddressSpace && !gOneArena ? 64 * kMiB : 0;
        program += size_t(toStart) * (threadStack() + arena);
    }
    return limit > program ? limit - program : 0;
}

MemoryAdmission::MemoryAdmission() = default;

MemoryAdmission &MemoryAdmission::instance()
{
    static MemoryAdmission *one = [] {
        // A forked child has none of its parent's threads: what they held or waited for
        // would never be given back, so the child starts with an empty admission.
        pthread_atfork(nullptr, nullptr, [] {
            gState.store(nullptr);
            gEpoch.fetch_add(1);
            tItem = false;
            tItemRoom = tItemFree = tItemMapped = 0;
        });
        return new MemoryAdmission;
    }();
    return *one;
}

MemoryAdmission::Grant MemoryAdmission::admit(size_t bytes, const std::atomic<bool> *calledOff)
{
    if (bytes == 0)
        return {};
    State &s = state();
    const unsigned epoch = gEpoch.load();
    std::unique_lock<std::mutex> lock(s.mutex);
    Waiter me{bytes, 0};
    s.waiting.push_back(&me);
    const auto given = [&] { return calledOff && calledOff->load(); };
    // Beside the program's other processes in its memory groups, the ask is claimed among them
    // before it is decided against what they were granted and ask for (memorygroups.h): two
    // that asked at once would each grant beside nothing of the other's. Only work that hears
    // the call-off waits for them; the window's own ask goes by this process's rule alone.
    const bool besideOthers = calledOff && s.besideOthers();
    GroupClaim claim;
    bool claimed = false, published = false;
    if (besideOthers)
        s.readOthers();
    const auto asked = std::chrono::steady_clock::now();
    bool waited = false;
    const auto others = [&] { return besideOthers ? s.othersGranted : 0; };
    for (int looks = 0; !given();) {
        // Claimed once it would go by the figures last read, and decided by those read after
        // the claim; a claim kept from the look before was read after already.
        const bool goes = s.mayGo(me, others());
        if (goes && !besideOthers)
            break;
        if (goes && !claimed) {
            claim = GroupClaim(MemoryTable::Claim::Ask, bytes);
            claimed = true;
            s.readOthers();
        }
        if (claimed && s.mayGo(me))
            break;
        // Only the claims of processes with higher numbers in its way: they withdraw as they
        // see this one, or take their room, which the next look finds. Otherwise the claim
        // goes before it waits for room, so that no process waits on a claim of one that
        // waits in turn.
        if (claimed && s.mayGo(me, s.othersDecided)) {
            ++s.decidesWaiting;
            s.changed.wait_for(lock, lookAgain(looks++));
            --s.decidesWaiting;
            s.readOthers();
            waited = true;
            continue;
        }
        claim.withdraw();
        claimed = false;
        looks = 0;
        // The others in its way, where it would go without them: its wait for them is
        // published (what it asks for) before the figures that decide it are read. With
        // finished results kept, which their owner writes only once the item it waits for is
        // made, it waits as it stands only where it fits once all but what stays while it
        // waits has ended (groupview.h), or where no take of a process with a lower number
        // waits (only a take may wait on results kept: an ask counts them as ending); else it
        // gives way: as much of the results made ahead as keeps it from fitting so is let go,
        // the last first, to be made again.
        const bool forOthers = besideOthers && s.mayGo(me, 0) && !s.mayGo(me, s.othersGranted);
        if (forOthers && !published) {
            ++s.asksWaiting;
            s.asksWanting += bytes;
            s.share();
            published = true;
            s.readOthers();
            continue;
        }
        if (forOthers && s.kept != 0 && !s.mayGo(me, s.othersStaying) && s.othersTakeBelow) {
            const size_t after = s.held + bytes + s.othersStaying;
            const size_t excess = after > s.room ? after - s.room : 0;
            traceMemory("ask gives way", excess);
            lock.unlock();
            letResultsGo(excess);
            lock.lock();
        }
        if (!besideOthers || s.othersGranted == 0) {
            s.changed.wait(lock);
        } else {
            // What the program's other processes give back is seen in their table, with no
            // call of theirs to wake this wait.
            s.changed.wait_for(lock, kOtherProcessesLook);
            lock.unlock();
            aloneRoom();
            lock.lock();
        }
        if (besideOthers)
            s.readOthers();
        waited = true;
    }
    if (waited)
        s.waited += std::chrono::steady_clock::now() - asked;
    const auto unpublish = [&] {
        if (published) {
            --s.asksWaiting;
            s.asksWanting -= bytes;
            s.share();
        }
    };
    if (given() || !s.mayGo(me, others())) {
        unpublish();
        s.waiting.erase(std::find(s.waiting.begin(), s.waiting.end(), &me));
        // Those queued behind it may go now.
        s.changed.notify_all();
        return {};
    }
    for (auto it = s.waiting.begin(); it != s.waiting.end(); ++it) {
        if (*it == &me) {
            s.waiting.erase(it);
            break;
        }
        (*it)->passedBy += bytes;
    }
    // Held is published before the claim is withdrawn (when it goes out of scope), and its
    // wait ends with it.
    s.take(bytes);
    unpublish();
    s.changed.notify_all(); // the next in line may fit too
    return Grant(bytes, Grant::Budget, epoch);
}

MemoryAdmission::Grant MemoryAdmission::admit(size_t bytes)
{
    return admit(bytes, workCancelFlag());
}

MemoryAdmission::Grant MemoryAdmission::tryAdmit(size_t bytes, size_t leave)
{
    if (bytes == 0)
        return {};
    State &s = state();
    const unsigned epoch = gEpoch.load();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Those waiting that would go now come first; those that would not are passed, each by
    // no more than the budget.
    const auto mayGo = [&] {
        if (!s.fits(0, bytes, leave))
            return false;
        for (const Waiter *w : s.waiting)
            if (s.fits(0, w->bytes) || w->passedBy >= s.budget)
                return false;
        return true;
    };
    s.readOthers();
    if (!mayGo())
        return {};
    // Claimed among the program's other processes, then decided beside what they were granted
    // and ask for (see admit()). It never waits: in its way now, it is asked again later.
    GroupClaim claim;
    if (s.besideOthers()) {
        claim = GroupClaim(MemoryTable::Claim::Ask, bytes);
        s.readOthers();
        if (!mayGo())
            return {};
    }
    for (Waiter *w : s.waiting)
        w->passedBy += bytes;
    s.take(bytes);
    return Grant(bytes, Grant::Budget, epoch);
}

MemoryAdmission::Grant MemoryAdmission::tryAdmitWithinRoom(size_t bytes)
{
    aloneRoom();
    // A byte of the room left free beside all that is held keeps the grant within it, where
    // the first ask would otherwise go whatever its size.
    return tryAdmit(bytes, 1);
}

bool MemoryAdmission::makesItem()
{
    return tItem;
}

bool MemoryAdmission::waitForOthersToDecide(int looked)
{
    const std::atomic<bool> *calledOff = workCancelFlag();
    if (!calledOff || calledOff->load())
        return false;
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    ++s.decidesWaiting;
    s.changed.wait_for(lock, lookAgain(looked));
    --s.decidesWaiting;
    return !calledOff->load();
}

namespace {

using GiveBack = GroupView::Wait;

// Waits, the lock held, until room is given back or an item ends (or a wake()); for the
// program's other processes, until it is worth looking again. The program's other processes
// leave out what a process whose items all wait was granted: it counts again in their figures
// (published here) before its take is checked anew and claimed, as any claim comes before the
// figures that decide it (memorygroups.h).
void waitForOthers(MemoryAdmission::State &s, std::unique_lock<std::mutex> &lock, GiveBack who)
{
    ++s.drawsWaiting;
    s.share();
    traceMemory("wait", 0);
    if (who == GiveBack::OtherProcesses)
        s.changed.wait_for(lock, kOtherProcessesLook);
    else
        s.changed.wait(lock);
    --s.drawsWaiting;
    s.share();
}

// Ends a take's wait, the lock held.
void endWait(MemoryAdmission::State &s, bool &published)
{
    if (std::exchange(published, false)) {
        --s.takesWaiting;
        s.share();
    }
}

// For a take that found `room` (GroupView::Room), the lock held: whether it looks again (true),
// or is refused or gives way (false). Work that can be called off (never the window's) waits
// for the program's other processes, its wait published first: the first time, it publishes
// and looks again at once, so that the figures that decide the wait are read after it. Then
// it waits while one at least of this process's other items makes its way (does not wait so
// itself), or where room says it fits once what it may wait for has ended (groupview.h);
// else it is refused, or gives way (itemGaveWay()): its item lets go of all it holds, and the
// process's finished results are let go to be made again.
bool waitOrGiveWay(MemoryAdmission::State &s, std::unique_lock<std::mutex> &lock, BlockRoom room,
                   const std::atomic<bool> *calledOff, MemoryAdmission::TakeWait &wait)
{
    bool &published = wait.published;
    GroupView::Taker taker;
    taker.calledOff = calledOff && calledOff->load();
    taker.hearsCallOff = calledOff != nullptr;
    taker.item = tItem;
    taker.items = s.items;
    taker.waiting = s.drawsWaiting;
    const bool others = memoryGroupCounted() && s.besideOthers();
    if (taker.hearsCallOff && !taker.calledOff && !published && others) {
        ++s.takesWaiting;
        s.share();
        published = true;
        return true;
    }
    bool givesWay = false;
    const GiveBack who = GroupView::mayWait(taker, room, &givesWay);
    if (who != GiveBack::None) {
        waitForOthers(s, lock, who);
        return true;
    }
    // Not refused, nor given way, on a room read before the others let go of what they held
    // then: once more with the room read anew.
    if (others && !std::exchange(wait.roomRead, true)) {
        lock.unlock();
        MemoryAdmission::instance().aloneRoom();
        lock.lock();
        return true;
    }
    endWait(s, published);
    if (givesWay) {
        tItemGaveWay = true;
        traceMemory("gives way", 0);
    }
    return false;
}

} // namespace

void MemoryAdmission::TakeWait::end()
{
    if (!published)
        return;
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    endWait(s, published);
}

bool MemoryAdmission::drawPastBudget(size_t lacking)
{
    State &s = state();
    const std::atomic<bool> *calledOff = workCancelFlag();
    bool heapGivenBack = false;
    // Beside the program's other processes in its memory groups, claimed among them before
    // the figures that decide it are read, and taken (held, published) before the claims go
    // (memorygroups.h): as an ask, which their asks count, and as a block, which their blocks
    // count, since what the item takes of it next is often taken unchecked (a codec's own
    // buffers) and would otherwise find the room another process took on the same figure.
    // Kept while only the claims of processes with higher numbers stand in its way, as an
    // ask's and a block's are; withdrawn while it waits for room.
    GroupClaim asked, taken;
    TakeWait wait;
    for (int looks = 0;;) {
        bool beside = false;
        {
            const std::lock_guard<std::mutex> lock(s.mutex);
            beside = s.besideOthers();
        }
        if (beside && !asked) {
            asked = GroupClaim(MemoryTable::Claim::Ask, lacking);
            taken = GroupClaim(MemoryTable::Claim::Block, lacking);
        }
        // The room read anew: the program's and the rest of its group's memory move.
        if (hardMemoryLimitsSet())
            aloneRoom();
        std::unique_lock<std::mutex> lock(s.mutex);
        const size_t after = s.held + lacking;
        if (after < s.held)
            return false;
        // Alone: the item with the draw, its process's other items and finished results gone.
        const BlockRoom room = groupRoomHolds(after, tItemRoom + lacking);
        if (room == BlockRoom::Fits) {
            memoryTablePlaceReached(MemoryTablePlace::Drawing);
            s.take(lacking);
            ++s.shortfalls;
            endWait(s, wait.published);
            return true;
        }
        // Those processes withdraw as they see this claim, or take their room, which the next
        // look finds; only work that hears the call-off waits for them (never the window's).
        if (room == BlockRoom::FitsOnceOthersDecide && calledOff && !calledOff->load()) {
            ++s.decidesWaiting;
            s.changed.wait_for(lock, lookAgain(looks++));
            --s.decidesWaiting;
            continue;
        }
        looks = 0;
        asked.withdraw();
        taken.withdraw();
        if (waitOrGiveWay(s, lock, room, calledOff, wait))
            continue;
        // Not before what the allocator keeps unused has gone back, and the room been read
        // again without it.
        lock.unlock();
        if (tItemGaveWay || heapGivenBack || !giveBackFreeHeap())
            return false;
        heapGivenBack = true;
    }
}

bool MemoryAdmission::waitForOtherItems(BlockRoom room, TakeWait &wait)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    return waitOrGiveWay(s, lock, room, workCancelFlag(), wait);
}

MemoryAdmission::Grant MemoryAdmission::draw(size_t bytes)
{
    if (bytes == 0)
        return {};
    if (!tItem)
        return admit(bytes);
    const size_t own = std::min(bytes, tItemFree);
    const size_t lacking = bytes - own;
    if (lacking != 0) {
        // Taken at once or past the budget, never waited for: see ItemRoom. Past the budget
        // only while every hard limit still leaves it room, the room read anew: what the
        // kernel would kill the program for instead fails this item alone. Under a memory
        // group always so: what the item takes of it next is taken unchecked (a codec's own
        // buffers), and the budget's grant, beside the other processes' grants within the
        // room alone, counts nothing of what they may still touch.
        Grant more = memoryGroupCounted() ? Grant() : tryAdmit(lacking);
        if (!more && !drawPastBudget(lacking)) {
            traceMemory("refused draw", lacking);
            noteMemoryRefused();
            return {};
        }
        more.mBytes = 0; // now the item's
        tItemRoom += lacking;
    }
    tItemFree -= own;
    traceMemory("draw", bytes);
    return Grant(bytes, Grant::Drawn, gEpoch.load());
}

bool MemoryAdmission::Grant::tryMore(size_t bytes)
{
    if (bytes == 0)
        return true;
    MemoryAdmission &a = instance();
    if (tItem && mKind == Drawn) {
        if (tItemFree >= bytes) {
            tItemFree -= bytes;
            mBytes += bytes;
            return true;
        }
        const size_t lacking = bytes - tItemFree;
        Grant more = a.tryAdmit(lacking);
        if (!more)
            return false;
        more.mBytes = 0;
        tItemRoom += lacking;
        tItemFree = 0;
        mBytes += bytes;
        return true;
    }
    if (mBytes != 0 && mKind != Budget)
        return false;
    Grant more = a.tryAdmit(bytes);
    if (!more)
        return false;
    if (mBytes == 0)
        mEpoch = more.mEpoch;
    mKind = Budget;
    mBytes += std::exchange(more.mBytes, 0);
    return true;
}

void MemoryAdmission::Grant::reset()
{
    if (mBytes == 0)
        return;
    instance().give(std::exchange(mBytes, 0), mKind, mEpoch, std::exchange(mPictures, 0));
}

void MemoryAdmission::give(size_t bytes, Grant::Kind kind, unsigned epoch, size_t pictures)
{
    if (epoch != gEpoch.load())
        return;
    // Within an item, what a draw gives back stays the item's: its picture, the script's
    // copies and the encoder live in that room next. Anything else goes back to the budget.
    if (kind == Grant::Drawn && tItemHanded && !tItem)
        return;
    if (kind == Grant::Drawn && tItem) {
        const size_t own = std::min(bytes, tItemRoom - tItemFree);
        tItemFree += own;
        bytes -= own;
    }
    if (bytes == 0)
        return;
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.held -= std::min(bytes, s.held);
        if (kind == Grant::Kept) {
            s.kept -= std::min(bytes, s.kept);
            s.keptPictures -= std::min(pictures, s.keptPictures);
        }
        // Kept room let go the wrong way still leaves nothing counted as kept that is not held.
        s.kept = std::min(s.kept, s.held);
        s.keptPictures = std::min(s.keptPictures, s.kept);
        s.share();
    }
    s.changed.notify_all();
}

MemoryAdmission::ItemRoom::ItemRoom(Grant room)
{
    // What an item before it on this thread left behind goes back first.
    endItem(0);
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.items;
        s.share();
    }
    tItem = true;
    tItemHanded = false;
    tItemGaveWay = false;
    tItemRoom = tItemFree = std::exchange(room.mBytes, 0);
}

MemoryAdmission::ItemRoom::~ItemRoom()
{
    if (mActive)
        keep(0);
}

MemoryAdmission::Grant MemoryAdmission::ItemRoom::keep(size_t bytes, size_t pictures)
{
    if (!mActive)
        return {};
    mActive = false;
    size_t keptPictures = 0;
    const size_t kept = endItem(bytes, pictures, &keptPictures);
    return Grant(kept, Grant::Kept, gEpoch.load(), keptPictures);
}

size_t MemoryAdmission::ItemRoom::drawn() const
{
    return mActive && tItem ? tItemRoom - tItemFree : 0;
}

MemoryAdmission::Grant MemoryAdmission::handOverItemRoom(size_t holds)
{
    if (!tItem) {
        // Nothing was counted for it to hand over: what it holds is in use already, so it
        // is counted at once, past the budget if it must, never waited for.
        if (holds == 0)
            return {};
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.take(holds);
        return Grant(holds, Grant::Budget, gEpoch.load());
    }
    tItem = false;
    tItemHanded = true;
    tItemFree = 0;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        --s.items;
        s.unmapItem();
        s.share();
    }
    // A draw waiting for this item's room waits no longer for the item itself.
    state().changed.notify_all();
    return Grant(std::exchange(tItemRoom, 0), Grant::Budget, gEpoch.load());
}

bool MemoryAdmission::itemGaveWay()
{
    return tItemGaveWay;
}

bool MemoryAdmission::waitForTurn(size_t bytes, const std::atomic<bool> *calledOff)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    bool published = false;
    const auto unpublish = [&] {
        if (std::exchange(published, false)) {
            --s.asksWaiting;
            s.asksWanting -= bytes;
            s.share();
        }
    };
    while (!(calledOff && calledOff->load())) {
        if (!published) {
            ++s.asksWaiting;
            s.asksWanting += bytes;
            s.share();
            published = true;
        }
        if (!memoryGroupCounted() || !otherProcessesWaitBelow()) {
            unpublish();
            return true;
        }
        if (otherProcessesTakeBelow()) {
            lock.unlock();
            letResultsGo();
            lock.lock();
        }
        ++s.decidesWaiting;
        s.changed.wait_for(lock, kOtherProcessesLook);
        --s.decidesWaiting;
    }
    unpublish();
    return false;
}

void MemoryAdmission::noteItemFileMapped(size_t bytes)
{
    if (!tItem || bytes == 0)
        return;
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Never more of its room than the item was granted.
    const size_t more = std::min(bytes, tItemRoom - std::min(tItemRoom, tItemMapped));
    tItemMapped += more;
    s.mapped += more;
    s.share();
}

void MemoryAdmission::wake()
{
    State &s = state();
    // Taken and let go, so that a waiter that read its flag before it was set is in its wait
    // by now and hears the call.
    { std::lock_guard<std::mutex> lock(s.mutex); }
    s.changed.notify_all();
}

bool MemoryAdmission::wouldAdmit(size_t already, size_t bytes, size_t leave) const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.fits(already, bytes, leave);
}

void MemoryAdmission::setBudget(size_t bytes)
{
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.chosenBudget = bytes;
        s.budget = budgetWithin(s.room, bytes);
    }
    s.changed.notify_all();
}

size_t MemoryAdmission::budget() const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.budget;
}

size_t MemoryAdmission::defaultBudget()
{
    const MemoryLimits limits = processMemoryLimits();
    const ProgramNow now = programNow(limits);
    size_t room = SIZE_MAX;
    for (const MemoryLimitKind k : kKinds)
        room = std::min(room, roomUnder(limits.of(k), (now.bytes[int(k)] > now.mapped ? now.bytes[int(k)] - now.mapped : 0) + now.beside(k), k));
    return budgetWithin(room, 0);
}

MemoryAdmission::AloneRoom MemoryAdmission::aloneRoom() const
{
    State &s = state();
    MemoryLimits limits;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        limits = s.limits;
    }
    // Read before the lock: reading what the program holds takes a read of /proc.
    const ProgramNow now = programNow(limits);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.follow(now);
    s.changed.notify_all(); // a budget that grew may let a waiter go
    return s.rooms;
}

bool MemoryAdmission::AloneRoom::fits(const MemoryCost &cost) const
{
    for (const MemoryLimitKind k : kKinds)
        if (cost.under(k) > of(k))
            return false;
    return true;
}

bool MemoryAdmission::fitsAlone(const MemoryCost &cost) const
{
    // What the allocator keeps unused goes back before anything is refused.
    if (aloneRoom().fits(cost) || (giveBackFreeHeap() && aloneRoom().fits(cost)))
        return true;
    traceMemory("too large", cost.bytes);
    return false;
}

size_t MemoryAdmission::roomAlone() const
{
    return aloneRoom().least();
}

void MemoryAdmission::setLimitForTests(const MemoryLimits &limits)
{
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.forced = limits;
        s.readLimit();
    }
    s.changed.notify_all();
}

void MemoryAdmission::setLimitForTests(size_t bytes, MemoryLimitKind kind)
{
    MemoryLimits limits;
    limits.of(kind) = bytes;
    setLimitForTests(limits);
}

size_t MemoryAdmission::held() const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.held;
}

size_t MemoryAdmission::kept() const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.kept;
}

int MemoryAdmission::waiting() const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return int(s.waiting.size()) + s.drawsWaiting + s.decidesWaiting;
}

size_t MemoryAdmission::takePeak()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(s.mostHeld, s.held);
}

double MemoryAdmission::waitedSeconds() const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::chrono::duration<double>(s.waited).count();
}

size_t MemoryAdmission::shortfalls() const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.shortfalls;
}

} // namespace gb
