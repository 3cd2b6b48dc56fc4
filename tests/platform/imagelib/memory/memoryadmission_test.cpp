#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/memorylimit.h"
#include "support/sanitized.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using namespace gb;
using Grant = MemoryAdmission::Grant;

namespace {

MemoryAdmission &admission()
{
    return MemoryAdmission::instance();
}

using gbtest::BudgetFor;

// A sanitizer maps memory of its own beside the program's: a shadow of what the program
// maps and touches, and terabytes of address space, more of it from one read of the
// program's size to the next. Checks of what the program holds to a few megabytes are made
// without one.
#ifdef GB_TEST_SANITIZED
constexpr bool kSizesSteady = false;
#else
constexpr bool kSizesSteady = true;
#endif

// Waits until `count` asks wait for room, or until done() holds (an ask that went ahead when
// it should have waited: the test then fails rather than hangs).
void awaitWaiting(int count, const std::function<bool()> &done)
{
    while (admission().waiting() < count && !done())
        std::this_thread::yield();
}

} // namespace

TEST(MemoryAdmission, LaterAsksWaitTheirTurnAndALoneOneAlwaysGoes)
{
    const BudgetFor budget(100);
    // Nothing held: granted whatever its size.
    Grant big = admission().admit(1000);
    EXPECT_EQ(big.bytes(), 1000u);
    // 30 and 80 never fit together, so each takes its turn number before the other can go.
    std::atomic<int> order{0}, firstAt{0}, secondAt{0};
    std::thread first([&] {
        const Grant g = admission().admit(30);
        firstAt = ++order;
    });
    awaitWaiting(1, [&] { return order > 0; });
    std::thread second([&] {
        const Grant g = admission().admit(80);
        secondAt = ++order;
    });
    awaitWaiting(2, [&] { return order > 0; });
    EXPECT_EQ(order.load(), 0) << "nothing goes ahead beside an oversized grant";
    EXPECT_EQ(admission().waiting(), 2);
    big = Grant(); // dropped, it gives its room back
    first.join();
    second.join();
    EXPECT_EQ(firstAt.load(), 1) << "first asked, first granted";
    EXPECT_EQ(secondAt.load(), 2);
    {
        // Small ones go side by side.
        const Grant a = admission().admit(40), b = admission().admit(40);
        EXPECT_EQ(admission().held(), 80u);
    }
    EXPECT_EQ(admission().held(), 0u);
    EXPECT_FALSE(admission().admit(0));
}

TEST(MemoryAdmission, OneThatFitsPassesALargerOneThatDoesNotButOnlyForABudgetsWorth)
{
    // A baseline decode need not wait behind a large progressive one that waits for room;
    // the large one is passed by no more than the budget, then goes first.
    const BudgetFor budget(100);
    Grant held = admission().admit(60);
    std::atomic<int> order{0}, largeAt{0}, lastAt{0}, passed{0};
    std::thread large([&] {
        const Grant g = admission().admit(70);
        largeAt = ++order;
    });
    awaitWaiting(1, [&] { return order > 0; });
    ASSERT_EQ(admission().waiting(), 1);
    std::thread smalls([&] {
        for (int k = 0; k < 5; ++k) {
            // 31, so that the last small one and the large one never fit together.
            const Grant g = admission().admit(31);
            if (k == 4)
                lastAt = ++order;
            ++passed;
        }
    });
    awaitWaiting(2, [&] { return passed == 5; });
    EXPECT_EQ(passed.load(), 4) << "four passed the large one (124 of a budget of 100), the fifth waits";
    EXPECT_EQ(largeAt.load(), 0);
    held.reset();
    large.join();
    smalls.join();
    EXPECT_EQ(largeAt.load(), 1);
    EXPECT_EQ(lastAt.load(), 2);
    EXPECT_EQ(admission().held(), 0u);
}

TEST(MemoryAdmission, ATryTakesOnlyWhatWouldBeGrantedAtOnceAndNeverWaits)
{
    const BudgetFor budget(100);
    {
        Grant held = admission().admit(60);
        EXPECT_FALSE(held.tryMore(50)) << "does not fit beside what is held";
        EXPECT_EQ(held.bytes(), 60u);
        // A waiting ask that does not fit is passed, as admit() passes it.
        std::atomic<bool> granted{false};
        std::thread large([&] {
            const Grant g = admission().admit(70);
            granted = true;
        });
        awaitWaiting(1, [&] { return granted.load(); });
        EXPECT_TRUE(held.tryMore(30));
        EXPECT_EQ(admission().held(), 90u);
        EXPECT_FALSE(admission().tryAdmit(20)) << "past the budget";
        EXPECT_EQ(admission().waiting(), 1) << "a refused or granted try leaves nothing waiting";
        EXPECT_FALSE(granted.load());
        held = Grant(); // gives the 90 back
        large.join();
        EXPECT_TRUE(granted.load());
        // Alone, a try takes what it asks for whatever its size.
        Grant lone = admission().tryAdmit(500);
        EXPECT_EQ(lone.bytes(), 500u);
        EXPECT_FALSE(admission().tryAdmit(1)) << "it runs alone";
    }
    EXPECT_EQ(admission().held(), 0u);
}

