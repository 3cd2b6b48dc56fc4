#pragma once

#include <cstddef>
#include <cstdint>

namespace gb {

// A run of zeros in a file that its file system keeps as a hole: from begin up to end.
struct FileHole
{
    uint64_t begin = 0, end = 0;
};

// The guard of mappings against a cut of their file, over a fixed table of the byte ranges of
// files now in use (256 slots, read without locks). A mapped file that is cut while it is read
// would fault (SIGBUS) and end the program; a fault in a range held here, on any thread, puts
// zero pages over the rest of it and marks it damaged, so that its reader goes on to its end and
// its owner refuses it afterwards. Every other SIGBUS goes where it would have gone without the
// guard. The table also keeps, by the address of some bytes, the holes of the file they were
// read from and the file a mapping keeps open (slotOf()), for readers handed bytes alone.

// Takes a slot for length bytes at begin, read whole or mapped (mapped: the bus-error handler,
// installed at the first mapping, guards them from then on), with the holes of the file they
// hold (holeCount of them, which the bytes' owner keeps while the slot is taken) and a
// mapping's file fd, which its bytes keep open. A fault in a mapping puts zeros from its page
// on; where writable, writable zeros over all of it. The slot, -1 when every one is in use (a
// mapping is then not to be used); freeSlot() before the bytes go.
int takeSlot(const void *begin, size_t length, bool mapped, int fd, const FileHole *holes, size_t holeCount,
             bool writable = false);
void freeSlot(int k);

// What the slot of the source file whose bytes hold size bytes at data tells: its holes, its
// mapping's file, where the bytes start in it. False where they lie in no such bytes.
struct SlotSeen
{
    int k = -1;
    const FileHole *holes = nullptr;
    size_t holeCount = 0;
    int fd = -1;
    uint64_t from = 0;
};
bool slotOf(const uint8_t *data, size_t size, SlotSeen &seen);

// A shared mapping of a file of the program's own that another process of the user may cut
// (the memory groups' table, memorytable.h), guarded as a source file's mapping is: a fault in
// it puts private zero pages, writable, over all of it, so that the access goes on and finds
// nothing there, and guardedMappingDamaged() tells it from then on. The guard's handle, -1 when
// none is left (the mapping is then not to be used); unguardMapping() before it is unmapped.
// A slot taken by takeSlot() is such a handle too.
int guardWritableMapping(void *begin, size_t length);
bool guardedMappingDamaged(int guard);
void unguardMapping(int guard);
// Marks the bytes of slot k damaged, as a fault in their mapping leaves them: for a read of
// them through their file that finds it cut.
void markMappingDamaged(int k);

} // namespace gb
