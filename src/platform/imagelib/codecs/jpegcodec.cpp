#include "platform/imagelib/codecs/jpegcodec.h"

#include "platform/imagelib/codecs/jpegcancel.h"
#include "platform/imagelib/codecs/jpegsource.h"
#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/codecs/jpegtrap.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/orientation.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/codecs/outputarray.h"
#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/files/sourcefile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <vector>


namespace {
constexpr size_t kJpegBlockHeader = 64; // keeps the block as aligned as malloc's
}

// libjpeg takes its large blocks (a progressive file's coefficients, tens of megabytes a
// photo) through two of its system-dependent routines, which a program may define for it:
// these send them to allocateLarge(). Each block carries its own size, so that it is unmapped
// whole whatever size the library gives back. Where the library is linked so that it keeps
// its own routines, only the speed is lost.
extern "C" {
void *jpeg_get_large(j_common_ptr, size_t sizeofobject)
{
    if (sizeofobject > SIZE_MAX - kJpegBlockHeader)
        return nullptr;
    const size_t total = sizeofobject + kJpegBlockHeader;
    auto *block = static_cast<unsigned char *>(gb::allocateLarge(total));
    if (!block)
        return nullptr;
    memcpy(block, &total, sizeof total);
    return block + kJpegBlockHeader;
}

void jpeg_free_large(j_common_ptr, void *object, size_t)
{
    if (!object)
        return;
    unsigned char *block = static_cast<unsigned char *>(object) - kJpegBlockHeader;
    size_t total = 0;
    memcpy(&total, block, sizeof total);
    gb::freeLarge(block, total);
}
}

namespace gb {

namespace {

// Adobe writes CMYK inverted; plain CMYK files are rare enough to treat alike, as most
// readers do. R = C * K / 255 on the stored (inverted) samples.
void cmykRowToRgb(const uint8_t *src, uint8_t *dst, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        int c = src[0], m = src[1], y = src[2], k = src[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[0] = uint8_t((c * k + 127) / 255);
        dst[1] = uint8_t((m * k + 127) / 255);
        dst[2] = uint8_t((y * k + 127) / 255);
    }
}

bool headerAllowed(const jpeg_decompress_struct &cinfo, size_t fileSize, int &error)
{
    const int64_t w = cinfo.image_width, h = cinfo.image_height;
    if (!pixelCountAllowed(w, h)) {
        error = (w <= 0 || h <= 0) ? ImgBadJpg : ImgOutOfMemory;
        return false;
    }
    // A Huffman-coded image spends at least one bit on the DC value of every 8x8 luminance
    // block (progressive files too, in their first scan), so a file cannot hold more than
    // 512 pixels per byte. Arithmetic coding has no hard floor; a real picture never comes
    // near 65536 pixels per byte, and a header that claims that many is refused before the
    // decoder allocates (a progressive image gets its whole coefficient buffer up front).
    const int64_t perByte = cinfo.arith_code ? 65536 : 512;
    if (w * h > int64_t(fileSize) * perByte + 4096) {
        error = ImgBadJpg;
        return false;
    }
    return true;
}

// Reads count bytes from libjpeg's source into `into`, as they are handed over; false where
// the source suspends (none of ours does).
bool readBytes(j_decompress_ptr cinfo, JOCTET *into, size_t count)
{
    jpeg_source_mgr *src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo))
            return false;
        const size_t n = std::min(count, src->bytes_in_buffer);
        memcpy(into, src->next_input_byte, n);
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
        into += n;
        count -= n;
    }
    return true;
}

