#pragma once

#include "platform/imagelib/memory/itemcost.h"

#include <QString>

namespace gb {

// The encoder that saveRgb2File() and encodeRgb() run for an image type, as ItemCost counts
// it: JPEG at its quality (clamped to 1..100) and scan mode; an 8-bit TIFF when eightBit (a
// GIF always is); BMP, metafiles and the types written as raw rows alike.
ItemCost::Output costedOutput(int type, int jpegQuality, bool progressive, bool eightBit = true);

// What reading fileName whole and saving the picture again as `output` holds at its most, as
// each limit counts it: the decode, then the picture beside the encoder and the bytes it
// writes. 0 when the file's header cannot be read (nor can the file).
MemoryCost savedCopyCost(const QString &fileName, const ItemCost::Output &output);

} // namespace gb
