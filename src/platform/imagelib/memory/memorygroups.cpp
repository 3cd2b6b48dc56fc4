#include "platform/imagelib/memory/memorygroups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace gb {

MemoryGroups::MemoryGroups(const MemoryGroup &group)
    : mLimit(group.limit)
{
    for (const LimitedFolder &limited : group.limited)
        mFolders.push_back({limited.folder, limited.limit, limited.v2,
                            ::open((limited.folder + "/memory.stat").c_str(), O_RDONLY | O_CLOEXEC)});
}

MemoryGroups::~MemoryGroups()
{
    for (const Folder &folder : mFolders)
        if (folder.stat >= 0)
            ::close(folder.stat);
}

bool MemoryGroups::same(const MemoryGroup &group) const
{
    return std::equal(mFolders.begin(), mFolders.end(), group.limited.begin(), group.limited.end(),
                      [](const Folder &a, const LimitedFolder &b) {
                          return a.path == b.folder && a.limit == b.limit && a.v2 == b.v2;
                      });
}

size_t MemoryGroups::beyond(size_t own) const
{
    size_t most = 0;
    for (const Folder &folder : mFolders) {
        if (folder.stat < 0)
            continue;
        // v1's whole file is under a kilobyte, v2's a few; what is asked for comes first in both.
        char text[8192];
        const ssize_t got = ::pread(folder.stat, text, sizeof text - 1, 0);
        if (got <= 0)
            continue;
        text[got] = '\0';
        const size_t held = memoryGroupHeld(text, folder.v2);
        const size_t others = held > own ? held - own : 0;
        const size_t above = folder.limit - std::min(folder.limit, mLimit);
        most = std::max(most, others > above ? others - above : 0);
    }
    return most;
}

} // namespace gb
