#pragma once

#include "platform/imagelib/codecs/codec.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace gb {

// libjpeg's source over a file's bytes in memory: what jpeg_mem_src() gives, a megabyte at a
// time, with the decompressor's call-off asked between the pieces (JpegCancelWatch::ask()).
// Past the last byte it gives an end marker with libjpeg's warning for a file cut short, as
// jpeg_mem_src() does, which the trap turns into an error.
//
// A file may end in a hole (a photo's first bytes grown to gigabytes by truncate): its zeros
// hold no marker, so a header or a progressive file read into them can only end at the end of
// the file, cut, however long libjpeg walks them. The source ends such a read where the hole
// begins (mappedDataEnd()), with the same verdict. Only the rows of a single-scan picture can
// be made of zeros; where readZeros() lets it, the source hands those zeros over from a block
// of its own, without touching the file's pages. Where no hole is known every byte is read,
// and the call-off is heard on the way.
// Skips count bytes (libjpeg's skip_input_data()) within those handed over to libjpeg: how
// many more lie past them, which the source passes without handing them over (0 when none).
size_t skipHandedBytes(jpeg_source_mgr &mgr, long count);

class JpegMemorySource
{
public:
    explicit JpegMemorySource(ByteSpan file);
    JpegMemorySource(const JpegMemorySource &) = delete;
    JpegMemorySource &operator=(const JpegMemorySource &) = delete;

    void attach(jpeg_decompress_struct &cinfo) { cinfo.src = &mMgr; }
    // Whether the zeros of the hole that ends the file are read as data from here on.
    void readZeros(bool on) { mZeros = on; }
    // The file's bytes before that hole: all of them where none is known.
    ByteSpan data() const { return {mData, mDataEnd}; }

private:
    static JpegMemorySource *self(j_decompress_ptr cinfo);
    static boolean fill(j_decompress_ptr cinfo);
    static void skip(j_decompress_ptr cinfo, long count);

    jpeg_source_mgr mMgr; // first, so that libjpeg's pointer to it is one to the whole
    const uint8_t *mData;
    size_t mSize, mDataEnd;
    size_t mAt = 0; // the first byte not handed over yet
    bool mZeros = false;
};

} // namespace gb
