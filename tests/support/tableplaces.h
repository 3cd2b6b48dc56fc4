#pragma once

// Where the memory groups' table of a test's processes lives (memorytable.h): apart from the
// user's own, in a folder of the test's that stands for the user's home, the fallback's root
// (/tmp) and the runtime folders' root (/run/user, where the table once lived: a test makes and
// removes the user's folder there as a login and a logout do, and the table must stay put).
// Every test process uses one (testmain.cpp): the one it was handed by name (GB_TABLE_FOLDER),
// so that a test's children meet in one table, or one of its own, which its children inherit.

#include "platform/imagelib/memory/system/memorytable.h"

#include "support/testutil.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace gbtest {

constexpr const char *kTableFolderVariable = "GB_TABLE_FOLDER";

// The home, the fallback's root and the runtime root (its user's folder below it) of a table
// folder.
inline std::string tableHome(const std::string &folder)
{
    return folder + "/home";
}

inline std::string tableFallbackRoot(const std::string &folder)
{
    return folder + "/tmp";
}

inline std::string tableRuntimeRoot(const std::string &folder)
{
    return folder + "/run";
}

// The user's runtime folder of a table folder, there once the user has logged in.
inline std::string tableRuntime(const std::string &folder)
{
    return tableRuntimeRoot(folder) + "/" + std::to_string(::geteuid());
}

// A fresh table folder: a home of the user's own, where the table lives, a fallback root as
// /tmp is (anyone's, sticky), and with withRuntime the user's runtime folder (mode 0700), as
// after a login.
inline std::string tableFolder(bool withRuntime = true)
{
    const std::string folder = makeTempDir(QStringLiteral("table")).toStdString();
    ::mkdir(tableHome(folder).c_str(), 0700);
    ::mkdir(tableFallbackRoot(folder).c_str(), 0700);
    ::chmod(tableFallbackRoot(folder).c_str(), 01777);
    ::mkdir(tableRuntimeRoot(folder).c_str(), 0755);
    if (withRuntime)
        ::mkdir(tableRuntime(folder).c_str(), 0700);
    return folder;
}

// Where this process's table lives from now on.
inline void useTableFolder(const std::string &folder)
{
    gb::setMemoryTablePlaces(tableHome(folder), tableFallbackRoot(folder));
}

// The environment entry that tells a child its table's file system refuses locks, and in the
// child, the table's locks refused (setMemoryTableLocksRefused()) where it was told so.
constexpr const char *kLocksRefusedEntry = "GB_LOCKS_REFUSED=1";
inline void refuseTableLocksWhenTold()
{
    if (std::getenv("GB_LOCKS_REFUSED"))
        gb::setMemoryTableLocksRefused(true);
}

// The environment entry that hands a child a table folder.
inline std::string tableFolderEntry(const std::string &folder)
{
    return std::string(kTableFolderVariable) + "=" + folder;
}

// A slot's lock held as its owner holds it, through an open file description of its own: a
// live owner, whoever and wherever it is (memorytable.h).
class SlotLock
{
public:
    SlotLock(const std::string &path, int slot)
        : mFd(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = gb::MemoryTable::lockOffset(slot);
        lock.l_len = 1;
        mHeld = mFd >= 0 && ::fcntl(mFd, F_OFD_SETLK, &lock) == 0;
    }
    ~SlotLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    SlotLock(const SlotLock &) = delete;
    SlotLock &operator=(const SlotLock &) = delete;
    bool held() const { return mHeld; }

private:
    int mFd = -1;
    bool mHeld = false;
};

// Every slot of the first file of the table at path taken by a live process counted in folder
// that holds held bytes, as long as the locks returned are kept; none where it cannot be mapped.
inline std::vector<std::unique_ptr<SlotLock>> takeEverySlot(const std::string &path, uint64_t folder, uint64_t held)
{
    std::vector<std::unique_ptr<SlotLock>> locks;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    void *at = fd < 0 ? MAP_FAILED : ::mmap(nullptr, sizeof(gb::MemoryTable::Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fd >= 0)
        ::close(fd);
    if (at == MAP_FAILED)
        return locks;
    auto *table = static_cast<gb::MemoryTable::Table *>(at);
    for (int k = 0; k < gb::MemoryTable::kSlots; ++k) {
        gb::MemoryTable::Slot &slot = table->processes[k];
        slot.process = uint64_t(k + 1);
        slot.folders[0] = folder;
        slot.held = held;
        slot.owner = uint64_t(::getpid()) | gb::MemoryTable::kReady;
        locks.push_back(std::make_unique<SlotLock>(path, k));
    }
    ::munmap(at, sizeof(gb::MemoryTable::Table));
    return locks;
}

// In testmain: the folder handed down, or a fresh one that this process's children inherit.
inline void useTestTableFolder()
{
    const char *handed = std::getenv(kTableFolderVariable);
    const std::string folder = handed && *handed ? std::string(handed) : tableFolder();
    if (!handed || !*handed)
        ::setenv(kTableFolderVariable, folder.c_str(), 1);
    useTableFolder(folder);
}

} // namespace gbtest
