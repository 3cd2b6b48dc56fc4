// Processes of the program in one real cgroup v1 memory group, sharing their table
// (memorygroups.h, memorytable.h): one stopped inside any step of it makes the others wait
// only for the memory it claims, hearing Abort, and never their window, start or exit; several
// that take large blocks at the same moment take turns, never both on one figure; and a table
// the program cannot trust is never used. Each process of the program is this test program
// started afresh in the group (groupchild.h). Skipped where no such group can be made (not
// root, no v1 memory controller) and under the sanitizers, whose freed blocks stay resident.

#include "common/orderedwork.h"
#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/groupview.h"
#include "platform/imagelib/memory/core/itemmaking.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/system/memorytable.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/eventgap.h"
#include "support/groupchild.h"
#include "support/memorygroup.h"
#include "support/photolike.h"
#include "support/sanitized.h"
#include "support/tableplaces.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace gb;
using gbtest::hear;
using gbtest::secondsSince;
using gbtest::tell;

namespace {

constexpr size_t kMb = size_t(1) << 20;
constexpr size_t kGroupLimit = 384 * kMb;
// What the stopped process claims: more than fits twice beside the program in the group.
constexpr size_t kClaimed = 200 * kMb;
// How soon what must not wait for a stopped process ends: what waited would wait until the stop
// ends, which the parent holds off for far longer; on a machine with two busy loops per core a
// fresh process's start, or a 200 MB block touched after the stopped one's, takes over a second.
constexpr double kPromptly = 5.0;

using Clock = std::chrono::steady_clock;

MemoryAdmission &admission()
{
    return MemoryAdmission::instance();
}

using Talk = gbtest::ChildTalk;

int tellFd()
{
    return gbtest::childTells();
}

int hearFd()
{
    return gbtest::childHears();
}

// A JPEG of width x height, made here.
QByteArray jpegOf(int width, int height)
{
    QByteArray bytes;
    int error = ImgOk;
    writeJpeg(RgbImage::filled(width, height, 90, 120, 150), bytes, error, 90, false);
    return bytes;
}

// A picture made as an item of work that can be called off: its room asked, its decode drawing
// on it.
bool pictureMade(const QByteArray &file, const std::atomic<bool> &calledOff)
{
    const WorkCancelScope scope(&calledOff);
    const MemoryAdmission::ItemRoom item(admission().admit(pictureFootprint(2000, 1500) + size_t(file.size()), &calledOff));
    int error = ImgOk;
    return !readJpeg(byteSpan(file), error).isNull();
}

MemoryTablePlace gStopAt = MemoryTablePlace::TakingSlot;

} // namespace

// Run by GroupTable.AStoppedProcessMakesOthersWaitOnlyForWhatItClaims: stops itself at the
// place it is told, the first time it comes there, and goes on once it is let.
TEST(GroupTableChild, StoppedInTheTable)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupTable.AStoppedProcessMakesOthersWaitOnlyForWhatItClaims";
    gStopAt = MemoryTablePlace(std::atoi(std::getenv("GB_STOP_AT")));
    setMemoryTableHook([](MemoryTablePlace place) {
        static bool stopped = false;
        if (place == gStopAt && !std::exchange(stopped, true))
            ::raise(SIGSTOP);
    });
    // Its start: the admission reads its limits, and its groups take a slot in the table. What
    // room that leaves depends on what the process beside holds as it goes on (its block may be
    // had just then); its own block below is had once that is let go.
    admission().aloneRoom();
    // Its ask and its block; its end, the slot let go as the program's statics go.
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    const MemoryAdmission::ItemRoom item(admission().admit(kClaimed, &calledOff));
    EXPECT_TRUE(LargeBuffer(kClaimed));
}

