// A call run apart is waited for until it returns or its work is called off; called off, it
// keeps the room of the item it served until it returns.

#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"
#include "support/calloff.h"
#include "support/heldcall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace gb;

TEST(CallApart, ReturnsWhatTheCallDidOrRunsItHereForWorkNoRunCallsOff)
{
    // No run's work: on this very thread.
    std::thread::id ranOn;
    EXPECT_TRUE(runApart([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // A run's: on a thread of its own, waited for.
    std::atomic<bool> cancelled{false};
    const WorkCancelScope scope(&cancelled);
    int result = 0;
    EXPECT_TRUE(runApart([&] {
        ranOn = std::this_thread::get_id();
        result = 42;
    }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(result, 42);
    // Its thread counts it as running until it has given its room back, a moment after the
    // caller went on.
    EXPECT_TRUE(awaitCallsApart(30000));
}

TEST(CallApart, AnItemsRoomStaysHeldUntilTheCallLetGoReturns)
{
    // An item of a run holds its room and draws on it; its call is let go at the Abort. The
    // room stays held after the item's thread has gone on, a run started meanwhile is still
    // admitted, and the room goes back once the call returns.
    MemoryAdmission &a = MemoryAdmission::instance();
    const size_t room = size_t(8) << 20, before = a.held();
    gbtest::HeldCall call;
    std::atomic<bool> cancelled{false};
    bool returned = true;
    std::thread item([&] {
        const WorkCancelScope scope(&cancelled);
        MemoryAdmission::ItemRoom itemRoom(a.admit(room));
        const MemoryAdmission::Grant drawn = a.draw(room / 2);
        returned = runApart([&call] { call(); });
    });
    ASSERT_TRUE(call.awaitHeld());
    EXPECT_EQ(a.held(), before + room);
    cancelled = true;
    wakeApartWaits();
    item.join();
    EXPECT_FALSE(returned);
    EXPECT_TRUE(call.holding());
    EXPECT_EQ(a.held(), before + room) << "the item's room went back before the call returned";
    {
        const MemoryAdmission::Grant next = a.admit(room, nullptr);
        EXPECT_EQ(next.bytes(), room);
        EXPECT_EQ(a.held(), before + 2 * room);
    }
    call.letGo();
    ASSERT_TRUE(awaitCallsApart(10000));
    EXPECT_EQ(a.held(), before);
}

TEST(CallApart, ACallLetGoWithNoItemHoldsRoomForWhatItHoldsUntilItReturns)
{
    // A picture decoded on its own (no item, no room to hand over) lets its call go at the
    // Abort: what the call holds is held in the admission until it returns, past the budget
    // if it must, and given back then.
    MemoryAdmission &a = MemoryAdmission::instance();
    const size_t holds = size_t(24) << 20, before = a.held();
    gbtest::HeldCall call;
    std::atomic<bool> cancelled{false};
    bool returned = true;
    std::thread decode([&] {
        const WorkCancelScope scope(&cancelled);
        returned = runApart([&call] { call(); }, holds);
    });
    ASSERT_TRUE(call.awaitHeld());
    EXPECT_EQ(a.held(), before) << "nothing is held for it while it is waited for";
    cancelled = true;
    wakeApartWaits();
    decode.join();
    EXPECT_FALSE(returned);
    EXPECT_TRUE(call.holding());
    EXPECT_EQ(a.held(), before + holds);
    call.letGo();
    ASSERT_TRUE(awaitCallsApart(10000));
    EXPECT_EQ(a.held(), before);
}

TEST(CallApart, ACopyOfBytesNobodySharesStopsAtTheCallOff)
{
    // Bytes that no scope holds are copied for a call to be let go. The copy of a large file
    // asks for the call-off between its pieces: whole when nobody calls it off, given up at
    // the ask that hears it.
    LargeBuffer bytes(size_t(24) << 20);
    ASSERT_TRUE(bytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes.data()[i] = uint8_t(i * 7 + (i >> 20));
    std::shared_ptr<const void> owner;
    const uint8_t *kept = nullptr;
    gbtest::CallOff c = gbtest::runCalledOffAt(0, [&] { owner = sharedBytes(bytes.data(), bytes.size(), kept); });
    ASSERT_TRUE(owner);
    EXPECT_NE(kept, bytes.data());
    EXPECT_EQ(memcmp(kept, bytes.data(), bytes.size()), 0);
    EXPECT_GE(c.asked, 3);
    owner.reset();

    // Given up at the ask that heard it: no piece is copied after it, nor asked for.
    c = gbtest::runCalledOffAt(2, [&] { owner = sharedBytes(bytes.data(), bytes.size(), kept); });
    EXPECT_TRUE(c.calledOff);
    EXPECT_EQ(c.askedAfter, 0);
    EXPECT_FALSE(owner);
    EXPECT_EQ(kept, nullptr);
}
