#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace gb {

// Runs call on a thread of its own and waits for it, hearing the call-off of the work this
// thread does (workCancelled()) meanwhile: for a library call that runs long and cannot hear
// an Abort itself (a codec that decodes a whole strip at a time). True once call has
// returned. False as soon as the work is called off before that: the call is let go, goes on
// on its own thread, and whatever it owns (what call captured: shared-owned input, its own
// output) goes when it returns, nobody reading its result. So call must touch nothing the
// caller owns.
//
// The room of the item this thread makes (MemoryAdmission::ItemRoom) stays held in the
// admission while a call let go still runs, since its memory is still in use, and goes back
// when it returns; the run the item belonged to ends meanwhile, and the items of a run
// started after it wait for room as usual. A thread that makes no item (a picture decoded on
// its own) has no room to hand over: `holds` bytes, what call holds (its input and output),
// are held for it instead from the moment it is let go until it returns. At the program's end such a call is not waited
// for: it shares nothing with the program's statics, so the process ends under it.
//
// Work that no run can call off (no workCancelFlag()), or a thread that cannot be started,
// runs call here.
bool runApart(std::function<void()> call, size_t holds = 0);

// Wakes the waits of runApart() at once, so that a wait whose work was just called off ends
// now rather than at its next look (every 20 ms). Whoever calls work off calls it.
void wakeApartWaits();

// How many calls run apart now, let go or waited for.
int callsApart();
// For tests: waits until no call runs apart, ms milliseconds at most; false when one still does.
bool awaitCallsApart(int ms);

// Makes the size bytes at data, while this lives, bytes read on this thread that owner keeps
// alive: a call run apart that reads them shares them (sharedBytes()) rather than copy them.
// Set by whoever holds a file's bytes while the readers read them; scopes nest. owner must
// keep those bytes where they are for as long as it lives.
class SharedBytesScope
{
public:
    SharedBytesScope(std::shared_ptr<const void> owner, const uint8_t *data, size_t size);
    ~SharedBytesScope();
    SharedBytesScope(const SharedBytesScope &) = delete;
    SharedBytesScope &operator=(const SharedBytesScope &) = delete;

    // The owner, when the size bytes at data lie within these bytes; else null.
    std::shared_ptr<const void> owner(const uint8_t *data, size_t size) const;
    const SharedBytesScope *before() const { return mBefore; }

private:
    std::shared_ptr<const void> mOwner;
    const uint8_t *mData;
    size_t mSize;
    const SharedBytesScope *mBefore;
};

// What keeps the size bytes at data alive for a call run apart, with kept (the same bytes,
// where they stay while the owner lives): the owner of the innermost SharedBytesScope whose
// bytes hold them, else a copy of them. Null, kept null, when a copy cannot be had, or when
// the work this thread does is called off while the copy is made (workCancelled(), asked
// between its pieces).
std::shared_ptr<const void> sharedBytes(const uint8_t *data, size_t size, const uint8_t *&kept);

} // namespace gb
