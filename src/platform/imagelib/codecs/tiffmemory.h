#pragma once

#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/largememory.h"

#include <QByteArray>

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace gb {

// A TIFF as libtiff sees it through a directory of our own (tiffTilesAsStrips()): the file's
// header patched to point to that directory, which follows the file's end (the bytes
// between them 0), or lies over the file's own where it fits there (tiffWithoutValuesOfNoUse()).
// Empty: the file as it is.
struct TiffView
{
    uint8_t header[16] = {}; // the file's header, pointing to the directory
    size_t headerSize = 0;   // 8, or 16 for a BigTIFF
    uint64_t at = 0;         // where the directory starts
    std::vector<uint8_t> directory;
};

// The bytes libtiff reads or writes through our callbacks, and what went wrong on the way.
// libtiff keeps its address: it must stay where it is while the TIFF is open.
struct TiffMemory
{
    const uint8_t *data = nullptr; // reading
    QByteArray *out = nullptr;     // writing
    uint64_t size = 0;
    uint64_t pos = 0;
    const TiffView *view = nullptr;
    // The view a read opened over one of its own is made through (openTiffForReading()).
    std::shared_ptr<const TiffView> ownView;
    // Stored bytes of the file, from laidAt on, laid out already where libtiff reads them:
    // turned into its bit order by us (tiffLayStrip()).
    const uint8_t *laid = nullptr;
    uint64_t laidAt = 0, laidSize = 0;
    // Whether libtiff, or the output's growth, could not have the memory it asked for: a
    // failure then says so rather than call the file damaged.
    bool outOfMemory = false;
    // How many errors libtiff reported, damage among them: a decode that returns success
    // may still have met damage (a fax row's bad code word).
    int errors = 0;

    // Takes on what went wrong over another handle that read for this one.
    void takeFailures(const TiffMemory &other)
    {
        errors += other.errors;
        outOfMemory = outOfMemory || other.outOfMemory;
    }
};

// An open TIFF, closed when it goes. Move-only.
struct TiffHandle
{
    TIFF *tif = nullptr;
    TiffHandle() = default;
    explicit TiffHandle(TIFF *t)
        : tif(t)
    {
    }
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
    }
    TiffHandle(TiffHandle &&other) noexcept
        : tif(std::exchange(other.tif, nullptr))
    {
    }
    TiffHandle &operator=(TiffHandle &&other) noexcept
    {
        std::swap(tif, other.tif);
        return *this;
    }
    TiffHandle(const TiffHandle &) = delete;
    TiffHandle &operator=(const TiffHandle &) = delete;
};

// Whether the bytes start as a TIFF or a BigTIFF does.
bool hasTiffSignature(ByteSpan file);

// Opens a TIFF in memory for reading, errors noted in mem. Its bytes are mapped in place, so
// libtiff decodes a strip or tile straight from them: it never copies one, which took as
// long as a photo's decode, nor clears the copy of one cut short. A JBIG picture, whose
// decoder may write into its stored bytes, is read from copies instead. A file whose first
// directory holds a value of no use to the picture past kTiffUnusedValueBound is opened
// through a view without it (tiffWithoutValuesOfNoUse()), not mapped, so that libtiff does
// not read it; a reader then has libtiff take a strip's stored bytes where they lie
// (tiffAliasStrip()). Null when the file is no TIFF or its first directory cannot be read.
TIFF *openTiffForReading(ByteSpan file, TiffMemory &mem);

// Opens a TIFF in memory for reading as openTiffForReading() does (through a view without
// values of no use too), but not mapped: libtiff fetches a strip's stored bytes through our
// callbacks, from where tiffLayStrip() laid them.
TIFF *openTiffUnmapped(ByteSpan file, TiffMemory &mem);

// Opens file as view describes it, not mapped: libtiff reads the directory through our
// callbacks, and a strip's stored bytes from where tiffAliasStrip() points it.
TIFF *openTiffView(ByteSpan file, const TiffView &view, TiffMemory &mem);

// Opens out (emptied) for writing.
TIFF *openTiffForWriting(QByteArray &out, TiffMemory &mem);

// How many stored bytes libtiff fetches for strip or tile k (it reads no more than ten times
// the decoded size and 4 KB of a count over 1 MB); 0 when they are not all in a file of
// fileSize bytes, where libtiff cannot fetch them.
uint64_t tiffStoredBytesInFile(TIFF *tif, uint32_t k, uint64_t fileSize);

// Has libtiff take the stored bytes of strip k of a TIFF opened by openTiffView() where they
// lie in file, rather than copy them: its next fetch of that strip copies nothing, and a
// read called off in it leaves nothing to clear. False, doing nothing, when they are not
// all in the file or libtiff would reverse their bits in place (tiffStoredBitsTurned()); a
// fax in either bit order is taken where it lies, as its codec reads the bits so itself.
bool tiffAliasStrip(TIFF *tif, uint32_t k, ByteSpan file);

// Whether libtiff would turn the stored bits of the first directory into its own order in
// its buffer before it decodes them, a whole strip or tile at a time: stored in the other
// bit order (FillOrder 2) under a codec that leaves that to libtiff, which all do but the
// faxes, JBIG and JPEG. Whatever libtiff does not turn, it decodes as stored, in either
// order.
bool tiffStoredBitsTurned(TIFF *tif);

// Has libtiff take the stored bytes of strip k of a TIFF opened by openTiffUnmapped() or
// openTiffView() (over file, its errors in mem) from to, where they are laid out turned into
// libtiff's own bit order: a megabyte at a time, the work asked about between them
// (workCancelled()). to grows to fit them. The handle is then told the bits are in its own
// order. False when they are not all in the file, memory could not be had (noted in mem) or
// the work was called off (calledOff set). A strip of one piece is not asked about: its
// caller asked before it.
bool tiffLayStrip(TIFF *tif, uint32_t k, ByteSpan file, TiffMemory &mem, LargeBuffer &to, bool &calledOff);

} // namespace gb
