#pragma once

#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/rgbimage.h"
#include "support/testutil.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

namespace gbtest {

// What a TIFF written by libtiff holds: its samples and how they are stored.
struct TiffKind
{
    const char *name;
    uint16_t compression;
    uint16_t photometric; // PHOTOMETRIC_YCBCR with JPEG: written from RGB rows
    uint16_t samples;     // 1 to 4 (an alpha last)
    uint16_t bits;        // 1, 8 or 16
};

// Strips of rowsPerStrip rows (0: one strip for the whole picture), or tiles of tile x tile
// (tileHeight x tile when given); each sample plane apart when apart, as a BigTIFF when big,
// in big-endian byte order when bigEndian (else this machine's).
struct TiffLayout
{
    const char *name;
    uint32_t rowsPerStrip;
    uint32_t tile;
    bool apart = false;
    bool big = false;
    uint32_t tileHeight = 0;
    bool bigEndian = false;
};

// The value of sample s of pixel (x, y): 0 or 1 for a 1-bit picture.
using TiffSample = std::function<uint8_t(int x, int y, int s)>;

// Noise-like samples, different in each channel, so that no row or tile repeats another.
inline uint8_t tiffPatternSample(int x, int y, int s)
{
    return uint8_t(x * (37 + 64 * s) + y * (11 + 60 * s) + (x * y >> 3) + 200 * s);
}

// Writes a w x h picture with libtiff itself into a file of its own, and returns its bytes.
// A 16-bit sample holds the 8-bit value in its high byte, and something else in its low one.
inline QByteArray writeWithLibtiff(int w, int h, const TiffKind &kind, const TiffLayout &layout,
                                   const TiffSample &sample, const std::function<void(TIFF *)> &setup = {})
{
    const QString path = makeTempDir() + "/fixture.tif";
    const std::string mode = std::string("w") + (layout.big ? "8" : "") + (layout.bigEndian ? "b" : "");
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), mode.c_str());
    EXPECT_TRUE(tif);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kind.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.apart ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, kind.compression);
    if (kind.samples == 2 || kind.samples == 4) {
        const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    // libxz's quickest preset: its default clears tens of megabytes at each strip it starts.
    if (kind.compression == COMPRESSION_LZMA)
        TIFFSetField(tif, TIFFTAG_LZMAPRESET, 0);
    if (kind.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        if (kind.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const uint32_t tileHeight = layout.tileHeight > 0 ? layout.tileHeight : layout.tile;
    if (layout.tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tileHeight);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip > 0 ? layout.rowsPerStrip : uint32_t(h));
    }
    if (setup)
        setup(tif);
    // Samples of `across` pixels from (x0, y) into a row, of every channel or of channel
    // `only`, 1-bit ones packed from the high bit.
    const int perPixel = layout.apart ? 1 : kind.samples;
    const auto fill = [&](uint8_t *row, int x0, int y, int across, int only) {
        for (int x = 0; x < across; ++x)
            for (int s = 0; s < perPixel; ++s) {
                const uint8_t v = sample(x0 + x, y, layout.apart ? only : s);
                const size_t at = size_t(x) * perPixel + s;
                if (kind.bits == 1) {
                    if (v)
                        row[x / 8] |= uint8_t(0x80 >> (x % 8));
                } else if (kind.bits == 16) {
                    const uint16_t wide = uint16_t(v << 8 | uint8_t(x0 + x + 3 * y));
                    memcpy(row + at * 2, &wide, 2);
                } else {
                    row[at] = v;
                }
            }
    };
    bool ok = true;
    const int planes = layout.apart ? kind.samples : 1;
    for (int plane = 0; ok && plane < planes; ++plane) {
        if (layout.tile > 0) {
            const int t = int(layout.tile), th = int(tileHeight);
            std::vector<uint8_t> buf(size_t(TIFFTileSize(tif)));
            const size_t rowBytes = size_t(TIFFTileRowSize(tif));
            for (int ty = 0; ok && ty < h; ty += th)
                for (int tx = 0; ok && tx < w; tx += t) {
                    std::fill(buf.begin(), buf.end(), 0);
                    for (int y = ty; y < std::min(ty + th, h); ++y)
                        fill(buf.data() + size_t(y - ty) * rowBytes, tx, y, std::min(t, w - tx), plane);
                    ok = TIFFWriteTile(tif, buf.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)) >= 0;
                }
        } else {
            // A strip at a time: some codecs (JBIG) encode nothing less.
            const size_t rowBytes = size_t(TIFFScanlineSize(tif));
            const int rows = layout.rowsPerStrip > 0 ? int(layout.rowsPerStrip) : h;
            std::vector<uint8_t> strip(rowBytes * size_t(rows));
            for (int top = 0; ok && top < h; top += rows) {
                const int n = std::min(rows, h - top);
                std::fill(strip.begin(), strip.end(), 0);
                for (int y = top; y < top + n; ++y)
                    fill(strip.data() + size_t(y - top) * rowBytes, 0, y, w, plane);
                ok = TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(top), uint16_t(plane)), strip.data(),
                                           tmsize_t(rowBytes * size_t(n)))
                    >= 0;
            }
        }
    }
    TIFFClose(tif);
    EXPECT_TRUE(ok) << kind.name << ", " << layout.name;
    return ok ? readFile(path) : QByteArray();
}

// A value the picture has no use for, of 300 KB, past what the reader reads of one
// (kTiffUnusedValueBound), as scanners and editors write them: a long description, or an XMP
// packet. None adds nothing.
enum class TiffLongValue { None, Description, Xmp };

