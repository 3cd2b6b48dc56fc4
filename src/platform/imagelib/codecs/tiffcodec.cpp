#include "platform/imagelib/codecs/tiffcodec.h"

#include "platform/imagelib/codecs/memoryguard.h"
#include "platform/imagelib/codecs/orientation.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/codecs/tiffclaims.h"
#include "platform/imagelib/codecs/tiffmemory.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/workcancel.h"

#include <tiffio.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace gb {

namespace {

// Writes height rows (row(y) gives each) into a file opened by openTiffForWriting() whose tags
// are set (ok: whether that went well), then its directory, and closes it. Work called off
// (workCancelled(), asked before each row) stops between rows. On failure out is left empty
// and error is ImgOutOfMemory when the memory could not be had, else ImgTiffInternal.
bool writeRows(TiffHandle &h, QByteArray &out, TiffMemory &mem, bool ok, int height,
               const std::function<const uint8_t *(int)> &row, int &error)
{
    for (int y = 0; ok && y < height; ++y) {
        ok = !workCancelled();
        errno = 0;
        ok = ok && TIFFWriteScanline(h.tif, const_cast<uint8_t *>(row(y)), uint32_t(y), 0) >= 0;
    }
    if (h.tif) {
        errno = 0;
        ok = TIFFWriteDirectory(h.tif) != 0 && ok;
        TIFFClose(h.tif);
        h.tif = nullptr;
    }
    if (!ok) {
        out = QByteArray();
        error = mem.outOfMemory ? ImgOutOfMemory : ImgTiffInternal;
        return false;
    }
    out.resize(qsizetype(mem.size));
    noteLargeBytes(size_t(out.size()));
    error = ImgOk;
    return true;
}

// The Orientation tag of the first directory (1 when absent).
int orientationOf(TIFF *tif)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    return orientation;
}

} // namespace

bool readTiffDims(ByteSpan file, int &width, int &height, int &bits, int &error)
{
    TiffMemory mem;
    TiffHandle h{openTiffForReading(file, mem)};
    uint32_t w = 0, ht = 0;
    uint16_t bps = 1, spp = 1;
    if (!h.tif || !TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w)
        || !TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &ht) || w == 0 || ht == 0
        || w > uint32_t(INT32_MAX) || ht > uint32_t(INT32_MAX)) {
        error = mem.outOfMemory ? ImgOutOfMemory : ImgBadTiff;
        return false;
    }
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    error = ImgOk;
    // The upright picture's size, as the reader gives it.
    const bool transposed = orientationTransposes(orientationOf(h.tif));
    width = int(transposed ? ht : w);
    height = int(transposed ? w : ht);
    bits = int(bps) * int(spp);
    return true;
}

namespace {

// What readTiff() checks before it allocates the picture, of a TIFF opened over file (errors
// noted in mem): a claim no stored byte count could carry is damage, whatever its size; one
// past the readers' limit is memory; then the layout libtiff must read, and whether the
// picture starts to decode (reader begun). Decodes nothing under a codec that libtiff
// decodes only a whole strip or tile at a time, unless decodeWhole. False with error set
// when a check fails.
bool started(TIFF *tif, ByteSpan file, TiffMemory &mem, TiffPictureReader &reader, bool decodeWhole, int &error)
{
    uint32_t w = 0, h = 0;
    error = ImgBadTiff;
    if (!tif || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0
        || h == 0) {
        error = mem.outOfMemory ? ImgOutOfMemory : ImgBadTiff;
        return false;
    }
    if (!tiffClaimBackedByFile(tif, file.size))
        return false;
    if (!pixelCountAllowed(w, h)) {
        error = ImgOutOfMemory;
        return false;
    }
    char message[1024] = {0};
    if (!tiffTilesFitPicture(tif) || !TIFFRGBAImageOK(tif, message))
        return false;
    const bool begun = reader.begin();
    if (begun && !decodeWhole && !tiffDecodesRowByRow(tif))
        return true;
    if (!begun || !reader.startsToDecode()) {
        error = reader.outOfMemory() ? ImgOutOfMemory : ImgBadTiff;
        return false;
    }
    return true;
}

} // namespace