// libjpeg's reader of an APP1 segment, where cameras store the EXIF block: the first EXIF block
// is kept in the decompressor's list of saved markers, whole, as jpeg_save_markers() keeps it
// (orientationOf() reads it there), and every other APP1 segment (XMP, a second EXIF) is passed
// after its first 6 bytes, without being read, as libjpeg passes a segment it does not save:
// a photo with thousands of them, or of holes, holds and reads its one block. libjpeg would
// keep them all, 64 KB each. A length below 2 is passed over as libjpeg passes it, with nothing
// skipped; a segment past the file's end ends the read there, read or passed.
boolean keepFirstExif(j_decompress_ptr cinfo)
{
    JOCTET word[2] = {};
    if (!readBytes(cinfo, word, 2))
        return FALSE;
    const long length = long(word[0] << 8 | word[1]) - 2;
    static const JOCTET kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    bool kept = false;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m && !kept; m = m->next)
        kept = m->marker == JPEG_APP0 + 1;
    const long read = kept ? 0 : std::clamp(length, 0L, long(sizeof kExif));
    JOCTET start[sizeof kExif] = {};
    if (!readBytes(cinfo, start, size_t(read)))
        return FALSE;
    if (read < long(sizeof kExif) || memcmp(start, kExif, sizeof kExif) != 0) {
        if (length > read)
            cinfo->src->skip_input_data(cinfo, length - read);
        return TRUE;
    }
    auto *marker = static_cast<jpeg_saved_marker_ptr>(cinfo->mem->alloc_large(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(jpeg_marker_struct) + size_t(length)));
    marker->next = nullptr;
    marker->marker = JPEG_APP0 + 1;
    marker->original_length = unsigned(length);
    marker->data_length = unsigned(length);
    marker->data = reinterpret_cast<JOCTET *>(marker + 1);
    memcpy(marker->data, start, sizeof kExif);
    if (!readBytes(cinfo, marker->data + read, size_t(length - read)))
        return FALSE;
    jpeg_saved_marker_ptr *end = &cinfo->marker_list;
    while (*end)
        end = &(*end)->next;
    *end = marker;
    return TRUE;
}

// Has the decoder keep the photo's EXIF block (keepFirstExif()).
void keepExif(jpeg_decompress_struct &cinfo)
{
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, keepFirstExif);
}

// The orientation tag of the first EXIF block read with the header; 1 when there is none.
int orientationOf(const jpeg_decompress_struct &cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && memcmp(m->data, "Exif\0\0", 6) == 0)
            return exifOrientation(ByteSpan{m->data, m->data_length});
    }
    return 1;
}

} // namespace

int jpegScaleDenominator(int width, int height, int fitW, int fitH)
{
    if (fitW <= 0 || fitH <= 0 || width <= 0 || height <= 0)
        return 1;
    // The size the caller will fit to (never enlarged), then the smallest decode that
    // keeps at least twice that on both sides.
    const double f = std::min(1.0, std::min(double(fitW) / width, double(fitH) / height));
    const int64_t tw = std::max<int64_t>(1, int64_t(width * f + 0.5));
    const int64_t th = std::max<int64_t>(1, int64_t(height * f + 0.5));
    int denom = 1;
    for (int d : {2, 4, 8}) {
        const int64_t sw = (int64_t(width) + d - 1) / d, sh = (int64_t(height) + d - 1) / d;
        if (sw >= 2 * tw && sh >= 2 * th)
            denom = d;
    }
    return denom;
}

namespace {

// What a decode whose output was chosen (chooseOutput()) holds, for ItemCost to count: the
// picture, libjpeg's rows, the file's bytes, which it reads to the end (a large progressive
// photo's file is 15 MB and more), and for a multi-scan (progressive) file every coefficient
// of the whole image, two bytes each, whatever the output scale, in one large block per
// component. A single-scan decode holds a few rows only.
ItemCost::JpegDecode decodeParts(jpeg_decompress_struct &cinfo, size_t fileSize)
{
    ItemCost::JpegDecode d;
    d.width = cinfo.output_width;
    d.height = cinfo.output_height;
    d.storedWidth = cinfo.image_width;
    d.fileSize = fileSize;
    if (!jpeg_has_multiple_scans(&cinfo))
        return d;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < cinfo.num_components; ++c) {
        maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
    }
    for (int c = 0; c < cinfo.num_components && c < int(std::size(d.coefficients)); ++c) {
        const jpeg_component_info &comp = cinfo.comp_info[c];
        const size_t blocksW = (size_t(cinfo.image_width) * comp.h_samp_factor + 8 * maxH - 1) / (8 * maxH);
        const size_t blocksH = (size_t(cinfo.image_height) * comp.v_samp_factor + 8 * maxV - 1) / (8 * maxV);
        d.coefficients[c] = blocksW * blocksH * DCTSIZE2 * sizeof(JCOEF);
    }
    return d;
}

