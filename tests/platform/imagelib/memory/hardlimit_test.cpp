// Under hard memory limits, several at once and each counted in its own terms, nothing takes
// the program past any of them: a draw past its item's room and a large block pass what every
// limit leaves room for and are refused, cleanly, past it; two threads that race for the last
// room never both hold it, and a draw that lost waits for the other item's room. The limits are forced
// (MemoryAdmission::setLimitForTests()).

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include "support/freshchild.h"
#include "support/memorylimit.h"
#include "support/sanitized.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

using namespace gb;
using Grant = MemoryAdmission::Grant;
using Kind = MemoryLimitKind;

namespace {

constexpr size_t kMb = size_t(1) << 20;
// How far past or short of the edge the cases ask: what the program's own pages move by from
// one read of them to the next.
constexpr size_t kSlack = 8 * kMb;
// What a hard limit keeps free beside all the program holds.
constexpr size_t kMargin = 16 * kMb;

MemoryAdmission &admission()
{
    return MemoryAdmission::instance();
}

// A sanitizer's shadow and reserves move the address space and data by far more than the
// slack between two reads; what is resident stays steady.
#ifdef GB_TEST_SANITIZED
constexpr Kind kSteadyKinds[] = {Kind::Resident};
#else
constexpr Kind kSteadyKinds[] = {Kind::Resident, Kind::AddressSpace, Kind::Data};
#endif

// Limits of every kind at once: `beside` what the program holds of kind `tight`, 4 GB beside
// it of the others.
MemoryLimits limitsTightOn(Kind tight, size_t beside)
{
    MemoryLimits limits = gbtest::limitsBesideProgram(
        {{Kind::Resident, 4096 * kMb}, {Kind::AddressSpace, 4096 * kMb}, {Kind::Data, 4096 * kMb}});
    limits.of(tight) = programMemory(tight) + beside;
    return limits;
}

using gbtest::BudgetFor;

// Draws `bytes` within an item of `room` on this thread: what the draw got.
size_t drawnInItem(size_t room, size_t bytes)
{
    const MemoryAdmission::ItemRoom item(admission().tryAdmit(room));
    return admission().draw(bytes).bytes();
}

// A resident limit 500 MB above what the program holds, under a budget far larger, nothing
// granted: `room` is what the limit leaves the program's items.
struct ResidentLimitOf500Mb
{
    const BudgetFor budget{4096 * kMb};
    const gbtest::MemoryLimitFor limit{500 * kMb, Kind::Resident};
    const size_t held = admission().held();
    const size_t room = held == 0 ? admission().aloneRoom().least() : 0;
};

// Whether another item, on a thread of its own, would be granted `bytes` at once.
bool granted(size_t bytes)
{
    bool got = false;
    std::thread([&] { got = bool(admission().tryAdmit(bytes)); }).join();
    return got;
}

} // namespace

TEST(HardLimit, ADrawPastItsItemsRoomTakesWhatEveryLimitLeavesAndNoMore)
{
    const BudgetFor budget(64 * kMb);
    const size_t before = admission().held();
    for (const Kind kind : kSteadyKinds) {
        SCOPED_TRACE(testing::Message() << "tightest limit of kind " << int(kind));
        const gbtest::MemoryLimitFor limits(limitsTightOn(kind, 400 * kMb));
        const MemoryAdmission::AloneRoom alone = admission().aloneRoom();
        const size_t room = alone.least() - before;
        EXPECT_EQ(alone.least(), alone.of(kind)) << "each limit counts in its own terms";
        ASSERT_GT(room, 300 * kMb);
        const size_t shortfalls = admission().shortfalls(), refused = memoryRefusedHere();
        admission().takePeak();
        // Far past the budget but within the limit: taken, and counted as short.
        EXPECT_EQ(drawnInItem(32 * kMb, room - kSlack), room - kSlack);
        EXPECT_EQ(admission().shortfalls(), shortfalls + 1);
        EXPECT_EQ(admission().takePeak(), before + room - kSlack);
        // Past the limit: refused, nothing taken, noted as refused for memory.
        EXPECT_EQ(drawnInItem(32 * kMb, room + kSlack), 0u);
        EXPECT_EQ(admission().shortfalls(), shortfalls + 1);
        EXPECT_EQ(admission().takePeak(), before + 32 * kMb);
        EXPECT_EQ(memoryRefusedHere(), refused + 1);
        // What the item's room and the budget hold is drawn as ever.
        EXPECT_EQ(drawnInItem(32 * kMb, 60 * kMb), 60 * kMb);
        EXPECT_EQ(admission().held(), before);
    }
}

