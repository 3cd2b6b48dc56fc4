#pragma once

// Reads run where the address space is short, to show what a read asks of memory: a
// reader's own buffers or a library's, beyond what its picture needs.

#include "support/addresslimit.h"
#include "support/sanitized.h"

#include <algorithm>
#include <functional>

namespace gbtest {

// Whether an address-space limit can show anything here: a sanitizer's shadow memory does
// not fit under one.
inline bool addressRoomTells()
{
#ifdef GB_TEST_SANITIZED
    return false;
#else
    return true;
#endif
}

// Runs read in a forked child whose address space may grow by room bytes past what it maps
// when the child starts, and returns what read returned there (a reader's error code, 0..126);
// 255 when the child could not be limited or did not end by itself. Mappings that exist
// already, the free parts of the parent's heaps among them, are not counted against room.
inline int underAddressRoom(size_t room, const std::function<int()> &read)
{
    const int code = exitCodeUnderAddressLimit(room, [&] { return std::min(read(), 126); });
    return code < 0 ? 255 : code;
}

} // namespace gbtest