// Run by GroupTable.AStoppedProcessMakesOthersWaitOnlyForWhatItClaims beside the stopped one:
// starts, makes a picture and, unless told to end there, takes a block on the window's thread,
// runs an item the stopped one's claim leaves no room for until Abort is pressed, and takes a
// block on a worker that waits for the stop's end.
TEST(GroupTableChild, BesideAStoppedProcess)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupTable.AStoppedProcessMakesOthersWaitOnlyForWhatItClaims";
    const auto start = Clock::now();
    const QByteArray file = jpegOf(2000, 1500);
    const std::atomic<bool> calledOff{false};
    EXPECT_TRUE(pictureMade(file, calledOff));
    EXPECT_LT(secondsSince(start), kPromptly) << "its start and first picture";
    if (std::getenv("GB_ONLY_START")) {
        ASSERT_TRUE(tell(tellFd(), 'e'));
        return;
    }

    // The window's thread never waits for another process: made or refused at once.
    const auto windowBlock = Clock::now();
    { const LargeBuffer block(32 * kMb); }
    EXPECT_LT(secondsSince(windowBlock), kPromptly) << "a block on the window's thread";

    // A run whose item's room the stopped process claims: the window answers while the item
    // waits, and Abort ends the run at once.
    {
        OrderedWork run(1, 2, [](int) {});
        run.costsMemory([](int) { return MemoryCost(kClaimed); });
        bool waits = false, aborted = false;
        Clock::time_point abortedAt;
        run.abortWhen([&] {
            if (!waits && admission().waiting() > 0)
                waits = tell(tellFd(), 'r');
            if (waits && !aborted && hear(hearFd(), 0)) {
                aborted = true;
                abortedAt = Clock::now();
            }
            return aborted;
        });
        gbbench::EventGap gap;
        gap.start();
        const bool made = run.take(0);
        gap.stop();
        if (waits) {
            EXPECT_FALSE(made);
            EXPECT_LT(secondsSince(abortedAt), kPromptly) << "the run's end after Abort";
        } else {
            EXPECT_TRUE(made);
            ASSERT_TRUE(tell(tellFd(), 'r') && hear(hearFd()));
        }
        EXPECT_LT(gap.longestMs(), 250) << "the window answered meanwhile";
    }

    // A block a worker takes beside the stopped process's claim: made at once, or once the
    // stopped process goes on. Beside a claim that leaves it no room (GB_CLAIM_IN_WAY: an ask
    // for as much), it waits while the claim counts as granted, and is made once the stop is
    // known: a stopped process's claim is room it has not taken, which it decides anew when it
    // goes on (GroupView::kDecidedFresh). Beside a grant that leaves it no room, of a process
    // stopped as it takes its block, it waits, unrefused, for as long as the stop: the stopped
    // process lives, and its item ends once it goes on. Its item is made again where the take
    // gives way, as a run's is.
    const bool claimInWay = std::getenv("GB_CLAIM_IN_WAY") != nullptr;
    std::atomic<bool> done{false}, made{false}, blockCalledOff{false};
    Clock::time_point madeAt;
    std::thread worker([&] {
        {
            const WorkCancelScope scope(&blockCalledOff);
            ItemMaking item(admission().tryAdmit(4 * kMb), &blockCalledOff);
            LargeBuffer block(kClaimed);
            const auto taken = [&] {
                madeAt = Clock::now();
                made = bool(block);
            };
            taken();
            item.makeAgainWhileGivenWay([&] {
                block = LargeBuffer();
                block = LargeBuffer(kClaimed);
                taken();
            });
        }
        // Only once the block is let go: the stopped process, let go on once this is heard,
        // reads its room in the group then.
        done = true;
    });
    while (!done && admission().waiting() == 0) {
    }
    ASSERT_TRUE(tell(tellFd(), 'w'));
    if (claimInWay) {
        // Beside a claim, made while the stop lasts.
        worker.join();
        EXPECT_TRUE(made) << "a block beside the claim of a process stopped for long";
        ASSERT_TRUE(tell(tellFd(), 'x'));
        ASSERT_TRUE(hear(hearFd()));
        ASSERT_TRUE(tell(tellFd(), 'e'));
        return;
    }
    ASSERT_TRUE(hear(hearFd()));
    const auto resumed = Clock::now();
    worker.join();
    EXPECT_TRUE(made);
    EXPECT_LT(std::chrono::duration<double>(madeAt - resumed).count(), kPromptly) << "the block after the stop's end";
    ASSERT_TRUE(tell(tellFd(), 'e'));
}

namespace {

const char *placeName(MemoryTablePlace place)
{
    switch (place) {
    case MemoryTablePlace::TakingSlot:
        return "TakingItsSlot";
    case MemoryTablePlace::Asking:
        return "Asking";
    case MemoryTablePlace::Taking:
        return "TakingABlock";
    case MemoryTablePlace::Leaving:
        return "Leaving";
    case MemoryTablePlace::Drawing:
        return "Drawing";
    default:
        return "";
    }
}

class GroupTableStopped : public testing::TestWithParam<MemoryTablePlace>
{
};

} // namespace

TEST_P(GroupTableStopped, AStoppedProcessMakesOthersWaitOnlyForWhatItClaims)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroupLimit, nullptr, "stopped");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::string runtime = gbtest::tableFolderEntry(gbtest::tableFolder());
    gbtest::GroupChild stopped(group, "GroupTableChild.StoppedInTheTable",
                               {runtime, "GB_STOP_AT=" + std::to_string(int(GetParam())), "GB_SLOT_LATER=1"});
    ASSERT_TRUE(stopped.stopped()) << "it did not stop where it was told";
    {
        // One that starts, makes a picture and ends meanwhile.
        Talk talk;
        std::vector<std::string> env = talk.env();
        env.insert(env.end(), {runtime, "GB_ONLY_START=1"});
        gbtest::GroupChild starts(group, "GroupTableChild.BesideAStoppedProcess", env);
        talk.started();
        EXPECT_TRUE(talk.heard('e'));
        const double ended = starts.endsWithin(20);
        EXPECT_GE(ended, 0);
        EXPECT_LT(ended, kPromptly) << "its exit";
        starts.endedWell();
    }
    Talk talk;
    std::vector<std::string> env = talk.env();
    env.push_back(runtime);
    // Stopped with an ask as large as the worker's block claimed, the two do not fit together.
    const bool claimInWay = GetParam() == MemoryTablePlace::Asking;
    if (claimInWay)
        env.push_back("GB_CLAIM_IN_WAY=1");
    gbtest::GroupChild beside(group, "GroupTableChild.BesideAStoppedProcess", env);
    talk.started();
    // Its run's item waits or is made: Abort.
    ASSERT_TRUE(talk.heard('r'));
    ASSERT_TRUE(talk.say('a'));
    // Its worker's block waits or is made: made beside the claim of a process stopped as it
    // asks, once the stop is known and while it is still on; otherwise it waits for the stop's
    // end, beside the grant of a process stopped as it takes its block too, however long past
    // the moment the stop is known: this stop lasts that long and more.
    ASSERT_TRUE(talk.heard('w'));
    if (claimInWay)
        ASSERT_TRUE(talk.heard('x'));
    else if (GetParam() == MemoryTablePlace::Taking)
        std::this_thread::sleep_for(std::chrono::duration<double>(double(GroupView::kKnownStopped) / 1e6 + kPromptly));
    stopped.resume();
    ASSERT_TRUE(talk.say('c'));
    EXPECT_TRUE(talk.heard('e'));
    const double ended = beside.endsWithin(20);
    EXPECT_GE(ended, 0);
    EXPECT_LT(ended, kPromptly) << "its exit";
    beside.endedWell();
    stopped.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

