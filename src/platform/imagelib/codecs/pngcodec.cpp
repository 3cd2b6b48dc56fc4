#include "platform/imagelib/codecs/pngcodec.h"

#include "platform/imagelib/codecs/pagesastouched.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/codecs/outputarray.h"
#include "platform/imagelib/memory/workcancel.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace gb {

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// libpng's own default: no ancillary chunk of a photo inflates to more.
constexpr png_alloc_size_t kChunkMemory = 8000000;

uint32_t be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct PngHeader {
    int64_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    int channels() const
    {
        switch (colorType) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        default: return 0;
        }
    }
};

// IHDR must be the first chunk: signature, length 13, "IHDR", then the fields.
bool parseHeader(ByteSpan file, PngHeader &h)
{
    if (!file.data || file.size < 33 || memcmp(file.data, kPngSignature, 8) != 0
        || be32(file.data + 8) != 13 || memcmp(file.data + 12, "IHDR", 4) != 0)
        return false;
    h.width = be32(file.data + 16);
    h.height = be32(file.data + 20);
    h.bitDepth = file.data[24];
    h.colorType = file.data[25];
    return h.channels() > 0 && h.bitDepth >= 1 && h.bitDepth <= 16;
}

// Whether every chunk before the first image data fits in the file. libpng allocates a
// chunk's length before it reads it, even past its own limit once that is only a warning
// (benign errors, which readInfo() passes over): an 85-byte file whose sPLT chunk claimed
// 800 MB took that memory, or was told as out of memory. libpng cannot reach the image
// data past such a chunk, so the file is refused as it would be, without the memory.
// A chunk whose length and type lie in a hole of the file (holesOf()) is a chunk of no bytes
// and no name, 12 bytes in all, and so is the next while its own do too: the walk takes them
// all in one step. Where no hole is known it walks the zeros, and hears the call-off every
// 65536 chunks (a file of zeros makes no other kind).
bool chunksFitInFile(ByteSpan file)
{
    const FileHoles holes = holesOf(file.data, file.size);
    for (size_t at = 8, steps = 0; file.size - at >= 12; ++steps) {
        if (steps % 65536 == 0 && steps > 0 && workCancelled())
            return false;
        const size_t zerosTo = size_t(holes.dataFrom(at));
        if (zerosTo > at && zerosTo - at >= 8) {
            // The chunks whose first 8 bytes lie in the hole, of those a step of 12 reaches
            // while 12 bytes are left.
            at += 12 * (std::min(zerosTo - 8 - at, file.size - 12 - at) / 12 + 1);
            continue;
        }
        const uint64_t length = be32(file.data + at);
        if (memcmp(file.data + at + 4, "IDAT", 4) == 0)
            return true;
        if (length > file.size - at - 12)
            return false;
        at += size_t(length) + 12;
    }
    return true;
}

// libpng leaves an error by longjmp to the function that set png_jmpbuf(); its messages,
// and its warnings, are not printed: the caller gets an error code.
[[noreturn]] void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// libpng's memory. libpng fails an allocation it cannot have by its error exit, as it fails
// damage; this notes the failure in the flag libpng was given with it, so that the caller
// tells the two apart. Each allocation is a checkpoint for the tests.
png_voidp pngMalloc(png_structp png, png_alloc_size_t size)
{
    void *p = nullptr;
    try {
        allocationCheckpoint();
        p = malloc(size);
    } catch (const std::bad_alloc &) {
    }
    if (!p)
        *static_cast<bool *>(png_get_mem_ptr(png)) = true;
    return p;
}

void pngFree(png_structp, png_voidp p)
{
    free(p);
}

