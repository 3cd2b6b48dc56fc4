#include "platform/imagelib/codecs/tiffcodec.h"

#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/orientation.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/codecs/tiffonetile.h"
#include "platform/imagelib/memory/workcancel.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace gb {

namespace {

// libtiff reads and writes through these callbacks over bytes in memory.
struct TiffMemory {
    const uint8_t *data = nullptr; // reading
    QByteArray *out = nullptr;     // writing
    uint64_t size = 0;
    uint64_t pos = 0;
    // The pixel read under way, if any: it asks whether its work was called off.
    TIFFRGBAImage *pixels = nullptr;
    // Whether libtiff, or the output's growth, could not have the memory it asked for: a
    // failure then says so rather than call the file damaged.
    bool outOfMemory = false;
    // Whether a read of the pixels found its work called off.
    bool calledOff = false;
    // Read in place of the file's header, and after its end (see tiffTileAsStrip()).
    const TiffTileAsStrip *asStrip = nullptr;
};

// Copies n bytes from pos of the file as libtiff sees it: with a directory of our own, its
// header patched and the directory after the file's end (the byte between them 0).
void copyOut(const TiffMemory &m, uint64_t pos, uint8_t *to, uint64_t n)
{
    const TiffTileAsStrip *s = m.asStrip;
    for (uint64_t k = 0; k < n;) {
        const uint64_t p = pos + k;
        uint64_t part = n - k;
        if (s && p < 8) {
            part = std::min<uint64_t>(part, 8 - p);
            memcpy(to + k, s->header + p, size_t(part));
        } else if (p < m.size) {
            part = std::min<uint64_t>(part, m.size - p);
            memcpy(to + k, m.data + p, size_t(part));
        } else if (p < s->at) {
            part = std::min<uint64_t>(part, s->at - p);
            memset(to + k, 0, size_t(part));
        } else {
            memcpy(to + k, s->directory.data() + (p - s->at), size_t(part));
        }
        k += part;
    }
}

// How many bytes libtiff sees.
uint64_t sizeSeen(const TiffMemory &m)
{
    return m.asStrip ? m.asStrip->at + m.asStrip->directory.size() : m.size;
}

tmsize_t memRead(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<TiffMemory *>(h);
    // The pixels come a strip or a tile at a time, each read from here first: a read called
    // off gets nothing more, and stops at that strip rather than go on without it, as it
    // would with a damaged one.
    if (m->pixels && workCancelled()) {
        m->pixels->stoponerr = 1;
        m->calledOff = true;
        return 0;
    }
    const uint64_t size = sizeSeen(*m);
    if (!m->data || n <= 0 || m->pos >= size)
        return 0;
    const uint64_t k = std::min<uint64_t>(uint64_t(n), size - m->pos);
    copyOut(*m, m->pos, static_cast<uint8_t *>(buf), k);
    m->pos += k;
    return tmsize_t(k);
}

tmsize_t memWrite(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<TiffMemory *>(h);
    if (!m->out || n < 0)
        return -1;
    const uint64_t end = m->pos + uint64_t(n);
    // Nothing may be thrown through libtiff: an output that cannot grow fails the write.
    try {
        if (end > uint64_t(m->out->size())) {
            allocationCheckpoint();
            m->out->resize(qsizetype(end), '\0');
        }
    } catch (const std::bad_alloc &) {
        m->outOfMemory = true;
        return -1;
    }
    memcpy(m->out->data() + m->pos, buf, size_t(n));
    m->pos = end;
    m->size = std::max<uint64_t>(m->size, end);
    return n;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<TiffMemory *>(h);
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? sizeSeen(*m) : 0;
    m->pos = base + off;
    return m->pos;
}

int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return sizeSeen(*static_cast<TiffMemory *>(h)); }
int memMap(thandle_t, void **, toff_t *) { return 0; }
void memUnmap(thandle_t, void *, toff_t) {}

// libtiff prints to stderr by default; the caller gets an error code instead.
void silence()
{
    static const bool once = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)once;
}

