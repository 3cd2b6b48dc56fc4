#include "platform/imagelib/codecs/tiffclaims.h"

#include <algorithm>
#include <vector>

namespace gb {

namespace {

// Whether the JPEG stream of the first strip or tile is arithmetic-coded: its frame marker,
// found by walking the segments before the first scan, is one of SOF9-11 and SOF13-15.
bool jpegArithmetic(TIFF *tif)
{
    std::vector<uint8_t> start(size_t(64) << 10);
    const tmsize_t got = TIFFIsTiled(tif) ? TIFFReadRawTile(tif, 0, start.data(), tmsize_t(start.size()))
                                          : TIFFReadRawStrip(tif, 0, start.data(), tmsize_t(start.size()));
    if (got < 2)
        return false;
    const uint8_t *p = start.data();
    const uint8_t *const end = p + got;
    if (p[0] != 0xFF || p[1] != 0xD8)
        return false;
    for (p += 2; end - p >= 4 && p[0] == 0xFF;) {
        const uint8_t marker = p[1];
        if (marker == 0xFF) {
            ++p;
            continue;
        }
        // 0xC4 is a Huffman table, 0xC8 reserved, 0xCC an arithmetic conditioning table.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker >= 0xC9;
        if (marker == 0xDA)
            return false;
        p += 2 + (size_t(p[2]) << 8 | p[3]);
    }
    return false;
}

} // namespace

bool tiffClaimBackedByFile(TIFF *tif, uint64_t fileSize)
{
    uint32_t h = 0;
    uint16_t spp = 1, compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Stored rows as libtiff counts them, each sample plane's when the planes lie apart.
    const uint64_t rowBytes = uint64_t(TIFFScanlineSize64(tif));
    const uint64_t planeBytes = uint64_t(TIFFVStripSize64(tif, h));
    const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? std::max<uint16_t>(spp, 1) : 1;
    if (rowBytes == 0 || planeBytes == 0 || planeBytes > UINT64_MAX / planes)
        return false;
    const uint64_t rawBytes = planeBytes * planes;
    // Fax rows take a number of bits whatever their bytes.
    uint64_t rowBits = 0;
    uint64_t ratio = 2731;
    switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_PACKBITS: ratio = 64; break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: ratio = 1032; break;
    case COMPRESSION_ZSTD: ratio = 32768; break;
    case COMPRESSION_LZMA: ratio = 8192; break;
    case COMPRESSION_CCITTFAX4: rowBits = 1; break;
    case COMPRESSION_CCITTFAX3: rowBits = 13; break;
    case COMPRESSION_CCITTRLE: rowBits = 8; break;
    case COMPRESSION_CCITTRLEW: rowBits = 16; break;
    case COMPRESSION_JBIG:
    case COMPRESSION_WEBP:
    case COMPRESSION_LERC: return true;
    case COMPRESSION_JPEG:
        if (jpegArithmetic(tif))
            return true;
        break;
    default: break;
    }
    if (fileSize > UINT64_MAX / 32768)
        return true;
    if (rowBits > 0)
        return uint64_t(h) <= fileSize * 8 / rowBits + 4096 / rowBytes;
    return rawBytes <= fileSize * ratio + 4096;
}

bool tiffTilesFitPicture(TIFF *tif)
{
    uint32_t w = 0, tw = 0;
    if (!TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw)
        || tw == 0)
        return true;
    const uint64_t across = (uint64_t(w) + tw - 1) / tw * tw;
    return across - w <= std::max<uint64_t>(w, 8192);
}

} // namespace gb
