#pragma once

#include "platform/imagelib/codecs/codec.h"

namespace gb {

// PNG through libpng. Every colour type and bit depth is read into 8-bit RGB; an image
// with transparency is composed onto white. 16-bit samples are reduced to 8 bits. A read
// whose work is called off (workCancelled()) stops within a row and fails (ImgBadPng); one
// whose memory cannot be had, libpng's own included, fails with ImgOutOfMemory.
RgbImage readPng(ByteSpan file, int &error);

// Width, height and bits per pixel (bit depth x channels, 8 for palette images) from IHDR.
bool readPngDims(ByteSpan file, int &width, int &height, int &bits, int &error);

// Whether a PNG of fileSize bytes, whose first bytes are start, could carry the rows its
// header claims. Deflate expands at most about 1032 times, so the filtered rows (one filter
// byte plus the packed samples each) can be no longer than that many times the file: a claim
// past that is damage, refused by readPng() as a bad file, never counted as memory.
bool pngClaimBackedByFile(ByteSpan start, uint64_t fileSize);

// How writePng() packs the rows: zlib's level (0 to 9; -1 its default, 6) and the filter
// every row takes (Adaptive: libpng's choice among the five, row by row, its default). A low
// level with one filter packs a photo several times faster and a little larger.
struct PngPacking {
    enum Filter : unsigned char { Adaptive, None, Sub, Up, Average, Paeth };
    int level = -1;
    Filter filter = Adaptive;
};

// Encodes as 8-bit RGB, non-interlaced, the bytes libpng's simplified writer gives with the
// packing given (by default its own: the default level and adaptive filters). An encode
// called off (workCancelled(), asked before each row) fails with ImgFileWrite and no output;
// memory that cannot be had is ImgOutOfMemory.
bool writePng(const RgbImage &img, QByteArray &out, int &error, const PngPacking &packing = {});

} // namespace gb