INSTANTIATE_TEST_SUITE_P(, GroupTableStopped,
                         testing::Values(MemoryTablePlace::TakingSlot, MemoryTablePlace::Asking, MemoryTablePlace::Taking,
                                         MemoryTablePlace::Leaving),
                         [](const testing::TestParamInfo<MemoryTablePlace> &place) { return placeName(place.param); });

namespace {

// Blocks that fit the group one at a time beside the margins left for each other process, not
// two: two at once would have the kernel kill one.
constexpr size_t kTurnBlock = 200 * kMb;

} // namespace

// Run by GroupTable.ProcessesTakingLargeBlocksAtOnceTakeTurns, once for each process: claims its
// block and waits there until every process has claimed its own, then decides; holds the block
// until it is told to let go (had once, where it gave way first).
TEST(GroupTableChild, TakingABlockAtOnce)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupTable.ProcessesTakingLargeBlocksAtOnceTakeTurns";
    setMemoryTableHook([](MemoryTablePlace place) {
        static bool claimed = false;
        if (place == MemoryTablePlace::Taking && !std::exchange(claimed, true)) {
            EXPECT_TRUE(tell(tellFd(), 'c') && hear(hearFd()));
        }
    });
    ASSERT_GT(admission().aloneRoom().resident, kTurnBlock);
    // An item as a decode on a worker makes it: one whose take gave way to a process before it
    // is made again in its turn.
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    ItemMaking item(admission().admit(4 * kMb, &calledOff), &calledOff);
    // Every item's room had before any block is claimed.
    ASSERT_TRUE(tell(tellFd(), 'a'));
    ASSERT_TRUE(hear(hearFd()));
    LargeBuffer block(kTurnBlock);
    ASSERT_TRUE(item.makeAgainWhileGivenWay([&] {
        block = LargeBuffer();
        block = LargeBuffer(kTurnBlock);
    }));
    ASSERT_TRUE(block) << "its block refused";
    ASSERT_TRUE(tell(tellFd(), 'h'));
    ASSERT_TRUE(hear(hearFd()));
}

namespace {

class GroupTableAtOnce : public testing::TestWithParam<int>
{
};

} // namespace

TEST_P(GroupTableAtOnce, ProcessesTakingLargeBlocksAtOnceTakeTurns)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroupLimit, nullptr, "atonce");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const int count = GetParam();
    const std::string runtime = gbtest::tableFolderEntry(gbtest::tableFolder());
    std::vector<Talk> talks(static_cast<size_t>(count));
    std::vector<std::unique_ptr<gbtest::GroupChild>> children;
    for (Talk &talk : talks) {
        std::vector<std::string> env = talk.env();
        env.push_back(runtime);
        children.push_back(std::make_unique<gbtest::GroupChild>(group, "GroupTableChild.TakingABlockAtOnce", env));
        talk.started();
    }
    for (Talk &talk : talks)
        ASSERT_TRUE(talk.heard('a'));
    for (Talk &talk : talks)
        ASSERT_TRUE(talk.say('g'));
    // Every claim made before any is decided: each sees all the others'.
    for (Talk &talk : talks)
        ASSERT_TRUE(talk.heard('c'));
    for (Talk &talk : talks)
        ASSERT_TRUE(talk.say('g'));
    // One holds its block at a time, and each has its turn.
    std::vector<bool> held(size_t(count), false);
    for (int turn = 0; turn < count; ++turn) {
        int holder = -1;
        for (const auto from = Clock::now(); holder < 0 && secondsSince(from) < 30;)
            for (int k = 0; k < count && holder < 0; ++k)
                if (!held[size_t(k)] && talks[size_t(k)].heard('h', 0.005))
                    holder = k;
        ASSERT_GE(holder, 0) << "turn " << turn << ": nobody took its block";
        held[size_t(holder)] = true;
        for (int k = 0; k < count; ++k)
            EXPECT_TRUE(held[size_t(k)] || !talks[size_t(k)].heard('h', 0.05)) << "two held their blocks at once";
        ASSERT_TRUE(talks[size_t(holder)].say('r'));
        children[size_t(holder)]->endedWell();
    }
    EXPECT_EQ(group.oomKills(), 0);
}

