// The rule between the program's processes in one memory group (GroupView) under thousands of
// random schedules of a simulation (groupschedule.h): 2 to 8 copies of the program, each a
// batch of items of random sizes (giants that fit the group alone among them), results kept
// in order and held by questions, copies stopped, killed, started and ended at random, every
// step of the protocol between them one step of the schedule. For each schedule: nothing
// passes the limit, no copy waits for ever, nothing that fits beside the others idle is
// refused, and no memory is counted twice. A failing schedule is told by its seed, and
//   GB_SCHEDULE_SEED=<seed> test_imagememory --gtest_filter=GroupSchedules.*
// runs that one alone, each of its steps written out. GB_SCHEDULES sets how many are run
// (from GB_SCHEDULE_FROM on, 1 by default).

#include "groupschedule.h"

#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

using gbtest::GroupSchedule;

namespace {

long envNumber(const char *name, long otherwise)
{
    const char *text = std::getenv(name);
    return text && *text ? std::atol(text) : otherwise;
}

} // namespace

TEST(GroupSchedules, EveryWaitEndsNothingPassesTheLimitAndWhatFitsAloneIsMade)
{
    if (const long seed = envNumber("GB_SCHEDULE_SEED", 0)) {
        GroupSchedule schedule(uint64_t(seed), true);
        std::cout << schedule.describe() << "\n";
        const std::string failure = schedule.run();
        EXPECT_EQ(failure, "") << "seed " << seed;
        std::cout << schedule.steps() << " steps\n";
        return;
    }
    // The sanitized builds run each step far slower: fewer schedules there.
    const long count = envNumber("GB_SCHEDULES", gbtest::kSanitized ? 300 : 3000);
    const long from = envNumber("GB_SCHEDULE_FROM", 1);
    const auto start = std::chrono::steady_clock::now();
    long steps = 0, failed = 0, first[GroupSchedule::kFaults] = {}, times[GroupSchedule::kFaults] = {};
    for (long seed = from; seed < from + count; ++seed) {
        GroupSchedule schedule(uint64_t(seed), false);
        const std::string failure = schedule.run();
        steps += schedule.steps();
        for (int fault = 0; fault < GroupSchedule::kFaults; ++fault)
            if (schedule.found(GroupSchedule::Fault(fault)) && times[fault]++ == 0)
                first[fault] = seed;
        if (failure.empty())
            continue;
        if (++failed > 3) {
            std::cout << "seed " << seed << ": " << failure << "\n";
            continue;
        }
        ADD_FAILURE() << "seed " << seed << ": " << failure << "\n"
                      << schedule.describe() << "\nreplay: GB_SCHEDULE_SEED=" << seed
                      << " test_imagememory --gtest_filter=GroupSchedules.*";
    }
    std::cout << count << " schedules from seed " << from << ", " << steps << " steps in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s, "
              << failed << " failed\n";
    for (int fault = 0; fault < GroupSchedule::kFaults; ++fault)
        if (first[fault])
            std::cout << "  " << GroupSchedule::faultName(GroupSchedule::Fault(fault)) << ": " << times[fault]
                      << " schedules, the first at seed " << first[fault] << "\n";
}
