#pragma once

#include <cstddef>

namespace gb {

// What reading a whole image file holds, from its header alone, for the readers that take the
// whole file and give the whole picture (PNG, TIFF, GIF, BMP, PCX, Targa): the size of the
// picture the reader gives (upright), and the most the read holds at once besides the file's
// bytes: the picture and the reader's own buffers.
//   PNG, GIF, BMP, PCX, Targa: the picture and a few rows.
//   TIFF: the picture, a 32-bit raster of some rows of a strip or tile and their decoded
//   samples (or a strip or tile decoded whole), and a JBIG strip or tile as stored.
// What is counted is what the header claims: a file that claims more than it holds is an
// upper bound only (the readers refuse most such files before they allocate; a TIFF whose
// claim its reader refuses counts as a file that cannot be read).
struct ImageReadCost
{
    int width = 0, height = 0;
    size_t peak = 0;
    // The file is compressed without loss by a general method (a PNG; a TIFF in LZW or
    // Deflate), so its length says how much detail the picture holds.
    bool deflated = false;
};

// Reads the start of the file at path (the directories of a TIFF, wherever they are) and
// fills cost: false for a file that cannot be read, a JPEG (jpegDecodeCost() has those), a
// metafile or a type no reader here takes.
bool imageReadCost(const char *path, ImageReadCost &cost);

} // namespace gb