// Sets the output colour space and scale of a decode into the box fitW x fitH (meant for the
// upright picture) and computes the output size; true for a CMYK or YCCK file.
bool chooseOutput(jpeg_decompress_struct &cinfo, int fitW, int fitH, bool cover, int orientation)
{
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The box is meant for the upright picture; the decoder scales the stored one.
    const bool transposed = orientationTransposes(orientation);
    const int boxW = transposed ? fitH : fitW, boxH = transposed ? fitW : fitH;
    const int coverScale = cover ? jpegCoverScale(int(cinfo.image_width), int(cinfo.image_height), boxW, boxH) : 8;
    const int denom = cover ? 1 : jpegScaleDenominator(int(cinfo.image_width), int(cinfo.image_height), boxW, boxH);
    if (coverScale < 8) {
        cinfo.scale_num = unsigned(coverScale);
        cinfo.scale_denom = 8;
        // Averaged down again by the caller as well.
        cinfo.do_fancy_upsampling = FALSE;
    } else if (denom > 1) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = unsigned(denom);
        // The reduced image is averaged down again by the caller, which hides the blockier
        // chroma of plain upsampling; the fast path is worth it there.
        cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_calc_output_dimensions(&cinfo);
    return cmyk;
}

// A large progressive photo is decoded a component per thread where workers are free, a
// component at a time where the budget is short; with one thread in all it would only add
// its copying. Sets the split's own parts when it takes the decode.
bool splitTried(const jpeg_decompress_struct &cinfo, bool cmyk, ItemCost::JpegDecode &parts)
{
    const size_t coefficients = ItemCost::jpegCoefficients(parts);
    return !cmyk && imageOpThreads() != 1 && coefficients != 0 && coefficients >= jpegSplitThreshold()
        && jpegSplitParts(cinfo, parts);
}

// What a read reports when libjpeg left it by its exit: memory that could not be had as
// such; a fault of the file, or a read called off, as a bad file.
int readFailure(const JpegErrorTrap &trap, const JpegCancelWatch &watch)
{
    return !watch.calledOff() && jpegOutOfMemory(trap) ? ImgOutOfMemory : ImgBadJpg;
}

// Decoders scale and give the picture as stored; the EXIF orientation turns it upright.
void turnUpright(RgbImage &img, int orientation, int &error)
{
    if (orientation == 1)
        return;
    // A turn without its memory is told from one called off by the allocation refused on
    // the way, as a step's is: asking again would be work after the call-off.
    const size_t refusedBefore = memoryRefusedHere();
    img = applyOrientation(std::move(img), orientation);
    if (img.isNull())
        error = memoryRefusedHere() != refusedBefore ? ImgOutOfMemory : ImgBadJpg;
}

// The decoder proper: the picture as stored into img, its orientation tag into orientation.
// The decompressor and the decode memory reserved are held by owners, which let them go
// when this returns or throws, whatever happened inside; the caller then turns the picture
// upright with nothing else held.
void decodeStored(ByteSpan file, int &error, int fitW, int fitH, bool cover, RgbImage &img, int &orientation)
{
    JpegDecompressor dec;
    if (!dec.ok()) {
        error = ImgOutOfMemory;
        return;
    }
    jpeg_decompress_struct &cinfo = dec.cinfo;
    const JpegCancelWatch watch(cinfo);
    JpegMemorySource source(file);
    bool allowed = false, cmyk = false;
    ItemCost::JpegDecode parts;
    const bool read = trapped(dec.trap, [&] {
        source.attach(cinfo);
        keepExif(cinfo);
        jpeg_read_header(&cinfo, TRUE);
        allowed = headerAllowed(cinfo, file.size, error);
        if (!allowed)
            return;
        orientation = orientationOf(cinfo);
        cmyk = chooseOutput(cinfo, fitW, fitH, cover, orientation);
        parts = decodeParts(cinfo, file.size);
    });
    source.headerRead();
    if (!read) {
        error = readFailure(dec.trap, watch);
        return;
    }
    if (!allowed)
        return;
    // The split reserves what it holds itself. It walks the file's markers, which do not go on
    // into a hole that ends the file.
    if (splitTried(cinfo, cmyk, parts) && decodeJpegSplit(source.data(), cinfo, parts, img))
        return;
    // A split cut short by its run's end is not tried again the plain way, nor does it wait
    // for room in the budget to find that out.
    if (workCancelled()) {
        error = ImgBadJpg;
        return;
    }
    const size_t room = ItemCost::jpegDecodeRoom(parts);
    // All of it is room for blocks: the file's, the picture's and libjpeg's own large buffers
    // (jpeg_get_large()); what the library takes in its small pools the margin holds.
    const MemoryAdmission::Grant reserved = MemoryAdmission::instance().draw(room);
    // No room: past a hard memory limit, or called off while it waited for it.
    if (room != 0 && !reserved) {
        error = workCancelled() ? ImgBadJpg : ImgOutOfMemory;
        return;
    }
    img = RgbImage::create(cinfo.output_width, cinfo.output_height);
    if (img.isNull()) {
        error = ImgOutOfMemory;
        return;
    }
    std::vector<uint8_t> cmykRow(cmyk ? size_t(cinfo.output_width) * 4 : 0);
    const bool decoded = trapped(dec.trap, [&] {
        jpeg_start_decompress(&cinfo);
        refuseCutScans(&cinfo);
        // A file of several scans was read to its end marker just now; a single-scan file's
        // rows are read from here, and zeros are rows as good as any.
        source.readZeros(true);
        if (cmyk) {
            const bool inverted = cinfo.saw_Adobe_marker;
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = cmykRow.data();
                const int y = int(cinfo.output_scanline);
                jpeg_read_scanlines(&cinfo, &row, 1);
                cmykRowToRgb(cmykRow.data(), img.row(y), int(cinfo.output_width), inverted);
            }
        } else {
            JSAMPROW rows[16];
            while (cinfo.output_scanline < cinfo.output_height) {
                const int y = int(cinfo.output_scanline);
                const int n = std::min<int>(16, int(cinfo.output_height) - y);
                for (int i = 0; i < n; ++i)
                    rows[i] = img.row(y + i);
                jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
            }
        }
        // The picture is whole with its last row. jpeg_finish_decompress() would go on to
        // the end marker, through whatever follows the rows: the zeros of a file grown to
        // gigabytes would keep it there for minutes, for nothing the picture needs.
    });
    if (!decoded) {
        error = readFailure(dec.trap, watch);
        img = RgbImage();
    }
}