// The ancillary chunks a picture's pixels depend on, as readRows() sets libpng up: a tRNS
// chunk's transparency, and the chunks libpng takes a gamma from or weighs it with (gAMA,
// sRGB, iCCP, cHRM, and cICP, which later libpngs read first); and the animation chunks,
// private by name but registered, which a libpng that reads animations takes as frames.
// libpng is told to handle every other ancillary chunk as one it does not know and to keep
// nothing of it (readInfo()): text, suggested palettes, background, histogram, times,
// physical sizes, significant bits, EXIF, and names it does not know, public or private.
// Five bytes a name, as png_set_keep_unknown_chunks() takes them.
constexpr png_byte kChunksUsed[] = "tRNS\0gAMA\0sRGB\0iCCP\0cHRM\0cICP\0acTL\0fcTL\0fdAT";
constexpr int kChunksUsedCount = int(sizeof kChunksUsed / 5);

// Whether libpng, as readInfo() sets it up, does nothing with the data of the chunk whose
// header (length and name) is at header, followed by `after` bytes of the file: an ancillary
// chunk (the case bit of its first letter) not among kChunksUsed, whose data and CRC lie in the
// file. libpng skips such a chunk and keeps nothing of it, and a bad CRC there is a warning
// with its data discarded (libpng's default CRC action), so its data and CRC change nothing.
// Its header is checked as libpng reads it: a length past 2^31 - 1 is an error, and a chunk
// that runs past the file's end fails the read (those chunks are read as they are); its name
// is handed over as it is; a length past the chunk memory is a benign error, which readInfo()
// passes over as it passes over a chunk of no data (a test holds libpng to that).
bool chunkUnused(const uint8_t *header, size_t after)
{
    const uint32_t length = be32(header);
    const uint8_t *name = header + 4;
    if (!(name[0] & 0x20) || length > PNG_UINT_31_MAX || uint64_t(length) + 4 > after)
        return false;
    for (int k = 0; k < kChunksUsedCount; ++k)
        if (memcmp(name, kChunksUsed + 5 * k, 4) == 0)
            return false;
    return true;
}

// How many of the file's bytes libpng takes between two asks whether the work was called off:
// the chunks it does use may be of any length (a profile followed by gigabytes, a second one
// it only passes), and it walks them 1 KB at a time.
constexpr size_t kBytesBetweenAsks = size_t(1) << 20;

// What libpng reads from: the rest of the file, and how much it took since it last asked.
struct PngSource
{
    ByteSpan rest;
    size_t unasked = 0;
};

// Feeds libpng from the file in memory; reading past its end is an error, and so is work
// called off (workCancelled(), asked every kBytesBetweenAsks bytes). A chunk libpng does
// nothing with (chunkUnused()) is handed over as the same chunk with no data, and its data is
// passed without being read: a photo's text or private chunks of gigabytes, or of holes, cost
// nothing. libpng then reads the chunk's own CRC, which does not match the chunk it was
// handed: a warning, as a bad CRC there is, with nothing of the chunk kept either way. The
// chunk's header is taken as libpng takes it, in one read of 8 bytes (png_get_io_state()).
//
// libpng's own switches would not be enough: told to skip chunks (png_set_keep_unknown_chunks())
// or to leave their CRC unchecked (png_set_crc_action()), it still reads every byte of them,
// 1 KB at a time, or a text chunk whole into its memory; and a stream made without those
// chunks would leave out their headers, whose checks decide some files.
void pngReadBytes(png_structp png, png_bytep out, size_t count)
{
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    ByteSpan &rest = source->rest;
    if (count > rest.size)
        png_error(png, "read beyond end of data");
    source->unasked += count;
    if (source->unasked >= kBytesBetweenAsks) {
        source->unasked = 0;
        if (workCancelled())
            png_error(png, "called off");
    }
    memcpy(out, rest.data, count);
    rest.data += count;
    rest.size -= count;
    if (count == 8 && (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR && chunkUnused(out, rest.size)) {
        const uint32_t length = be32(out);
        memset(out, 0, 4);
        rest.data += length;
        rest.size -= length;
    }
}

// One read: libpng's two structures, freed on every path, and what is left of the file.
// The functions that set the jump below keep no object with a destructor in their frames.
struct PngReader {
    explicit PngReader(ByteSpan file)
        : source{file}
    {
        png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, &memoryFailed, pngMalloc,
                                       pngFree);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    // The error of a read that failed: memory that could not be had, else damage.
    int failure() const { return memoryFailed ? ImgOutOfMemory : ImgBadPng; }

    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source;
    bool memoryFailed = false;
};

// The chunks up to the image data. Damage that libpng counts as benign (a bad ancillary
// chunk) is passed over, and so is every ancillary chunk but those the pixels depend on
// (kChunksUsed).
bool readInfo(PngReader &r)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r.source, pngReadBytes);
    png_set_benign_errors(r.png, 1);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kChunksUsed, kChunksUsedCount);
    // What an ancillary chunk may inflate to (a profile, a text); one past it is passed over.
    png_set_chunk_malloc_max(r.png, kChunkMemory);
    png_read_info(r.png, r.info);
    return true;
}

