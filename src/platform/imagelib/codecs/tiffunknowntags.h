#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace gb {

// The tags of a directory that this libtiff does not know: not among its own, nor among those
// any of its codecs adds once set (a predictor, JPEG tables, a fax's options). libtiff reads
// the data of such a tag whole, as it reads every tag, into memory it keeps while the file is
// open, and copies it once more: a camera's or an editor's private tags of megabytes, or of a
// partly written file's holes, cost a read of them and their memory at every open of the
// file, and nothing of them is used. tiffPassUnknownTags() has libtiff pass them unread.

// Has libtiff, as it reads the directory that holds tags (the tags of its entries, in any
// order), pass the entries of those it does not know without reading their data: it defines
// each as a field to ignore. To be called from a tag extender (TIFFSetTagExtender()), which
// libtiff calls with its known tags set up, before it reads a directory's entries. Tags it
// knows are left alone, and so are those a codec adds, which it may not have added yet.
void tiffPassUnknownTags(TIFF *tif, std::vector<uint16_t> tags);

} // namespace gb
