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

// Encodes as 8-bit RGB, non-interlaced, with the default compression level, the bytes
// libpng's simplified writer gives. An encode called off (workCancelled(), asked before each
// row) fails with ImgFileWrite and no output; memory that cannot be had is ImgOutOfMemory.
bool writePng(const RgbImage &img, QByteArray &out, int &error);

} // namespace gb