// Decodes and turns upright; a failed allocation anywhere is the memory error, never thrown.
RgbImage decodeJpeg(ByteSpan file, int &error, int fitW, int fitH, bool cover)
{
    error = ImgOk;
    RgbImage img;
    if (!file.data || file.size < 4) {
        error = ImgBadJpg;
        return img;
    }
    try {
        int orientation = 1;
        decodeStored(file, error, fitW, fitH, cover, img, orientation);
        if (error == ImgOk)
            turnUpright(img, orientation, error);
    } catch (const std::bad_alloc &) {
        error = ImgOutOfMemory;
    }
    if (error != ImgOk)
        img = RgbImage();
    return img;
}

} // namespace

RgbImage readJpeg(ByteSpan file, int &error, int fitW, int fitH)
{
    return decodeJpeg(file, error, fitW, fitH, false);
}

int jpegCoverScale(int width, int height, int fitW, int fitH)
{
    if (fitW <= 0 || fitH <= 0 || width <= 0 || height <= 0)
        return 8;
    const double f = std::min(1.0, std::min(double(fitW) / width, double(fitH) / height));
    const int64_t tw = std::max<int64_t>(1, int64_t(width * f + 0.5));
    const int64_t th = std::max<int64_t>(1, int64_t(height * f + 0.5));
    for (int m = 1; m < 8; ++m)
        if ((int64_t(width) * m + 7) / 8 >= tw && (int64_t(height) * m + 7) / 8 >= th)
            return m;
    return 8;
}

RgbImage readJpegCovering(ByteSpan file, int &error, int fitW, int fitH)
{
    return decodeJpeg(file, error, fitW, fitH, true);
}

bool readJpegDims(ByteSpan file, int &width, int &height, int &bits, int &error)
{
    error = ImgOk;
    if (!file.data || file.size < 4) {
        error = ImgBadJpg;
        return false;
    }
    JpegDecompressor dec;
    jpeg_decompress_struct &cinfo = dec.cinfo;
    const JpegCancelWatch watch(cinfo);
    JpegMemorySource source(file);
    const bool read = dec.ok() && trapped(dec.trap, [&] {
        source.attach(cinfo);
        keepExif(cinfo);
        jpeg_read_header(&cinfo, TRUE);
    });
    if (!read) {
        error = !dec.ok() || jpegOutOfMemory(dec.trap) ? ImgOutOfMemory : ImgBadJpg;
        return false;
    }
    // The upright picture's size, as the reader gives it.
    const bool transposed = orientationTransposes(orientationOf(cinfo));
    width = int(transposed ? cinfo.image_height : cinfo.image_width);
    height = int(transposed ? cinfo.image_width : cinfo.image_height);
    bits = cinfo.num_components * 8;
    return true;
}

