/*
 * Reads a picture stored as one tile through a directory that calls the tile a strip, so that
 * libtiff decodes it a row at a time. tiffReadsTileAsStrip() judges the open handle.
 * tiffTileAsStrip() then copies the file's first directory entry by entry, trading the tile's size
 * and layout tags for strip ones. It lays the result past the file's end, with a header that
 * points to it, and the caller opens the file through both.
 */
#include "platform/imagelib/codecs/tiffonetile.h"

#include "platform/imagelib/codecs/tiffbands.h"

#include <algorithm>
#include <cstring>

namespace gb {

namespace {

// One classic directory entry, held with its tag so that the entries can be sorted by tag before
// they are written out.
struct Entry
{
    uint16_t tag;
    uint8_t bytes[12]; // as stored, tag first
};

} // namespace

bool tiffReadsTileAsStrip(TIFF *tif)
{
    uint32_t tw = 0, th = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    return TIFFIsTiled(tif) && !TIFFIsBigTIFF(tif) && TIFFNumberOfTiles(tif) == 1 && planar == PLANARCONFIG_CONTIG
        && TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) && TIFFGetField(tif, TIFFTAG_TILELENGTH, &th)
        && th > kTiffRowBand && tiffDecodesRowByRow(tif);
}

bool tiffTileAsStrip(TIFF *tif, ByteSpan file, TiffTileAsStrip &out)
{
    out.directory.clear();
    uint32_t tw = 0, th = 0;
    // The 8 bytes are the header read below: the byte order and the first directory's offset.
    if (!tiffReadsTileAsStrip(tif) || file.size < 8)
        return false;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    // big means big-endian ("MM") here; every value read from the file and every value written
    // into the new directory follows the file's order.
    const bool big = memcmp(file.data, "MM", 2) == 0;
    const auto get16 = [&](uint64_t at) {
        return big ? uint16_t(file.data[at] << 8 | file.data[at + 1]) : uint16_t(file.data[at] | file.data[at + 1] << 8);
    };
    const auto put32 = [&](uint8_t *to, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            to[i] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    const auto put16 = [&](uint8_t *to, uint16_t v) {
        to[0] = uint8_t(big ? v >> 8 : v);
        to[1] = uint8_t(big ? v : v >> 8);
    };
    uint64_t ifd = 0;
    for (int i = 0; i < 4; ++i)
        ifd |= uint64_t(file.data[4 + (big ? 3 - i : i)]) << (8 * i);
    // The entry count and every 12-byte entry must lie inside the file, since each is copied
    // straight from it.
    if (ifd + 2 > file.size || ifd + 2 + uint64_t(get16(ifd)) * 12 > file.size)
        return false;
    // A LONG entry of our own, its value in place.
    const auto longEntry = [&](uint16_t tag, uint32_t value) {
        Entry e{tag, {}};
        put16(e.bytes, tag);
        put16(e.bytes + 2, TIFF_LONG);
        put32(e.bytes + 4, 1);
        put32(e.bytes + 8, value);
        return e;
    };
    std::vector<Entry> entries;
    // Both must be found, or the new directory would point to no stored bytes.
    bool offset = false, count = false;
    for (uint16_t i = 0, n = get16(ifd); i < n; ++i) {
        Entry e{get16(ifd + 2 + uint64_t(i) * 12), {}};
        memcpy(e.bytes, file.data + ifd + 2 + uint64_t(i) * 12, 12);
        switch (e.tag) {
        case TIFFTAG_IMAGEWIDTH: e = longEntry(e.tag, tw); break;
        case TIFFTAG_IMAGELENGTH: e = longEntry(e.tag, th); break;
        case TIFFTAG_TILEWIDTH:
        case TIFFTAG_TILELENGTH:
        case TIFFTAG_ROWSPERSTRIP:
        case TIFFTAG_STRIPOFFSETS:
        case TIFFTAG_STRIPBYTECOUNTS: continue;
        // One tile: its offset and count are in place, whatever their type.
        case TIFFTAG_TILEOFFSETS: e.tag = TIFFTAG_STRIPOFFSETS, offset = true; break;
        case TIFFTAG_TILEBYTECOUNTS: e.tag = TIFFTAG_STRIPBYTECOUNTS, count = true; break;
        default: break;
        }
        put16(e.bytes, e.tag);
        entries.push_back(e);
    }
    if (!offset || !count)
        return false;
    // With rows per strip equal to the tile's height, the one strip spans every row of the tile.
    entries.push_back(longEntry(TIFFTAG_ROWSPERSTRIP, th));
    // Sorting is needed because renaming moves entries: tile offsets (324) become strip offsets
    // (273).
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    // A directory starts on a word boundary.
    out.at = (uint64_t(file.size) + 1) & ~uint64_t(1);
    // The 6 bytes are the 2-byte count and the 4-byte next-directory offset. The whole directory
    // must end within reach of a classic TIFF's 32-bit offsets.
    if (out.at + 6 + entries.size() * 12 > UINT32_MAX)
        return false;
    // Its last four bytes stay zero, so no further directory follows.
    out.directory.assign(2 + entries.size() * 12 + 4, 0);
    put16(out.directory.data(), uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        memcpy(out.directory.data() + 2 + i * 12, entries[i].bytes, 12);
    // The byte order and the version number are kept; only the first directory's offset changes.
    memcpy(out.header, file.data, 4);
    put32(out.header + 4, uint32_t(out.at));
    return true;
}

} // namespace gb
