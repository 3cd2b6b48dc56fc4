#include "platform/imagelib/codecs/tifftileview.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace gb {

namespace {

// The shape of a directory: 12-byte entries after a 2-byte count in a classic TIFF, 20-byte
// ones after an 8-byte count in a BigTIFF, whose values and offsets take 8 bytes.
struct Layout
{
    bool bigEndian = false;
    bool big = false;
    size_t countBytes() const { return big ? 8 : 2; }
    size_t entryBytes() const { return big ? 20 : 12; }
    size_t offsetBytes() const { return big ? 8 : 4; }

    uint64_t get(const uint8_t *p, size_t n) const
    {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint64_t(p[bigEndian ? n - 1 - i : i]) << (8 * i);
        return v;
    }
    void put(uint8_t *p, uint64_t v, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            p[bigEndian ? n - 1 - i : i] = uint8_t(v >> (8 * i));
    }
};

struct Entry
{
    uint16_t tag;
    uint8_t bytes[20]; // as stored, tag first
};

// Tags libtiff knows that tell of a picture rather than store it: text, XMP, IPTC, Photoshop's
// resources and layers, an ICC profile (no reading of ours applies one), a DNG's private data
// and the raw file it was made from. libtiff reads the value of each whole as it reads the
// directory, into memory it keeps while the file is open, and copies it once more; it will
// not have a tag it knows passed unread (tiffPassUnknownTags()). Sorted.
constexpr uint16_t kTagsOfNoUse[] = {
    TIFFTAG_DOCUMENTNAME,      TIFFTAG_IMAGEDESCRIPTION,      TIFFTAG_MAKE,           TIFFTAG_MODEL,
    TIFFTAG_PAGENAME,          TIFFTAG_SOFTWARE,              TIFFTAG_DATETIME,       TIFFTAG_ARTIST,
    TIFFTAG_HOSTCOMPUTER,      TIFFTAG_TARGETPRINTER,         TIFFTAG_XMLPACKET,      TIFFTAG_COPYRIGHT,
    TIFFTAG_RICHTIFFIPTC,      TIFFTAG_PHOTOSHOP,             TIFFTAG_ICCPROFILE,     TIFFTAG_IMAGESOURCEDATA,
    TIFFTAG_UNIQUECAMERAMODEL, TIFFTAG_LOCALIZEDCAMERAMODEL,  TIFFTAG_CAMERASERIALNUMBER,
    TIFFTAG_DNGPRIVATEDATA,    TIFFTAG_ORIGINALRAWFILENAME,   TIFFTAG_ORIGINALRAWFILEDATA,
    TIFFTAG_ASSHOTICCPROFILE,  TIFFTAG_CURRENTICCPROFILE};
static_assert(std::is_sorted(std::begin(kTagsOfNoUse), std::end(kTagsOfNoUse)));

// How many bytes the value of a stored entry takes, as libtiff would read it (0 for a kind it
// does not know, whose value it does not read); saturated, as a BigTIFF's count may be any.
uint64_t valueBytes(const Layout &l, const Entry &e)
{
    static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    const uint64_t type = l.get(e.bytes + 2, 2);
    const uint64_t size = type < std::size(kSizes) ? kSizes[type] : 0;
    const uint64_t count = l.get(e.bytes + 4, l.offsetBytes());
    return size == 0 ? 0 : count > UINT64_MAX / size ? UINT64_MAX : count * size;
}

// Whether e is an entry of a tag of no use whose value is past kTiffUnusedValueBound: no
// view holds it, so that libtiff does not read its value.
bool ofNoUse(const Layout &l, const Entry &e)
{
    return std::binary_search(std::begin(kTagsOfNoUse), std::end(kTagsOfNoUse), e.tag)
        && valueBytes(l, e) > kTiffUnusedValueBound;
}

// Builds out from the first directory of file as stored: edit sees each entry and may change
// it (longEntry() makes one), or drop it (false); added come after them. An entry of no use
// (ofNoUse()) is dropped before edit sees it. False when the directory cannot be read as
// stored (nor would libtiff read it: of more than its 4096 entries), or when onlyIfDropped
// and no entry was of no use; with it, nothing may be added, and the view's directory lies
// where the file's does.
bool viewDirectory(ByteSpan file, TiffView &out,
                   const std::function<bool(const Layout &, Entry &)> &edit,
                   const std::function<std::vector<Entry>(const Layout &)> &added, bool onlyIfDropped = false)
{
    out.directory.clear();
    if (file.size < 16)
        return false;
    Layout l;
    l.bigEndian = memcmp(file.data, "MM", 2) == 0;
    l.big = l.get(file.data + 2, 2) == 43;
    const uint64_t ifd = l.get(file.data + (l.big ? 8 : 4), l.offsetBytes());
    if (ifd > file.size || file.size - ifd < l.countBytes())
        return false;
    const uint64_t n = l.get(file.data + ifd, l.countBytes());
    if (n > 4096 || n > (file.size - ifd - l.countBytes()) / l.entryBytes())
        return false;
    std::vector<Entry> entries;
    bool dropped = false;
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t *at = file.data + ifd + l.countBytes() + i * l.entryBytes();
        Entry e{uint16_t(l.get(at, 2)), {}};
        memcpy(e.bytes, at, l.entryBytes());
        if (ofNoUse(l, e)) {
            dropped = true;
            continue;
        }
        if (!edit(l, e))
            continue;
        l.put(e.bytes, e.tag, 2);
        entries.push_back(e);
    }
    if (onlyIfDropped && !dropped)
        return false;
    for (const Entry &e : added(l))
        entries.push_back(e);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    // A directory starts on a word boundary; a classic TIFF's within 4 GB. One that only
    // leaves entries out fits where the file's own lies, whatever the file's size.
    out.at = onlyIfDropped ? ifd : (uint64_t(file.size) + 1) & ~uint64_t(1);
    const size_t bytes = l.countBytes() + entries.size() * l.entryBytes() + l.offsetBytes();
    if (!l.big && out.at + bytes > UINT32_MAX)
        return false;
    out.directory.assign(bytes, 0);
    l.put(out.directory.data(), entries.size(), l.countBytes());
    for (size_t i = 0; i < entries.size(); ++i)
        memcpy(out.directory.data() + l.countBytes() + i * l.entryBytes(), entries[i].bytes, l.entryBytes());
    out.headerSize = l.big ? 16 : 8;
    memcpy(out.header, file.data, out.headerSize);
    l.put(out.header + (l.big ? 8 : 4), out.at, l.offsetBytes());
    return true;
}

