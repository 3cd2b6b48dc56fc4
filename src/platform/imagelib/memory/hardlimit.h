#pragma once

#include "platform/imagelib/memory/memorylimit.h"

#include <cstddef>

namespace gb {

// The one rule that keeps the program under the memory limits that end it or fail its
// allocations where they are passed: a control group's (whose kernel kills the whole program),
// RLIMIT_AS and RLIMIT_DATA, and those a test forces in their place. The machine's own memory
// is none of them: a machine without such a limit takes what it took before. Each limit counts
// the program in its own terms, as the admission's room does (MemoryAdmission::aloneRoom()).
//
// Two checks ask it, each before memory is taken: the admission's draw past an item's room
// (MemoryAdmission::draw()), and every large block (allocateLarge()), through which every
// picture's pixels and the codecs' large buffers go. Neither ever refuses what fits under
// every limit; where no such limit is set, both pass everything at the cost of one load.

// Set by the admission whenever it reads its limits or follows what the program holds: for
// each kind, the hard limit (0: none of that kind is set) and the room it leaves images beside
// what the program holds apart from them (what MemoryAdmission::aloneRoom() gives, in bytes).
// largeOwn: the large blocks that room already counts as the program's own (a picture a window
// keeps while nothing is in the making), which the count of every large block held must not
// take from it a second time.
void setHardMemoryLimits(const MemoryLimits &hard, const MemoryLimits &room, size_t largeOwn = 0);

// Whether images holding imagesHold bytes in all (what the admission grants) stay within the
// room every hard limit leaves them.
bool hardRoomHolds(size_t imagesHold);

// Whether the process, taking `more` bytes beyond what it holds now, stays under every hard
// limit less a margin for the allocator and the kernel. What it holds is read from the system
// (its anonymous resident pages, its mappings, its data: /proc/self/statm, a few
// microseconds), which sees what no count does. A control group counts a page only once it is
// touched, so that a block just mapped is not seen yet: under it, the large blocks images hold
// (imagesHold) count too, within the room the limit leaves them beside the rest. Without
// readProcess only that count is asked: for a block from the heap, a few hundred nanoseconds
// where a read of the system's figures takes microseconds, and far within the margin.
bool hardLimitsLeave(size_t more, size_t imagesHold, bool readProcess = true);

// Whether any hard limit is set (the checks then cost a read of /proc).
bool hardMemoryLimitsSet();

} // namespace gb
