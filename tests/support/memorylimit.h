#pragma once

#include "platform/imagelib/memory/memoryadmission.h"

#include <cstddef>

namespace gbtest {

// Forces the process's memory limit, for as long as it lives, to what the program holds now
// plus 168 MB: the margin MemoryAdmission::roomAlone() keeps and about 40 MB for one item, so
// that a 6000 x 4000 picture (72 MB) cannot be made even alone while small ones can. The
// process's own limit comes back when it goes, whatever the test did meanwhile.
class SmallMemoryLimit
{
public:
    SmallMemoryLimit()
    {
        gb::MemoryAdmission::instance().setLimitForTests(gb::programMemory(gb::MemoryLimitKind::Resident)
                                                         + (size_t(168) << 20));
    }
    ~SmallMemoryLimit() { gb::MemoryAdmission::instance().setLimitForTests(0); }
    SmallMemoryLimit(const SmallMemoryLimit &) = delete;
    SmallMemoryLimit &operator=(const SmallMemoryLimit &) = delete;
};

} // namespace gbtest
