#include "platform/imagelib/memory/memorygroups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace gb {

namespace {

// What another process of the program may take unchecked while its items are in the making,
// beyond what it was granted: what its heaps keep of freed blocks, the libraries' small
// allocations, its threads' stacks as they grow. Left free beside each, as the margin of a
// check leaves room for the process's own.
constexpr size_t kUncheckedMargin = size_t(32) << 20;

// Sums of figures read from the table, each bounded by a folder's limit, never wrap.
size_t plus(size_t a, size_t b)
{
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

size_t less(size_t a, size_t b)
{
    return a > b ? a - b : 0;
}

} // namespace

MemoryGroups::MemoryGroups(const MemoryGroup &group, const std::string &tablePath)
    : mLimit(group.limit)
    , mPid(int(::getpid()))
    , mCopies(group.limited.empty() ? std::string() : group.limited.back().folder)
{
    std::vector<uint64_t> ids;
    for (const LimitedFolder &limited : group.limited) {
        Folder folder{limited.folder, limited.limit, limited.v2,
                      ::open((limited.folder + "/memory.stat").c_str(), O_RDONLY | O_CLOEXEC),
                      MemoryTable::folderId(limited.folder)};
        ids.push_back(folder.id);
        mFolders.push_back(std::move(folder));
    }
    // Without the table, or past the folders a slot names, a folder is still counted, by what
    // the kernel sees alone.
    if (!ids.empty()) {
        ids.resize(std::min(ids.size(), size_t(MemoryTable::kFolders)));
        mTable = tablePath.empty() ? MemoryTable::openTheUsers(ids) : MemoryTable::open(tablePath, ids);
        if (!mTable)
            mTable = MemoryTable::without();
    }
}

MemoryGroups::~MemoryGroups()
{
    for (Folder &folder : mFolders)
        if (folder.stat >= 0)
            ::close(folder.stat);
}

bool MemoryGroups::mine() const
{
    return mPid == int(::getpid());
}

bool MemoryGroups::shared() const
{
    return mine() && mTable && mTable->seen();
}

bool MemoryGroups::same(const MemoryGroup &group) const
{
    return mine()
        && std::equal(mFolders.begin(), mFolders.end(), group.limited.begin(), group.limited.end(),
                      [](const Folder &a, const LimitedFolder &b) {
                          return a.path == b.folder && a.limit == b.limit && a.v2 == b.v2;
                      });
}

MemoryGroups::Counted MemoryGroups::counted(const OtherSlot &slot, bool claims)
{
    const size_t asking = claims ? slot.asking : 0, taking = claims ? slot.taking : 0;
    // What a process whose items all wait was granted is not touched while they wait: they
    // wait for the others, and take it, each block checked, once there is room. An ask of
    // its granted starts an item, which may then touch all it was granted, the ask with it.
    const bool goes = slot.items == 0 || slot.waiting < slot.items || asking != 0;
    const size_t grant = goes ? plus(less(slot.held, slot.large), asking) : 0;
    const size_t margin = goes && (slot.items > 0 || asking != 0) ? kUncheckedMargin : 0;
    Counted counted;
    // Its blocks being taken are in what it may touch where its grant covers them (charged,
    // a block leaves the grant untouched as it enters memory.stat); the rest is not yet in
    // memory.stat, and counts beside it until it is. A draw past an item's room, claimed as
    // an ask and as a block, so counts as the grant it adds.
    counted.untouched = plus(std::max(grant, taking), margin);
    // All it was granted for items not yet ended (its finished results' room left out, let go
    // as its owner writes them), its asks with it, and its blocks past that grant, which the
    // room counts among the rest of the groups once they are charged.
    counted.granted = plus(plus(slot.held - slot.kept, asking), less(taking, grant));
    return counted;
}

MemoryGroups::Others MemoryGroups::others(const Folder &folder) const
{
    Others others;
    if (!mine() || !mTable)
        return others;
    // No process holds more of a folder than its limit: what a slot says past it is no one's.
    for (const OtherSlot &slot : mTable->others(folder.id, folder.limit)) {
        others.beside = true;
        if (slot.held == 0 && slot.items == 0 && slot.asking == 0 && slot.taking == 0)
            continue;
        // Every claim counted as taken; and, for what this process may wait for, without
        // those of processes with higher numbers, which decide after it.
        const bool higher = slot.higher;
        const Counted now = counted(slot, true), decided = counted(slot, !higher);
        others.untouched = plus(others.untouched, now.untouched);
        others.untouchedDecided = plus(others.untouchedDecided, decided.untouched);
        others.granted = plus(others.granted, now.granted);
        others.grantedDecided = plus(others.grantedDecided, decided.granted);
        // All it was granted, touched or not, its finished results kept among it (let go as
        // its owner writes them): the room alone may count a little more than is free once
        // they end, never less, and every take is checked against the groups now.
        others.inItems = plus(others.inItems, slot.held);
        if (slot.waiting < slot.items)
            others.makeTheirWay = true;
        else if (slot.items > 0)
            (higher ? others.giveWay : others.waitBelow) = true;
        // Nothing of it waits: its finished results are written and let go, its claims
        // decided, a grant outside any item (a window's decode) ended.
        else if (slot.held != 0 || slot.asking != 0 || slot.taking != 0)
            others.endOnTheirOwn = true;
    }
    // Without a slot of its own (no table could be had, every file is full, or it was cut) this
    // process is counted by none of them: what it was granted and has not touched would be
    // theirs to take. So it takes room only once it is the first copy of the program in these
    // groups to have started (ProgramCopies, programcopies.h) and no process of the table counts
    // in them; until then every take of its work waits, as for their items making their way,
    // hearing Abort (its window's takes are refused), and the room alone leaves all they hold
    // out, so that nothing that fits the groups alone is refused for them. The first goes as
    // though alone, since those after it take nothing. It ends: the first waits for none of
    // them, each other one only for those that started before it, and the table's processes,
    // which cannot see it, never for it.
    if (!mTable->seen()) {
        if (others.beside || !mCopies.first()) {
            others.beside = others.makeTheirWay = true;
            others.untouched = others.untouchedDecided = folder.limit;
            others.granted = others.grantedDecided = folder.limit;
            others.inItems = SIZE_MAX;
        }
    }
    // With a file of the table it cannot read it counts not all of them: it leaves them all the
    // room there is (MemoryTable::counted()).
    else if (!mTable->counted()) {
        others.beside = true;
        others.untouched = others.untouchedDecided = folder.limit;
    }
    return others;
}

size_t MemoryGroups::beyond(size_t own, Count count, bool *othersBeside, size_t *decided) const
{
    size_t most = 0, mostDecided = 0;
    if (othersBeside)
        *othersBeside = false;
    for (const Folder &folder : mFolders) {
        if (folder.stat < 0)
            continue;
        // Now: the table before memory.stat, so that a block whose claim is gone by then is
        // charged by then. Alone: memory.stat first, so that what the others' items give back
        // between the two reads is left out of the table's count too (never too few).
        Others program;
        if (count == Count::Now)
            program = others(folder);
        // v1's whole file is under a kilobyte, v2's a few; what is asked for comes first in both.
        char text[8192];
        const ssize_t got = ::pread(folder.stat, text, sizeof text - 1, 0);
        if (got <= 0)
            continue;
        text[got] = '\0';
        if (count == Count::Alone)
            program = others(folder);
        const size_t rest = less(memoryGroupHeld(text, folder.v2), own);
        if (othersBeside)
            *othersBeside = *othersBeside || program.beside;
        const size_t above = less(folder.limit, mLimit);
        const auto counted = [&](size_t untouched) {
            return less(count == Count::Now ? plus(rest, untouched) : less(rest, program.inItems), above);
        };
        most = std::max(most, counted(program.untouched));
        mostDecided = std::max(mostDecided, counted(program.untouchedDecided));
    }
    if (decided)
        *decided = mostDecided;
    return most;
}

bool MemoryGroups::othersMakeTheirWay() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [this](const Folder &folder) { return others(folder).makeTheirWay; });
}

