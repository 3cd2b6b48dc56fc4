#include "platform/imagelib/memory/memorygroups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace gb {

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

GroupView::Others MemoryGroups::others(const Folder &folder) const
{
    GroupView::Others others;
    if (!mine() || !mTable)
        return others;
    // No process holds more of a folder than its limit: what a slot says past it is no one's.
    others = GroupView::gather(mTable->others(folder.id, folder.limit));
    // Without a slot of its own (no table could be had, every file is full, or it was cut) this
    // process is counted by none of them: what it was granted and has not touched would be
    // theirs to take. So it takes room only once it is the first copy of the program in these
    // groups to have started (ProgramCopies, programcopies.h) and no process of the table counts
    // in them; until then every take of its work waits, as for their items making their way
    // (all they hold ends, none of it stays), hearing Abort (its window's takes are refused),
    // and the room alone leaves all they hold out, so that nothing that fits the groups alone
    // is refused for them. The first goes as though alone, since those after it take nothing.
    // It ends: the first waits for none of them, each other one only for those that started
    // before it, and the table's processes, which cannot see it, never for it.
    if (!mTable->seen()) {
        if (others.beside || !mCopies.first()) {
            others = GroupView::Others{};
            others.beside = others.makeTheirWay = true;
            others.untouched = others.untouchedDecided = folder.limit;
            others.granted = others.grantedDecided = folder.limit;
            others.inItems = others.inItemsEnding = SIZE_MAX;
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

GroupView MemoryGroups::view(size_t own, Count order) const
{
    GroupView view;
    for (const Folder &folder : mFolders) {
        GroupView::Folder read;
        read.limit = folder.limit;
        read.above = folder.limit > mLimit ? folder.limit - mLimit : 0;
        read.others = others(folder);
        // v1's whole file is under a kilobyte, v2's a few; what is asked for comes first in both.
        char text[8192];
        const ssize_t got = folder.stat >= 0 ? ::pread(folder.stat, text, sizeof text - 1, 0) : -1;
        read.read = got > 0;
        if (read.read) {
            text[got] = '\0';
            const size_t held = memoryGroupHeld(text, folder.v2);
            read.rest = held > own ? held - own : 0;
        }
        if (order == Count::Alone)
            read.others = GroupView::around(read.others, others(folder));
        view.add(read);
    }
    return view;
}

size_t MemoryGroups::beyond(size_t own, Count count, bool *othersBeside, size_t *decided) const
{
    const GroupView groups = view(own, count);
    if (othersBeside)
        *othersBeside = groups.othersBeside();
    if (decided)
        *decided = groups.beyond(GroupView::Count::Decided);
    return groups.beyond(count == Count::Now ? GroupView::Count::Now : GroupView::Count::Alone);
}

bool MemoryGroups::othersMakeTheirWay() const
{
    return view(0).othersMakeTheirWay();
}

bool MemoryGroups::othersWaitBelow() const
{
    return view(0).othersWaitBelow();
}

bool MemoryGroups::othersTakeBelow() const
{
    return view(0).othersTakeBelow();
}

size_t MemoryGroups::othersGranted(size_t *decided, size_t *staying, bool *takeBelow) const
{
    const GroupView groups = view(0);
    if (decided)
        *decided = groups.granted(GroupView::Count::Decided);
    if (staying)
        *staying = groups.granted(GroupView::Count::Later);
    if (takeBelow)
        *takeBelow = groups.othersTakeBelow();
    return groups.granted();
}

void MemoryGroups::share(size_t held, size_t kept, int items, int waiting, int asks, size_t wanting, int takes) const
{
    if (mTable)
        mTable->share(held, kept, items, waiting, asks, wanting, takes);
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
