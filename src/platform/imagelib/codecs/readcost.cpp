#include "platform/imagelib/codecs/readcost.h"

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/metafilecodec.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/codecs/orientation.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/codecs/psdheader.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/codecs/tiffmemory.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

// Whether the first strip or tile of a WebP TIFF is stored without loss (a "VP8L" chunk):
// its decoder then holds every pixel as 32 bits beside the picture it gives.
bool webpStoredLossless(TIFF *tif, ByteSpan file)
{
    const uint64_t at = TIFFGetStrileOffset(tif, 0);
    return at < file.size && file.size - at >= 16 && memcmp(file.data + at, "RIFF", 4) == 0
        && memcmp(file.data + at + 12, "VP8L", 4) == 0;
}

// What libtiff's codec holds of its own while it decodes a strip or tile whole, beside the
// samples it decodes into (units of a codec that decodes only whole, tiffDecodesRowByRow()):
// LERC and JBIG decode a unit into a buffer of their own and copy it out (JBIG its bitmap,
// from a copy of the stored bytes), WebP into a picture of its own from a copy of the stored
// bytes; a lossless WebP first holds every pixel as 32 bits beside that, and lets them go
// before it gives its rows (so in place of the samples they are copied into). An old-style
// JPEG holds a few rows of blocks. stored: the largest unit's stored bytes.
uint64_t tiffCodecBytes(TIFF *tif, uint16_t compression, const TiffUnits &units, uint64_t stored, ByteSpan file)
{
    const uint64_t unit = largeFootprint(size_t(units.unitBytes)) * units.planes;
    switch (compression) {
    case COMPRESSION_LERC: return unit;
    case COMPRESSION_JBIG: return unit + stored;
    case COMPRESSION_WEBP: {
        const uint64_t pixels = largeFootprint(size_t(uint64_t(units.width) * units.height * 4));
        return unit + stored + (webpStoredLossless(tif, file) ? pixels - std::min(pixels, unit) : 0);
    }
    default: return 0;
    }
}

