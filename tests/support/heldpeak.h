#pragma once

#include "platform/imagelib/memory/largememory.h"

#include <malloc.h>

#include <cstddef>
#include <functional>

namespace gbtest {

// What work holds at its most, past what the process held before: resident, as a memory limit
// counts it (0 where the system does not let the peak start again), and in the image layer's
// large blocks at once (the file's bytes, the pictures, a JPEG's coefficients).
struct HeldPeak
{
    size_t resident = 0;
    size_t large = 0;
};

inline HeldPeak heldPeakOf(const std::function<void()> &work)
{
    const size_t largeBefore = gb::largeBytesHeld();
    gb::takeLargeBytesPeak();
    // The heaps give their free pages back first, so that what the work takes again counts.
    malloc_trim(0);
    gb::takeResidentPeak();
    work();
    const size_t resident = gb::takeResidentPeak();
    return {resident, gb::takeLargeBytesPeak() - largeBefore};
}

} // namespace gbtest
