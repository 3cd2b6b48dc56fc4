#pragma once

#include "platform/imagelib/codecs/codec.h"

namespace gb {

// ZSoft Paintbrush images, run-length coded or plain: 1 bit in 1 to 4 planes (monochrome
// as black and white, more planes through the 16-colour header palette), 2 and 4 bits in
// one plane (header palette), 8 bits in one plane (the 256-colour palette at the end of
// the file, or grey levels when it is missing), 8 bits in 3 or 4 planes (RGB; a fourth
// plane is ignored). Runs may cross rows. Damage gives ImgBadPcx. A read called off
// (workCancelled()) stops between rows and fails with ImgBadPcx as well; memory that cannot
// be had gives ImgOutOfMemory.
RgbImage readPcx(ByteSpan file, int &error);

// Width, height and bits per pixel (bits per plane x planes) from the 128-byte header.
bool readPcxDims(ByteSpan file, int &width, int &height, int &bits, int &error);

// Writes version 5, run-length coded, 8 bits in three planes. Called off, it stops between
// rows with out empty (ImgMiscError); memory that cannot be had gives ImgOutOfMemory.
bool writePcx(const RgbImage &img, QByteArray &out, int &error);

} // namespace gb