TEST(HardLimit, AJpegDecodeWhoseDrawNoLimitLeavesRoomForFailsForMemory)
{
    // A 4000 x 3000 JPEG (36 MB of picture) decoded within an item counted at 4 MB: under a
    // limit that leaves 24 MB it fails for memory; under one that leaves 400 MB it is decoded
    // past its room, which is counted as short.
    QByteArray file;
    int error = ImgOk;
    ASSERT_TRUE(writeJpeg(RgbImage::filled(4000, 3000, 90, 120, 150), file, error, 90, false));
    const BudgetFor budget(8 * kMb);
    const size_t shortfalls = admission().shortfalls();
    const auto decodedInItem = [&](int &readError) {
        const MemoryAdmission::ItemRoom item(admission().tryAdmit(4 * kMb));
        return !readJpeg(byteSpan(file), readError).isNull();
    };
    {
        const gbtest::MemoryLimitFor limit(24 * kMb + kMargin);
        int readError = ImgOk;
        EXPECT_FALSE(decodedInItem(readError));
        EXPECT_EQ(readError, ImgOutOfMemory);
        EXPECT_EQ(admission().shortfalls(), shortfalls);
    }
    {
        const gbtest::MemoryLimitFor limit(400 * kMb);
        int readError = ImgOk;
        EXPECT_TRUE(decodedInItem(readError));
        EXPECT_EQ(admission().shortfalls(), shortfalls + 1);
    }
    EXPECT_EQ(admission().held(), 0u);
}

TEST(HardLimit, ALargeBlockTakesWhatEveryLimitLeavesAndNoMore)
{
    for (const Kind kind : kSteadyKinds) {
        SCOPED_TRACE(testing::Message() << "tightest limit of kind " << int(kind));
        const gbtest::MemoryLimitFor limits(limitsTightOn(kind, 400 * kMb));
        ASSERT_LT(largeBytesHeld(), kSlack);
        const size_t room = 400 * kMb - kMargin;
        EXPECT_TRUE(LargeBuffer(room - kSlack));
        const size_t refused = memoryRefusedHere();
        EXPECT_FALSE(LargeBuffer(room + kSlack));
        EXPECT_EQ(memoryRefusedHere(), refused + 1);
        // A block held counts beside the next.
        const LargeBuffer half(room / 2);
        ASSERT_TRUE(half);
        EXPECT_FALSE(LargeBuffer(room / 2 + kSlack));
        EXPECT_TRUE(LargeBuffer(room / 2 - kSlack));
    }
    // The limits gone, what they refused is had again.
    EXPECT_TRUE(LargeBuffer(500 * kMb));
}

TEST(HardLimit, ABlockHeldBeforeTheRoomWasReadIsCountedOnce)
{
    // A picture a window keeps while nothing is in the making is the program's own when the
    // room is read: the room is what is left beside it, and the count of every large block
    // held must not take it from that room a second time.
    LargeBuffer kept(100 * kMb);
    ASSERT_TRUE(kept);
    std::memset(kept.data(), 1, kept.size());
    const gbtest::MemoryLimitFor limit(300 * kMb, Kind::Resident);
    const size_t room = admission().aloneRoom().least();
    ASSERT_GT(room, 200 * kMb);
    EXPECT_TRUE(LargeBuffer(room - kSlack)) << "what the room leaves beside the kept picture";
    EXPECT_FALSE(LargeBuffer(room + kSlack));
}

