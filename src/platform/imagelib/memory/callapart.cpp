#include "platform/imagelib/memory/callapart.h"

#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace gb {

namespace {

// What every wait and every call apart share. Made once and never destroyed: a call let go
// may return while the program's statics are being destroyed, or after.
struct Apart
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

std::atomic<Apart *> gApart{nullptr};

Apart &apart()
{
    [[maybe_unused]] static const bool made = [] {
        gApart.store(new Apart);
        // A forked child has none of its parent's calls, and a lock one of them held stays
        // held in it.
        pthread_atfork(nullptr, nullptr, [] { gApart.store(new Apart); });
        return true;
    }();
    return *gApart.load();
}

// One call's end, shared by its thread and the caller, who may have gone.
struct Call
{
    bool returned = false;
    MemoryAdmission::Grant room; // the item's, handed over when the call was let go
};

// Looks again this often for a call-off that nobody woke the waits for.
constexpr auto kLook = std::chrono::milliseconds(20);

thread_local const SharedBytesScope *tBytes = nullptr;

} // namespace

bool runApart(std::function<void()> call, size_t holds)
{
    if (!workCancelFlag()) {
        call();
        return true;
    }
    Apart &a = apart();
    auto c = std::make_shared<Call>();
    {
        const std::lock_guard<std::mutex> lock(a.mutex);
        ++a.running;
    }
    // Shared, so that it is still here to run when no thread could take it.
    auto fn = std::make_shared<std::function<void()>>(std::move(call));
    try {
        std::thread([c, a = &a, fn]() mutable {
            (*fn)();
            fn.reset(); // what it owns goes before its room
            MemoryAdmission::Grant room;
            {
                const std::lock_guard<std::mutex> lock(a->mutex);
                c->returned = true;
                room = std::move(c->room);
            }
            // Counted as running until its room is back.
            room.reset();
            {
                const std::lock_guard<std::mutex> lock(a->mutex);
                --a->running;
            }
            a->changed.notify_all();
        }).detach();
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(a.mutex);
            --a.running;
        }
        (*fn)();
        return true;
    }
    // The ask goes without the lock: a test's probe may hold it there.
    for (;;) {
        const bool calledOff = workCancelled();
        std::unique_lock<std::mutex> lock(a.mutex);
        if (c->returned)
            return true;
        if (calledOff) {
            // The call's memory is in use until it returns: the item's room goes with it.
            c->room = MemoryAdmission::instance().handOverItemRoom(holds);
            return false;
        }
        a.changed.wait_for(lock, kLook);
    }
}

void wakeApartWaits()
{
    Apart &a = apart();
    // Taken and let go, so that a wait that read its flag before it was set is in its wait by
    // now and hears this.
    { const std::lock_guard<std::mutex> lock(a.mutex); }
    a.changed.notify_all();
}

int callsApart()
{
    Apart &a = apart();
    const std::lock_guard<std::mutex> lock(a.mutex);
    return a.running;
}

bool awaitCallsApart(int ms)
{
    Apart &a = apart();
    std::unique_lock<std::mutex> lock(a.mutex);
    return a.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return a.running == 0; });
}

SharedBytesScope::SharedBytesScope(std::shared_ptr<const void> owner, const uint8_t *data, size_t size)
    : mOwner(std::move(owner))
    , mData(data)
    , mSize(size)
    , mBefore(tBytes)
{
    tBytes = this;
}

SharedBytesScope::~SharedBytesScope()
{
    tBytes = mBefore;
}

std::shared_ptr<const void> SharedBytesScope::owner(const uint8_t *data, size_t size) const
{
    const bool within = data >= mData && data + size <= mData + mSize;
    return within ? mOwner : nullptr;
}

std::shared_ptr<const void> sharedBytes(const uint8_t *data, size_t size, const uint8_t *&kept)
{
    kept = data;
    for (const SharedBytesScope *s = tBytes; s; s = s->before()) {
        if (std::shared_ptr<const void> owner = s->owner(data, size))
            return owner;
    }
    // Nobody shares them: bytes a caller owns, a copy then. A large file's copy takes most of
    // a second, which the call-off is not kept waiting for: it is made a few megabytes at a
    // time, asking between them.
    auto copy = std::make_shared<LargeBuffer>(std::max<size_t>(size, 1));
    if (!*copy) {
        kept = nullptr;
        return nullptr;
    }
    constexpr size_t kPiece = size_t(4) << 20;
    for (size_t at = 0; at < size; at += kPiece) {
        if (at > 0 && workCancelled()) {
            kept = nullptr;
            return nullptr;
        }
        memcpy(copy->data() + at, data + at, std::min(kPiece, size - at));
    }
    kept = copy->data();
    return copy;
}

} // namespace gb
