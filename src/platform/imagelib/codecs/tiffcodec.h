#pragma once

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/palette/quantize.h"

namespace gb {

// TIFF through libtiff. Only the first directory is read; every photometric interpretation
// and compression that libtiff decodes is accepted (LZW included), alpha composed onto white,
// the orientation tag applied. Refused (ImgBadTiff) before anything is allocated: a header
// that claims more samples than its file's bytes could carry under its codec, tiles far
// wider than the picture (tiffclaims.h), a picture whose first strip or tile is not in the
// file, and one of which no strip or tile starts to decode (TiffPictureReader).
// Anything else that cannot be read is left blank (TiffPictureReader). A read whose work
// is called off (workCancelled()) stops within a row, or a small strip or tile decoded whole,
// or at once where a large one is decoded whole on a thread of its own, which it lets go,
// and fails (ImgBadTiff); memory that cannot be had, ours or libtiff's, fails it with
// ImgOutOfMemory.
RgbImage readTiff(ByteSpan file, int &error);

// Whether readTiff() would refuse the file as damaged before it allocates the picture: a
// claim its bytes could not carry, tiles far wider than the picture, a layout libtiff cannot
// read, no strip or tile that starts to decode (but for a picture that libtiff decodes a
// strip or tile whole at a time, which is left undecoded here). Decodes some rows at most:
// a run counts the cost of its items with it, so that none is refused for memory first.
bool tiffRefusedAsDamaged(ByteSpan file);

// Width, height and bits per pixel (bits per sample x samples per pixel) of the first directory.
bool readTiffDims(ByteSpan file, int &width, int &height, int &bits, int &error);

// Writes an uncompressed 24-bit RGB TIFF. Work called off (workCancelled()) stops between
// rows; a write that fails leaves out empty, with ImgOutOfMemory when memory could not be
// had, else ImgTiffInternal.
bool writeTiff(const RgbImage &img, QByteArray &out, int &error);

// Writes an uncompressed 8-bit palette TIFF (the palette padded to 256 entries with black),
// stopping and failing as writeTiff() does.
bool writeTiff8(const IndexedImage &img, QByteArray &out, int &error);

} // namespace gb