// libtiff reports a buffer it could not allocate as it reports damage, right after malloc
// has failed and set errno; the callers clear errno before each call that decodes.
int noteError(TIFF *, void *user, const char *, const char *, va_list)
{
    if (errno == ENOMEM)
        static_cast<TiffMemory *>(user)->outOfMemory = true;
    return 1;
}

// Opens mem's bytes (mode "r" or "w", never memory-mapped) with errors noted in mem.
TIFF *openMemory(const char *mode, TiffMemory &mem)
{
    silence();
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(),
                                                                               &TIFFOpenOptionsFree);
    if (!options) {
        mem.outOfMemory = true;
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), noteError, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), [](TIFF *, void *, const char *, const char *, va_list) { return 1; },
                                         nullptr);
    errno = 0;
    return TIFFClientOpenExt("memory", mode, &mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap,
                             options.get());
}

struct TiffHandle {
    TIFF *tif = nullptr;
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
    }
};

bool hasTiffSignature(ByteSpan file)
{
    return file.data && file.size >= 8
        && (memcmp(file.data, "II*\0", 4) == 0 || memcmp(file.data, "MM\0*", 4) == 0
            || memcmp(file.data, "II+\0", 4) == 0 || memcmp(file.data, "MM\0+", 4) == 0);
}

TIFF *openForReading(ByteSpan file, TiffMemory &mem)
{
    if (!hasTiffSignature(file))
        return nullptr;
    mem.data = file.data;
    mem.size = file.size;
    return openMemory("rm", mem);
}

TIFF *openForWriting(QByteArray &out, TiffMemory &mem)
{
    out.clear();
    mem.out = &out;
    return openMemory("wm", mem);
}

// Writes height rows (row(y) gives each) into a file opened by openForWriting() whose tags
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

// Whether the JPEG stream of the first strip or tile is arithmetic-coded: its frame marker,
// found by walking the segments before the first scan, is one of SOF9-11 and SOF13-15.
bool jpegArithmetic(TIFF *tif, ByteSpan file)
{
    const uint64_t at = TIFFGetStrileOffset(tif, 0);
    if (at >= file.size)
        return false;
    const uint8_t *p = file.data + at;
    const uint8_t *end = file.data + std::min<uint64_t>(file.size, at + TIFFGetStrileByteCount(tif, 0));
    if (end - p < 2 || p[0] != 0xFF || p[1] != 0xD8)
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

// Whether the file is large enough to hold the decoded samples the header claims, for the
// codecs whose output per stored byte has a bound; a claim past it is a cut or damaged file,
// refused before its picture is allocated. The bounds are what the format allows, not what
// encoders reach, so no file libtiff decodes is refused:
//   - stored samples take their own size; PackBits makes at most 128 bytes of 2 (64:1);
//   - Deflate at most 258 bytes of a 2-bit code (1032:1);
//   - LZW at most a code's 4096 bytes of its 12 bits (2731:1), and less while codes are
//     shorter; Huffman-coded JPEG a block of 64 samples of each component of 2 bits at least
//     (under 1536:1 with the largest subsampling); NeXT, ThunderScan, PixarLog and SGILog
//     stay far below 2731:1 too;
//   - ZSTD a block of at most 128 KB of 4 bytes at least (a repeated byte: 32768:1);
//   - LZMA (LZMA2 in xz) a match of at most 273 bytes of 14 range-coded decisions at least,
//     each of which shrinks the coder's range by 2017/2048 at least: under 7100 bytes a
//     byte (8192:1);
//   - CCITT fax codes each row in a bit at least (a row the same as the one above in G4),
//     whatever its width: 8 rows a byte.
// JBIG, WebP, LERC and arithmetic-coded JPEG spend a fraction of a bit on a run of samples
// of any length: their claims are left to the decoder.
bool sizeBackedByFile(TIFF *tif, uint32_t w, uint32_t h, ByteSpan file)
{
    uint16_t bps = 1, spp = 1, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const int64_t rowBytes = (int64_t(w) * bps * spp + 7) / 8;
    const int64_t rawBytes = int64_t(h) * rowBytes;
    int64_t ratio = 2731;
    switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_PACKBITS: ratio = 64; break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: ratio = 1032; break;
    case COMPRESSION_ZSTD: ratio = 32768; break;
    case COMPRESSION_LZMA: ratio = 8192; break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: ratio = 8 * rowBytes; break;
    case COMPRESSION_JBIG:
    case COMPRESSION_WEBP:
    case COMPRESSION_LERC: return true;
    case COMPRESSION_JPEG:
        if (jpegArithmetic(tif, file))
            return true;
        break;
    default: break;
    }
    return rawBytes <= int64_t(file.size) * ratio + 4096;
}

