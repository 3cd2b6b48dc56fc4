#include "platform/imagelib/codecs/readcost.h"

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/orientation.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/codecs/tiffonetile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace gb {

namespace {

// What a reader that decodes a row at a time holds beside the picture: a few rows of up to
// eight bytes a pixel (16-bit samples with alpha, as stored and as transformed), and the
// decompressor's own state (deflate's 32 KB window, LZW's tables).
size_t rowsOf(int64_t width)
{
    return size_t(width) * 8 * 4 + (size_t(64) << 10);
}

// The readers whose size is in the first bytes of the file: the picture and a few rows.
bool rowReadCost(ByteSpan start, int type, ItemCost::Source &cost)
{
    int width = 0, height = 0, bits = 0, error = ImgOk;
    if (!readImageDims(start, type, width, height, bits, error))
        return false;
    cost.width = width;
    cost.height = height;
    cost.readerPeak = pictureFootprint(width, height) + rowsOf(width);
    cost.lossless = type == ImgTypePng || type == ImgTypeGif;
    cost.bits = bits;
    return true;
}

// A Targa header (18 bytes): its size at 12 and 14, and a colour map of up to 65536 entries,
// which the reader holds as RGB.
bool tgaReadCost(ByteSpan start, ItemCost::Source &cost)
{
    if (start.size < 18)
        return false;
    const int width = le16(start.data + 12), height = le16(start.data + 14);
    if (!pixelCountAllowed(width, height))
        return false;
    cost.width = width;
    cost.height = height;
    cost.readerPeak = pictureFootprint(width, height) + rowsOf(width) + size_t(le16(start.data + 5)) * 3;
    return true;
}

struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

// libtiff's RGBA reader, as readTiff() drives it: a 32-bit raster of a band of rows
// (tiffBands()) beside the picture, and one strip or tile at a time in a buffer of its own
// (every sample plane's when the planes are apart), or the band's rows when a strip is
// decoded a row at a time, read first as stored into another (libtiff fetches a strip
// whole even then); then, without the raster, a second picture while a tagged orientation
// is applied.
bool tiffReadCost(const char *path, ItemCost::Source &cost)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path, "rm"));
    uint32_t w = 0, h = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h)
        || !pixelCountAllowed(w, h))
        return false;
    uint16_t orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG, samples = 1,
             compression = COMPRESSION_NONE, sampleBits = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &sampleBits);
    const bool tiled = TIFFIsTiled(tif.get());
    // A picture in one tile is read as a strip of rows as wide as the tile.
    const bool tileAsStrip = tiffReadsTileAsStrip(tif.get());
    const TiffBands bands = tileAsStrip ? TiffBands{kTiffRowBand, true} : tiffBands(tif.get());
    uint32_t rowWidth = w;
    if (tileAsStrip)
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &rowWidth);
    const uint64_t piece = tiled ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
    uint64_t stored = 0;
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
    for (uint32_t k = 0; k < pieces; ++k)
        stored = std::max(stored, TIFFGetStrileByteCount(tif.get(), k));
    const bool transposed = orientationTransposes(orientation);
    const bool turned = orientation >= 2 && orientation <= 8;
    cost.lossless = compression == COMPRESSION_LZW || compression == COMPRESSION_DEFLATE
        || compression == COMPRESSION_ADOBE_DEFLATE;
    cost.bits = int(samples) * int(sampleBits);
    cost.width = int(transposed ? h : w);
    cost.height = int(transposed ? w : h);
    const size_t picture = pictureFootprint(w, h);
    const size_t raster = largeFootprint(size_t(w) * bands.rows * 4);
    const uint64_t rowBytes = tiffRowBytes(tif.get(), rowWidth);
    const size_t buffers = bands.rowByRow
        ? largeFootprint(size_t(rowBytes) * bands.rows) + size_t(stored)
        : size_t(piece) * (planar == PLANARCONFIG_SEPARATE ? samples : 1) + size_t(stored);
    cost.readerPeak = picture + std::max(raster + buffers, turned ? picture + size_t(stored) : 0);
    return true;
}

// The readers that take the whole file: what they hold besides the file's bytes.
bool wholeFileReadCost(const char *path, ItemCost::Source &cost)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> fp(std::fopen(path, "rb"), &std::fclose);
    if (!fp)
        return false;
    // Every header but a TIFF's is in the first bytes, its first frame's a GIF's.
    std::vector<uint8_t> start(size_t(64) << 10);
    start.resize(std::fread(start.data(), 1, start.size(), fp.get()));
    const ByteSpan span{start.data(), start.size()};
    switch (guessFileType(span)) {
    case ImgTypePng:
    case ImgTypeGif:
    case ImgTypeBmp:
    case ImgTypePcx:
        return rowReadCost(span, guessFileType(span), cost);
    case ImgTypeTga:
        return tgaReadCost(span, cost);
    case ImgTypeTiff:
        return tiffReadCost(path, cost);
    default:
        return false;
    }
}

} // namespace

ItemCost::Source describeImageSource(const char *path,
                                     const std::function<void(int fullW, int fullH, int &fitW, int &fitH)> &boxFor)
{
    ItemCost::Source source;
    if (describeJpegSource(path, boxFor, source))
        return source;
    struct stat st;
    if (stat(path, &st) != 0 || !wholeFileReadCost(path, source))
        return {};
    source.reader = ItemCost::Source::WholeFile;
    source.fullWidth = source.width;
    source.fullHeight = source.height;
    source.fileSize = size_t(std::max<off_t>(0, st.st_size));
    return source;
}

ItemCost::Source describeImageSource(const char *path, int boxW, int boxH)
{
    return describeImageSource(path, [boxW, boxH](int, int, int &w, int &h) {
        w = boxW;
        h = boxH;
    });
}

} // namespace gb
