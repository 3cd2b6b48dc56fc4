/*
 * Marks the mapped pages under bytes for random access until end() sets them back to normal. The
 * range is widened to whole pages, and a failed madvise leaves nothing to undo.
 */
#include "platform/imagelib/codecs/pagesastouched.h"

#include "platform/imagelib/memory/largememory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace gb {

PagesAsTouched::PagesAsTouched(ByteSpan bytes)
{
    if (!bytes.data || !imageFileMapped(bytes.size))
        return;
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = uintptr_t(bytes.data) & ~(page - 1);
    const uintptr_t end = (uintptr_t(bytes.data) + bytes.size + page - 1) & ~(page - 1);
    if (::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_RANDOM) != 0)
        return;
    mBegin = reinterpret_cast<void *>(begin);
    mLength = end - begin;
}

void PagesAsTouched::end()
{
    if (mBegin)
        ::madvise(mBegin, mLength, MADV_NORMAL);
    // Cleared so the destructor's call after an explicit end() does nothing.
    mBegin = nullptr;
}

} // namespace gb
