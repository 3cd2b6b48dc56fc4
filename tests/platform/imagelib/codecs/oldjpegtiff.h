#pragma once

#include <QByteArray>

#include <tiffio.h>

#include <cstdint>

namespace gbtest {

// An old-style JPEG TIFF (compression 6) of a w x h picture: the JPEG stream whole, as its one
// strip and as its interchange format, as scanners of the 1990s wrote them. Little-endian:
// header, the stream at 8, the directory after it.
inline QByteArray oldStyleJpegTiff(const QByteArray &jpeg, uint32_t w, uint32_t h)
{
    // The sampling of the first component, from the stream's frame header.
    uint16_t across = 2, down = 2;
    for (int i = 2; i + 10 < jpeg.size();) {
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        const int length = (uint8_t(jpeg[i + 2]) << 8) | uint8_t(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC1) {
            const uint8_t sampling = uint8_t(jpeg[i + 11]);
            across = sampling >> 4;
            down = sampling & 15;
            break;
        }
        i += 2 + length;
    }
    QByteArray b("II*\0", 4);
    const auto le16 = [&](uint32_t v) { b.append(char(v & 255)).append(char((v >> 8) & 255)); };
    const auto le32 = [&](uint32_t v) { le16(v & 0xffff); le16(v >> 16); };
    const uint32_t pad = uint32_t(jpeg.size() & 1), dir = 8 + uint32_t(jpeg.size()) + pad;
    le32(dir);
    b.append(jpeg);
    if (pad)
        b.append('\0');
    const uint32_t bits = dir + 2 + 14 * 12 + 4; // three SHORTs for BitsPerSample
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        le16(tag);
        le16(type);
        le32(count);
        le32(value);
    };
    le16(14);
    entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, w);
    entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, h);
    entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 3, bits);
    entry(TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_OJPEG);
    entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_YCBCR);
    entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 8);
    entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 3);
    entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, h);
    entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, uint32_t(jpeg.size()));
    entry(TIFFTAG_PLANARCONFIG, TIFF_SHORT, 1, PLANARCONFIG_CONTIG);
    entry(TIFFTAG_JPEGPROC, TIFF_SHORT, 1, JPEGPROC_BASELINE);
    entry(TIFFTAG_JPEGIFOFFSET, TIFF_LONG, 1, 8);
    entry(TIFFTAG_JPEGIFBYTECOUNT, TIFF_LONG, 1, uint32_t(jpeg.size()));
    entry(TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, 2, uint32_t(across) | (uint32_t(down) << 16));
    le32(0);
    le16(8);
    le16(8);
    le16(8);
    return b;
}

} // namespace gbtest
