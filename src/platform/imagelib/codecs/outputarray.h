#pragma once

#include "platform/imagelib/memory/core/memorycore.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/memorytrace.h"

#include <QByteArray>

#include <cstring>
#include <limits>
#include <new>

namespace gb {

// An encoder's output, written straight into the caller's array. The array grows by
// doubling through realloc(), which moves a large block by remapping its pages rather than
// copying them, and capacity not yet written is not resident; finish() cuts it to the bytes
// written. So the encoder holds about the file and no more, once, where a codec's own
// memory output grows a buffer by copying it (old and new at once) and hands back a copy.
// Memory that cannot be had is a false return, never a throw, so that the codecs' C frames
// can call it; each growth is an allocation checkpoint for the tests.
class OutputArray
{
public:
    // Empties out and writes into it from its start, into the capacity the caller may have
    // reserved first (the bytes its count holds for the output), which it then never copies
    // to grow while it fits.
    explicit OutputArray(QByteArray &out)
        : mOut(&out)
    {
        out.resize(0);
    }
    OutputArray(const OutputArray &) = delete;
    OutputArray &operator=(const OutputArray &) = delete;

    // Makes room for at least `bytes` past those written: as many again as were written (a
    // quarter under a hard memory limit; 64 KB to begin with), or more when one piece asks
    // more. False when the memory cannot be had or would take the program past a hard limit
    // (the array keeps what was written).
    bool makeRoom(qsizetype bytes)
    {
        if (bytes <= room())
            return true;
        constexpr qsizetype kLargest = std::numeric_limits<qsizetype>::max() >> 2;
        if (mWritten > kLargest || bytes > kLargest)
            return false;
        // Past a hard memory limit the system kills the program rather than fail the growth:
        // an output whose picture packs worse than its count guessed is checked there as a
        // large block is, waiting (or its item giving way) where it fits once the program's
        // other processes' work has ended, refused where it does not. Under such a limit it
        // grows by a quarter, so that what is checked is never much more than what will be
        // written.
        const qsizetype step = std::max(kFirst, MemoryCore::process().hard.set() ? mWritten / 4 : mWritten);
        const qsizetype size = mWritten + std::max(step, bytes);
        const size_t grown = size_t(size - mOut->size());
        if (!MemoryCore::process().large.roomFor(grown, grown >= kCheckedFrom))
            return false;
        try {
            allocationCheckpoint();
            mOut->resize(size);
        } catch (const std::bad_alloc &) {
            return false;
        }
        noteLargeBytes(size_t(mWritten));
        traceMemory("output", size_t(size));
        return true;
    }

    // Appends n bytes; false when the room cannot be had.
    bool append(const void *data, qsizetype n)
    {
        if (!makeRoom(n))
            return false;
        memcpy(next(), data, size_t(n));
        mWritten += n;
        return true;
    }

    // The room past the bytes written, which a codec fills before it calls written().
    uint8_t *next() { return reinterpret_cast<uint8_t *>(mOut->data()) + mWritten; }
    qsizetype room() const { return mOut->size() - mWritten; }
    void wrote(qsizetype n) { mWritten += n; }

    // Cuts the array to the bytes written and gives back the capacity past them.
    void finish()
    {
        mOut->resize(mWritten);
        noteLargeBytes(size_t(mWritten));
        // Giving back the capacity past the end is no loss when it fails.
        try {
            mOut->squeeze();
        } catch (const std::bad_alloc &) {
        }
    }

private:
    static constexpr qsizetype kFirst = 64 << 10;
    // Growths from this size read what the process holds from the system; smaller ones are
    // checked against the count alone (HardLimits::room()).
    static constexpr size_t kCheckedFrom = size_t(2) << 20;

    QByteArray *mOut;
    qsizetype mWritten = 0;
};

} // namespace gb
