/*
 * Gathers the image files of one folder for the explorer, then sorts and filters the list.
 * scanExplorerFolder first runs the installed scan hook, if any, and then reads the folder's
 * listing once through getFiles. It walks that listing once per mask of explorerScanMasks, so
 * matching files come out grouped in mask order. The hook lives in a shared pointer guarded by a
 * mutex, so a scan takes its own copy and keeps it even if setExplorerScanHook replaces it
 * meanwhile. sortExplorerFiles and passesExplorerFilter work on the gathered records on their own.
 */
#include "explorer/explorerfiles.h"

#include "common/filedir.h"
#include "common/shellsort.h"

#include <memory>
#include <mutex>

namespace gb {

const QStringList &explorerScanMasks()
{
    static const QStringList masks = {"*.jpg", "*.gif", "*.png", "*.tga", "*.tif", "*.pcx",
                                      "*.bmp", "*.avi", "*.emf", "*.wmf", "*.psd"};
    return masks;
}

// Only the entry's extension is lowered, so the mask extension must already be lower case. A
// three-letter mask also takes longer extensions that begin with it: "TIFF" becomes "tiff", which
// is longer than 3 and starts with "tif", so it matches. "ti" matches nothing, because equality is
// needed below four letters.
static bool extensionMatches(const QString &extension, const QString &maskExtension)
{
    const QString ext = extension.toLower();
    return ext == maskExtension || (maskExtension.size() == 3 && ext.size() > 3 && ext.startsWith(maskExtension));
}

namespace {

std::mutex gScanHookMutex;
// Held by a shared pointer so that a scan can copy it under the lock and call it after the lock is
// released.
std::shared_ptr<const std::function<void(const QString &)>> gScanHook;

} // namespace

void setExplorerScanHook(std::function<void(const QString &path)> hook)
{
    const std::lock_guard<std::mutex> lock(gScanHookMutex);
    // An empty function stores null, so later scans call nothing.
    gScanHook = hook ? std::make_shared<const std::function<void(const QString &)>>(std::move(hook)) : nullptr;
}

ExplorerFiles scanExplorerFolder(const QString &path)
{
    ExplorerFiles files;
    // An empty path returns at once: no hook call and no listing.
    if (path.isEmpty())
        return files;
    std::shared_ptr<const std::function<void(const QString &)>> hook;
    {
        const std::lock_guard<std::mutex> lock(gScanHookMutex);
        // The copy is taken under the lock but called outside it. A hook that blocks, as a test's
        // slow disk does, then never holds up setExplorerScanHook on another thread.
        hook = gScanHook;
    }
    if (hook)
        (*hook)(path);
    // One listing serves every mask: a folder of ten thousand files is read once, not eleven times.
    const FileDirEntries entries = getFiles(path + QStringLiteral("*.*"));
    for (const QString &mask : explorerScanMasks()) {
        // Drops the "*.", so "*.jpg" gives "jpg".
        const QString maskExtension = mask.mid(2);
        for (const FileDirEntry &e : entries) {
            if (!extensionMatches(e.extension, maskExtension))
                continue;
            files.push_back({path + e.name, e.name, e.size, e.attributes, e.date, e.extension});
        }
    }
    return files;
}

void sortExplorerFiles(ExplorerFiles &files, int sortBy, int sortOrder)
{
    // Sizes become doubles so that they compare as numbers. SortByName and any unknown sortBy
    // value fall to the name.
    auto keyOf = [sortBy](const ExplorerFile &f) -> SortKey {
        switch (sortBy) {
        case SortByExtension:
            return f.extension;
        case SortBySize:
            return double(f.size);
        case SortByDate:
            return f.date;
        default:
            return f.name;
        }
    };
    // Any sortOrder other than SortAscending sorts descending.
    shellSort(files, keyOf, sortOrder == SortAscending);
}

bool passesExplorerFilter(const ExplorerFile &file, const ExplorerFilter &filter)
{
    // Both sides of the include and exclude tests are upper-cased, so case is ignored. The
    // extension is lowered to meet the list's lower-case entries.
    const QString upperName = file.name.toUpper();
    if (!filter.cFilterInclude.isEmpty() && !upperName.contains(filter.cFilterInclude.toUpper()))
        return false;
    if (!filter.cFilterExclude.isEmpty() && upperName.contains(filter.cFilterExclude.toUpper()))
        return false;
    if (!filter.aFilterExt.isEmpty() && !filter.aFilterExt.contains(file.extension.toLower()))
        return false;
    // Dates compare as YYYYMMDD texts, where text order equals day order, so strict comparisons
    // keep the boundary days.
    if (filter.dFilterAfter.isValid() && file.date < date2AnsiFormat(filter.dFilterAfter))
        return false;
    if (filter.dFilterBefore.isValid() && file.date > date2AnsiFormat(filter.dFilterBefore))
        return false;
    return true;
}

} // namespace gb
