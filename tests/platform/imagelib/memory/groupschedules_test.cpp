// The rule between the program's processes in one memory group, as the program's own memory core
// decides it, under thousands of random schedules of a simulation (groupschedule.h): 2 to 8
// copies of the program, each a batch of items of random sizes (giants that fit the group alone
// among them), results kept in order and held by questions, copies stopped, started and ended
// at random, on tables with and without locks, in pid namespaces of their own, with another
// table or none, in folders below the group, beside memory of the group's that comes and goes;
// every step of every copy's core one step of the schedule. For each schedule: nothing passes
// the limit, no copy waits for ever, nothing that fits beside the others idle is refused, and no
// memory is counted twice; every item the owner reaches was made or refused. Kills end waits,
// which would hide one that never ends: they are drawn in schedules of their own, as are stops
// far longer than any wait, at a wait its copy has published or wherever it stands, beside an
// item made for longer than a copy that does not beat is taken to be stopped. A failing
// schedule is told by its seed, and
//   GB_SCHEDULE_SEED=<seed> [GB_SCHEDULE_KILLS=1 | GB_SCHEDULE_HELD=1 [GB_SCHEDULE_CHARGING=1] | GB_SCHEDULE_LATE=1]
//       test_imagememory --gtest_filter=GroupSchedules.*
// runs that one alone, each of its steps written out. GB_SCHEDULES sets how many are run (from
// GB_SCHEDULE_FROM on, 1 by default).

#include "groupschedule.h"

#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <vector>

using gbtest::GroupSchedule;
using Mode = GroupSchedule::Mode;

