// Processes of the program in one real cgroup v1 memory group, one of them held between the
// claim of a take and the take: an ask for an item's room claimed, a draw past an item's room
// decided, a large block claimed. While it runs (its thread held there, as a loaded machine
// holds it), every other process's check (an ask, a draw, a block on a worker or on the
// window's thread) counts that claim at no less than its take: never both taken past the group,
// nothing killed; and an ask that waits for room holds no claim that another's ask would wait
// on. Stopped for long (as a user stops it: Ctrl+Z, a debugger, a freezer), its claim counts
// for nothing once it is known stopped, and it takes nothing, once it goes on, on what it read
// before its stop. Each process of the program is this test program started afresh in the
// group (groupchild.h). Skipped where no such group can be made (not root, no v1 memory
// controller) and under the sanitizers, whose freed blocks stay resident.

#include "common/orderedwork.h"
#include "platform/imagelib/memory/core/memorycore.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/system/memorytable.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/groupchild.h"
#include "support/memorygroup.h"
#include "support/memorylimit.h"
#include "support/sanitized.h"
#include "support/tableplaces.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace gb;
using gbtest::childHears;
using gbtest::childTells;
using gbtest::hear;
using gbtest::tell;

namespace {

constexpr size_t kMb = size_t(1) << 20;
constexpr size_t kGroup = 384 * kMb, kBesideGroup = 512 * kMb;
// How far a figure read twice moves by itself: the reader's own pages between the reads.
constexpr size_t kSlack = 8 * kMb;

MemoryAdmission &admission()
{
    return MemoryAdmission::instance();
}

// What a process takes, in hundredths of its room as it starts.
size_t shareOfRoom(size_t percent)
{
    return admission().aloneRoom().resident / 100 * percent;
}

// Where the stopped process is stopped: its ask claimed, its draw past its item's room decided
// (the item's room larger than the draw, or smaller), its block claimed.
enum class Step { Ask, DrawPastALargerRoom, DrawPastASmallerRoom, Block };

const char *stepName(Step step)
{
    switch (step) {
    case Step::Ask:
        return "AskClaimed";
    case Step::DrawPastALargerRoom:
        return "DrawPastALargerRoomDecided";
    case Step::DrawPastASmallerRoom:
        return "DrawPastASmallerRoomDecided";
    case Step::Block:
        return "BlockClaimed";
    }
    return "";
}

// What the stopped process takes, in hundredths of its room: its ask, its block, or its
// item's room and the draw past it. The process beside it takes kBeside: either fits beside
// the other's baseline, not both.
struct Claimed
{
    size_t taken, room = 0;
};

Claimed claimedAt(Step step)
{
    switch (step) {
    case Step::DrawPastALargerRoom:
        return {shareOfRoom(30), shareOfRoom(50)};
    case Step::DrawPastASmallerRoom:
        return {shareOfRoom(65) - 32 * kMb, 32 * kMb};
    default:
        return {shareOfRoom(65)};
    }
}

constexpr size_t kBeside = 35;

MemoryTablePlace gStopAt = MemoryTablePlace::Asking;
bool gHold = false; // held at gStopAt until told, rather than stopped

std::string envOf(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Spins until done, or until this process's admission has a take waiting (a wait releases its
// lock, so a take seen waiting is in its wait): then says 'w' and, once told, calls the work off.
// Where GB_WAIT is set, the take waits as long as it must.
void callOffIfItWaits(const std::atomic<bool> &done, std::atomic<bool> &calledOff)
{
    while (!done && std::getenv("GB_WAIT") == nullptr) {
        if (admission().waiting() > 0) {
            EXPECT_TRUE(tell(childTells(), 'w') && hear(childHears()));
            calledOff = true;
            admission().wake();
            return;
        }
        std::this_thread::yield();
    }
}

} // namespace

// Run by the tests below: takes what GB_STEP says, held at that step the first time until told
// where GB_HOLD is set (having said 's'), stopping itself (SIGSTOP) there otherwise, then says
// whether it had it ('h') or not ('o'), holding it until told; touched as a picture's pixels and
// a codec's own buffers are where GB_TOUCH is set, untouched otherwise. Stopped, its ask is
// stopped once decided, before it is granted; held, once claimed.
TEST(GroupClaimsChild, StoppedDeciding)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupClaims.*";
    const Step step = Step(std::atoi(envOf("GB_STEP").c_str()));
    const bool touch = envOf("GB_TOUCH") == "1";
    const Claimed claimed = claimedAt(step);
    ASSERT_GT(claimed.taken, 64 * kMb);
    const gbtest::BudgetFor budget(8 * kMb);
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    std::optional<MemoryAdmission::ItemRoom> item;
    if (step != Step::Ask)
        item.emplace(admission().tryAdmit(step == Step::Block ? 4 * kMb : claimed.room));
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears()));
    gHold = envOf("GB_HOLD") == "1";
    gStopAt = step == Step::Ask ? (gHold ? MemoryTablePlace::Asking : MemoryTablePlace::Granting)
        : step == Step::Block   ? MemoryTablePlace::Taking
                                : MemoryTablePlace::Drawing;
    setMemoryTableHook([](MemoryTablePlace place) {
        static bool stopped = false;
        if (place != gStopAt || std::exchange(stopped, true))
            return;
        if (gHold)
            EXPECT_TRUE(tell(childTells(), 's') && hear(childHears(), 60));
        else
            ::raise(SIGSTOP);
    });
    bool had = false;
    LargeBuffer block;
    MemoryAdmission::Grant drawn[2];
    std::unique_ptr<char[]> own;
    if (step == Step::Ask) {
        MemoryAdmission::Grant room = admission().admit(claimed.taken, &calledOff);
        had = bool(room);
        item.emplace(std::move(room));
        // Its room drawn whole and taken unchecked, as a codec takes its own buffers: only the
        // grant stood between it and the group's limit.
        if (had && touch) {
            drawn[0] = admission().draw(claimed.taken);
            had = bool(drawn[0]);
            if (had) {
                own.reset(new char[claimed.taken]);
                memset(own.get(), 1, claimed.taken);
            }
        }
    } else if (step == Step::Block) {
        block = LargeBuffer(claimed.taken);
        had = bool(block);
    } else {
        // The item's own room drawn whole, then a draw past it, both taken unchecked as a
        // codec takes its own buffers.
        drawn[0] = admission().draw(claimed.room);
        drawn[1] = admission().draw(claimed.taken);
        had = bool(drawn[1]);
        if (had && touch) {
            own.reset(new char[claimed.room + claimed.taken]);
            memset(own.get(), 1, claimed.room + claimed.taken);
        }
    }
    if (block && touch)
        memset(block.data(), 1, block.size());
    ASSERT_TRUE(tell(childTells(), had ? 'h' : 'o'));
    ASSERT_TRUE(hear(childHears(), 60));
}