// TiffPictureReader, as readTiff() drives it: the upright picture, a raster of a chunk of a
// unit's rows beside it, and the decoded samples (a chunk of rows, or a whole unit, of every
// plane); a picture whose stored bits the reader turns into libtiff's order also its largest
// strip or tile as stored, of each plane; and while a unit of a codec that decodes only whole
// is decoded, that codec's own buffers (tiffCodecBytes()): beside the samples alone for a
// large one that is the whole picture, which is decoded before the picture is allocated.
// The orientation is applied as rows are written, so no second picture. A file readTiff()
// refuses as damage before allocating costs nothing: it cannot be read.
bool tiffReadCost(ByteSpan file, ItemCost::Source &cost)
{
    if (file.size == 0 || tiffRefusedAsDamaged(file))
        return false;
    TiffMemory mem;
    const TiffHandle handle{openTiffForReading(file, mem)};
    uint32_t w = 0, h = 0;
    if (!handle.tif || !TIFFGetField(handle.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(handle.tif, TIFFTAG_IMAGELENGTH, &h)
        || !pixelCountAllowed(w, h))
        return false;
    uint16_t orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE, photometric = PHOTOMETRIC_RGB,
             samples = 1, sampleBits = 1;
    TIFFGetFieldDefaulted(handle.tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(handle.tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(handle.tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(handle.tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(handle.tif, TIFFTAG_BITSPERSAMPLE, &sampleBits);
    TiffUnits units = tiffUnits(handle.tif);
    // As stored a JPEG's YCbCr rows are smaller than the RGB ones it is read as.
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        units.rowBytes = std::max<uint64_t>(units.rowBytes, uint64_t(units.width) * 3);
        units.unitBytes = std::max<uint64_t>(units.unitBytes, uint64_t(units.width) * units.height * 3);
    }
    const bool turned = units.rowByRow && tiffStoredBitsTurned(handle.tif);
    const bool whole = !units.rowByRow && !tiffDecodesRowByRow(handle.tif);
    uint64_t largest = 0;
    const uint32_t pieces = TIFFIsTiled(handle.tif) ? TIFFNumberOfTiles(handle.tif) : TIFFNumberOfStrips(handle.tif);
    for (uint32_t k = 0; (whole || turned) && k < pieces; ++k)
        largest = std::max(largest, TIFFGetStrileByteCount(handle.tif, k));
    // Turned, each plane's strip has a copy of its own.
    const uint64_t stored = turned ? largeFootprint(size_t(largest)) * units.planes : 0;
    const uint64_t picture = pictureFootprint(w, h) + largeFootprint(size_t(units.rasterBytes(w)));
    const uint64_t decoded = largeFootprint(size_t(units.samplesBytes()));
    // A large unit decoded whole goes over a handle of its own, its codec's buffers with it:
    // the one unit of a picture in one strip or tile before the picture is allocated; the
    // units of any other beside it.
    const uint64_t decoding = whole ? tiffCodecBytes(handle.tif, compression, units, largest, file) : stored;
    const bool before = whole && units.across * units.down == 1 && units.unitBytes * units.planes >= kTiffApartBytes;
    const bool transposed = orientationTransposes(orientation);
    cost.lossless = compression == COMPRESSION_LZW || compression == COMPRESSION_DEFLATE
        || compression == COMPRESSION_ADOBE_DEFLATE;
    cost.bits = int(samples) * int(sampleBits);
    cost.width = int(transposed ? h : w);
    cost.height = int(transposed ? w : h);
    cost.readerPeak = size_t(decoded + (before ? std::max(picture, decoding) : picture + decoding));
    return true;
}

// Walks a file where it lies, mapped, so that only the parts looked at are fetched: walk counts
// from its bytes. Its bytes may change while they are walked: a walk while its times changed
// counts nothing, since it may have read two versions, and readAgain tells where a walk of the
// file as it now is may count it (readAgainWhileBytesChange()), since it was asked whatever
// the walk gave.
template <typename Walk>
bool mappedReadCost(SourceFile &&source, bool &readAgain, Walk &&walk)
{
    const std::shared_ptr<const FileBytes> bytes = FileBytes::of(std::move(source), FileBytes::Hold::Map);
    if (!bytes)
        return false;
    const bool counted = walk(ByteSpan{bytes->data(), bytes->size()});
    return bytes->intact(readAgain) && counted;
}

// A metafile: its canvas, and the largest of its bitmaps decoded beside it, from its records
// (describeMetafile()), whose size and place no header gives.
bool metafileReadCost(ByteSpan file, ItemCost::Source &cost)
{
    int width = 0, height = 0;
    if (!describeMetafile(file, width, height, cost.readerPeak))
        return false;
    cost.width = width;
    cost.height = height;
    return true;
}

// A Photoshop file, which the program's own reader takes, by its header (psdReadPeak()).
bool psdReadCost(ByteSpan start, uint64_t fileSize, ItemCost::Source &cost)
{
    PsdHeader header;
    if (!readPsdHeader(start, header))
        return false;
    cost.readerPeak = psdReadPeak(header, size_t(fileSize));
    if (cost.readerPeak == 0)
        return false;
    cost.width = int(header.width);
    cost.height = int(header.height);
    return true;
}

// The readers that take the whole file: what they hold besides the file's bytes. A TIFF and a
// metafile are walked whole (mappedReadCost(), readAgain).
bool wholeFileReadCost(SourceFile &&file, bool &readAgain, ItemCost::Source &cost)
{
    // Every header but a TIFF's is in the first bytes, its first frame's a GIF's.
    std::vector<uint8_t> start(size_t(64) << 10);
    start.resize(file.readUpTo(0, start.data(), start.size()));
    const ByteSpan span{start.data(), start.size()};
    switch (guessFileType(span)) {
    case ImgTypePng:
        // A claim the file cannot carry is damage the reader refuses at once: counted as a
        // file that cannot be read, not as memory the run has not got.
        return pngClaimBackedByFile(span, file.size()) && rowReadCost(span, ImgTypePng, cost);
    case ImgTypeGif:
    case ImgTypeBmp:
    case ImgTypePcx:
        return rowReadCost(span, guessFileType(span), cost);
    case ImgTypeTga:
        return tgaReadCost(span, cost);
    case ImgTypeTiff:
        return mappedReadCost(std::move(file), readAgain, [&](ByteSpan bytes) { return tiffReadCost(bytes, cost); });
    case ImgTypeWmf:
    case ImgTypeEmf:
        return mappedReadCost(std::move(file), readAgain,
                              [&](ByteSpan bytes) { return metafileReadCost(bytes, cost); });
    default:
        return psdReadCost(span, file.size(), cost);
    }
}

} // namespace

ItemCost::Source describeImageSource(const char *path,
                                     const std::function<void(int fullW, int fullH, int &fitW, int &fitH)> &boxFor)
{
    // A file whose bytes changed while it was walked is described again as it now is, from an
    // open of its own, whose identity goes with that description.
    return readAgainWhileBytesChange([&](bool, bool &readAgain) {
        // One open for every look: a named pipe is refused without waiting, and every size
        // counted is the one the file had then.
        SourceFile file(path);
        ItemCost::Source source;
        if (!file.ok())
            return source;
        // The decode compares the file it opens with this one (CountedFileScope).
        FileIdentity counted = file.identity(path);
        if (describeJpegSource(file, boxFor, source)) {
            source.file = std::move(counted);
            return source;
        }
        const size_t fileSize = size_t(file.size());
        if (!wholeFileReadCost(std::move(file), readAgain, source))
            return ItemCost::Source{};
        source.reader = ItemCost::Source::WholeFile;
        source.fullWidth = source.width;
        source.fullHeight = source.height;
        source.fileSize = fileSize;
        source.file = std::move(counted);
        return source;
    });
}

ItemCost::Source describeImageSource(const char *path, int boxW, int boxH)
{
    return describeImageSource(path, [boxW, boxH](int, int, int &w, int &h) {
        w = boxW;
        h = boxH;
    });
}

} // namespace gb