// The Orientation tag of the first directory (1 when absent).
int orientationOf(TIFF *tif)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    return orientation;
}

// libtiff's reader gives up on a strip or tile it cannot read (one that lies outside the
// file, say) only when it is the first of its call, and leaves the later ones to chance. A
// read of the whole image so refuses a damaged first strip only; a band that meets one
// first is read again a strip, or a row of tiles, at a time, and what cannot be read stays
// blank, rather than refuse a picture that reads whole but for that part.
bool getBandAUnitAtATime(TIFFRGBAImage &rgba, uint32_t *pixels, uint32_t w, uint32_t top, uint32_t rows,
                         uint32_t unit)
{
    unit = std::clamp<uint32_t>(unit, 1, rows);
    for (uint32_t y = 0; y < rows; y += unit) {
        if (workCancelled())
            return false;
        uint32_t *first = pixels + size_t(y) * w;
        const uint32_t n = std::min(unit, rows - y);
        std::fill(first, first + size_t(n) * w, 0u);
        rgba.row_offset = int(top + y);
        if (!TIFFRGBAImageGet(&rgba, first, w, n))
            std::fill(first, first + size_t(n) * w, 0u);
    }
    return !workCancelled();
}

} // namespace

uint32_t tiffBandRows(uint32_t unitRows, uint32_t height)
{
    const uint32_t unit = std::clamp<uint32_t>(unitRows, 1, std::max<uint32_t>(height, 1));
    return std::min(height, unit * std::max<uint32_t>(1, (256 + unit - 1) / unit));
}

