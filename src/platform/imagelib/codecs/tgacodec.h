#pragma once

#include "platform/imagelib/codecs/codec.h"

namespace gb {

// Truevision Targa: colour-mapped (8- or 16-bit indices into a map of 15-, 16-, 24- or
// 32-bit entries), true colour of 15, 16, 24 or 32 bits, and 8-bit grey, each plain or
// run-length coded (packets may cross rows), with the origin at the bottom or the top and
// rows left to right or right to left. Alpha is ignored. Damage gives ImgBadTga, and so
// does a read called off (workCancelled()), which stops between rows; memory that cannot
// be had gives ImgOutOfMemory.
RgbImage readTga(ByteSpan file, int &error);

// Writes an uncompressed 24-bit true-colour image, origin at the bottom left. Called off,
// it stops between rows with out empty (ImgMiscError); memory that cannot be had gives
// ImgOutOfMemory.
bool writeTga(const RgbImage &img, QByteArray &out, int &error);

} // namespace gb
