#include "platform/imagelib/memory/memorygroups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace gb {

MemoryGroups::MemoryGroups(const MemoryGroup &group, const std::string &tablePath)
    : mLimit(group.limit)
    , mPid(int(::getpid()))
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
        mTable = MemoryTable::open(tablePath, ids);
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
    return mine() && mTable && mTable->intact();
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
    // Without a slot of its own this process is counted by none of them, and with a file of the
    // table it cannot read it counts not all of them: it leaves them all the room there is
    // (MemoryTable::counted()).
    if (!mTable->counted()) {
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