namespace {

enum class Take { Ask, Draw, WorkerBlock, WindowBlock };

const char *takeName(Take take)
{
    switch (take) {
    case Take::Ask:
        return "Ask";
    case Take::Draw:
        return "Draw";
    case Take::WorkerBlock:
        return "WorkerBlock";
    case Take::WindowBlock:
        return "WindowBlock";
    }
    return "";
}

} // namespace

// Run by GroupClaims.AClaimBeingDecidedCountsInAnotherProcesssTake beside the stopped one: takes
// kBeside hundredths of its room as GB_TAKE says and touches it; a take on a worker that waits is called off when told
// (Abort); one on the window's thread never waits. Says whether it had it, and holds it until
// told.
TEST(GroupClaimsChild, TakingBeside)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupClaims.AClaimBeingDecidedCountsInAnotherProcesssTake";
    const Take take = Take(std::atoi(envOf("GB_TAKE").c_str()));
    const size_t bytes = shareOfRoom(kBeside);
    ASSERT_GT(bytes, 64 * kMb);
    const gbtest::BudgetFor budget(8 * kMb);
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears()));
    std::atomic<bool> calledOff{false}, done{false}, letGo{false};
    bool had = false;
    if (take == Take::WindowBlock) {
        const auto start = std::chrono::steady_clock::now();
        LargeBuffer block(bytes);
        EXPECT_LT(gbtest::secondsSince(start), 1.0) << "the window's thread waited";
        had = bool(block);
        if (block)
            memset(block.data(), 1, block.size());
        ASSERT_TRUE(tell(childTells(), had ? 'h' : 'o'));
        ASSERT_TRUE(hear(childHears(), 60));
        return;
    }
    std::thread worker([&] {
        const WorkCancelScope scope(&calledOff);
        std::optional<MemoryAdmission::ItemRoom> item;
        LargeBuffer block;
        MemoryAdmission::Grant drawn;
        std::unique_ptr<char[]> own;
        if (take == Take::Ask) {
            MemoryAdmission::Grant room = admission().admit(bytes, &calledOff);
            if (room) {
                item.emplace(std::move(room));
                block = LargeBuffer(bytes);
            }
        } else {
            item.emplace(admission().tryAdmit(4 * kMb));
            if (take == Take::WorkerBlock) {
                block = LargeBuffer(bytes);
            } else if ((drawn = admission().draw(bytes))) {
                own.reset(new char[bytes]);
                memset(own.get(), 1, bytes);
            }
        }
        if (block)
            memset(block.data(), 1, block.size());
        had = block || drawn;
        done = true;
        while (!letGo)
            std::this_thread::yield();
    });
    callOffIfItWaits(done, calledOff);
    while (!done)
        std::this_thread::yield();
    EXPECT_TRUE(tell(childTells(), had ? 'h' : 'o'));
    EXPECT_TRUE(hear(childHears(), 60));
    letGo = true;
    worker.join();
}

