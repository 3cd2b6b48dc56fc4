#pragma once

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/files/sourcefile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace gb {

// Where each libjpeg source of ours takes its next piece from, over bytes that may hold holes
// (FileHoles): the one rule by which a read walks no hole. A hole's zeros are handed over
// from a block of our own, without touching the file's pages, as much at a time as the
// source hands over of its data, while libjpeg
// reads them as data (rows, or a scan's remaining blocks, which take a bounded number of
// them); once libjpeg searches through them for a marker (its marker reader discards what it
// reads), it would discard them to the last, as zeros hold no marker: the rest of the hole is
// passed in one step, and the search goes on with the bytes after it, as it would have.
//
// A hole that ends the file (a photo's first bytes grown to gigabytes by truncate) is where
// the bytes end for libjpeg, with the same verdict: a header, or a progressive file read into
// it, can only end there cut. Only the rows of a single-scan picture can be made of its zeros;
// where readEndingZeros() lets it, they are handed over as any hole's.
class JpegHoleWalk
{
public:
    struct Piece
    {
        uint64_t at = 0;    // where it starts in the bytes
        size_t size = 0;    // none: the bytes are at their end
        bool zeros = false; // a hole's, handed over from zeros()
    };

    // The holes of the bytes; endsThere: whether a hole that runs to their end ends the file.
    JpegHoleWalk(FileHoles holes, bool endsThere);

    // The next piece from at, of at most most bytes; at is moved past a hole that libjpeg
    // searches through.
    Piece next(j_decompress_ptr cinfo, uint64_t &at, size_t most);
    // Whether the zeros of a hole that ends the file are read as data from here on.
    void readEndingZeros(bool on) { mEnd = on ? mHoles.size() : mDataEnd; }
    // Where the bytes end for libjpeg now.
    uint64_t end() const { return mEnd; }
    uint64_t dataEnd() const { return mDataEnd; }
    // The block a hole's zeros are handed over from.
    static const JOCTET *zeros();

private:
    FileHoles mHoles;
    uint64_t mDataEnd, mEnd;
    bool mHandedZeros = false;      // the last piece handed over was a hole's
    unsigned int mDiscardedThen = 0; // libjpeg's count of bytes discarded when it was
};

// libjpeg's source over a file's bytes in memory: what jpeg_mem_src() gives, a megabyte at a
// time, with the decompressor's call-off asked between the pieces (JpegCancelWatch::ask()).
// Past the last byte it gives an end marker with libjpeg's warning for a file cut short, as
// jpeg_mem_src() does, which the trap turns into an error. The holes of the file the bytes
// are (holesOf()) are passed by JpegHoleWalk; where none is known every byte is read, and the
// call-off is heard on the way. Until its header is read, the bytes of a mapped file are read
// through the file (ReadsThroughFile), a block at a time as a source over a file reads them
// (JpegBlockReads): a segment header in the mapping cost a page fault each.
// Skips count bytes (libjpeg's skip_input_data()) within those handed over to libjpeg: how
// many more lie past them, which the source passes without handing them over (0 when none).
size_t skipHandedBytes(jpeg_source_mgr &mgr, long count);

// Hands libjpeg libjpeg's own end marker with its warning for a file cut short, as its file
// and memory sources do where the bytes end.
void handJpegEnd(j_decompress_ptr cinfo);

// Reads a header's pieces by offset into a block of its own, as the sources over a file do:
// a block at a time, but after a segment libjpeg passed beyond the block only to the end of
// that page (64 bytes at least), where the next segment's marker and length lie: the rest of
// the block may be the passed segment's like, whose holes the system would fill with zeros to
// read them (thousands of segments of holes beyond the holes known of a file). The holes
// known are passed by the walk.
class JpegBlockReads
{
public:
    // Hands libjpeg the next piece from at, as read(at, into, most) reads it (how many bytes
    // it got), at moved past it; the end marker where the bytes end.
    template <typename Read>
    void fill(j_decompress_ptr cinfo, JpegHoleWalk &walk, uint64_t &at, Read &&read)
    {
        constexpr uint64_t kPage = 4096;
        const size_t most = mPassed ? size_t(std::max<uint64_t>(64, kPage - at % kPage)) : sizeof mBlock;
        mPassed = false;
        const JpegHoleWalk::Piece piece = walk.next(cinfo, at, most);
        const size_t got = piece.zeros || piece.size == 0 ? piece.size : read(piece.at, mBlock, piece.size);
        if (got == 0) {
            handJpegEnd(cinfo);
            return;
        }
        at = piece.at + got;
        cinfo->src->next_input_byte = piece.zeros ? JpegHoleWalk::zeros() : mBlock;
        cinfo->src->bytes_in_buffer = got;
    }
    // Notes a skip of libjpeg's that went beyond the bytes handed over by `beyond` bytes.
    void skipped(size_t beyond) { mPassed = beyond > 0; }

private:
    JOCTET mBlock[16384];
    bool mPassed = false; // the last skip went beyond the block
};

class JpegMemorySource
{
public:
    explicit JpegMemorySource(ByteSpan file);
    JpegMemorySource(const JpegMemorySource &) = delete;
    JpegMemorySource &operator=(const JpegMemorySource &) = delete;

    void attach(jpeg_decompress_struct &cinfo) { cinfo.src = &mMgr; }
    // The header is read: its scans are read from a mapped file's pages, read ahead.
    void headerRead() { mHeader.end(); }
    // Whether the zeros of the hole that ends the file are read as data from here on.
    void readZeros(bool on) { mWalk.readEndingZeros(on); }
    // The file's bytes before that hole: all of them where none is known.
    ByteSpan data() const { return {mData, size_t(mWalk.dataEnd())}; }

private:
    static JpegMemorySource *self(j_decompress_ptr cinfo);
    static boolean fill(j_decompress_ptr cinfo);
    static void skip(j_decompress_ptr cinfo, long count);

    jpeg_source_mgr mMgr; // first, so that libjpeg's pointer to it is one to the whole
    const uint8_t *mData;
    size_t mSize;
    JpegHoleWalk mWalk;
    uint64_t mAt = 0; // the first byte not handed over yet
    ReadsThroughFile mHeader;
    JpegBlockReads mHeaderBlocks;
};

} // namespace gb