TEST(MemoryAdmission, AnItemsDrawsTakeItsRoomAndGiveBackToItUntilTheItemEnds)
{
    const BudgetFor budget(100);
    admission().takePeak();
    Grant before = admission().admit(30); // held outside the item
    Grant kept;
    {
        MemoryAdmission::ItemRoom item(admission().tryAdmit(40));
        EXPECT_EQ(admission().held(), 70u);
        {
            const Grant decode = admission().draw(25);
            EXPECT_EQ(admission().held(), 70u) << "drawn on the item's room";
        }
        EXPECT_EQ(admission().held(), 70u) << "a decode's end leaves the room to its item";
        before.reset();
        EXPECT_EQ(admission().held(), 40u) << "what was held before the item goes back to the budget";
        {
            // Lacking 20, which the budget has: taken at once.
            const Grant decode = admission().draw(60);
            EXPECT_EQ(admission().held(), 60u);
            // Lacking 50, which it has not: taken past the budget and counted, never waited for.
            const size_t shortfalls = admission().shortfalls();
            Grant more = admission().draw(50);
            EXPECT_EQ(admission().held(), 110u);
            EXPECT_EQ(admission().shortfalls(), shortfalls + 1);
            // A try past what the item and the budget have is not had.
            EXPECT_FALSE(more.tryMore(10));
        }
        kept = item.keep(15);
    }
    EXPECT_EQ(kept.bytes(), 15u);
    EXPECT_EQ(admission().held(), 15u) << "the item's result keeps its part";
    EXPECT_EQ(admission().kept(), 15u);
    kept.reset();
    EXPECT_EQ(admission().kept(), 0u);
    EXPECT_EQ(admission().held(), 0u);
    EXPECT_EQ(admission().takePeak(), 110u);
    {
        // An item dropped without keep() gives all its room back.
        MemoryAdmission::ItemRoom item(admission().tryAdmit(40));
        const Grant decode = admission().draw(70);
    }
    EXPECT_EQ(admission().held(), 0u);
    // Outside an item a draw waits for its turn, holding nothing meanwhile.
    Grant other = admission().admit(60);
    std::atomic<bool> granted{false};
    std::thread decode([&] {
        const Grant g = admission().draw(50);
        granted = true;
    });
    awaitWaiting(1, [&] { return granted.load(); });
    EXPECT_FALSE(granted.load());
    other.reset();
    decode.join();
    EXPECT_TRUE(granted.load());
    EXPECT_EQ(admission().held(), 0u);
}

TEST(MemoryAdmission, RoomThatResultsKeepForTheirOwnersKeepsNobodyWaiting)
{
    // Finished items keep room for their results until their owner takes them, and an owner
    // takes them only after the item it waits for: room held by nothing but such results
    // counts as free for an ask that could not go otherwise, which then goes at once
    // whatever its size. Room that anything else holds is waited for as always.
    const BudgetFor budget(100);
    const auto keepOf = [](size_t room, size_t keep) {
        MemoryAdmission::ItemRoom item(admission().tryAdmit(room));
        return item.keep(keep);
    };
    Grant first = keepOf(40, 30), second = keepOf(40, 20);
    EXPECT_EQ(admission().held(), 50u);
    EXPECT_EQ(admission().kept(), 50u);
    {
        const Grant beside = admission().tryAdmit(40);
        EXPECT_TRUE(beside) << "it fits beside the kept room";
        EXPECT_FALSE(admission().tryAdmit(20)) << "beside what is made, the budget counts the kept room";
        EXPECT_FALSE(admission().wouldAdmit(0, 250));
    }
    EXPECT_TRUE(admission().wouldAdmit(0, 250));
    EXPECT_FALSE(admission().wouldAdmit(250, 1)) << "counted beside one that goes alone";
    {
        const Grant large = admission().tryAdmit(250);
        EXPECT_EQ(large.bytes(), 250u) << "with nothing but kept room held, one larger than the budget goes at once";
        EXPECT_FALSE(admission().tryAdmit(1)) << "it runs alone";
    }
    // The owner takes its results: their room goes back, and nothing stays counted as kept.
    first.reset();
    second.reset();
    EXPECT_EQ(admission().held(), 0u);
    EXPECT_EQ(admission().kept(), 0u);
    // A holder other than a kept result is waited for, however little it holds.
    const Grant other = admission().admit(10);
    EXPECT_FALSE(admission().tryAdmit(250));
}

