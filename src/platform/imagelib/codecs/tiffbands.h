#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>

namespace gb {

// How readTiff() has libtiff fill its 32-bit raster, a band of rows at a time, chosen from
// the first directory's tags. Strips taller than a band whose samples lie together, of a
// codec that decodes a row at a time, are decoded a row at a time in bands of kTiffRowBand
// rows: a photo stored as one strip is then neither decoded whole without a pause nor
// held decoded beside the picture (its stored bytes are, as libtiff fetches a strip whole).
// Every other layout is read in bands of whole strips or tiles
// (tiffBandRows()).
constexpr uint32_t kTiffRowBand = 256;
struct TiffBands
{
    uint32_t rows = 0;     // rows of a band, the raster's height
    bool rowByRow = false; // a row at a time, else whole strips or tiles
};
TiffBands tiffBands(TIFF *tif);

// Whether libtiff decodes the first directory's samples a row at a time, from where the
// last row ended: the codecs that do (not JBIG, WebP, LERC, ...), of samples not stored in
// blocks of YCbCr rows (a JPEG's come out as RGB rows).
bool tiffDecodesRowByRow(TIFF *tif);

// The most bytes a decoded row of width pixels of the first directory takes: its samples as
// stored, or the RGB a JPEG's YCbCr is turned into, whichever is more.
uint64_t tiffRowBytes(TIFF *tif, uint32_t width);

// libtiff's RGBA reader with our own way of fetching the samples (the `get` it calls from
// TIFFRGBAImageGet()): rows decoded one after another for a band (tiffBands().rowByRow),
// or each tile of a band of whole rows of tiles read by itself, which libtiff 4.5.0's own
// tile reader fails for a tile whose size is not a multiple of 1 KB when the file is not
// memory-mapped. The samples are then turned into the raster by libtiff's own routines,
// so the pixels are those of TIFFReadRGBAImage().
//
// A strip or tile that cannot be read leaves its rows of the band blank (a whole row of
// tiles: what TIFFRGBAImageGet() gave for it) and the read goes on; the first one of the
// picture fails the read when its stored bytes are not in the file, as it does libtiff's. Work called off (workCancelled(), asked
// each row and each tile, or calledOff, set by the caller's read of the file's bytes) or
// memory that libtiff could not have (outOfMemory, set by the caller's error handler) fail
// the band at once.
struct TiffBandReader
{
    TIFFRGBAImage rgba{}; // first: libtiff hands `get` a pointer to it
    uint8_t *samples = nullptr; // a band of rows, or a tile of each sample plane
    uint64_t rowBytes = 0;
    uint64_t tileBytes = 0;
    uint64_t fileSize = 0;
    const bool *outOfMemory = nullptr;
    const bool *calledOff = nullptr; // set when the file's bytes were refused to work called off
    uint32_t badStrip = UINT32_MAX; // the strip that failed, whose later rows are left blank

    // Sets rgba's `get` (after TIFFRGBAImageBegin()) to the row or the tile reader; the
    // other layouts keep libtiff's. Returns the bytes samples must hold (0: none).
    size_t install(const TiffBands &bands);
};

} // namespace gb