namespace {

class GroupClaims : public testing::TestWithParam<std::tuple<Step, Take>>
{
};

std::vector<std::string> childEnv(const std::string &tables, const char *name, int value)
{
    return {gbtest::tableFolderEntry(tables), std::string(name) + "=" + std::to_string(value)};
}

// Starts the process that decides a take at `step` (GroupClaimsChild.StoppedDeciding), touching
// what it takes where `touch` says, and has it held there (`hold`) or stopped; false where it
// did not get there.
bool startDeciding(gbtest::GroupChildren &all, const gbtest::LimitedGroup &group, const std::string &tables,
                   Step step, bool touch, bool hold)
{
    std::vector<std::string> env = childEnv(tables, "GB_STEP", int(step));
    if (touch)
        env.push_back("GB_TOUCH=1");
    if (hold)
        env.push_back("GB_HOLD=1");
    all.start(group, "GroupClaimsChild.StoppedDeciding", env);
    gbtest::ChildTalk &talk = *all.talks.back();
    return talk.heard('r') && talk.say('g') && (hold ? talk.heard('s') : all.children.back()->stopped());
}

} // namespace

TEST_P(GroupClaims, AClaimBeingDecidedCountsInAnotherProcesssTake)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const auto [step, take] = GetParam();
    const gbtest::LimitedGroup group(kBesideGroup, nullptr, "claims");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::string tables = gbtest::tableFolder();
    gbtest::GroupChildren all;
    ASSERT_TRUE(startDeciding(all, group, tables, step, true, true)) << "it was not held where it was told";
    gbtest::ChildTalk &stopped = *all.talks[0];

    all.start(group, "GroupClaimsChild.TakingBeside", childEnv(tables, "GB_TAKE", int(take)));
    gbtest::ChildTalk &beside = *all.talks[1];
    ASSERT_TRUE(beside.heard('r'));
    ASSERT_TRUE(beside.say('g'));
    char answer = 0;
    ASSERT_TRUE(hear(beside.tells[0], 30, &answer));
    if (answer == 'w') {
        // It waits for the claim to be decided, or for room: Abort.
        EXPECT_NE(take, Take::WindowBlock);
        ASSERT_TRUE(beside.say('a'));
        ASSERT_TRUE(hear(beside.tells[0], 30, &answer));
    }
    EXPECT_EQ(answer, 'o') << "taken beside a claim that leaves it no room";

    // The held one goes on: its take fits beside what the other holds now.
    ASSERT_TRUE(stopped.say('g'));
    char first = 0;
    if (!hear(stopped.tells[0], 5, &first)) {
        ASSERT_TRUE(beside.say('e'));
        EXPECT_TRUE(hear(stopped.tells[0], 30, &first));
    } else {
        EXPECT_TRUE(beside.say('e'));
    }
    EXPECT_EQ(first, 'h') << "the claim that came first was not taken";
    EXPECT_TRUE(stopped.say('e'));
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

INSTANTIATE_TEST_SUITE_P(, GroupClaims,
                         testing::Combine(testing::Values(Step::Ask, Step::DrawPastALargerRoom, Step::Block),
                                          testing::Values(Take::Ask, Take::Draw, Take::WorkerBlock, Take::WindowBlock)),
                         [](const testing::TestParamInfo<std::tuple<Step, Take>> &row) {
                             return std::string(stepName(std::get<0>(row.param))) + "Beside"
                                 + takeName(std::get<1>(row.param));
                         });