namespace {

long envNumber(const char *name, long otherwise)
{
    const char *text = std::getenv(name);
    return text && *text ? std::atol(text) : otherwise;
}

// What the schedules may draw (GroupSchedule::Setup), as GB_SCHEDULE_SETUPS gives it.
unsigned setups()
{
    return unsigned(envNumber("GB_SCHEDULE_SETUPS", GroupSchedule::kEverySetup));
}

// Seeds past the range CI runs whose schedules broke the rule as it stood before a mend, each
// the first to find it in a longer search: run every time as well, so that the rule never goes
// back. 19893: a take decided on a reading of the room older than its last wait; 3689: a verdict
// on what the others' work leaves made on the table read once, before memory.stat; 5682: a draw
// past an item's room granted by the budget alone under a memory group; 4217: an ask past its
// room even alone, with results kept that a lower-numbered copy's ask counts as ending, kept
// them while it waited to be decided after that copy; 15629: an item that fitted only once its
// own process's results were let go gave way and was made again, the results still kept, for
// ever; 9928: copies of two pid namespaces neither sees each counted the other as deciding
// first; 47427: a block past its item's room missed by the draws of the process's other items
// while its pages were charged; 20407, 31324, 6186, 11814, 48925: a block checked beside what
// the process's other items were granted and had not touched counted it only beside other
// copies; 30733: a draw and a block past their rooms checked at once on two threads each
// missed the other; 124, 23492: items of one process each waiting for another of them that
// looked again between two waits; 4930: a block refused on its process's figures as they stood
// before it waited for the lock, another of its items having ended meanwhile; 165653: a count
// refused on a reading in which the process's own block, charged between its reading of itself
// and of the group, counted as another's; 79216: a draw refused on a room counted beside a giant
// of a copy it cannot know of, which the groups as read then no longer held; 124462: a count
// refused on the most the process's own part had been while its items were in the making, a
// decoder's buffers touched between two reads counted in it; 188308: an item waiting its turn
// behind a lower copy's ask kept its results, which that ask waited to see go; 234842: a count
// refused as the others were idle by the member list read after memory.stat, which still held
// the work of a copy that had ended between them; 313943: a block refused beside a process's
// own part counted with a decoder's buffers drawn while it was read; 208667, 139746: an item
// that gave way, made again at once, making its way each time its process's other items that
// waited for it looked; 351940: an ask past the room alone kept its results, unpublished, while
// a take of a copy with a higher number waited for them to end; 362675: copies ordered by start
// where both slots tell it and by pid where one does not, which went round over three; 253262:
// an ask with results kept, lacking none of the room beside what stays but the groups as they
// stood, let none of them go to the take below that waited on them; 552855, 633310: two items
// of one process, each needing most of the room, gave way to each other by turns, each taking
// the other's giving way for the end it waited for; 760060, 917024: an ask granted beside a
// decoder's block past its item's room, which neither the room nor the grants counted, and drawn
// on past the limit; 832128, 857980: a count refused on the reading another thread of its copy
// began after its own, judged as if only the copy's last reads stood; 81992, 343915: a block
// checked just before its copy was stopped and charged after, while a copy that could not count
// its claim (no shared table, no pid in its view) took the room; 129083: blocks given up, once
// held, wherever the others' grants left no room now, and asked for again by turns for ever;
// 191209: the group's own memory grown into the room of a copy's ask granted before its item was
// made, which its threads did not show yet.
constexpr long kFoundSeeds[] = {3689,   5682,   19893,  4217,   15629,  9928,   47427,  20407,  31324,
                                6186,   11814,  48925,  30733,  124,    23492,  4930,   165653, 79216,
                                124462, 188308, 234842, 313943, 208667, 139746, 351940, 362675, 253262,
                                552855, 633310, 760060, 917024, 832128, 857980, 81992,  343915, 129083,
                                191209};
// And with kills: 8509, a copy killed in a pid namespace below another's, on a table without
// locks, whose slot held its grants for ever; 13039, a copy alone in its folder past the
// folder's limit by 1 MB; 25676, an item that gave way to its process's other items asked again
// at once, took its room back before they could use it, and gave way again until it was made
// again no more; 5434, a copy killed with its item in the making on a table without locks, by a
// copy that cannot look its pid up, whose work was waited for for ever; 14497, as 8509 once
// such work is no longer waited for: its grants counted for ever, and a picture refused;
// 546721, as 14497 where the copy's two threads opened its groups at once and the groups kept
// were not those that had seen the killed copy in the member lists; 755149, a block refused as
// taken alone, on a reading of the room around memory.stat between whose two reads of the
// table a copy at work ended, its memory still in the charge read.
constexpr long kFoundKilledSeeds[] = {8509, 13039, 25676, 5434, 14497, 546721, 755149};
// And with held stops: 63164, a copy stopped for 6 s between the verdict on its ask and its
// grant, whose claim the others counted for nothing once it was known stopped and whose grant,
// on a reading made before the stop, then stood beside what they took meanwhile; 607840, a
// count refused on a reading during which another item of its copy drew its decoder's buffers
// and touched them, counted as the rest of the groups'; 51685, an ask that did not fit beside a
// stopped copy published its wait whenever another copy's item was in the making, on a room
// alone that counted that item's untouched grant as free, and that copy's item gave way to it
// as often as it was made again; 17569, an item that gave way beside a stopped copy's work
// waited for the stop's end though the rest of the groups had let go of what it lacked; 132129,
// such an item kept its copy's finished results while it waited, and another copy's item, which
// counted them as ending, gave way to them until the cap of makes again; 158328, the items of a
// copy that each gave way beside a stopped copy while the others were in the making waited for
// the stop's end once none was, though one fitted alone; 161720, asks and turns
// that had found no room beside a stopped copy stayed unpublished after the stop had ended, their
// results kept, and a take of another copy waited on those results for ever; 217294, 918941: an
// ask that did not fit beside a stopped copy waited unpublished with its copy's finished results
// kept, another copy's ask that fitted once they went waited published on them for the whole
// stop, and a third copy's small ask waited behind it (918941 again, once copies started only
// into room no copy had reserved: an item that gave way beside a stopped copy on figures that
// counted another item of its copy, which had given way just before, waited for the stop's end
// for room that item had let go); 585148, 342680: an item's picture taken past its room as
// though its decoder's buffers, drawn before it, were room the picture would hold again, so that
// the groups passed their limit by what those buffers held.
constexpr long kFoundHeldSeeds[] = {63164,  607840, 51685,  17569,  132129, 158328,
                                    161720, 217294, 918941, 585148, 342680};
// And with buffers touched after the picture: 8107, 23171, a block counted within its item's
// room beside buffers its decoder had drawn and not yet touched, as though the room would hold
// them again, the groups past their limit once they were filled; 905971: a block let go, its
// room given back to its item before its pages had gone, which nothing counted meanwhile.
constexpr long kFoundLateSeeds[] = {8107, 23171, 905971};
// And with a copy stopped as it charges a block: 4186, 5009, the rest of a block charged as its
// copy went on from a stop long enough for the others to count its claim for nothing, without a
// look at what they had taken meanwhile; 4645: a copy alone drew past two items' rooms on
// figures that no longer counted a picture a third had let go, whose pages were still there.
constexpr long kFoundChargingSeeds[] = {4186, 5009, 4645};

// The sets of schedules drawn apart (each a setup of its own), how a replay asks for each, and
// what each has found before.
struct ScheduleSet
{
    unsigned setup;
    const char *replay;
    const char *told;
    std::span<const long> found;
};
const ScheduleSet kScheduleSets[] = {
    {GroupSchedule::TouchLate, "GB_SCHEDULE_LATE", ", buffers touched late", kFoundLateSeeds},
    {GroupSchedule::StopsCharging, "GB_SCHEDULE_CHARGING", ", stopped as it charges a block", kFoundChargingSeeds},
};

// Runs `count` schedules (fewer in the sanitized builds, whose every step is far slower), and
// the seeds found before, and fails for each that broke a property, the first few told with
// what they were made of.
void runSchedules(Mode mode, long count, unsigned drawn = setups())
{
    const bool kills = mode == Mode::Kills;
    const ScheduleSet *set = nullptr;
    for (const ScheduleSet &s : kScheduleSets)
        if (drawn & s.setup)
            set = &s;
    if (const long seed = envNumber("GB_SCHEDULE_SEED", 0)) {
        const Mode asked = envNumber("GB_SCHEDULE_KILLS", 0)  ? Mode::Kills
                           : envNumber("GB_SCHEDULE_HELD", 0) ? Mode::HeldStop
                                                              : Mode::Plain;
        bool other = asked != mode;
        for (const ScheduleSet &s : kScheduleSets)
            other = other || (set == &s) != (envNumber(s.replay, 0) != 0);
        if (other)
            GTEST_SKIP() << "the seed is replayed by the test of the other kind";
        GroupSchedule schedule(uint64_t(seed), mode, true, drawn);
        std::cout << schedule.describe() << "\n";
        const std::string failure = schedule.run();
        EXPECT_EQ(failure, "") << "seed " << seed;
        std::cout << schedule.steps() << " steps\n";
        return;
    }
    count = envNumber("GB_SCHEDULES", gbtest::kSanitized ? count / 10 : count);
    const long from = envNumber("GB_SCHEDULE_FROM", 1);
    const auto start = std::chrono::steady_clock::now();
    long steps = 0, failed = 0, first[GroupSchedule::kFaults] = {}, times[GroupSchedule::kFaults] = {};
    std::vector<long> seeds;
    for (long seed = from; seed < from + count; ++seed)
        seeds.push_back(seed);
    if (!std::getenv("GB_SCHEDULES")) {
        using Seeds = std::span<const long>;
        const Seeds found = set ? set->found : kills ? Seeds(kFoundKilledSeeds) : mode == Mode::Plain ? Seeds(kFoundSeeds)
                                                                                  : Seeds(kFoundHeldSeeds);
        seeds.insert(seeds.end(), found.begin(), found.end());
    }
    for (const long seed : seeds) {
        GroupSchedule schedule(uint64_t(seed), mode, false, drawn);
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
                      << (kills ? " GB_SCHEDULE_KILLS=1" : mode == Mode::HeldStop ? " GB_SCHEDULE_HELD=1" : "")
                      << (set ? std::string(" ") + set->replay + "=1" : "")
                      << " test_imagememory --gtest_filter=GroupSchedules.*";
    }
    std::cout << count << " schedules from seed " << from
              << (kills ? " with kills" : mode == Mode::HeldStop ? " with held stops" : "")
              << (set ? set->told : "") << ", " << steps << " steps in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s, " << failed
              << " failed\n";
    for (int fault = 0; fault < GroupSchedule::kFaults; ++fault)
        if (first[fault])
            std::cout << "  " << GroupSchedule::faultName(GroupSchedule::Fault(fault)) << ": " << times[fault]
                      << " schedules, the first at seed " << first[fault] << "\n";
}

} // namespace

