/*
 * Builds a core over its system, handing itself to its three parts.
 */
#include "platform/imagelib/memory/core/memorycore.h"

namespace gb {

// Members start in declaration order: each part may reach only earlier ones.
MemoryCore::MemoryCore(MemorySystem &system)
    : system(system)
    , hard(*this)
    , large(*this)
    , admission(*this)
{
}

MemoryCore::~MemoryCore() = default;

} // namespace gb
