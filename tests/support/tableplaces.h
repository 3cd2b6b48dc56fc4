#pragma once

// Where the memory groups' table of a test's processes lives (memorytable.h): apart from the
// user's own, in a folder of the test's that stands for the system's runtime root and the
// user's home. Every test process uses one (testmain.cpp): the one it was handed by name
// (GB_TABLE_FOLDER), so that a test's children meet in one table, or one of its own, which its
// children inherit.

#include "platform/imagelib/memory/memorytable.h"

#include "support/testutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace gbtest {

constexpr const char *kTableFolderVariable = "GB_TABLE_FOLDER";

// The runtime root (its user's folder below it) and the home of a table folder.
inline std::string tableRuntimeRoot(const std::string &folder)
{
    return folder + "/run";
}

inline std::string tableHome(const std::string &folder)
{
    return folder + "/home";
}

// A fresh table folder: a home of the user's own, and with withRuntime a runtime folder of the
// user's own (mode 0700) where the table then lives; without it, the table lives in the home.
inline std::string tableFolder(bool withRuntime = true)
{
    const std::string folder = makeTempDir(QStringLiteral("table")).toStdString();
    ::mkdir(tableHome(folder).c_str(), 0700);
    ::mkdir(tableRuntimeRoot(folder).c_str(), 0755);
    if (withRuntime)
        ::mkdir((tableRuntimeRoot(folder) + "/" + std::to_string(::geteuid())).c_str(), 0700);
    return folder;
}

// Where this process's table lives from now on.
inline void useTableFolder(const std::string &folder)
{
    gb::setMemoryTablePlaces(tableRuntimeRoot(folder), tableHome(folder));
}

// The environment entry that hands a child a table folder.
inline std::string tableFolderEntry(const std::string &folder)
{
    return std::string(kTableFolderVariable) + "=" + folder;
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