INSTANTIATE_TEST_SUITE_P(, GroupTableAtOnce, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int> &count) { return std::to_string(count.param) + "Processes"; });

namespace {

constexpr size_t kTrustLimit = 320 * kMb;

} // namespace

// Run by GroupTable.ATableThatCannotBeTrustedIsNeverUsed: its groups opened, it waits while the
// test does what it does to the table, then makes a picture and takes a block.
TEST(GroupTableChild, BesideATableItCannotTrust)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupTable.ATableThatCannotBeTrustedIsNeverUsed";
    ASSERT_GT(admission().aloneRoom().resident, 200 * kMb);
    ASSERT_TRUE(tell(tellFd(), 'o'));
    ASSERT_TRUE(hear(hearFd()));
    const auto start = Clock::now();
    const std::atomic<bool> calledOff{false};
    EXPECT_TRUE(pictureMade(jpegOf(2000, 1500), calledOff));
    {
        const WorkCancelScope scope(&calledOff);
        const MemoryAdmission::ItemRoom item(admission().admit(120 * kMb, &calledOff));
        EXPECT_TRUE(LargeBuffer(100 * kMb));
    }
    EXPECT_LT(secondsSince(start), 2 * kPromptly);
}

TEST(GroupTable, ATableThatCannotBeTrustedIsNeverUsed)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kTrustLimit, nullptr, "trust");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    // A whole table, made as the program makes one, at path.
    const auto whole = [](const std::string &path) {
        const std::string made = path + ".made";
        MemoryTable::open(made, {1});
        return ::rename(made.c_str(), path.c_str()) == 0;
    };
    struct Row
    {
        const char *name;
        bool planted;  // by another user, mode 0666, before the program starts
        bool forged;   // with live slots that claim the group, absurd figures
        bool locked;   // held locked by the other user throughout
        bool cut;      // cut while the program has it open
    } rows[] = {
        {"another user's, forged and held locked", true, true, true, false},
        {"another user's, cut as the program runs", true, false, false, true},
        {"the user's own, cut under its mapping", false, false, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = gbtest::tableFolder(), path = memoryTablePath(::geteuid(), gbtest::tableHome(folder));
        int locked = -1;
        if (row.planted) {
            ASSERT_TRUE(whole(path));
            if (row.forged) {
                const int fd = ::open(path.c_str(), O_RDWR);
                auto *table = static_cast<MemoryTable::Table *>(
                    ::mmap(nullptr, sizeof(MemoryTable::Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
                ::close(fd);
                ASSERT_NE(table, MAP_FAILED);
                // This test's own process, alive, claiming more than the group ever holds.
                for (int k = 0; k < 3; ++k) {
                    MemoryTable::Slot &slot = table->processes[k];
                    slot.process = uint64_t(k + 1);
                    for (std::atomic<uint64_t> &f : slot.folders)
                        f = MemoryTable::folderId(group.folder());
                    slot.held = k == 0 ? uint64_t(1) << 40 : ~uint64_t(0) - 560 * kMb;
                    slot.asking = ~uint64_t(0);
                    slot.items = 1;
                    slot.owner = uint64_t(::getpid()) | MemoryTable::kReady;
                }
                ::munmap(table, sizeof(MemoryTable::Table));
            }
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
            if (row.locked) {
                locked = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(locked, LOCK_EX), 0);
            }
        }
        Talk talk;
        std::vector<std::string> env = talk.env();
        env.push_back(gbtest::tableFolderEntry(folder));
        gbtest::GroupChild child(group, "GroupTableChild.BesideATableItCannotTrust", env);
        talk.started();
        ASSERT_TRUE(talk.heard('o'));
        if (row.cut) {
            EXPECT_EQ(::truncate(path.c_str(), 0), 0);
        }
        ASSERT_TRUE(talk.say('g'));
        child.endedWell(20);
        if (locked >= 0)
            ::close(locked);
    }
    EXPECT_EQ(group.oomKills(), 0);
}

namespace {

// What the first process was granted for an item and has not touched, and what another then
// asks for on a worker and takes as a block on its window's thread: either fits the group
// beside the processes' baselines, not both.
constexpr size_t kPlaceGroup = 384 * kMb, kPlaceGrant = 230 * kMb, kPlaceTake = 150 * kMb;

} // namespace

// Run by GroupTable.CopiesHoweverStartedCountEachOtherOrTakeTurns: holds its item's room
// untouched, then takes it as a codec takes a buffer of its own, unchecked, and clears it.
TEST(GroupTableChild, HoldingAnUntouchedGrant)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupTable.CopiesHoweverStartedCountEachOtherOrTakeTurns";
    gbtest::refuseTableLocksWhenTold();
    ASSERT_GT(admission().aloneRoom().resident, kPlaceGrant);
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    const MemoryAdmission::ItemRoom item(admission().admit(kPlaceGrant, &calledOff));
    ASSERT_TRUE(tell(tellFd(), 'r'));
    // Held through the waits beside it, a stop among them, however long they take.
    ASSERT_TRUE(hear(hearFd(), 120));
    std::unique_ptr<char[]> own(new char[kPlaceGrant]);
    memset(own.get(), 1, kPlaceGrant);
    ASSERT_TRUE(tell(tellFd(), own[kPlaceGrant - 1] == 1 ? 'x' : '?'));
    ASSERT_TRUE(hear(hearFd()));
}

// Run by the same test beside the holder: tells whether its start said anything of its table
// on its standard error ('s', else 'r'); on 'w' asks for an item's room on a worker and tells
// whether the ask waits ('w') or was granted at once ('g'), the worker telling 'g' once it is
// granted later; on 'p' so writes a PNG of noise of some 75 MB on a worker (waits 'w', written
// 'h', refused 'o'); on a size in MB takes a block of it on its window's thread (had 'h',
// refused 'o', at once) and lets it go; on 'e' ends.
TEST(GroupTableChild, TakingBesideAGrant)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupTable.CopiesHoweverStartedCountEachOtherOrTakeTurns";
    gbtest::refuseTableLocksWhenTold();
    testing::internal::CaptureStderr();
    const bool started = admission().aloneRoom().resident > kPlaceTake;
    const std::string said = testing::internal::GetCapturedStderr();
    std::fputs(said.c_str(), stderr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(tell(tellFd(), said.find("memory table") != std::string::npos ? 's' : 'r'));
    std::atomic<bool> calledOff{false}, done{false};
    std::thread worker;
    for (char heard = 0; hear(hearFd(), 60, &heard) && heard != 'e';) {
        if (heard == 'w' || heard == 'p') {
            worker = std::thread([&, heard] {
                const WorkCancelScope scope(&calledOff);
                bool granted = false;
                if (heard == 'w') {
                    const MemoryAdmission::Grant room = admission().admit(kPlaceTake, &calledOff);
                    granted = bool(room);
                } else {
                    // Noise packs to about its own size: an output of some 75 MB, grown a
                    // quarter at a time beside the picture's own 75 MB, which fits beside the
                    // other copy's grant where the two do not.
                    RgbImage picture = RgbImage::create(5000, 5000);
                    uint32_t state = 2463534242u;
                    for (int y = 0; y < picture.height(); ++y)
                        for (uint8_t *p = picture.row(y), *end = p + size_t(picture.width()) * 3; p != end; ++p)
                            *p = uint8_t(gbtest::nextGrain(state));
                    QByteArray out;
                    int error = ImgOk;
                    granted = writeImage(picture, ImgTypePng, out, error) && out.size() > 60 * qsizetype(kMb);
                }
                done = true;
                tell(tellFd(), granted ? (heard == 'w' ? 'g' : 'h') : (heard == 'w' ? 'n' : 'o'));
            });
            while (!done && admission().waiting() == 0) {
            }
            if (!done) {
                ASSERT_TRUE(tell(tellFd(), 'w'));
            }
            continue;
        }
        LargeBuffer block(size_t(uint8_t(heard)) * kMb);
        if (block)
            memset(block.data(), 1, block.size());
        ASSERT_TRUE(tell(tellFd(), block ? 'h' : 'o'));
    }
    calledOff = true;
    admission().wake();
    if (worker.joinable())
        worker.join();
}

namespace {

// The second copy, beside the first's untouched grant: its ask waits and its block is refused;
// then the first takes what it was granted and ends, and alone the second has its ask and its
// block; then it ends.
void takeBesideTheHolder(Talk &holderTalk, gbtest::GroupChild &holder, Talk &talk, gbtest::GroupChild &taker)
{
    char asked = 0, answer = 0;
    ASSERT_TRUE(talk.say('w'));
    ASSERT_TRUE(hear(talk.tells[0], 30, &asked));
    EXPECT_EQ(asked, 'w') << "an ask granted beside another copy's grant it did not count";
    ASSERT_TRUE(talk.say(char(kPlaceTake / kMb)));
    ASSERT_TRUE(hear(talk.tells[0], 30, &answer));
    EXPECT_EQ(answer, 'o') << "a block taken beside another copy's grant it did not count";

    ASSERT_TRUE(holderTalk.say('t'));
    EXPECT_TRUE(holderTalk.heard('x'));
    ASSERT_TRUE(holderTalk.say('e'));
    holder.endedWell();
    if (asked == 'w') {
        ASSERT_TRUE(hear(talk.tells[0], 30, &asked));
        EXPECT_EQ(asked, 'g') << "the ask, once the other copy ended";
    }
    ASSERT_TRUE(talk.say(char(kPlaceTake / kMb)));
    ASSERT_TRUE(hear(talk.tells[0], 30, &answer));
    EXPECT_EQ(answer, 'h') << "a block that fits the group alone";
    ASSERT_TRUE(talk.say('e'));
    taker.endedWell();
}

// The tables under a test's table folder.
int tablesIn(const std::string &folder)
{
    int tables = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        tables += entry.is_regular_file() && entry.path().filename().string().rfind("glimmerbox-memory", 0) == 0;
    return tables;
}

} // namespace

TEST(GroupTable, CopiesHoweverStartedCountEachOtherOrTakeTurns)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts and another user's folder are made as root";
    // Two copies of the program started on either side of a login or a logout, one from a
    // session and one from su or cron, one in a sandbox, on a home that cannot hold the table,
    // on a file system without locks: the first holds an item's room untouched, which it may
    // touch at any moment; the second's ask beside it waits for it and its block beside it is
    // refused, and both are had once the first has ended. None is killed, and the user's copies
    // keep one table (or none, where no place will do).
    struct Row
    {
        const char *name;
        bool runtimeAtStart = false; // the user's runtime folder there as the first starts
        enum { Nothing, Login, Logout } between = Nothing;
        bool ownRuntime = false;     // the second in a sandbox with a runtime folder of its own
        bool environment = false;    // the first without XDG_RUNTIME_DIR, the second with its own
        bool readOnlyHome = false;
        bool fallbackTaken = false;  // another user's folder where the fallback's would be
        bool locksRefused = false;
        bool said = false;           // the second says something of its table at its start
        int tables = 1;
    } rows[] = {
        {"a session and su or cron, as their environments are", true, Row::Nothing, false, true},
        {"either side of a login", false, Row::Login},
        {"either side of a logout", true, Row::Logout},
        {"beside a sandbox with a runtime folder of its own", true, Row::Nothing, true},
        {"a read-only home", false, Row::Nothing, false, false, true, false, false, true},
        {"a read-only home, the fallback's name another user's", false, Row::Nothing, false, false, true, true, false,
         true, 0},
        {"a file system that refuses locks", true, Row::Nothing, false, false, false, false, true},
    };
    const gbtest::LimitedGroup group(kPlaceGroup, nullptr, "place");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    // A child the kernel killed fails the test where it is waited for, not the test itself.
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = gbtest::tableFolder(row.runtimeAtStart),
                          taken = gbtest::tableFallbackRoot(folder) + "/glimmerbox-" + std::to_string(::geteuid());
        if (row.fallbackTaken) {
            ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
            ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
        }
        std::vector<std::string> env = {gbtest::tableFolderEntry(folder)};
        if (row.locksRefused)
            env.push_back(gbtest::kLocksRefusedEntry);
        gbtest::ChildMounts mounts;
        if (row.readOnlyHome)
            mounts.readOnly = gbtest::tableHome(folder);
        Talk holderTalk;
        std::vector<std::string> holderEnv = holderTalk.env();
        holderEnv.insert(holderEnv.end(), env.begin(), env.end());
        if (row.environment)
            holderEnv.push_back("XDG_RUNTIME_DIR");
        gbtest::GroupChild holder(group, "GroupTableChild.HoldingAnUntouchedGrant", holderEnv, mounts);
        holderTalk.started();
        ASSERT_TRUE(holderTalk.heard('r'));

        // The runtime folder made as a login makes it, removed as the last logout does.
        if (row.between == Row::Login) {
            ASSERT_EQ(::mkdir(gbtest::tableRuntime(folder).c_str(), 0700), 0);
        }
        if (row.between == Row::Logout) {
            ASSERT_GT(std::filesystem::remove_all(gbtest::tableRuntime(folder)), 0u);
        }
        Talk talk;
        std::vector<std::string> takerEnv = talk.env();
        takerEnv.insert(takerEnv.end(), env.begin(), env.end());
        // Its start is what it tells of: its table is read as it first asks, not before.
        takerEnv.push_back("GB_SLOT_LATER=1");
        if (row.environment) {
            const std::string own = gbtest::makeTempDir(QStringLiteral("runtime")).toStdString();
            ::chmod(own.c_str(), 0700);
            takerEnv.push_back("XDG_RUNTIME_DIR=" + own);
        }
        if (row.ownRuntime) {
            mounts.empty = gbtest::tableRuntimeRoot(folder);
            mounts.madeInEmpty = gbtest::tableRuntime(folder);
        }
        gbtest::GroupChild taker(group, "GroupTableChild.TakingBesideAGrant", takerEnv, mounts);
        talk.started();
        char said = 0;
        ASSERT_TRUE(hear(talk.tells[0], 30, &said));
        EXPECT_EQ(said, row.said ? 's' : 'r') << "what it said of its table";

        ASSERT_NO_FATAL_FAILURE(takeBesideTheHolder(holderTalk, holder, talk, taker));
        EXPECT_EQ(tablesIn(folder), row.tables);
        if (row.fallbackTaken) {
            struct stat info{};
            EXPECT_TRUE(::lstat(taken.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 65534);
            EXPECT_TRUE(std::filesystem::is_empty(taken)) << "another user's folder used";
        }
    }
    ::sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(group.oomKills(), 0);
}

