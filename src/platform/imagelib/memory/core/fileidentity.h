#pragma once

#include <cstdint>
#include <string>

namespace gb {

// Which file a count was made of: the path it was opened by, and the file found there then,
// as its device, inode, size, modification time and change time tell it. The file a path names
// may be replaced (a rename over it), rewritten or only touched between the count of an item
// and its decode; a decode that opens the path again compares what it finds with this, and
// counts the item again when it differs (CountedItem). The change time is the one a writer
// cannot set: one that writes other bytes and puts the modification time back still moves it.
// Empty (no path) where nothing was counted from a file.
struct FileIdentity
{
    std::string path;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    int64_t changedSeconds = 0, changedNanoseconds = 0;

    bool known() const { return !path.empty(); }
    // The same file, unchanged: the same inode of the same device, of the same size,
    // modification time and change time. The path is not compared.
    bool sameFile(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
            && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
    }
};

} // namespace gb