namespace {

// libjpeg's source over an open file, read a block at a time by offset, never past the size
// the file had when it was opened. Where the file ends (or was cut), a made-up end marker and
// a warning, as libjpeg's own file source gives. The file's holes are passed by JpegHoleWalk:
// a header reaches no further than a hole that ends the file, and one that searches a hole
// for its next marker passes it in one step. The call-off is asked every 64 reads (a megabyte
// of blocks, or 64 segments passed). The blocks are read as JpegBlockReads reads them.
struct FileSource
{
    jpeg_source_mgr mgr; // first, so that libjpeg's pointer to it is one to the whole
    const SourceFile &file;
    JpegHoleWalk walk;
    uint64_t at = 0;
    unsigned fills = 0;
    JpegBlockReads blocks;

    explicit FileSource(const SourceFile &f)
        : file(f)
        , walk(f.holes(), true)
    {
        mgr.next_input_byte = nullptr;
        mgr.bytes_in_buffer = 0;
        mgr.init_source = [](j_decompress_ptr) {};
        mgr.fill_input_buffer = [](j_decompress_ptr cinfo) -> boolean {
            auto *src = reinterpret_cast<FileSource *>(cinfo->src);
            if (++src->fills % 64 == 0)
                JpegCancelWatch::ask(reinterpret_cast<j_common_ptr>(cinfo));
            src->blocks.fill(cinfo, src->walk, src->at, [src](uint64_t at, void *into, size_t most) {
                return src->file.readUpTo(at, into, most);
            });
            return TRUE;
        };
        mgr.skip_input_data = [](j_decompress_ptr cinfo, long count) {
            auto *src = reinterpret_cast<FileSource *>(cinfo->src);
            const size_t beyond = skipHandedBytes(src->mgr, count);
            src->at += beyond;
            src->blocks.skipped(beyond);
        };
        mgr.resync_to_restart = jpeg_resync_to_restart;
        mgr.term_source = [](j_decompress_ptr) {};
    }
};

// Reads the header of file into cinfo (nothing else): false when it cannot.
template <typename Read>
bool readHeaderOfFile(const SourceFile &file, Read &&read)
{
    if (!file.ok())
        return false;
    FileSource source(file);
    JpegDecompressor dec;
    jpeg_decompress_struct &cinfo = dec.cinfo;
    const JpegCancelWatch watch(cinfo);
    return dec.ok() && trapped(dec.trap, [&] {
        cinfo.src = &source.mgr;
        keepExif(cinfo);
        jpeg_read_header(&cinfo, TRUE);
        read(cinfo);
    });
}

} // namespace

size_t jpegCoefficientMemory(const char *path)
{
    size_t bytes = 0;
    const bool read = readHeaderOfFile(SourceFile(path), [&](jpeg_decompress_struct &cinfo) {
        bytes = ItemCost::jpegCoefficients(decodeParts(cinfo, 0));
    });
    return read ? bytes : 0;
}

namespace {

// The quality jpeg_set_quality() gives the standard luminance table (from which libjpeg
// scales it) when it scales it to about this table. jpeg_quality_scaling(): a quality q below
// 50 scales it by 5000 / q percent, one from 50 up by 200 - 2q percent.
int tableQuality(const JQUANT_TBL *table)
{
    static constexpr int kStandard[DCTSIZE2] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
        69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    if (!table)
        return 0;
    double sum = 0, standard = 0;
    for (int k = 0; k < DCTSIZE2; ++k) {
        sum += table->quantval[k];
        standard += kStandard[k];
    }
    const double scale = 100 * sum / standard;
    const double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
    return std::clamp(int(quality + 0.5), 1, 100);
}

} // namespace