RgbImage readTiff(ByteSpan file, int &error)
{
    error = ImgBadTiff;
    return outOfMemoryAsError(error, [&]() -> RgbImage {
        TiffMemory mem;
        TiffHandle h{openTiffForReading(file, mem)};
        TiffPictureReader reader(h.tif, file, mem);
        if (!started(h.tif, file, mem, reader, true, error))
            return {};
        uint32_t w = 0, ht = 0;
        TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &ht);
        const int orientation = orientationOf(h.tif);
        const bool transposed = orientationTransposes(orientation);
        RgbImage img = RgbImage::create(transposed ? ht : w, transposed ? w : ht);
        if (img.isNull()) {
            error = ImgOutOfMemory;
            return {};
        }
        if (!reader.read(img, orientation)) {
            error = reader.outOfMemory() ? ImgOutOfMemory : ImgBadTiff;
            return {};
        }
        error = ImgOk;
        return img;
    });
}

bool tiffRefusedAsDamaged(ByteSpan file)
{
    int error = ImgOk;
    const bool refused = outOfMemoryAsError(error, [&] {
        TiffMemory mem;
        TiffHandle h{openTiffForReading(file, mem)};
        TiffPictureReader reader(h.tif, file, mem);
        return !started(h.tif, file, mem, reader, false, error);
    });
    return refused && error == ImgBadTiff;
}

bool writeTiff(const RgbImage &img, QByteArray &out, int &error)
{
    error = ImgOk;
    if (img.isNull()) {
        error = ImgBadParameter;
        return false;
    }
    TiffMemory mem;
    TiffHandle h{openTiffForWriting(out, mem)};
    bool ok = h.tif && TIFFSetField(h.tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()))
        && TIFFSetField(h.tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()))
        && TIFFSetField(h.tif, TIFFTAG_BITSPERSAMPLE, 8)
        && TIFFSetField(h.tif, TIFFTAG_SAMPLESPERPIXEL, 3)
        && TIFFSetField(h.tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
        && TIFFSetField(h.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(h.tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE)
        && TIFFSetField(h.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
        && TIFFSetField(h.tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(h.tif, 0));
    return writeRows(h, out, mem, ok, img.height(), [&](int y) { return img.row(y); }, error);
}

bool writeTiff8(const IndexedImage &img, QByteArray &out, int &error)
{
    error = ImgOk;
    if (img.isNull() || img.palette.size() > 256
        || img.indices.size() < size_t(img.width) * size_t(img.height)) {
        error = ImgBadParameter;
        return false;
    }
    // TIFF colour maps have 16-bit samples and exactly 2^bits entries per channel.
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    for (size_t i = 0; i < img.palette.size(); ++i) {
        red[i] = uint16_t((img.palette[i] & 255) * 257);
        green[i] = uint16_t(((img.palette[i] >> 8) & 255) * 257);
        blue[i] = uint16_t(((img.palette[i] >> 16) & 255) * 257);
    }
    TiffMemory mem;
    TiffHandle h{openTiffForWriting(out, mem)};
    bool ok = h.tif && TIFFSetField(h.tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width))
        && TIFFSetField(h.tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height))
        && TIFFSetField(h.tif, TIFFTAG_BITSPERSAMPLE, 8)
        && TIFFSetField(h.tif, TIFFTAG_SAMPLESPERPIXEL, 1)
        && TIFFSetField(h.tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE)
        && TIFFSetField(h.tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data())
        && TIFFSetField(h.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(h.tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE)
        && TIFFSetField(h.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
        && TIFFSetField(h.tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(h.tif, 0));
    return writeRows(h, out, mem, ok, img.height,
                     [&](int y) { return img.indices.data() + size_t(y) * size_t(img.width); }, error);
}

} // namespace gb