namespace {

// A copy holding an untouched grant (HoldingAnUntouchedGrant) and a second beside it
// (TakingBesideAGrant) in a group of kPlaceGroup, on one table, each told `more`, the holder in
// the pid namespace `pids` says: once the holder's grant is held, the second asks for its item's
// room on a worker, or writes its picture there with ask 'p' (asked: 'w' where it waits beside
// the grant, as it must). SIGPIPE is ignored
// while it lives, so that a child's end never ends this process.
struct BesideAHolder
{
    BesideAHolder(const char *name, const std::vector<std::string> &more, gbtest::GroupChild::Pids pids,
                  char ask = 'w')
        : group(kPlaceGroup, nullptr, name)
    {
        if (!group.made())
            return;
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &before);
        const std::string folder = gbtest::tableFolder();
        std::vector<std::string> env = holderTalk.env();
        env.push_back(gbtest::tableFolderEntry(folder));
        env.insert(env.end(), more.begin(), more.end());
        holder = std::make_unique<gbtest::GroupChild>(group, "GroupTableChild.HoldingAnUntouchedGrant", env, pids);
        holderTalk.started();
        if (!holderTalk.heard('r'))
            return;
        env = talk.env();
        env.push_back(gbtest::tableFolderEntry(folder));
        env.insert(env.end(), more.begin(), more.end());
        taker = std::make_unique<gbtest::GroupChild>(group, "GroupTableChild.TakingBesideAGrant", env);
        talk.started();
        char said = 0;
        started = hear(talk.tells[0], 30, &said) && talk.say(ask) && hear(talk.tells[0], 30, &asked);
    }
    ~BesideAHolder()
    {
        if (group.made())
            ::sigaction(SIGPIPE, &before, nullptr);
    }
    // The holder touches what it was granted, then ends.
    void holderEnds()
    {
        ASSERT_TRUE(holderTalk.say('t'));
        EXPECT_TRUE(holderTalk.heard('x'));
        ASSERT_TRUE(holderTalk.say('e'));
        holder->endedWell();
    }
    // The second ends, and the kernel killed no one in the group.
    void takerEnds()
    {
        ASSERT_TRUE(talk.say('e'));
        taker->endedWell();
        EXPECT_EQ(group.oomKills(), 0);
    }

