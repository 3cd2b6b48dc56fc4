#pragma once

#include "platform/imagelib/imglibtypes.h"

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace gb {

// A picture stored as a single tile is its one strip in all but name: the same samples,
// rows as wide as the tile. libtiff decodes a tile whole in one call, which nothing can
// stop; a strip it decodes a row at a time. So readTiff() reads such a tile through a
// directory of our own that calls it a strip (the tile's width and height, rows per strip,
// strip offset and byte count in place of the tile's tags; every other entry as stored),
// put after the file's end, with the header pointing to it instead. The picture is then
// cut to its width and height.
//
// Taken only for classic TIFFs whose one tile is taller than a band of rows (kTiffRowBand)
// and whose samples lie together, of a codec read a row at a time (tiffDecodesRowByRow()):
// tiffReadsTileAsStrip() says whether a picture is one.
bool tiffReadsTileAsStrip(TIFF *tif);
struct TiffTileAsStrip
{
    uint8_t header[8] = {};          // the file's header, pointing to the directory
    uint64_t at = 0;                 // where the directory starts, past the file's end
    std::vector<uint8_t> directory;  // empty: the picture is not so read
};
bool tiffTileAsStrip(TIFF *tif, ByteSpan file, TiffTileAsStrip &out);

} // namespace gb