TEST(GroupSchedules, EveryWaitEndsNothingPassesTheLimitAndWhatFitsAloneIsMade)
{
    runSchedules(Mode::Plain, 3000);
}

TEST(GroupSchedules, KilledCopiesLeaveNeitherMemoryPastTheLimitNorAWaitForEver)
{
    runSchedules(Mode::Kills, 1000);
}

// A copy stopped at a wait it published, or wherever it stands once it has its slot (Ctrl+Z, a
// debugger, a freezer), holds the others by its memory alone, through a stop four times as long
// as a wait may last; a copy whose item takes longer than that stop is known by is waited for
// all the same. A copy of another table or none takes its turn by start after a copy it cannot
// count, and so waits for a stopped earlier one by design: those are not drawn here.
TEST(GroupSchedules, AStoppedCopyHoldsTheOthersByNoMoreThanItsMemory)
{
    runSchedules(Mode::HeldStop, 1000, setups() & ~GroupSchedule::OtherTables);
}

// A decoder that allocates its buffers, takes its picture and only then fills them (the pages
// show the buffers once it decodes): a block checked then must count them beside the item's
// blocks within its room, as no figure of the groups shows them yet.
TEST(GroupSchedules, BuffersTouchedAfterThePictureStayWithinTheLimit)
{
    runSchedules(Mode::Plain, 1000, setups() | GroupSchedule::TouchLate);
}