TEST(HardLimit, AnAskCountsWhatAnItemsBlockHoldsPastItsRoom)
{
    // A decoder's block past its item's room is checked as it is taken, and then held outside
    // every grant: another item asking for its room must count it, since what that item draws
    // within its grant is taken unchecked. A decoder that drew its own buffers on the room
    // before it took the block holds them beside the block, so those go past the room too;
    // a draw of room for the picture itself holds nothing beside it.
    const ResidentLimitOf500Mb limited;
    const size_t room = limited.room;
    ASSERT_GT(room, 400 * kMb);
    const size_t item = 64 * kMb, block = 200 * kMb;
    const struct
    {
        const char *name;
        size_t drawn, beside;
    } cases[] = {
        {"nothing drawn", 0, 0},
        {"the picture's room drawn", 40 * kMb, 0},
        {"the decoder's own buffers drawn", 40 * kMb, 40 * kMb},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryAdmission::ItemRoom itemRoom(admission().tryAdmit(item));
        Grant drawn = admission().draw(c.drawn, c.beside);
        ASSERT_EQ(drawn.bytes(), c.drawn);
        std::vector<char> buffers(c.beside, 1);
        LargeBuffer picture(block);
        ASSERT_TRUE(picture);
        std::memset(picture.data(), 1, picture.size());
        const size_t beyond = block + c.beside - item;
        EXPECT_FALSE(granted(room - item - beyond + 2 * kSlack)) << "past the room beside the block";
        EXPECT_TRUE(granted(room - item - beyond - 2 * kSlack));
        // The buffers and their draw given back, the block alone goes past the room.
        buffers = {};
        buffers.shrink_to_fit();
        drawn.reset();
        EXPECT_FALSE(granted(room - block + 2 * kSlack));
        EXPECT_TRUE(granted(room - block - 2 * kSlack)) << "the buffers given back still counted";
        // The block let go, its room is had again.
        picture = LargeBuffer();
        EXPECT_TRUE(granted(room - item - beyond + 2 * kSlack));
    }
}

TEST(HardLimit, BuffersDrawnBesideBlocksPastTheRoomAreCheckedAsADrawPastIt)
{
    // Where an item's blocks already go past its room, a decoder's own buffers drawn next go
    // past it too, however much of the room no draw holds: the draw is checked against what
    // the limit leaves, and fails where it leaves too little.
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "the draw reads the room anew, which a sanitizer's own memory moves by tens of megabytes";
#endif
    const ResidentLimitOf500Mb limited;
    const size_t room = limited.room;
    ASSERT_GT(room, 400 * kMb);
    const MemoryAdmission::ItemRoom itemRoom(admission().tryAdmit(128 * kMb));
    LargeBuffer picture(room - 64 * kMb);
    ASSERT_TRUE(picture);
    std::memset(picture.data(), 1, picture.size());
    EXPECT_FALSE(admission().draw(96 * kMb, 96 * kMb)) << "within the room no draw holds, past the limit";
    EXPECT_TRUE(admission().draw(16 * kMb, 16 * kMb));
    EXPECT_TRUE(admission().draw(96 * kMb)) << "room for the picture, which holds it already";
}

TEST(HardLimit, ALargeBlockLeavesRoomForWhatTheProcessHoldsUncounted)
{
    // Memory the program touches outside every count (a library's own), after the room was
    // read: only what the process holds, as the system tells it, shows it.
    const gbtest::MemoryLimitFor limit(400 * kMb, Kind::Resident);
    ASSERT_LT(largeBytesHeld(), kSlack);
    const size_t room = 400 * kMb - kMargin;
    std::vector<char> uncounted(200 * kMb, 1);
    EXPECT_FALSE(LargeBuffer(room - 100 * kMb)) << "within the count, past what the limit leaves";
    EXPECT_TRUE(LargeBuffer(room - 250 * kMb));
#ifndef GB_TEST_SANITIZED
    // Memory given back to the system leaves its room again (a sanitizer holds freed blocks
    // back a while).
    uncounted = {};
    uncounted.shrink_to_fit();
    EXPECT_TRUE(LargeBuffer(room - 100 * kMb));
#endif
}

