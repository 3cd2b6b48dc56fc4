#pragma once

#include "platform/imagelib/memory/memorylimit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gb {

// What making one item from an image file holds at its most, counted before it is made: the
// one place where that is counted. Every run that hands items to the workers asks it for
// their room (the batch, the gallery, contact sheets, printing and adding to a catalog
// through OrderedWork::costsMemory), and so does every picture made on its own (the
// explorer's thumbnails, the viewer, previews, through decodeWithinMemory()); a JPEG decode
// draws its share of that room by the same count.
//
// An item is its source's decode, the picture it gives and what a script makes beside it, and
// the encoder that writes the output with the bytes it writes, which stay held until the run
// has written them. The object knows no file and no format: the codecs describe a source from
// its header (describeImageSource() in codecs/readcost.h), a run says what it makes of it,
// and this adds it up:
//
//   const ItemCost cost(describeImageSource(path, boxW, boxH));
//   pool.costsMemory([&](int) { return cost.fitted(boxW, boxH); });
//
// Counts are bytes as a memory limit counts them, resident: a large buffer with its last huge
// page whole (largeFootprint()), an output as long as it is written. An encoder's output is
// guessed from what the source's file says of the picture's detail, so a picture far noisier
// than its source may take more. A source that could not be described (its header cannot be
// read) costs nothing: it cannot be read either. A very large file is mapped rather than read
// (imageFileMapped()): its bytes count against a limit of mappings only, which costOf() tells
// apart.
class ItemCost
{
public:
    // A JPEG's decode as libjpeg sets it up from the header, at the scale chosen: the picture
    // it gives (as stored: the bytes are the same turned or not), the stored image's width,
    // which its rows of samples span, the file's length, a progressive file's coefficients in
    // bytes, one block for each component (up to ten, libjpeg's most; none for a single scan),
    // and where the split decode takes the file (codecs/jpegsplit.h), the bytes of its
    // component planes and of its re-coded scans.
    struct JpegDecode
    {
        int64_t width = 0, height = 0;
        int64_t storedWidth = 0;
        size_t fileSize = 0;
        size_t coefficients[10] = {};
        bool split = false;
        size_t planes = 0, scans = 0;
    };

    // A source as its decode holds it, from the file's header. A JPEG decodes as `jpeg` says,
    // then is turned upright in a second picture when `turned`; any other file is read whole,
    // its bytes beside what its reader holds at its most, the picture included (readerPeak).
    // width x height is the picture the decode gives, upright; fullWidth x fullHeight the
    // whole image's (larger where a JPEG decodes at a reduced scale).
    //   quality, lossless and bits guide what encoding the picture again takes: a JPEG's file
    //   at the quality of its tables (1..100; 0 without one), or a file packed without loss (a
    //   PNG, a GIF, a TIFF in LZW or Deflate) at `bits` a pixel as stored, whose bytes then say
    //   how much detail the picture holds.
    struct Source
    {
        enum Reader : unsigned char { None, Jpeg, WholeFile };
        Reader reader = None;
        int width = 0, height = 0;
        int fullWidth = 0, fullHeight = 0;
        size_t fileSize = 0;
        JpegDecode jpeg;
        bool turned = false;
        size_t readerPeak = 0;
        int quality = 0;
        bool lossless = false;
        int bits = 24;
        // The file described, as it was opened for the description.
        FileIdentity file;
    };

    // One step of a script: the size of the picture it gives, and whether it makes it beside
    // the picture it was given (a resize, a rotation, a border, a filter) rather than in place.
    // sharpens marks a step that leaves more detail for the encoder to write (sharpening,
    // filters, equalising).
    // reads: what the step decodes of a file of its own, held beside the picture at its most
    // (Overlay Image's overlay: costOf() of that file's decode()).
    struct Step
    {
        int64_t width = 0, height = 0;
        bool newPicture = false;
        bool sharpens = false;
        MemoryCost reads;
    };

    enum class Format : unsigned char { Jpeg, Png, Tiff, Gif, Bmp, Pcx, Targa };
    // How the output is encoded. eightBit: a TIFF reduced to 256 colours (a GIF always is).
    struct Output
    {
        Format format = Format::Jpeg;
        int quality = 90;
        bool progressive = false;
        bool eightBit = true;
    };