    const gbtest::LimitedGroup group;
    Talk holderTalk, talk;
    std::unique_ptr<gbtest::GroupChild> holder, taker;
    bool started = false;
    char asked = 0;
    struct sigaction before{};
};

} // namespace

TEST(GroupTable, ACopyKilledInASandboxWhereLocksAreRefusedHoldsNothingOnceGone)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "a pid namespace of a child's own is made as root";
    // On a file system that refuses the table's locks (an NFS home without its lock manager),
    // a copy in a pid namespace of its own holds an item's room untouched and is killed. Its
    // slot stays, and nothing from outside its namespace can look up its pid; but the member
    // lists named it below this namespace, and name it no more: the second copy's ask, which
    // waited beside its grant, is had, and so is a block that fits the group alone.
    BesideAHolder two("killedsandbox", {gbtest::kLocksRefusedEntry}, gbtest::GroupChild::Pids::Own);
    if (!two.group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    ASSERT_TRUE(two.started);
    char asked = two.asked, answer = 0;
    EXPECT_EQ(asked, 'w') << "an ask granted beside another copy's grant it did not count";

    ASSERT_EQ(::kill(two.holder->pid(), SIGKILL), 0);
    two.holder->endsWithin(10);
    if (asked == 'w') {
        ASSERT_TRUE(hear(two.talk.tells[0], 30, &asked)) << "the ask still waits for the killed copy's grant";
        EXPECT_EQ(asked, 'g');
    }
    ASSERT_TRUE(two.talk.say(char(kPlaceTake / kMb)));
    ASSERT_TRUE(hear(two.talk.tells[0], 30, &answer));
    EXPECT_EQ(answer, 'h') << "a block that fits the group alone, the killed copy gone";
    two.takerEnds();
}

