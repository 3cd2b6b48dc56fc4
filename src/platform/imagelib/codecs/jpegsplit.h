#pragma once

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/memory/itemcost.h"

#include <cstddef>

struct jpeg_decompress_struct;

namespace gb {

// Decodes a large progressive YCbCr JPEG with its colour components side by side: each
// component's scans become a stream of their own (JpegComponentStreams), decoded by its
// own libjpeg decompressor on an idle worker where there is one (runTogether), and the
// planes are merged and converted to RGB with libjpeg's own arithmetic. The result is the
// very bytes libjpeg gives for the whole file.
//
// header is a decompressor that has read the file's header, with the output colour space,
// scale and upsampling chosen and jpeg_calc_output_dimensions() called; it is only read.
// Returns true with img set to its output_width x output_height picture, as stored (not
// turned upright). False, with img untouched, for a file this does not take (baseline,
// arithmetic-coded, not YCbCr, subsampling other than luminance-only up to 2x2, smoothed
// chroma upsampling between sizes that differ, a marker structure it does not carry over,
// a scan the plain decode would refuse), when a part fails, when memory fails anywhere in it
// (nothing is thrown), or when the work is called off (workCancelled(), which the parts ask
// as a decode does, and the merge every 64 rows): the caller then decodes the plain way,
// which reports any fault, unless the work was called off.
//
// The split reserves its decode memory itself (the caller holds none), as ItemCost counts it
// from decode (the decode's parts, with jpegSplitParts() filled in): the file's bytes, the component
// planes and the re-coded DC scans, and one component's coefficients where they take more
// than the output, which is written only once they are gone. The parts run side by side on
// idle workers only when room for every component's coefficients can be had at once besides;
// otherwise they run one after the other on the calling thread, so that a large photo holds a
// third or half of its coefficients at a time where the budget is short.
bool decodeJpegSplit(ByteSpan file, const jpeg_decompress_struct &header, const ItemCost::JpegDecode &decode,
                     RgbImage &img);

// Whether decodeJpegSplit() takes a decode with this header (read only, as decodeJpegSplit()
// reads it); when it does, the split's own buffers are set in decode, from the header alone.
bool jpegSplitParts(const jpeg_decompress_struct &header, ItemCost::JpegDecode &decode);

// The decoders use this way for progressive files whose coefficients take at least this
// many bytes (32 MB unless set: about a 10-megapixel 4:4:4 or 16-megapixel 4:2:0 photo);
// below it the split (about 10 ms of copying and merging) costs more than it gains. Tests
// set 0 to send every file this way.
void setJpegSplitThreshold(size_t coefficientBytes);
size_t jpegSplitThreshold();
// How many decodes went this way since the process started (for tests).
size_t jpegSplitDecodeCount();

} // namespace gb
