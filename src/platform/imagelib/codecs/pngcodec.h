#pragma once

#include "platform/imagelib/codecs/codec.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>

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

// zlib's own compression level (6), which libpng takes when it is given none.
constexpr int kPngDefaultLevel = -1;

// How writePng() packs the rows: zlib's level (0 to 9, or kPngDefaultLevel) and the filter
// every row takes (Adaptive: libpng's choice among the five, row by row, its default). A low
// level with one filter packs a photo several times faster and a little larger.
struct PngPacking {
    enum Filter : unsigned char { Adaptive, None, Sub, Up, Average, Paeth };
    int level = kPngDefaultLevel;
    Filter filter = Adaptive;
};

// Where writePng() hands its bytes as it makes them, in order: false stops the encode as a
// write that failed.
using PngSink = std::function<bool(const uint8_t *data, size_t bytes)>;
// What writePng() holds beside the picture while it writes to a sink: libpng's rows (the
// filters' trials among them) and zlib's window and tables, well within this.
constexpr size_t kPngSinkWriterBytes = size_t(4) << 20;

// Encodes as 8-bit RGB, non-interlaced, the bytes libpng's simplified writer gives with the
// packing given (by default its own: zlib's default level and adaptive filters), handed to
// sink as libpng makes them: the file is written as it is encoded, held nowhere whole. An
// encode called off (workCancelled(), asked before each row) or whose sink failed fails with
// ImgFileWrite; memory that cannot be had is ImgOutOfMemory; a level past 9 is
// ImgBadParameter.
bool writePng(const RgbImage &img, const PngSink &sink, int &error, const PngPacking &packing = {});
// The same into out (no output on failure); an array that cannot grow is ImgOutOfMemory.
bool writePng(const RgbImage &img, QByteArray &out, int &error, const PngPacking &packing = {});

} // namespace gb