bool describeJpegSource(const SourceFile &file,
                        const std::function<void(int fullW, int fullH, int &fitW, int &fitH)> &boxFor,
                        ItemCost::Source &source)
{
    source = {};
    const size_t size = size_t(file.size());
    if (size == 0)
        return false;
    bool allowed = false;
    const bool read = readHeaderOfFile(file, [&](jpeg_decompress_struct &cinfo) {
        int error = ImgOk;
        allowed = headerAllowed(cinfo, size, error);
        if (!allowed)
            return;
        const int orientation = orientationOf(cinfo);
        const bool transposed = orientationTransposes(orientation);
        source.fullWidth = int(transposed ? cinfo.image_height : cinfo.image_width);
        source.fullHeight = int(transposed ? cinfo.image_width : cinfo.image_height);
        int fitW = 0, fitH = 0;
        boxFor(source.fullWidth, source.fullHeight, fitW, fitH);
        const bool cmyk = chooseOutput(cinfo, fitW, fitH, false, orientation);
        source.reader = ItemCost::Source::Jpeg;
        source.jpeg = decodeParts(cinfo, size);
        splitTried(cinfo, cmyk, source.jpeg);
        source.turned = orientation != 1;
        source.width = int(transposed ? cinfo.output_height : cinfo.output_width);
        source.height = int(transposed ? cinfo.output_width : cinfo.output_height);
        source.fileSize = size;
        source.quality = tableQuality(cinfo.quant_tbl_ptrs[0]);
    });
    if (read && allowed)
        return true;
    source = {};
    return false;
}

namespace {

// libjpeg's output, written straight into the caller's array (OutputArray): libjpeg fills
// the room past what was written and asks for more when it is full.
struct ArrayDestination
{
    jpeg_destination_mgr mgr; // first, so that libjpeg's pointer to it is one to the whole
    OutputArray out;

    explicit ArrayDestination(QByteArray &array)
        : out(array)
    {
        mgr.next_output_byte = nullptr;
        mgr.free_in_buffer = 0;
        mgr.init_destination = [](j_compress_ptr cinfo) { grow(cinfo); };
        mgr.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
            ArrayDestination *d = self(cinfo);
            d->out.wrote(d->out.room());
            grow(cinfo);
            return TRUE;
        };
        mgr.term_destination = [](j_compress_ptr cinfo) {
            ArrayDestination *d = self(cinfo);
            d->out.wrote(d->out.room() - qsizetype(d->mgr.free_in_buffer));
            d->out.finish();
        };
    }

    static ArrayDestination *self(j_compress_ptr cinfo) { return reinterpret_cast<ArrayDestination *>(cinfo->dest); }

    // Hands libjpeg the room past what was written. A failed allocation leaves by libjpeg's
    // error exit, not by a throw through its frames.
    static void grow(j_compress_ptr cinfo)
    {
        ArrayDestination *d = self(cinfo);
        if (!d->out.makeRoom(1))
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
        d->mgr.next_output_byte = d->out.next();
        d->mgr.free_in_buffer = size_t(d->out.room());
    }
};

// The encoder proper, with the jump of libjpeg's error exit set: false when it was taken,
// the work called off included (watch hears the call-off). Keeps nothing with a destructor
// in its frame.
bool compress(jpeg_compress_struct &cinfo, JpegErrorTrap &trap, JpegCancelWatch &watch, const RgbImage &img,
              ArrayDestination &dest, int quality, bool progressive)
{
    if (setjmp(trap.jump))
        return false;
    jpeg_create_compress(&cinfo);
    watch.attach(cinfo);
    cinfo.dest = &dest.mgr;
    cinfo.image_width = JDIMENSION(img.width());
    cinfo.image_height = JDIMENSION(img.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // A large picture takes a second to encode, and a progressive one as long again in
    // jpeg_finish_compress(), which makes its scans: the watch stops both between rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(img.row(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

bool writeJpeg(const RgbImage &img, QByteArray &out, int &error, int quality, bool progressive)
{
    error = ImgOk;
    // A side past JPEG's limit is the caller's parameter, not a write error.
    if (img.isNull() || img.width() > JPEG_MAX_DIMENSION || img.height() > JPEG_MAX_DIMENSION) {
        error = ImgBadParameter;
        return false;
    }
    jpeg_compress_struct cinfo{};
    JpegErrorTrap trap;
    installJpegTrap(reinterpret_cast<jpeg_common_struct *>(&cinfo), trap);
    ArrayDestination dest(out);
    JpegCancelWatch watch;
    const bool written = compress(cinfo, trap, watch, img, dest, quality, progressive);
    // Frees what the encoder holds on every path; one that was never created holds nothing.
    jpeg_destroy_compress(&cinfo);
    if (!written) {
        out = QByteArray();
        // An encode called off is reported as one that could not be written.
        error = !watch.calledOff() && jpegOutOfMemory(trap) ? ImgOutOfMemory : ImgFileWrite;
    }
    return written;
}

} // namespace gb