TEST(MemoryAdmission, AWaitEndsEmptyHandedWhenItsWorkIsCalledOff)
{
    // Every wait hears the cancel of the work it serves: given, or the one this thread's
    // work runs under (a gallery's pages, a splitter's load, work run aside).
    const BudgetFor budget(100);
    Grant full = admission().admit(100);
    for (const bool underScope : {false, true}) {
        SCOPED_TRACE(underScope ? "the thread's work called off" : "the flag given");
        std::atomic<bool> calledOff{false}, ended{false};
        Grant got;
        std::thread waiter([&] {
            if (underScope) {
                const WorkCancelScope scope(&calledOff);
                got = admission().draw(50);
            } else {
                got = admission().admit(50, &calledOff);
            }
            ended = true;
        });
        awaitWaiting(1, [&] { return ended.load(); });
        EXPECT_FALSE(ended.load());
        calledOff = true;
        admission().wake();
        waiter.join();
        EXPECT_FALSE(got);
        EXPECT_EQ(admission().waiting(), 0);
    }
    EXPECT_EQ(admission().held(), 100u);
}

TEST(MemoryAdmission, AForkedChildStartsWithAnEmptyAdmission)
{
    // The parent holds room and has an ask waiting when it forks: neither exists in the
    // child, whose first ask must not wait for them.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the thread checker does not let a child of a process with threads start threads";
#endif
#endif
    // The child decodes a JPEG, whose decoder draws its room from the admission.
    RgbImage picture = RgbImage::create(320, 240);
    ASSERT_FALSE(picture.isNull());
    QByteArray file;
    int error = 0;
    ASSERT_TRUE(writeJpeg(picture, file, error, 90, true));
    const BudgetFor budget(100);
    Grant held = admission().admit(100);
    std::atomic<bool> granted{false};
    std::thread waiter([&] {
        const Grant g = admission().admit(60);
        granted = true;
    });
    awaitWaiting(1, [&] { return granted.load(); });
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30); // a child that waits for ever fails the test rather than hang it
        const bool empty = admission().held() == 0 && admission().waiting() == 0;
        int childError = 0;
        const bool decoded = !readJpeg(byteSpan(file), childError).isNull();
        ::_exit(empty && decoded && admission().held() == 0 ? 0 : 1);
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    held.reset();
    waiter.join();
    ASSERT_TRUE(waited);
    EXPECT_TRUE(WIFEXITED(status)) << "the child waited for its parent's holders";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(admission().held(), 0u);
}

TEST(MemoryAdmission, RoomAloneCountsWhatTheProgramHoldsUnderItsLimit)
{
    const size_t mb = size_t(1) << 20;
    // Under a memory limit what is resident counts; under a limit of mappings every mapping
    // (RLIMIT_AS) or the private writable ones (RLIMIT_DATA), with a stack for each worker
    // thread still to start.
    using Kind = MemoryLimitKind;
    const size_t resident = programMemory(Kind::Resident);
    EXPECT_GT(resident, 0u);
    EXPECT_GE(programMemory(Kind::AddressSpace), programMemory(Kind::Data));
    EXPECT_GE(programMemory(Kind::AddressSpace), resident);
    EXPECT_EQ(usableMemory(1000 * mb, 400 * mb, Kind::Resident), 600 * mb);
    setImageOpThreads(64); // far more than this process has started
    const size_t data = usableMemory(4000 * mb, 400 * mb, Kind::Data);
    const size_t mapped = usableMemory(4000 * mb, 400 * mb, Kind::AddressSpace);
    EXPECT_LE(data, 3600 * mb - 56 * 8 * mb);
    EXPECT_LE(mapped, data);
    EXPECT_EQ(usableMemory(100 * mb, 400 * mb, Kind::AddressSpace), 0u);
    setImageOpThreads(0);

    // A forced limit: the room alone is what the program does not hold of it, less a margin;
    // the budget is the room's (none set).
    admission().setBudget(0);
    admission().setLimitForTests(resident + 1024 * mb);
    const size_t alone = admission().roomAlone();
    EXPECT_LE(alone, 1024 * mb);
    EXPECT_GE(alone, 960 * mb);
    EXPECT_EQ(admission().budget(), size_t(256) * mb) << "never less than 256 MB where the room holds it";
    admission().setLimitForTests(0);
    // Back to the process's own limit (what it holds may have moved a few pages since).
    EXPECT_NEAR(double(admission().budget()), double(MemoryAdmission::instance().defaultBudget()), double(16 * mb));
}

