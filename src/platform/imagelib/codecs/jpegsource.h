#pragma once

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/pagesastouched.h"
#include "platform/imagelib/memory/sourcefile.h"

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
// call-off is heard on the way. Until its header is read, a page of the bytes is read by the
// system only as it is touched (PagesAsTouched).
// Skips count bytes (libjpeg's skip_input_data()) within those handed over to libjpeg: how
// many more lie past them, which the source passes without handing them over (0 when none).
size_t skipHandedBytes(jpeg_source_mgr &mgr, long count);

// Hands libjpeg libjpeg's own end marker with its warning for a file cut short, as its file
// and memory sources do where the bytes end.
void handJpegEnd(j_decompress_ptr cinfo);

class JpegMemorySource
{
public:
    explicit JpegMemorySource(ByteSpan file);
    JpegMemorySource(const JpegMemorySource &) = delete;
    JpegMemorySource &operator=(const JpegMemorySource &) = delete;

    void attach(jpeg_decompress_struct &cinfo) { cinfo.src = &mMgr; }
    // The header is read: a mapped file's pages, read only as they were touched while
    // libjpeg passed its segments (PagesAsTouched), are read ahead again for its scans.
    void headerRead() { mHeaderWalk.end(); }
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
    PagesAsTouched mHeaderWalk;
};

} // namespace gb
