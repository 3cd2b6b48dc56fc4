#include "platform/imagelib/codecs/tiffbands.h"

#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gb {

namespace {

TiffBandReader &readerOf(TIFFRGBAImage *img)
{
    return *reinterpret_cast<TiffBandReader *>(img);
}

// Whether libtiff can fetch the stored bytes of strip or tile k from a file of fileSize
// bytes: it refuses a count of 0, and reads no more than ten times the decoded size (and
// 4 KB) of a count over 1 MB.
bool storedBytesInFile(TIFF *tif, uint32_t k, uint64_t fileSize)
{
    uint64_t count = TIFFGetStrileByteCount(tif, k);
    const uint64_t decoded = uint64_t(TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    if (count > (uint64_t(1) << 20) && decoded > 0 && (count - 4096) / 10 > decoded)
        count = decoded * 10 + 4096;
    const uint64_t offset = TIFFGetStrileOffset(tif, k);
    return count > 0 && offset <= fileSize && count <= fileSize - offset;
}

// Whether the first strip of the picture, which failed to read at row, fails the read. libtiff's
// own reader refuses a picture whose first strip it cannot fetch (its stored bytes are not in
// the file) or start to decode, and leaves the rest of it blank when its samples fail to
// decode further on. Of the codecs read a row at a time, only JPEG can fail to start, when
// the header or tables in front of its samples are damaged: its first row then fails too.
bool firstStripFailsThePicture(const TiffBandReader &r, uint32_t strip, uint32_t row)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(r.rgba.tif, TIFFTAG_COMPRESSION, &compression);
    return strip == 0
        && (!storedBytesInFile(r.rgba.tif, 0, r.fileSize) || (row == 0 && compression == COMPRESSION_JPEG));
}

// The same for the first tile: read again for none of its samples, which fetches it and
// starts its decode only.
bool firstTileFailsThePicture(const TiffBandReader &r)
{
    return !storedBytesInFile(r.rgba.tif, 0, r.fileSize) || TIFFReadEncodedTile(r.rgba.tif, 0, r.samples, 0) < 0;
}

// Whether a read that failed should fail the band, rather than leave its rows blank.
bool failsTheBand(const TiffBandReader &r)
{
    return (r.calledOff && *r.calledOff) || (r.outOfMemory && *r.outOfMemory);
}

// Rows row_offset .. row_offset + h, each decoded after the one before (libtiff goes back
// to the strip's start only when asked for a row it has passed), then turned into the
// raster a run of good rows at a time: their first w samples, when a tile read as a strip
// makes them wider than the picture.
int getRows(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h)
{
    TiffBandReader &r = readerOf(img);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(img->tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::max<uint32_t>(rowsPerStrip, 1);
    const uint32_t top = uint32_t(img->row_offset);
    uint32_t goodFrom = 0;
    const auto put = [&](uint32_t end) {
        if (end > goodFrom)
            img->put.contig(img, raster + size_t(goodFrom) * w, 0, goodFrom, w, end - goodFrom,
                            int32_t(img->width - w), 0, r.samples + goodFrom * r.rowBytes);
    };
    for (uint32_t i = 0; i < h; ++i) {
        if (workCancelled())
            return 0;
        const uint32_t strip = (top + i) / rowsPerStrip;
        bool good = strip != r.badStrip;
        if (good) {
            errno = 0;
            good = TIFFReadScanline(img->tif, r.samples + i * r.rowBytes, top + i, 0) >= 0;
            if (!good && (failsTheBand(r) || firstStripFailsThePicture(r, strip, top + i)))
                return 0;
            if (!good)
                r.badStrip = strip;
        }
        if (!good) {
            put(i);
            std::fill(raster + size_t(i) * w, raster + size_t(i + 1) * w, 0u);
            goodFrom = i + 1;
        }
    }
    put(h);
    return 1;
}

// The sample planes a tile of a picture whose planes lie apart is read in, as libtiff's own
// reader reads them: one for grey and palette pictures, three for colour, and the alpha
// (or a CMYK picture's black, which libtiff takes as such) after them.
int planesOf(const TIFFRGBAImage *img)
{
    const bool grey = img->photometric == PHOTOMETRIC_MINISWHITE || img->photometric == PHOTOMETRIC_MINISBLACK
        || img->photometric == PHOTOMETRIC_PALETTE;
    return (grey ? 1 : 3) + (img->alpha ? 1 : 0);
}

// Rows row_offset .. row_offset + h (whole rows of tiles, the last cut by the picture),
// each tile read and turned into the raster by itself, its right edge cut by the picture's.
int getTiles(TIFFRGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h)
{
    TiffBandReader &r = readerOf(img);
    uint32_t tw = 0, th = 0;
    TIFFGetField(img->tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(img->tif, TIFFTAG_TILELENGTH, &th);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(img->tif, TIFFTAG_PLANARCONFIG, &planar);
    if (tw == 0 || th == 0)
        return 0;
    const uint32_t top = uint32_t(img->row_offset);
    const size_t plane = r.tileBytes;
    const int planes = planar == PLANARCONFIG_SEPARATE ? planesOf(img) : 1;
    for (uint32_t y = 0; y < h; y += th) {
        const uint32_t rows = std::min(th, h - y);
        bool rowGood = true;
        for (uint32_t x = 0; x < w && rowGood; x += tw) {
            if (workCancelled())
                return 0;
            bool got = true;
            if (planar == PLANARCONFIG_SEPARATE) {
                for (int p = 0; p < planes && got; ++p) {
                    const int colours = planes - (img->alpha ? 1 : 0);
                    const uint16_t sample = uint16_t(p < colours ? p : colours);
                    errno = 0;
                    got = TIFFReadEncodedTile(img->tif, TIFFComputeTile(img->tif, x, top + y, 0, sample),
                                              r.samples + size_t(p) * plane, tmsize_t(plane)) >= 0;
                }
            } else {
                errno = 0;
                got = TIFFReadEncodedTile(img->tif, TIFFComputeTile(img->tif, x, top + y, 0, 0), r.samples,
                                          tmsize_t(plane)) >= 0;
            }
            if (!got && (failsTheBand(r) || (top + y == 0 && x == 0 && firstTileFailsThePicture(r))))
                return 0;
            if (!got) {
                rowGood = false;
                break;
            }
            const uint32_t across = std::min(tw, w - x);
            const int32_t fromSkew = int32_t(tw - across), toSkew = int32_t(w - across);
            uint32_t *to = raster + size_t(y) * w + x;
            if (planar == PLANARCONFIG_SEPARATE) {
                uint8_t *p0 = r.samples, *p1 = planes >= 3 ? p0 + plane : p0, *p2 = planes >= 3 ? p0 + 2 * plane : p0;
                uint8_t *pa = img->alpha ? r.samples + size_t(planes - 1) * plane : nullptr;
                img->put.separate(img, to, x, y, across, rows, fromSkew, toSkew, p0, p1, p2, pa);
            } else {
                img->put.contig(img, to, x, y, across, rows, fromSkew, toSkew, r.samples);
            }
        }
        // A row of tiles with one that cannot be read is left blank whole.
        if (!rowGood)
            std::fill(raster + size_t(y) * w, raster + size_t(y + rows) * w, 0u);
    }
    return 1;
}

} // namespace

bool tiffDecodesRowByRow(TIFF *tif)
{
    uint16_t compression = COMPRESSION_NONE, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // YCbCr samples stored in blocks of rows (a JPEG's come out as RGB rows) go as libtiff
    // reads them.
    if (photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG)
        return false;
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JPEG:
        return true;
    default:
        return false;
    }
}

TiffBands tiffBands(TIFF *tif)
{
    uint32_t height = 0, unit = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
        return {tiffBandRows(unit, height), false};
    }
    unit = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    const bool rowByRow = unit > kTiffRowBand && height > kTiffRowBand && planar == PLANARCONFIG_CONTIG
        && tiffDecodesRowByRow(tif);
    return rowByRow ? TiffBands{kTiffRowBand, true} : TiffBands{tiffBandRows(unit, height), false};
}

uint64_t tiffRowBytes(TIFF *tif, uint32_t width)
{
    uint16_t bps = 1, spp = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    return std::max<uint64_t>((uint64_t(width) * bps * spp + 7) / 8, uint64_t(width) * 3);
}

size_t TiffBandReader::install(const TiffBands &bands)
{
    if (TIFFIsTiled(rgba.tif)) {
        tileBytes = uint64_t(TIFFTileSize64(rgba.tif));
        uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(rgba.tif, TIFFTAG_PLANARCONFIG, &planar);
        rgba.get = getTiles;
        return size_t(tileBytes) * size_t(planar == PLANARCONFIG_SEPARATE ? planesOf(&rgba) : 1);
    }
    if (!bands.rowByRow)
        return 0;
    // After TIFFRGBAImageBegin(), which has a JPEG's YCbCr come out as RGB.
    rowBytes = uint64_t(TIFFScanlineSize64(rgba.tif));
    rgba.get = getRows;
    return size_t(rowBytes) * bands.rows;
}

} // namespace gb