namespace {

class GroupClaimsStopped : public testing::TestWithParam<Step>
{
};

} // namespace

// A process stopped for long as it decides a take (its ask or its draw past its item's room
// found to fit and not yet taken, its block claimed): once it is known stopped, its claim counts
// for nothing, and a block that fits beside the other process only without that claim is had
// on a worker while the stop lasts (on the code before, it waited for the stop's end). Let go
// on, the stopped process takes nothing on what it read before its stop, which the others no
// longer left it: its take waits while the other holds its block, and nothing is killed.
TEST_P(GroupClaimsStopped, AClaimCountsForNothingOnceItsProcessIsKnownStoppedAndIsDecidedAnew)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const Step step = GetParam();
    const gbtest::LimitedGroup group(kBesideGroup, nullptr, "stopped-claims");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::string tables = gbtest::tableFolder();
    gbtest::GroupChildren all;
    ASSERT_TRUE(startDeciding(all, group, tables, step, true, false)) << "it did not stop where it was told";
    gbtest::ChildTalk &stopped = *all.talks[0];

    std::vector<std::string> env = childEnv(tables, "GB_TAKE", int(Take::WorkerBlock));
    env.push_back("GB_WAIT=1");
    all.start(group, "GroupClaimsChild.TakingBeside", env);
    gbtest::ChildTalk &beside = *all.talks[1];
    ASSERT_TRUE(beside.heard('r'));
    ASSERT_TRUE(beside.say('g'));
    EXPECT_TRUE(beside.heard('h', 60)) << "a block beside the claim of a process stopped for long";

    all.children[0]->resume();
    char first = 0;
    EXPECT_FALSE(hear(stopped.tells[0], 5, &first))
        << "taken on what it read before its stop, beside the block taken meanwhile (said '" << first << "')";
    ASSERT_TRUE(beside.say('e'));
    ASSERT_TRUE(hear(stopped.tells[0], 60, &first));
    // A draw that did not fit beside the block may have given way, its item to be made again.
    if (step == Step::Ask || step == Step::Block) {
        EXPECT_EQ(first, 'h') << "not had once the block was let go";
    }
    EXPECT_TRUE(stopped.say('e'));
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

INSTANTIATE_TEST_SUITE_P(, GroupClaimsStopped, testing::Values(Step::Ask, Step::DrawPastALargerRoom, Step::Block),
                         [](const testing::TestParamInfo<Step> &step) { return stepName(step.param); });

// Run by GroupClaims.WhatAClaimCountsWhileDecidedIsNoLessThanOnceTaken: reads what its groups
// hold beside it, as every check of a take counts it, when told ('d': the other process
// stopped at its step; 't': its take done), and checks the first against the second.
TEST(GroupClaimsChild, Counting)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupClaims.WhatAClaimCountsWhileDecidedIsNoLessThanOnceTaken";
    ASSERT_GT(admission().aloneRoom().resident, 0u);
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears()));
    const size_t decided = MemoryCore::process().hard.groupBeyond(0);
    ASSERT_TRUE(tell(childTells(), 'k'));
    ASSERT_TRUE(hear(childHears()));
    const size_t taken = MemoryCore::process().hard.groupBeyond(0);
    EXPECT_GE(decided + kSlack, taken) << "decided: " << (decided >> 20) << " MB, taken: " << (taken >> 20) << " MB";
    ASSERT_TRUE(tell(childTells(), 'k'));
}

namespace {

class GroupClaimsCount : public testing::TestWithParam<Step>
{
};

} // namespace

TEST_P(GroupClaimsCount, WhatAClaimCountsWhileDecidedIsNoLessThanOnceTaken)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroup, nullptr, "counts");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::string tables = gbtest::tableFolder();
    gbtest::GroupChildren all;
    ASSERT_TRUE(startDeciding(all, group, tables, GetParam(), false, true)) << "it was not held where it was told";
    gbtest::ChildTalk &stopped = *all.talks[0];
    all.start(group, "GroupClaimsChild.Counting", {gbtest::tableFolderEntry(tables)});
    gbtest::ChildTalk &counting = *all.talks[1];
    ASSERT_TRUE(counting.heard('r'));
    ASSERT_TRUE(counting.say('d'));
    ASSERT_TRUE(counting.heard('k'));
    ASSERT_TRUE(stopped.say('g'));
    ASSERT_TRUE(stopped.heard('h'));
    ASSERT_TRUE(counting.say('t'));
    EXPECT_TRUE(counting.heard('k'));
    EXPECT_TRUE(stopped.say('e'));
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