// A copy stopped between two parts of a block it charges: the others take it for stopped, its
// claim on the rest for nothing, and take that room; as it goes on, the rest is charged only
// where it still fits.
TEST(GroupSchedules, ABlockChargedAcrossAStopIsLookedAtAgain)
{
    runSchedules(Mode::HeldStop, 1000, (setups() & ~GroupSchedule::OtherTables) | GroupSchedule::StopsCharging);
}

// What the other copies count of one whose decoder drew its own buffers beside a block that
// outgrew its item's room, buffers it fills only as it decodes: all of them, as what it may
// still touch (its slot's grants less its blocks), once the block is charged; before, the room
// they were drawn on counted as the block's, and the part past the room as nobody's.
TEST(GroupSlots, BuffersBesideABlockPastItsRoomAreCountedByTheOthers)
{
    constexpr size_t kMb = size_t(1) << 20, kRoom = 200 * kMb, kBuffers = 80 * kMb, kBlock = 180 * kMb;
    gbtest::SimSchedule schedule(1);
    gbtest::SimKernel kernel(schedule);
    kernel.addFolder("/g", 1024 * kMb);
    const auto untouched = [&kernel] {
        for (const gb::MemoryTableSlot &slot : kernel.tableFile(0, 0)->processes)
            if (slot.owner.load() != 0)
                return gb::GroupView::counted({.held = slot.held.load(), .kept = slot.kept.load(), .large = slot.large.load()}, true)
                    .untouched;
        return size_t(0);
    };
    size_t drawn = SIZE_MAX, charged = SIZE_MAX, ended = SIZE_MAX;
    kernel.start({.name = "copy", .folder = "/g", .own = 30 * kMb}, [&](gbtest::SimSystem &system) {
        // Never destroyed, as in the schedules: its fibers may stand in it.
        gb::MemoryCore *core = new gb::MemoryCore(system);
        {
            gb::MemoryAdmission::ItemRoom item(core->admission.admit(kRoom));
            gb::MemoryAdmission::Grant buffers = core->admission.draw(kBuffers, kBuffers);
            ASSERT_TRUE(buffers);
            drawn = untouched();
            void *block = core->large.allocate(kBlock);
            ASSERT_NE(block, nullptr);
            charged = untouched();
            core->large.free(block, kBlock);
        }
        ended = untouched();
    });
    ASSERT_EQ(schedule.run(100000).outcome, gbtest::SimSchedule::Outcome::Done);
    EXPECT_GE(drawn, kRoom);
    EXPECT_GE(charged, kBuffers);
    EXPECT_LT(charged, kRoom);
    EXPECT_EQ(ended, 0u);
}