// Decodes every row into img (the header's size); false on damage, or when the work is
// called off (workCancelled()), which is asked before each row, and before each row of each
// pass of an interlaced file. The transforms are those libpng's simplified reader sets for
// 8-bit RGB on white, in its order, so the pixels are those it gives (samples taken as sRGB,
// 16-bit ones as linear unless gAMA says otherwise, alpha or a tRNS colour composed onto
// white), but for an interlaced 16-bit file, whose rows that reader mixes up since libpng
// mended an overflow there: these are the rows the same samples give without interlace.
bool readRows(PngReader &r, RgbImage &img)
{
    png_structp png = r.png;
    png_infop info = r.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const png_byte colorType = png_get_color_type(png, info);
    const bool sixteen = png_get_bit_depth(png, info) == 16;
    png_set_expand(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    // The first call sets the gamma that a file without gAMA is taken to have.
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, sixteen ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (sixteen)
        png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_color_16 white = {0, 255, 255, 255, 255};
        png_set_background_fixed(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 0);
    }
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(img.width()) * 3)
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < img.height(); ++y) {
            if (workCancelled())
                return false;
            png_read_row(png, img.row(y), nullptr);
        }
    return true;
}

} // namespace

bool readPngDims(ByteSpan file, int &width, int &height, int &bits, int &error)
{
    PngHeader h;
    if (!parseHeader(file, h) || h.width <= 0 || h.height <= 0 || h.width > INT32_MAX
        || h.height > INT32_MAX) {
        error = ImgBadPng;
        return false;
    }
    error = ImgOk;
    width = int(h.width);
    height = int(h.height);
    bits = h.bitDepth * h.channels();
    return true;
}

bool pngClaimBackedByFile(ByteSpan start, uint64_t fileSize)
{
    PngHeader h;
    if (!parseHeader(start, h) || h.width <= 0 || h.height <= 0)
        return false;
    const int64_t rowBytes = 1 + (h.width * h.bitDepth * h.channels() + 7) / 8;
    return h.height <= (int64_t(std::min<uint64_t>(fileSize, uint64_t(INT32_MAX))) * 1032 + 65536) / rowBytes;
}

RgbImage readPng(ByteSpan file, int &error)
{
    error = ImgOk;
    PngHeader h;
    if (!parseHeader(file, h)) {
        error = ImgBadPng;
        return {};
    }
    // The chunks up to the image data are walked a header at a time, their data passed.
    PagesAsTouched walk(file);
    if (!pngClaimBackedByFile(file, file.size) || !chunksFitInFile(file)) {
        error = ImgBadPng;
        return {};
    }
    if (!pixelCountAllowed(h.width, h.height)) {
        error = ImgOutOfMemory;
        return {};
    }

    PngReader reader(file);
    if (!reader.png || !reader.info) {
        error = ImgOutOfMemory;
        return {};
    }
    if (!readInfo(reader)) {
        error = reader.failure();
        return {};
    }
    walk.end();
    RgbImage img = RgbImage::create(png_get_image_width(reader.png, reader.info),
                                    png_get_image_height(reader.png, reader.info));
    if (img.isNull()) {
        error = ImgOutOfMemory;
        return {};
    }
    if (!readRows(reader, img)) {
        error = reader.failure();
        return {};
    }
    return img;
}