TEST(MemoryAdmission, TheBudgetIsAQuarterOfTheRoomTheLimitLeavesAndNeverMore)
{
    // Under each kind of limit, counted in its own terms: a limit that leaves images less
    // than 256 MB gives them all of it and no more; one that leaves 4 GB, a quarter.
    const size_t mb = size_t(1) << 20;
    using Kind = MemoryLimitKind;
    admission().setBudget(0);
    for (const Kind kind : {Kind::Resident, Kind::AddressSpace, Kind::Data})
        for (const size_t beside : {200 * mb, 4096 * mb}) {
            if (kind == Kind::AddressSpace && !kSizesSteady)
                continue;
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", " << beside / mb << " MB beside the program");
            admission().setLimitForTests(programMemory(kind) + beside, kind);
            const size_t room = admission().roomAlone();
            EXPECT_LE(room, beside);
            EXPECT_GE(room, beside - beside / 2) << "the stacks of the threads to start and the margin take less";
            EXPECT_EQ(admission().budget(), beside < 1024 * mb ? room : std::max(256 * mb, room / 4));
        }
    admission().setLimitForTests(0);
}

TEST(MemoryAdmission, RoomAloneCountsWhatImagesHoldNotWhatWasGranted)
{
    // Under a limit of what the program holds plus 400 MB: room granted to an item that has
    // made nothing yet is not held by the program, nor set free when the item ends, and a
    // large block an item holds goes back when it ends. The room one item would have alone
    // is the same through all of it, so an item is refused or made whatever runs beside it.
    const size_t mb = size_t(1) << 20;
    admission().setLimitForTests(programMemory(MemoryLimitKind::Resident) + 400 * mb);
    const size_t alone = admission().roomAlone();
    EXPECT_NEAR(double(alone), double(384 * mb), double(8 * mb));
    {
        const Grant granted = admission().tryAdmit(300 * mb);
        ASSERT_TRUE(granted);
        EXPECT_NEAR(double(admission().roomAlone()), double(alone), double(8 * mb)) << "granted, nothing made";
        if (kSizesSteady) {
            LargeBuffer picture(200 * mb);
            ASSERT_TRUE(picture);
            memset(picture.data(), 1, picture.size());
            EXPECT_NEAR(double(admission().roomAlone()), double(alone), double(8 * mb)) << "its picture made";
        }
    }
    EXPECT_NEAR(double(admission().roomAlone()), double(alone), double(8 * mb)) << "it ended";
    admission().setLimitForTests(0);
}

TEST(MemoryAdmission, AMappedSourceFileCountsOnlyAgainstALimitOfMappings)
{
    // A very large file is mapped to be read: its pages are the system's cache, which a
    // resident or data limit does not hold against the program, while every mapping counts
    // against the address space. A 12000 x 9000 PNG of 265 MB fits alone in 450 MB of resident
    // room, not in as much address space; a file read into a buffer counts against both.
    const size_t mb = size_t(1) << 20;
    const auto source = [](size_t fileSize) {
        ItemCost::Source s;
        s.reader = ItemCost::Source::WholeFile;
        s.width = s.fullWidth = 12000;
        s.height = s.fullHeight = 9000;
        s.fileSize = fileSize;
        s.readerPeak = pictureFootprint(12000, 9000) + 12000 * 32;
        return s;
    };
    const auto fitted = [](const ItemCost &c) { return c.fitted(200, 150); };
    const MemoryCost mapped = ItemCost(source(265 * mb)).costOf(fitted);
    EXPECT_EQ(mapped.bytes - mapped.resident, largeFootprint(265 * mb));
    EXPECT_GT(mapped.bytes, 450 * mb);
    EXPECT_LT(mapped.resident, 450 * mb);
    const MemoryCost read = ItemCost(source(60 * mb)).costOf(fitted);
    EXPECT_EQ(read.bytes, read.resident);

    using Room = MemoryAdmission::AloneRoom;
    EXPECT_TRUE((Room{450 * mb, SIZE_MAX, SIZE_MAX}).fits(mapped));
    EXPECT_TRUE((Room{SIZE_MAX, SIZE_MAX, 450 * mb}).fits(mapped));
    EXPECT_FALSE((Room{SIZE_MAX, 450 * mb, SIZE_MAX}).fits(mapped));
    EXPECT_FALSE((Room{450 * mb, SIZE_MAX, SIZE_MAX}).fits(MemoryCost(mapped.bytes)));
    // An overlay step reading such a file is counted the same way.
    ItemCost::Script script;
    script.steps.push_back({12000, 9000, false, false, mapped});
    const MemoryCost withOverlay = ItemCost(source(10 * mb)).costOf([&](const ItemCost &c) { return c.made(script).peak; });
    EXPECT_EQ(withOverlay.bytes - withOverlay.resident, largeFootprint(265 * mb));
}