// A copy whose item is in the making is waited for however long the item takes, publishing
// nothing meanwhile (a giant on one thread of a loaded machine): its beat tells that it runs.
// Stopped (Ctrl+Z, a debugger, a freezer), it still lives, and its item ends once it goes on: an
// ask that does not fit beside its grant waits for that, unrefused however long the stop, and is
// had once the stopped copy has gone on and ended its item.
TEST(GroupTable, ACopyAtWorkIsWaitedForAndAStoppedOneHoldsOnlyItsMemory)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    BesideAHolder two("beating", {}, gbtest::GroupChild::Pids::Shared);
    if (!two.group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    ASSERT_TRUE(two.started);
    char asked = two.asked;
    EXPECT_EQ(asked, 'w') << "an ask granted beside another copy's grant";

    const double knownStopped = double(GroupView::kKnownStopped) / 1e6;
    EXPECT_FALSE(hear(two.talk.tells[0], 1.5 * knownStopped, &asked))
        << "the ask ended ('" << asked << "') while the other copy's item was still in the making";

    ASSERT_EQ(::kill(two.holder->pid(), SIGSTOP), 0);
    EXPECT_FALSE(hear(two.talk.tells[0], knownStopped + 2 * kPromptly, &asked))
        << "the ask ended ('" << asked << "') while the copy it waits for was stopped";

    two.holder->resume();
    two.holderEnds();
    ASSERT_TRUE(hear(two.talk.tells[0], 30, &asked)) << "the ask still waits once the stopped copy went on and ended";
    EXPECT_EQ(asked, 'g');
    two.takerEnds();
}