// A LONG entry of our own, its value in place.
Entry longEntry(const Layout &l, uint16_t tag, uint32_t value)
{
    Entry e{tag, {}};
    l.put(e.bytes, tag, 2);
    l.put(e.bytes + 2, TIFF_LONG, 2);
    l.put(e.bytes + 4, 1, l.offsetBytes());
    l.put(e.bytes + 4 + l.offsetBytes(), value, 4);
    return e;
}

} // namespace

bool tiffWithoutValuesOfNoUse(ByteSpan file, TiffView &out)
{
    if (viewDirectory(
            file, out, [](const Layout &, Entry &) { return true; },
            [](const Layout &) { return std::vector<Entry>{}; }, true))
        return true;
    out = TiffView();
    return false;
}

bool tiffTilesAsStrips(TIFF *tif, ByteSpan file, TiffView &out)
{
    out.directory.clear();
    uint32_t w = 0, h = 0, tw = 0, th = 0;
    if (!TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)
        || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) || tw == 0
        || th == 0)
        return false;
    const uint64_t tilesOfAPlane = uint64_t((w + tw - 1) / tw) * ((h + th - 1) / th);
    if (uint64_t(th) * tilesOfAPlane > UINT32_MAX)
        return false;
    bool offsets = false, counts = false;
    const bool made = viewDirectory(
        file, out,
        [&](const Layout &l, Entry &e) {
            switch (e.tag) {
            case TIFFTAG_IMAGEWIDTH: e = longEntry(l, e.tag, tw); break;
            case TIFFTAG_IMAGELENGTH: e = longEntry(l, e.tag, uint32_t(th * tilesOfAPlane)); break;
            case TIFFTAG_TILEWIDTH:
            case TIFFTAG_TILELENGTH:
            case TIFFTAG_ROWSPERSTRIP:
            case TIFFTAG_STRIPOFFSETS:
            case TIFFTAG_STRIPBYTECOUNTS: return false;
            // The tiles' offsets and counts become the strips', wherever their values are.
            case TIFFTAG_TILEOFFSETS: e.tag = TIFFTAG_STRIPOFFSETS, offsets = true; break;
            case TIFFTAG_TILEBYTECOUNTS: e.tag = TIFFTAG_STRIPBYTECOUNTS, counts = true; break;
            default: break;
            }
            return true;
        },
        [&](const Layout &l) { return std::vector<Entry>{longEntry(l, TIFFTAG_ROWSPERSTRIP, th)}; });
    if (made && offsets && counts)
        return true;
    out = TiffView();
    return false;
}

bool tiffBlocksToTheirEnd(TIFF *tif, ByteSpan file, uint32_t blockRows, TiffView &out)
{
    out.directory.clear();
    uint32_t h = 0, rows = 0;
    if (TIFFIsTiled(tif) || blockRows < 2 || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    const uint64_t whole = (uint64_t(h) + blockRows - 1) / blockRows * blockRows;
    // Strips of whole blocks end where they did; one strip for the picture grows with it.
    if (whole > UINT32_MAX || (rows < h && rows % blockRows != 0))
        return false;
    const bool made = viewDirectory(
        file, out,
        [&](const Layout &l, Entry &e) {
            if (e.tag == TIFFTAG_IMAGELENGTH)
                e = longEntry(l, e.tag, uint32_t(whole));
            else if (e.tag == TIFFTAG_ROWSPERSTRIP)
                return false;
            return true;
        },
        [&](const Layout &l) {
            return std::vector<Entry>{longEntry(l, TIFFTAG_ROWSPERSTRIP, rows < h ? rows : uint32_t(whole))};
        });
    if (made)
        return true;
    out = TiffView();
    return false;
}

} // namespace gb