namespace {

// One write: libpng's two structures, freed on every path, and where its bytes go.
// The function that sets the jump below keeps no object with a destructor in its frame.
struct PngWriter {
    explicit PngWriter(const PngSink &to)
        : sink(to)
    {
        png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, &memoryFailed,
                                        pngMalloc, pngFree);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
    const PngSink &sink;
    bool memoryFailed = false;
    bool sinkFailed = false;
    bool calledOff = false;
};

void pngWriteBytes(png_structp png, png_bytep data, size_t count)
{
    auto *w = static_cast<PngWriter *>(png_get_io_ptr(png));
    if (!w->sink(data, count)) {
        w->sinkFailed = true;
        png_error(png, "write failed");
    }
}

// libpng's filter bit of each PngPacking::Filter.
int filterBits(PngPacking::Filter filter)
{
    switch (filter) {
    case PngPacking::None: return PNG_FILTER_NONE;
    case PngPacking::Sub: return PNG_FILTER_SUB;
    case PngPacking::Up: return PNG_FILTER_UP;
    case PngPacking::Average: return PNG_FILTER_AVG;
    case PngPacking::Paeth: return PNG_FILTER_PAETH;
    case PngPacking::Adaptive: break;
    }
    return PNG_ALL_FILTERS;
}

// Encodes img row by row, asking before each row whether the work was called off; false
// when libpng left by its error exit or the work was called off. The file is the one
// libpng's simplified writer makes of 8-bit RGB: an sRGB chunk, no interlace, packed as
// asked (libpng's default filters and zlib's default level unless told).
bool writeRows(PngWriter &w, const RgbImage &img, const PngPacking &packing)
{
    png_structp png = w.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &w, pngWriteBytes, nullptr);
    png_set_benign_errors(png, 0);
    if (packing.level != kPngDefaultLevel)
        png_set_compression_level(png, packing.level);
    if (packing.filter != PngPacking::Adaptive)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filterBits(packing.filter));
    png_set_IHDR(png, w.info, png_uint_32(img.width()), png_uint_32(img.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, w.info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, w.info);
    for (int y = 0; y < img.height(); ++y) {
        if (workCancelled()) {
            w.calledOff = true;
            return false;
        }
        png_write_row(png, img.row(y));
    }
    png_write_end(png, w.info);
    return true;
}

} // namespace

bool writePng(const RgbImage &img, const PngSink &sink, int &error, const PngPacking &packing)
{
    error = ImgOk;
    if (img.isNull() || packing.level < kPngDefaultLevel || packing.level > 9) {
        error = ImgBadParameter;
        return false;
    }
    PngWriter writer(sink);
    if (!writer.png || !writer.info) {
        error = ImgOutOfMemory;
        return false;
    }
    if (writeRows(writer, img, packing))
        return true;
    // An encode called off is reported as one that could not be written.
    error = writer.calledOff || writer.sinkFailed ? ImgFileWrite : writer.memoryFailed ? ImgOutOfMemory : ImgPngInternal;
    return false;
}

bool writePng(const RgbImage &img, QByteArray &out, int &error, const PngPacking &packing)
{
    OutputArray array(out);
    bool full = false;
    const bool written = writePng(img, [&](const uint8_t *data, size_t count) {
        full = count > size_t(std::numeric_limits<qsizetype>::max()) || !array.append(data, qsizetype(count));
        return !full;
    }, error, packing);
    if (!written) {
        out.clear();
        if (full)
            error = ImgOutOfMemory;
        return false;
    }
    array.finish();
    return true;
}

} // namespace gb
