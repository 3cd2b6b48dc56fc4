#pragma once

#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <malloc.h>

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace gbtest {

// Forces the process's memory limit, for as long as it lives, to what the program holds now,
// as a limit of that kind counts it, plus `beside`. The process's own limit comes back when
// it goes, whatever the test did meanwhile.
class MemoryLimitFor
{
public:
    explicit MemoryLimitFor(size_t beside, gb::MemoryLimitKind kind = gb::MemoryLimitKind::Resident)
    {
        // From what the program holds with the allocator's free memory given back, as the
        // program gives it back before it refuses anything.
        malloc_trim(0);
        gb::MemoryAdmission::instance().setLimitForTests(gb::programMemory(kind) + beside, kind);
    }
    // Several limits at once, as given (MemoryAdmission::setLimitForTests()); a kind left 0
    // stays the process's own.
    explicit MemoryLimitFor(const gb::MemoryLimits &limits) { gb::MemoryAdmission::instance().setLimitForTests(limits); }
    ~MemoryLimitFor() { gb::MemoryAdmission::instance().setLimitForTests(0); }
    MemoryLimitFor(const MemoryLimitFor &) = delete;
    MemoryLimitFor &operator=(const MemoryLimitFor &) = delete;
};

// The admission's budget set to bytes for as long as it lives; the one found comes back when it
// goes.
class BudgetFor
{
public:
    explicit BudgetFor(size_t bytes) : mFound(gb::MemoryAdmission::instance().budget())
    {
        gb::MemoryAdmission::instance().setBudget(bytes);
    }
    ~BudgetFor() { gb::MemoryAdmission::instance().setBudget(mFound); }
    BudgetFor(const BudgetFor &) = delete;
    BudgetFor &operator=(const BudgetFor &) = delete;

private:
    size_t mFound;
};

// Limits of what the program holds now as each kind counts it plus `beside`, for the kinds
// given (each beside > 0), the others 0.
inline gb::MemoryLimits limitsBesideProgram(std::initializer_list<std::pair<gb::MemoryLimitKind, size_t>> beside)
{
    gb::MemoryLimits limits;
    malloc_trim(0); // as MemoryLimitFor does
    for (const auto &[kind, bytes] : beside)
        limits.of(kind) = gb::programMemory(kind) + bytes;
    return limits;
}

// A limit of 56 MB beside the program: the margin MemoryAdmission::roomAlone() keeps and
// about 40 MB for one item, so that a 6000 x 4000 picture (72 MB) cannot be made even alone
// while small ones can.
class SmallMemoryLimit : public MemoryLimitFor
{
public:
    SmallMemoryLimit() : MemoryLimitFor(size_t(56) << 20) {}
};

} // namespace gbtest