INSTANTIATE_TEST_SUITE_P(, GroupClaimsCount,
                         testing::Values(Step::Ask, Step::DrawPastALargerRoom, Step::DrawPastASmallerRoom, Step::Block),
                         [](const testing::TestParamInfo<Step> &step) { return stepName(step.param); });

namespace {

// What the process that keeps a result (the lower number) keeps, and what each asks for, in
// hundredths of a room read once both run: the keeper's ask fits beside its result alone, the
// other's beside the keeper's ask, and the keeper's not beside both.
constexpr size_t kKept = 40, kAsked = 35;

std::atomic<int> gHookTalks{0}; // the claims still to be held at the hook, and told of

} // namespace

// Run by GroupAsks.AnAskWaitingForRoomHoldsNoClaim, twice: told its part ('k': it keeps a
// finished result's room first, and its ask is held at its claim until told; 'o': it does not),
// asks for an item's room on a worker; the other tells 'w' once its ask waits. Then each tells
// 'h' once granted ('o' refused); on 'm' takes a picture within its grant and tells whether it
// had it ('y', 'n'); on 'e' ends.
TEST(GroupClaimsChild, AskingInTurn)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupAsks.AnAskWaitingForRoomHoldsNoClaim";
    ASSERT_TRUE(tell(childTells(), 'r'));
    char part = 0;
    ASSERT_TRUE(hear(childHears(), 30, &part));
    const size_t share = shareOfRoom(kAsked), keep = shareOfRoom(kKept);
    ASSERT_GT(share, 64 * kMb);
    // A result made and kept, its picture touched: the keeper's own memory now.
    MemoryAdmission::Grant kept;
    LargeBuffer picture;
    if (part == 'k') {
        MemoryAdmission::ItemRoom item(admission().tryAdmit(keep));
        picture = LargeBuffer(keep);
        ASSERT_TRUE(picture);
        memset(picture.data(), 1, picture.size());
        kept = item.keep(keep);
        ASSERT_TRUE(kept);
    }
    ASSERT_TRUE(tell(childTells(), 'k'));
    ASSERT_TRUE(hear(childHears()));
    gHookTalks = part == 'k' ? 1 : 0;
    setMemoryTableHook([](MemoryTablePlace place) {
        if (place == MemoryTablePlace::Asking && gHookTalks.exchange(0) == 1) {
            EXPECT_TRUE(tell(childTells(), 'c') && hear(childHears()));
        }
    });
    std::atomic<bool> calledOff{false}, done{false};
    MemoryAdmission::Grant granted;
    std::thread asker([&] {
        const WorkCancelScope scope(&calledOff);
        granted = admission().admit(share, &calledOff);
        done = true;
    });
    if (part != 'k') {
        while (!done && admission().waiting() == 0) {
        }
        ASSERT_TRUE(tell(childTells(), done ? 'g' : 'w'));
    }
    asker.join();
    ASSERT_TRUE(tell(childTells(), granted ? 'h' : 'o'));
    for (char heard = 0; hear(childHears(), 60, &heard) && heard != 'e';) {
        const MemoryAdmission::ItemRoom item(std::move(granted));
        const LargeBuffer taken(share - 8 * kMb);
        ASSERT_TRUE(tell(childTells(), taken ? 'y' : 'n'));
    }
}