inline void addTiffLongValue(TIFF *tif, TiffLongValue value)
{
    static const std::string text(300000, 'd');
    if (value == TiffLongValue::Description)
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, text.c_str());
    else if (value == TiffLongValue::Xmp)
        TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(text.size()), text.data());
}

inline const char *tiffLongValueName(TiffLongValue value)
{
    return value == TiffLongValue::Description ? "a long description"
        : value == TiffLongValue::Xmp          ? "a long XMP packet"
                                               : "no long value";
}

// A 700 x 600 photo as one LERC strip, more than a strip decoded where the read runs: its
// decode goes to a thread of its own, as a call that hears no Abort. Empty when it cannot be
// written (see TIFFIsCODECConfigured(COMPRESSION_LERC)).
inline QByteArray lercPhoto()
{
    return writeWithLibtiff(700, 600, {"LERC", COMPRESSION_LERC, PHOTOMETRIC_RGB, 3, 8}, {"one strip", 0, 0},
                            tiffPatternSample);
}

// A little-endian TIFF whose one strip holds stored: a w x h picture of the given samples
// under compression, as a damaged or made-up header may claim it.
inline QByteArray oneStripTiff(uint32_t w, uint32_t h, const TiffKind &kind, const QByteArray &stored)
{
    Bytes b;
    const int pad = int(stored.size() & 1);
    b.text("II").le16(42).le32(8 + stored.size() + pad).raw(stored).zeros(pad);
    const auto shortEntry = [&](int tag, int value) { b.le16(tag).le16(TIFF_SHORT).le32(1).le16(value).le16(0); };
    const auto longEntry = [&](int tag, int64_t value) { b.le16(tag).le16(TIFF_LONG).le32(1).le32(value); };
    b.le16(9);
    longEntry(TIFFTAG_IMAGEWIDTH, w);
    longEntry(TIFFTAG_IMAGELENGTH, h);
    shortEntry(TIFFTAG_BITSPERSAMPLE, kind.bits);
    shortEntry(TIFFTAG_COMPRESSION, kind.compression);
    shortEntry(TIFFTAG_PHOTOMETRIC, kind.photometric);
    longEntry(TIFFTAG_STRIPOFFSETS, 8);
    shortEntry(TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    longEntry(TIFFTAG_ROWSPERSTRIP, h);
    longEntry(TIFFTAG_STRIPBYTECOUNTS, stored.size());
    b.le32(0);
    return b.b;
}

// Writes a w x h YCbCr picture subsampled across x down, its blocks stored as they are (each
// block's luma samples, then its Cb and Cr), in strips of rowsPerStrip rows or tiles of tile.
inline QByteArray ycbcrWithLibtiff(int w, int h, uint16_t across, uint16_t down, uint16_t compression, uint32_t rowsPerStrip,
                            uint32_t tile = 0)
{
    const QString path = makeTempDir() + "/ycbcr.tif";
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_TRUE(tif);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, across, down);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    const uint32_t unitW = tile > 0 ? tile : uint32_t(w), unitH = tile > 0 ? tile : rowsPerStrip;
    if (tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }
    // The blocks of the unit at (x0, y0), those past the picture's edges holding its edge.
    const auto blocks = [&](uint32_t x0, uint32_t y0, uint32_t rows) {
        std::vector<uint8_t> out;
        for (uint32_t by = 0; by < rows; by += down)
            for (uint32_t bx = 0; bx < unitW; bx += across) {
                for (uint32_t y = 0; y < down; ++y)
                    for (uint32_t x = 0; x < across; ++x)
                        out.push_back(tiffPatternSample(std::min<int>(int(x0 + bx + x), w - 1),
                                                                std::min<int>(int(y0 + by + y), h - 1), 0));
                out.push_back(uint8_t(96 + (x0 + bx) % 64));
                out.push_back(uint8_t(160 - (y0 + by) % 64));
            }
        return out;
    };
    bool ok = true;
    for (uint32_t y = 0; ok && y < uint32_t(h); y += unitH)
        for (uint32_t x = 0; ok && x < uint32_t(w); x += unitW) {
            std::vector<uint8_t> unit = blocks(x, y, tile > 0 ? unitH : std::min(unitH, uint32_t(h) - y));
            ok = (tile > 0 ? TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), unit.data(), tmsize_t(unit.size()))
                           : TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), unit.data(), tmsize_t(unit.size())))
                >= 0;
        }
    TIFFClose(tif);
    EXPECT_TRUE(ok);
    return ok ? readFile(path) : QByteArray();
}

// What libtiff's own whole-image read gives for a file (memory-mapped, top row first),
// composed onto white as our reader composes it; null when libtiff refuses it.
inline gb::RgbImage libtiffPicture(const QByteArray &file)
{
    const QString path = makeTempDir() + "/reference.tif";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    out.close();
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    const bool read = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1) != 0;
    TIFFClose(tif);
    gb::RgbImage img = read ? gb::RgbImage::create(w, h) : gb::RgbImage();
    for (size_t i = 0; !img.isNull() && i < raster.size(); ++i) {
        const uint32_t p = raster[i], inv = 255 - TIFFGetA(p);
        uint8_t *dst = img.data() + i * 3;
        dst[0] = uint8_t(std::min<uint32_t>(255, TIFFGetR(p) + inv));
        dst[1] = uint8_t(std::min<uint32_t>(255, TIFFGetG(p) + inv));
        dst[2] = uint8_t(std::min<uint32_t>(255, TIFFGetB(p) + inv));
    }
    return img;
}

} // namespace gbtest
