#pragma once

#include <tiffio.h>

#include <cstdint>

namespace gb {

// What a TIFF's first directory may claim before anything is allocated for it. A claim
// past these is a cut or damaged file (or one made to exhaust the reader), refused by
// readTiff() and described as unreadable by describeImageSource(); no file libtiff decodes breaks them.

// Whether a file of fileSize bytes could hold the samples the header claims, as libtiff
// counts stored rows (subsampled YCbCr takes its blocks' bytes, not three samples a
// pixel), for the codecs whose output per stored byte has a bound. The bounds are what the
// format allows, not what encoders reach:
//   - stored samples take their own size; PackBits makes at most 128 bytes of 2 (64:1);
//   - Deflate at most 258 bytes of a 2-bit code (1032:1);
//   - LZW at most a code's 4096 bytes of its 12 bits (2731:1), and less while codes are
//     shorter; Huffman-coded JPEG a block of 64 samples of each component of 2 bits at least
//     (under 1536:1 with the largest subsampling); NeXT, ThunderScan, PixarLog and SGILog
//     stay far below 2731:1 too;
//   - ZSTD a block of at most 128 KB of 4 bytes at least (a repeated byte: 32768:1);
//   - LZMA (LZMA2 in xz) a match of at most 273 bytes of 14 range-coded decisions at least,
//     each of which shrinks the coder's range by 2017/2048 at least: under 7100 bytes a
//     byte (8192:1);
//   - CCITT fax rows take a bit at least in G4 (a row the same as the one above), whatever
//     their width; in G3 an end-of-line code of 12 bits besides; Modified Huffman rows
//     start on a byte (a word for its W variant).
// JBIG, WebP, LERC and arithmetic-coded JPEG spend a fraction of a bit on a run of samples
// of any length: their claims are left to the decoder. A size libtiff cannot count (an
// overflow, a subsampling it refuses) is no claim at all.
bool tiffClaimBackedByFile(TIFF *tif, uint64_t fileSize);

// Whether the tiles of the first directory (none: true) reach past the picture's right
// edge by no more than the picture's width or 8192 pixels, whichever is more. Rows of a
// tile below the picture are never decoded, but every column of a row is: a tile of
// millions of columns over a picture of hundreds took gigabytes and seconds for nothing.
// Writers' tiles are a few hundred pixels, and a small picture in one large tile stays
// within the bound.
bool tiffTilesFitPicture(TIFF *tif);

} // namespace gb