TEST(GroupAsks, AnAskWaitingForRoomHoldsNoClaim)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroup, nullptr, "inturn");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::string tables = gbtest::tableFolder();
    gbtest::GroupChildren all;
    for (int k = 0; k < 2; ++k)
        all.start(group, "GroupClaimsChild.AskingInTurn", {gbtest::tableFolderEntry(tables)});
    for (auto &talk : all.talks)
        ASSERT_TRUE(talk->heard('r'));
    // The keeper has the lower process number: it goes first of two claims that see each other.
    const bool firstLower = all.children[0]->pid() < all.children[1]->pid();
    gbtest::ChildTalk &keeper = *all.talks[firstLower ? 0 : 1], &other = *all.talks[firstLower ? 1 : 0];
    ASSERT_TRUE(keeper.say('k') && keeper.heard('k'));
    ASSERT_TRUE(other.say('o') && other.heard('k'));
    // The keeper claims its ask and is held before it reads. The other's ask, beside the
    // keeper's result and its claim, does not fit the room now: it waits.
    ASSERT_TRUE(keeper.say('g') && keeper.heard('c'));
    ASSERT_TRUE(other.say('g'));
    char waits = 0;
    ASSERT_TRUE(hear(other.tells[0], 30, &waits));
    EXPECT_EQ(waits, 'w') << "an ask granted beside another process's result and claim it does not fit beside";
    // The keeper reads, and has its room beside the waiting ask; and its picture within it, as
    // the waiting ask holds no claim.
    ASSERT_TRUE(keeper.say('g') && keeper.heard('h'));
    ASSERT_TRUE(keeper.say('m'));
    char more = 0;
    EXPECT_TRUE(hear(keeper.tells[0], 30, &more));
    EXPECT_EQ(more, 'y') << "an ask waiting for room kept its claim";
    // The keeper ends; the other has its room.
    EXPECT_TRUE(keeper.say('e'));
    EXPECT_TRUE(other.heard('h'));
    EXPECT_TRUE(other.say('e'));
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

namespace {

std::atomic<int> gBlocksClaimed{0};

} // namespace

// Run by GroupTurns.TwoItemsThatWaitOnEachOtherAreBothMade, twice: a run of one item whose room
// is counted small and whose making takes two blocks of two fifths of the room each, as a
// decode that draws past its item's room takes its buffers. Held once at the claim of its
// block GB_HOLD_AT (1: the first, 2: the second) until told; says whether the item was made.
TEST(GroupClaimsChild, TwoBlocksAnItem)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupTurns.TwoItemsThatWaitOnEachOtherAreBothMade";
    const size_t share = shareOfRoom(40);
    ASSERT_GT(share, 64 * kMb);
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears()));
    static int holdAt = std::atoi(envOf("GB_HOLD_AT").c_str());
    setMemoryTableHook([](MemoryTablePlace place) {
        if (place == MemoryTablePlace::Taking && ++gBlocksClaimed == holdAt) {
            EXPECT_TRUE(tell(childTells(), 'c') && hear(childHears()));
        }
    });
    std::atomic<bool> made{false};
    OrderedWork run(1, 2, [&](int) {
        made = false;
        LargeBuffer first(share);
        if (!first)
            return;
        memset(first.data(), 1, first.size());
        LargeBuffer second(share);
        if (second)
            memset(second.data(), 1, second.size());
        made = bool(second);
    });
    run.costsMemory([](int) { return MemoryCost(4 * kMb); });
    run.makeAgainWhenGivenWay([](int) {});
    EXPECT_TRUE(run.take(0));
    ASSERT_TRUE(tell(childTells(), made ? 'm' : 'o'));
}

// Two processes of the program in one group, each making an item whose two blocks fit the
// group beside the other's first block but not beside both of its: the first holds its first
// block's claim, the second takes its first block and claims its second; then both decide.
// Each waits on the other, the one with the higher number gives way, lets go of its first
// block and waits its turn: both items are made, one after the other, and none is refused.
TEST(GroupTurns, TwoItemsThatWaitOnEachOtherAreBothMade)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroup, nullptr, "turns");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::string tables = gbtest::tableFolder();
    gbtest::GroupChildren all;
    for (const char *hold : {"GB_HOLD_AT=1", "GB_HOLD_AT=2"})
        all.start(group, "GroupClaimsChild.TwoBlocksAnItem", {gbtest::tableFolderEntry(tables), hold});
    for (auto &talk : all.talks)
        ASSERT_TRUE(talk->heard('r'));
    gbtest::ChildTalk &first = *all.talks[0], &second = *all.talks[1];
    ASSERT_TRUE(first.say('g') && first.heard('c'));
    ASSERT_TRUE(second.say('g') && second.heard('c'));
    ASSERT_TRUE(first.say('g'));
    ASSERT_TRUE(second.say('g'));
    EXPECT_TRUE(first.heard('m', 60)) << "the first's item refused";
    EXPECT_TRUE(second.heard('m', 60)) << "the second's item refused";
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}
