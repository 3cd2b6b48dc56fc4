#pragma once

#include "platform/imagelib/memory/itemcost.h"

#include <functional>

namespace gb {

// Describes what decoding the image file at path holds, from its header alone, for ItemCost
// to count. A JPEG is decoded into the box boxFor chooses from the whole image's upright size
// (describeJpegSource()). The other readers take the whole file and give the whole picture
// (PNG, TIFF, GIF, BMP, PCX, Targa, WMF, EMF, Photoshop): the file's bytes, and beside them
// the most the read holds at once (readerPeak), the picture and the reader's own buffers:
//   PNG, GIF, BMP, PCX, Targa: the picture and a few rows.
//   TIFF: the picture, a 32-bit raster of some rows of a strip or tile and their decoded
//   samples (or a strip or tile decoded whole), and the buffers of a codec that decodes only
//   a whole strip or tile (LERC, JBIG, WebP) while it does.
//   WMF, EMF: the canvas and its largest bitmap, from the records (describeMetafile()).
//   Photoshop: the image data, its row table and the picture (psdReadPeak()).
// A PNG, or a TIFF in LZW or Deflate, is lossless: its length says how much detail the
// picture holds. What is counted is what the header claims: a file that claims more than it
// holds is an upper bound only (the readers refuse most such files before they allocate; a
// TIFF whose claim its reader refuses counts as a file that cannot be read). An empty
// description for a file that cannot be read.
ItemCost::Source describeImageSource(const char *path,
                                     const std::function<void(int fullW, int fullH, int &fitW, int &fitH)> &boxFor);
// As above for a decode fitted into boxW x boxH (0 x 0: the whole picture).
ItemCost::Source describeImageSource(const char *path, int boxW, int boxH);

} // namespace gb