    // What a run makes of a picture: its steps in order, then its output.
    struct Script
    {
        std::vector<Step> steps;
        Output output;
    };

    // What making an item holds at its most (peak), and what its result holds once made
    // (result: the encoded bytes), which the run keeps until it has written them.
    struct Made
    {
        size_t peak = 0;
        size_t result = 0;
    };

    ItemCost() = default;
    explicit ItemCost(const Source &source);

    // Whether the source was described: a count of 0 otherwise.
    bool known() const { return mSource.reader != Source::None; }
    const Source &source() const { return mSource; }

    // The decode alone: what reading the file and making its picture holds at its most. The
    // split decode counts its parts one at a time, what it needs; it runs them side by side
    // only on idle workers, with room the budget spares at that moment.
    size_t decode() const;
    // A picture fitted into boxW x boxH as a contact sheet, a printout, a catalog's or the
    // explorer's thumbnail makes it: the decode, then the fitted copy beside the picture and
    // the file's bytes. A box of 0 keeps the whole picture, and so does a box the whole
    // picture decoded fits already: no copy then.
    size_t fitted(int boxW, int boxH) const;
    // The script run on the decoded picture and its output encoded, as a batch run makes an
    // item.
    Made made(const Script &script) const;
    // An item that first makes a preview of its source fitted into boxW x boxH (this object
    // describing that decode), then keeps it while it makes the rest, which holds `rest` at its
    // most.
    size_t withPreview(const MemoryCost &rest, int boxW, int boxH) const;
    // Two scripts from one decode, as the gallery makes a thumbnail and a full-size image:
    // the first from a copy of the picture, or from the picture read in place when its first
    // step makes a new one (firstReadsInPlace), encoded and kept while the second runs on the
    // picture itself.
    size_t madeTwice(const Script &first, bool firstReadsInPlace, const Script &second) const;

    // A count of this object (any of the above, count(*this)) as each limit counts it: bytes,
    // everything; resident, without the pages of a source file mapped to be read, of this
    // source and of any file a step reads. It carries the source file it was counted from.
    template <typename Count>
    MemoryCost costOf(Count count) const
    {
        ItemCost touched = *this;
        touched.mResidentOnly = true;
        MemoryCost cost(count(*this), count(touched));
        cost.counted = mSource.file;
        return cost;
    }

    // What a JPEG decode holds while it runs, which it draws from its item's room: the
    // picture, the coefficients, the file's bytes and libjpeg's rows.
    static size_t jpegDecodeRoom(const JpegDecode &decode);
    // The coefficients of a progressive JPEG, every component's block together.
    static size_t jpegCoefficients(const JpegDecode &decode);
    // What the split decode holds: the file, its planes and scans, and its parts'
    // coefficients (one part at a time, or all together) or the picture, whichever is more.
    static size_t jpegSplitRoom(const JpegDecode &decode, bool together);
    // What of the split's room it holds in buffers of its own, beside the item's large blocks
    // (MemoryAdmission::draw()): the scans it re-codes. libjpeg takes its large buffers, rows
    // and coefficients, as large blocks (jpeg_get_large()), which the room holds again, as it
    // holds the file, the planes and the picture; the parts' coefficients are gone before the
    // picture comes into their room.
    static size_t jpegSplitBeside(const JpegDecode &decode);

    // The script's steps and encoder on the decoded picture, the decode itself left out: what
    // making the rest of an item holds once its picture is decoded and held (Save As, which
    // asks its options between the two).
    Made scripted(const Script &script) const;

private:

    // The source's file as counted: its bytes, none when it is mapped and only what a
    // resident limit counts is asked (mResidentOnly).
    size_t fileBytes() const;
    // What of a count made elsewhere this count takes: its resident part when only that is asked.
    size_t counted(const MemoryCost &cost) const { return mResidentOnly ? cost.resident : cost.bytes; }

    Source mSource;
    bool mResidentOnly = false;
};

// The count count() makes of an item from its file (ItemCost::costOf(), with whatever is held
// beside it), carrying count to make it again from the file as it is now (MemoryCost::recount)
// for a decode that finds the file changed since (CountedItem). count keeps what it needs by
// value: it may be called again on another thread, after its maker has returned.
MemoryCost recountable(std::function<MemoryCost()> count);

} // namespace gb