bool MemoryGroups::othersMayGiveBack() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [this](const Folder &folder) {
        const Others program = others(folder);
        return program.makeTheirWay || program.giveWay || program.endOnTheirOwn;
    });
}

bool MemoryGroups::othersWaitOnThis() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [this](const Folder &folder) { return others(folder).waitBelow; });
}

size_t MemoryGroups::othersGranted(size_t *decided) const
{
    size_t most = 0, mostDecided = 0;
    for (const Folder &folder : mFolders) {
        const Others program = others(folder);
        most = std::max(most, program.granted);
        mostDecided = std::max(mostDecided, program.grantedDecided);
    }
    if (decided)
        *decided = mostDecided;
    return most;
}

void MemoryGroups::share(size_t held, size_t kept, int items, int waiting) const
{
    if (mTable)
        mTable->share(held, kept, items, waiting);
}

void MemoryGroups::shareLarge(size_t large) const
{
    if (mTable)
        mTable->shareLarge(large);
}

void MemoryGroups::claim(MemoryTable::Claim kind, size_t bytes) const
{
    if (mTable)
        mTable->claim(kind, bytes);
}

void MemoryGroups::withdraw(MemoryTable::Claim kind, size_t bytes) const
{
    if (mTable)
        mTable->withdraw(kind, bytes);
}

} // namespace gb
