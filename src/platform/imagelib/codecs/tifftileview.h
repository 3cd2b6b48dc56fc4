#pragma once

#include "platform/imagelib/codecs/tiffmemory.h"

#include <tiffio.h>

namespace gb {

// The most bytes of a value that libtiff reads of a known tag of no use to the picture (text,
// XMP, IPTC, Photoshop's, an ICC profile, ...) as it reads a directory: a partly written
// file's holes, or a Photoshop file's layers, would take it seconds, and as much memory
// twice, at every open, with no call-off heard. Every view (below) leaves out the entries of
// such tags with larger values.
constexpr uint64_t kTiffUnusedValueBound = uint64_t(256) << 10;

// A TIFF whose first directory holds a value of no use past kTiffUnusedValueBound, seen
// through a directory of its own without those entries, every other one as stored. False,
// out left empty, for a file that holds none (which libtiff reads as it is), or whose first
// directory cannot be read as stored.
bool tiffWithoutValuesOfNoUse(ByteSpan file, TiffView &out);

// A picture stored in tiles, seen as strips. libtiff decodes a tile whole in one call, which
// nothing can stop, into a buffer of the whole tile; a strip it decodes a row at a time. So
// readTiff() reads large tiles through a directory of its own (TiffView) that calls each
// tile a strip: an image as wide as a tile and as tall as a tile times the tiles of a sample
// plane, one strip of a tile's height for each tile in their stored order (a plane's after
// the plane before), at the tiles' offsets and byte counts; every other entry as stored, in
// the file's own byte order and kind (classic or BigTIFF). Row y of tile k is row
// k x tile height + y of that image.
//
// False, out left empty, for a picture not in tiles, one whose tiles would make an image
// taller than 32 bits count, or a first directory that cannot be read as stored.
bool tiffTilesAsStrips(TIFF *tif, ByteSpan file, TiffView &out);

// A picture in strips of YCbCr blocks blockRows tall whose picture ends inside a block's
// rows, seen as ending on a whole block's: libtiff hands out no row past the picture, so it
// would leave the last block's rows undecoded a row at a time, but decodes them when they
// are the view's. Its length is rounded up to whole blocks, a strip for the whole picture
// made as long; every other entry as stored. False, out left empty, for a picture in tiles,
// strips not of whole blocks, or a first directory that cannot be read as stored.
bool tiffBlocksToTheirEnd(TIFF *tif, ByteSpan file, uint32_t blockRows, TiffView &out);

} // namespace gb