bool readTiffDims(ByteSpan file, int &width, int &height, int &bits, int &error)
{
    TiffMemory mem;
    TiffHandle h{openForReading(file, mem)};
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

RgbImage readTiff(ByteSpan file, int &error)
{
    error = ImgBadTiff;
    TiffMemory mem;
    TiffHandle h{openForReading(file, mem)};
    uint32_t w = 0, ht = 0;
    if (!h.tif || !TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w)
        || !TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &ht) || w == 0 || ht == 0) {
        error = mem.outOfMemory ? ImgOutOfMemory : ImgBadTiff;
        return {};
    }
    if (!pixelCountAllowed(w, ht)) {
        error = ImgOutOfMemory;
        return {};
    }
    if (!sizeBackedByFile(h.tif, w, ht, file))
        return {};
    char message[1024] = {0};
    if (!TIFFRGBAImageOK(h.tif, message))
        return {};
    // A picture in one tile is read as the strip it amounts to, a row at a time.
    TiffTileAsStrip asStrip;
    TiffMemory stripMem;
    TiffHandle strip;
    if (tiffTileAsStrip(h.tif, file, asStrip)) {
        stripMem.data = file.data;
        stripMem.size = file.size;
        stripMem.asStrip = &asStrip;
        strip.tif = openMemory("rm", stripMem);
        if (!strip.tif && stripMem.outOfMemory) {
            error = ImgOutOfMemory;
            return {};
        }
    }
    TIFF *const tif = strip.tif ? strip.tif : h.tif;
    TiffMemory &pm = strip.tif ? stripMem : mem;

    // libtiff's RGBA reader copes with every layout (strips, tiles, planes, palettes,
    // greyscale, YCbCr, CMYK) into a 32-bit raster. It fills one band of rows at a time
    // (tiffBands()), which is then made ours: a raster of the whole image held four more
    // bytes a pixel beside the picture.
    const TiffBands bands = tiffBands(tif);
    const uint32_t band = bands.rows;
    LargeBuffer raster = zeroedLargeBuffer(size_t(w) * band * sizeof(uint32_t));
    RgbImage img = raster ? RgbImage::create(w, ht) : RgbImage();
    if (img.isNull()) {
        error = ImgOutOfMemory;
        return {};
    }
    // The raster is taken in stored order and turned upright afterwards: libtiff's own
    // handling of the tag mirrors the quarter-turned orientations instead of turning them.
    TiffBandReader reader;
    TIFFRGBAImage &rgba = reader.rgba;
    errno = 0;
    if (!TIFFRGBAImageBegin(&rgba, tif, 0, message)) {
        error = pm.outOfMemory ? ImgOutOfMemory : ImgBadTiff;
        return {};
    }
    const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage *)> end(&rgba, &TIFFRGBAImageEnd);
    const size_t sampleBytes = reader.install(bands);
    const LargeBuffer samples = sampleBytes > 0 ? LargeBuffer(sampleBytes) : LargeBuffer();
    if (sampleBytes > 0 && !samples) {
        error = ImgOutOfMemory;
        return {};
    }
    reader.samples = const_cast<uint8_t *>(samples.data());
    reader.fileSize = file.size;
    reader.outOfMemory = &pm.outOfMemory;
    reader.calledOff = &pm.calledOff;
    const int orientation = orientationOf(h.tif);
    rgba.orientation = ORIENTATION_TOPLEFT;
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    pm.pixels = &rgba;
    // Our own readers leave what they cannot read blank themselves; libtiff's strip reader
    // is asked again a strip at a time.
    const bool ownReader = bands.rowByRow || TIFFIsTiled(tif);
    uint32_t unit = ht;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    auto *pixels = reinterpret_cast<uint32_t *>(raster.data());
    bool got = true;
    for (uint32_t top = 0; got && top < ht; top += band) {
        const uint32_t rows = std::min(band, ht - top);
        // What libtiff leaves unwritten reads as nothing, as in a fresh raster.
        if (top > 0)
            std::fill(pixels, pixels + size_t(w) * rows, 0u);
        rgba.row_offset = int(top);
        errno = 0;
        got = TIFFRGBAImageGet(&rgba, pixels, w, rows) != 0;
        if (!got && top > 0 && !ownReader && !pm.calledOff && !pm.outOfMemory && !workCancelled())
            got = getBandAUnitAtATime(rgba, pixels, w, top, rows, unit);
        // libtiff's strip reader goes on past a strip it could not read.
        got = got && !pm.outOfMemory;
        // Samples come premultiplied by alpha; adding the white left uncovered composes
        // onto white. A large picture takes a while here too, so the work is asked about
        // each row.
        for (uint32_t y = 0; got && y < rows; ++y) {
            if (workCancelled()) {
                got = false;
                break;
            }
            const uint32_t *src = pixels + size_t(y) * w;
            uint8_t *dst = img.row(int(top + y));
            for (uint32_t x = 0; x < w; ++x, dst += 3) {
                const uint32_t p = src[x];
                const uint32_t inv = 255 - TIFFGetA(p);
                dst[0] = uint8_t(std::min<uint32_t>(255, TIFFGetR(p) + inv));
                dst[1] = uint8_t(std::min<uint32_t>(255, TIFFGetG(p) + inv));
                dst[2] = uint8_t(std::min<uint32_t>(255, TIFFGetB(p) + inv));
            }
        }
    }
    pm.pixels = nullptr;
    if (!got) {
        error = pm.outOfMemory ? ImgOutOfMemory : ImgBadTiff;
        return {};
    }
    raster = LargeBuffer();
    img = applyOrientation(std::move(img), orientation);
    error = img.isNull() ? ImgOutOfMemory : ImgOk;
    return img;
}

bool writeTiff(const RgbImage &img, QByteArray &out, int &error)
{
    error = ImgOk;
    if (img.isNull()) {
        error = ImgBadParameter;
        return false;
    }
    TiffMemory mem;
    TiffHandle h{openForWriting(out, mem)};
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
    TiffHandle h{openForWriting(out, mem)};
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