// An encoder's output grows as a block is taken: where the next quarter fits only once another
// copy's item has ended (its grant untouched), it waits for that, hearing the call-off, rather
// than fail a picture that fits once that copy is done (a batch's giant written while another
// batch was still at work), and the picture is written once the item has ended.
TEST(GroupTable, AnOutputThatFitsOnceAnotherCopysItemEndsWaitsForIt)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    BesideAHolder two("output", {}, gbtest::GroupChild::Pids::Shared, 'p');
    if (!two.group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    ASSERT_TRUE(two.started);
    char said = two.asked;
    EXPECT_EQ(said, 'w') << "the output did not wait beside the other copy's grant";
    // The writer is held while the other copy ends, so that it reads the group as it stood
    // before or after, not halfway through the other's exit.
    ASSERT_EQ(::kill(two.taker->pid(), SIGSTOP), 0);
    two.holderEnds();
    two.taker->resume();
    if (said == 'w') {
        ASSERT_TRUE(hear(two.talk.tells[0], 30, &said)) << "the output still waits once the other copy ended";
    }
    EXPECT_EQ(said, 'h') << "the picture was not written";
    two.takerEnds();
}

TEST(GroupTable, CopiesOfAnotherTableOrNoneCountEachOther)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts and another user's processes are made as root";
    // Two copies of the program in one group that found different tables, or one none: what
    // the group's member list says is there is counted, whatever table it is in. The first holds
    // an item's room untouched; the second's ask beside it waits and its block is refused, and
    // both are had once the first has ended. None is killed.
    constexpr uid_t kNobody = 65534;
    struct Row
    {
        const char *name;
        bool holderReadOnly = false; // the first copy's home read-only: its table in the fallback
        bool takerReadOnly = false;  // the second's
        bool takerOwnTmp = false;    // the second in a sandbox with a /tmp of its own
        uid_t takerUser = 0;         // the second another user's, with a table of its own
        bool takerNoTable = false;   // that user with no place for a table
    } rows[] = {
        {"a home that could not hold the table as the first started, and can as the second starts", true},
        {"a home turned read-only between the two", false, true},
        {"a sandbox with a /tmp of its own beside a read-only home", true, true, true},
        {"another user's copy", false, false, false, kNobody},
        {"another user's copy with no table", false, false, false, kNobody, true},
    };
    const gbtest::LimitedGroup group(kPlaceGroup, nullptr, "tables");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = gbtest::tableFolder();
        gbtest::ChildMounts holderMounts, takerMounts;
        if (row.holderReadOnly)
            holderMounts.readOnly = gbtest::tableHome(folder);
        if (row.takerReadOnly)
            takerMounts.readOnly = gbtest::tableHome(folder);
        if (row.takerOwnTmp)
            takerMounts.empty = gbtest::tableFallbackRoot(folder);
        // Where that user's fallback would be, a folder of root's.
        if (row.takerNoTable) {
            const std::string taken = gbtest::tableFallbackRoot(folder) + "/glimmerbox-" + std::to_string(row.takerUser);
            ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
        }

        Talk holderTalk;
        std::vector<std::string> holderEnv = holderTalk.env();
        holderEnv.push_back(gbtest::tableFolderEntry(folder));
        gbtest::GroupChild holder(group, "GroupTableChild.HoldingAnUntouchedGrant", holderEnv, holderMounts);
        holderTalk.started();
        ASSERT_TRUE(holderTalk.heard('r'));

        Talk talk;
        std::vector<std::string> takerEnv = talk.env();
        takerEnv.push_back("GB_SLOT_LATER=1");
        std::unique_ptr<gbtest::GroupChild> taker;
        if (row.takerUser != 0) {
            // Its test files in a folder it may write in; its table its own, or where it can
            // make none (the first's folder, which it may not enter).
            takerEnv.push_back("GLIMMERBOX_TEST_ROOT");
            takerEnv.push_back(row.takerNoTable ? gbtest::tableFolderEntry(folder) : std::string(gbtest::kTableFolderVariable));
            taker = std::make_unique<gbtest::GroupChild>(group, "GroupTableChild.TakingBesideAGrant", takerEnv, row.takerUser);
        } else {
            takerEnv.push_back(gbtest::tableFolderEntry(folder));
            taker = std::make_unique<gbtest::GroupChild>(group, "GroupTableChild.TakingBesideAGrant", takerEnv, takerMounts);
        }
        talk.started();
        char said = 0;
        ASSERT_TRUE(hear(talk.tells[0], 30, &said));

        ASSERT_NO_FATAL_FAILURE(takeBesideTheHolder(holderTalk, holder, talk, *taker));
        // The two copies did find different tables (or one none).
        EXPECT_EQ(tablesIn(folder), row.takerOwnTmp || row.takerUser != 0 ? 1 : 2);
    }
    ::sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(group.oomKills(), 0);
}
