#pragma once

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/palette/quantize.h"

namespace gb {

// TIFF through libtiff. Only the first directory is read; every photometric interpretation
// and compression that libtiff decodes is accepted (LZW included), alpha composed onto white.
// A header that claims more samples than its file's bytes could carry under its codec is
// refused (ImgBadTiff) before anything is allocated. A read whose work is called off
// (workCancelled()) stops within a band of rows, a strip or a tile and fails (ImgBadTiff);
// memory that cannot be had, ours or libtiff's, fails it with ImgOutOfMemory.
RgbImage readTiff(ByteSpan file, int &error);

// How many rows readTiff() has libtiff decode at a time, into a 32-bit raster of their own
// before they are made ours, unless it decodes a row at a time (tiffBands()): whole strips or
// tiles (unitRows each: the rows of a strip or the height of a tile), at least 256 rows'
// worth, never more than the image's height.
uint32_t tiffBandRows(uint32_t unitRows, uint32_t height);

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