TEST(HardLimit, ThreadsRacingForTheLastRoomNeverBothGetIt)
{
    const BudgetFor budget(64 * kMb);
    const gbtest::MemoryLimitFor limit(400 * kMb, Kind::Resident);
    const size_t before = admission().held();
    ASSERT_GT(admission().aloneRoom().least(), 350 * kMb);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Room for one of two, whichever comes first: a draw lacking two thirds of what the
        // room leaves beside both items, and a large block of two thirds of the room. Read
        // each round: what the process holds grows with the rounds' threads (a sanitizer keeps
        // their state), and the room read once left the second draw none by round 5.
        const size_t room = admission().aloneRoom().least();
        const size_t item = 16 * kMb, lacking = (room - before - 2 * item) * 2 / 3;
        const size_t block = (400 * kMb - kMargin - largeBytesHeld()) * 2 / 3;
        std::atomic<int> drawn{0}, allocated{0}, holding{0}, mostHolding{0};
        std::latch itemsStarted(2), start(2), blocksDone(2);
        const auto racer = [&] {
            {
                const MemoryAdmission::ItemRoom itemRoom(admission().tryAdmit(item));
                itemsStarted.arrive_and_wait();
                // The second waits for the first item's room, and has it once that item ends.
                Grant g = admission().draw(item + lacking);
                if (g) {
                    ++drawn;
                    const int now = ++holding;
                    mostHolding = std::max(mostHolding.load(), now);
                    --holding;
                }
            }
            start.arrive_and_wait();
            const LargeBuffer b(block);
            allocated += b ? 1 : 0;
            // Both blocks are asked for before either goes.
            blocksDone.arrive_and_wait();
        };
        std::thread a(racer), b(racer);
        a.join();
        b.join();
        EXPECT_EQ(drawn.load(), 2);
        EXPECT_EQ(mostHolding.load(), 1);
        EXPECT_EQ(allocated.load(), 1);
        EXPECT_EQ(admission().held(), before);
    }
}

TEST(HardLimit, WhatTheHeapsKeptOfFreedBlocksLeavesRoomUnderARealDataLimit)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's allocator maps its own reserves, which a data limit counts";
#endif
    // In a child under RLIMIT_DATA, four threads take 192 MB in small blocks, each from the
    // heap the allocator gives it, and free them all: a heap of its own for each thread kept
    // it mapped, which the limit counts, and the large block that fits beside the program
    // alone was refused. Its exit code says what failed. The child starts threads, so it is
    // this program started afresh, under a data limit as a user's `ulimit -d` starts it: a
    // thread that allocated and ended before the limit was heard leaves its heap to the next
    // thread started, whatever the number of heaps allowed since.
    const int code = gbtest::exitCodeInFreshChild([] {
        if (gbtest::limitThisProcess(Kind::Data, 320 * kMb) == 0)
            return 2;
        const size_t room = admission().aloneRoom().data;
        if (room < 200 * kMb || room > 320 * kMb)
            return 3;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                std::vector<void *> blocks;
                for (size_t taken = 0; taken < 48 * kMb; taken += 64 * 1024)
                    if (void *p = std::malloc(64 * 1024)) {
                        std::memset(p, 1, 64);
                        blocks.push_back(p);
                    }
                for (void *p : blocks)
                    std::free(p);
            });
        for (std::thread &t : threads)
            t.join();
        const LargeBuffer block(room - 4 * kSlack);
        return block ? 0 : 1;
    }, {.startsUnder = Kind::Data});
    EXPECT_EQ(code, 0) << "1: the block refused, 2: no limit set, 3: the room before was not the limit's, -1: killed";
}
