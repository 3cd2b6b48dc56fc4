#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/codecs/jpegcancel.h"
#include "platform/imagelib/codecs/jpegsource.h"
#include "platform/imagelib/codecs/jpegstreams.h"
#include "platform/imagelib/codecs/jpegtrap.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

namespace gb {

namespace {

std::atomic<size_t> gThreshold{size_t(32) << 20};
std::atomic<size_t> gSplitDecodes{0};

// One component's decoded samples, its whole blocks at the scale it is decoded at, in a
// share of one buffer for all three.
struct Plane
{
    uint8_t *samples = nullptr;
    int width = 0, height = 0;

    size_t bytes() const { return size_t(width) * size_t(height); }
    uint8_t *row(int y) { return samples + size_t(y) * size_t(width); }
    const uint8_t *row(int y) const { return samples + size_t(y) * size_t(width); }
};

// Feeds libjpeg a stream held in pieces, one after the other, as jpeg_mem_src() feeds one
// block: past the last piece it gives an end marker with libjpeg's warning for a file cut
// short, which the trap turns into an error. A piece of the file passes the file's holes as
// the plain decode does (JpegHoleWalk); one of a megabyte and more is handed over a megabyte
// at a time, with the call-off asked between.
struct PiecesSource
{
    jpeg_source_mgr mgr; // first, so that libjpeg's pointer to it is one to the whole
    const ByteSpan *next = nullptr, *end = nullptr;
    ByteSpan piece;
    JpegHoleWalk walk{FileHoles(), false};
    uint64_t at = 0; // in piece

    explicit PiecesSource(const std::vector<ByteSpan> &pieces)
        : next(pieces.data())
        , end(pieces.data() + pieces.size())
    {
        mgr.next_input_byte = nullptr;
        mgr.bytes_in_buffer = 0;
        mgr.init_source = [](j_decompress_ptr) {};
        mgr.fill_input_buffer = fill;
        mgr.skip_input_data = [](j_decompress_ptr cinfo, long count) {
            if (count <= 0)
                return;
            jpeg_source_mgr *src = cinfo->src;
            while (size_t(count) > src->bytes_in_buffer) {
                count -= long(src->bytes_in_buffer);
                fill(cinfo);
            }
            src->next_input_byte += count;
            src->bytes_in_buffer -= size_t(count);
        };
        mgr.resync_to_restart = jpeg_resync_to_restart;
        mgr.term_source = [](j_decompress_ptr) {};
    }

    static boolean fill(j_decompress_ptr cinfo)
    {
        constexpr size_t kMost = size_t(1) << 20;
        auto *self = reinterpret_cast<PiecesSource *>(cinfo->src);
        for (;;) {
            const JpegHoleWalk::Piece p = self->walk.next(cinfo, self->at, kMost);
            if (p.size > 0) {
                if (p.at > 0)
                    JpegCancelWatch::ask(reinterpret_cast<j_common_ptr>(cinfo));
                self->mgr.next_input_byte = p.zeros ? JpegHoleWalk::zeros() : self->piece.data + p.at;
                self->mgr.bytes_in_buffer = p.size;
                self->at = p.at + p.size;
                return TRUE;
            }
            if (self->next == self->end) {
                handJpegEnd(cinfo);
                return TRUE;
            }
            self->piece = *self->next++;
            self->walk = JpegHoleWalk(holesOf(self->piece.data, self->piece.size), false);
            self->at = 0;
        }
    }
};

// Decodes one component's stream as a greyscale picture at scaledSize/8, the size libjpeg
// gives that component's transform in the decode of the whole file.
bool decodePlane(const JpegComponentStreams::Stream &stream, const jpeg_decompress_struct &header, int scaledSize,
                 Plane &plane)
{
    allocationCheckpoint(); // a part that fails leaves the others and the merge undone
    PiecesSource source(stream.pieces);
    JpegDecompressor dec;
    jpeg_decompress_struct &cinfo = dec.cinfo;
    const JpegCancelWatch watch(cinfo);
    bool fits = false;
    const bool decoded = dec.ok() && trapped(dec.trap, [&] {
        cinfo.src = &source.mgr;
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_GRAYSCALE;
        cinfo.scale_num = unsigned(scaledSize);
        cinfo.scale_denom = 8;
        cinfo.dct_method = header.dct_method;
        cinfo.do_block_smoothing = header.do_block_smoothing;
        jpeg_start_decompress(&cinfo);
        refuseCutScans(&cinfo);
        fits = int(cinfo.output_width) == plane.width && int(cinfo.output_height) == plane.height
            && cinfo.output_components == 1;
        if (!fits)
            return;
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = int(cinfo.output_scanline);
            const int n = std::min<int>(16, plane.height - y);
            for (int i = 0; i < n; ++i)
                rows[i] = plane.row(y + i);
            jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
        }
        jpeg_finish_decompress(&cinfo);
    });
    return decoded && fits;
}

// libjpeg's YCbCr to RGB conversion (jdcolor.c, and its merged upsampler alike), in 16-bit
// fixed point:
//   R = Y + 1.40200 Cr,  G = Y - 0.34414 Cb - 0.71414 Cr,  B = Y + 1.77200 Cb
// with Cb and Cr centred on 128, each term rounded as libjpeg rounds it.
struct YccTables
{
    int crR[256], cbB[256];
    int32_t crG[256], cbG[256];

    YccTables()
    {
        constexpr int kScaleBits = 16;
        constexpr int32_t kOneHalf = int32_t(1) << (kScaleBits - 1);
        const auto fix = [](double x) { return int32_t(x * (1L << kScaleBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            crR[i] = int((fix(1.40200) * x + kOneHalf) >> kScaleBits);
            cbB[i] = int((fix(1.77200) * x + kOneHalf) >> kScaleBits);
            crG[i] = -fix(0.71414) * x;
            cbG[i] = -fix(0.34414) * x + kOneHalf;
        }
    }
};

inline uint8_t clampSample(int v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Pixel (x, y) takes luminance (x, y) and chroma (x >> chromaShiftX, y >> chromaShiftY): the
// plain replication libjpeg upsamples with when it is not asked to smooth. False when the
// work was called off: a large photo's merge takes a tenth of a second and more on one
// thread, so each thread asks every 64 rows.
bool mergePlanes(const Plane *planes, int chromaShiftX, int chromaShiftY, RgbImage &img)
{
    static const YccTables t;
    const int width = img.width();
    const std::atomic<bool> *cancel = workCancelFlag();
    std::atomic<bool> calledOff{false};
    parallelRanges(img.height(), 32, [&](int begin, int end) {
        const WorkCancelScope scope(cancel);
        for (int y = begin; y < end; ++y) {
            if ((y - begin) % 64 == 0 && workCancelled()) {
                calledOff = true;
                return;
            }
            const uint8_t *ly = planes[0].row(y);
            const uint8_t *cb = planes[1].row(y >> chromaShiftY);
            const uint8_t *cr = planes[2].row(y >> chromaShiftY);
            uint8_t *out = img.row(y);
            for (int x = 0; x < width; ++x, out += 3) {
                const int l = ly[x], b = cb[x >> chromaShiftX], r = cr[x >> chromaShiftX];
                out[0] = clampSample(l + t.crR[r]);
                out[1] = clampSample(l + int((t.cbG[b] + t.crG[r]) >> 16));
                out[2] = clampSample(l + t.cbB[b]);
            }
        }
    });
    return !calledOff;
}

// How much the decode of the whole file enlarges a component decoded at scaledSize: 1 or 2
// across and down, 0 for anything else.
int upsampling(int maxSamp, int minScaled, int samp, int scaledSize)
{
    const int num = maxSamp * minScaled, den = samp * scaledSize;
    if (den <= 0 || num % den != 0)
        return 0;
    const int ratio = num / den;
    return ratio == 1 || ratio == 2 ? ratio : 0;
}

} // namespace

void setJpegSplitThreshold(size_t coefficientBytes)
{
    gThreshold = coefficientBytes;
}

size_t jpegSplitThreshold()
{
    return gThreshold;
}

size_t jpegSplitDecodeCount()
{
    return gSplitDecodes;
}

namespace {

// Whether the split takes a decode with this header, and the upsampling of each component
// (hr, vr) when it does.
bool takesHeader(const jpeg_decompress_struct &header, int hr[3], int vr[3])
{
    if (!header.progressive_mode || header.arith_code || header.data_precision != 8 || header.num_components != 3
        || header.jpeg_color_space != JCS_YCbCr || header.out_color_space != JCS_RGB || header.quantize_colors
        || header.CCIR601_sampling || header.out_color_components != 3)
        return false;
    const jpeg_component_info *comp = header.comp_info;
    if (comp[0].h_samp_factor > 2 || comp[0].v_samp_factor > 2)
        return false;
    for (int c = 1; c < 3; ++c)
        if (comp[c].h_samp_factor != 1 || comp[c].v_samp_factor != 1)
            return false;
    // Upsampling between sizes that differ is plain replication unless libjpeg is asked to
    // smooth it; the smoothed kinds are left to libjpeg.
    for (int c = 0; c < 3; ++c) {
        hr[c] = upsampling(header.max_h_samp_factor, header.min_DCT_scaled_size, comp[c].h_samp_factor,
                           comp[c].DCT_scaled_size);
        vr[c] = upsampling(header.max_v_samp_factor, header.min_DCT_scaled_size, comp[c].v_samp_factor,
                           comp[c].DCT_scaled_size);
        if (!hr[c] || !vr[c] || ((hr[c] != 1 || vr[c] != 1) && header.do_fancy_upsampling))
            return false;
    }
    return hr[0] == 1 && vr[0] == 1 && hr[1] == hr[2] && vr[1] == vr[2];
}

// The split's own buffers, from the header alone, for ItemCost to count: the planes of the
// components at the scale they are decoded at, and the re-coded DC scans (a few bytes a
// block; four are counted).
void splitParts(const jpeg_decompress_struct &header, ItemCost::JpegDecode &decode)
{
    size_t blocks = 0, planes = 0;
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info &comp = header.comp_info[c];
        const size_t n = size_t(comp.width_in_blocks) * size_t(comp.height_in_blocks);
        blocks += n;
        planes += n * size_t(comp.DCT_scaled_size) * size_t(comp.DCT_scaled_size);
    }
    decode.split = true;
    decode.planes = planes;
    decode.scans = blocks * 4 + 4096;
}

bool splitDecode(ByteSpan file, const jpeg_decompress_struct &header, const ItemCost::JpegDecode &decode, RgbImage &img)
{
    int hr[3], vr[3];
    if (!takesHeader(header, hr, vr))
        return false;
    const jpeg_component_info *comp = header.comp_info;

    // Cutting the file takes a few bytes a block for a moment, while the coefficients the
    // caller's reservation stands for are not yet allocated.
    JpegComponentStreams streams;
    if (!streams.split(file))
        return false;
    Plane planes[3];
    size_t planeBytes = 0;
    for (int c = 0; c < 3; ++c) {
        const JpegComponentStreams::Stream &s = streams.stream(c);
        if (s.h != comp[c].h_samp_factor || s.v != comp[c].v_samp_factor
            || JDIMENSION(s.blocksW) != comp[c].width_in_blocks || JDIMENSION(s.blocksH) != comp[c].height_in_blocks)
            return false;
        planes[c].width = s.blocksW * comp[c].DCT_scaled_size;
        planes[c].height = s.blocksH * comp[c].DCT_scaled_size;
        planeBytes += planes[c].bytes();
    }
    const int width = int(header.output_width), height = int(header.output_height);
    if (width > planes[0].width || height > planes[0].height || (width - 1) / hr[1] >= planes[1].width
        || (height - 1) / vr[1] >= planes[1].height || (width - 1) / hr[2] >= planes[2].width
        || (height - 1) / vr[2] >= planes[2].height)
        return false;
    // Reserved is what the split holds at the least: the file, the re-coded scans, the planes,
    // and the coefficients of one part at a time or the picture. The parts run side by
    // side only when room for all their coefficients can be had at once; otherwise they run
    // one after the other here, each part's coefficients gone before the next part's come.
    // Nothing else is held while this waits for room.
    // What is reserved follows from the header, so that a run can count it before the decode.
    const size_t least = ItemCost::jpegSplitRoom(decode, false);
    MemoryAdmission::Grant reserved = MemoryAdmission::instance().draw(least, ItemCost::jpegSplitBeside(decode));
    // Past a hard memory limit: the plain decode draws its own room, and fails for it.
    if (least != 0 && !reserved)
        return false;
    const bool together = reserved.tryMore(ItemCost::jpegSplitRoom(decode, true) - least);
    // One buffer for the three planes: a large photo's are mapped whole and go back to the
    // system at once, where three smaller ones would stay in this thread's heap.
    LargeBuffer planeMemory(planeBytes);
    if (!planeMemory)
        return false;
    planes[0].samples = planeMemory.data();
    planes[1].samples = planes[0].samples + planes[0].bytes();
    planes[2].samples = planes[1].samples + planes[1].bytes();

    // The luminance, the largest part, on this thread.
    // Parts that run on other workers stop with the work this decode is part of.
    bool ok[3] = {false, false, false};
    const std::atomic<bool> *cancel = workCancelFlag();
    std::vector<std::function<void()>> parts;
    for (int c = 0; c < 3; ++c) {
        allocationCheckpoint();
        parts.push_back([&, c] {
            const WorkCancelScope scope(cancel);
            ok[c] = decodePlane(streams.stream(c), header, comp[c].DCT_scaled_size, planes[c]);
        });
    }
    if (together) {
        if (!runTogether(std::move(parts)))
            return false;
    } else {
        // A part that fails for want of memory throws, and the file goes the plain way; one
        // that fails otherwise (called off, or a fault the plain way reports) ends the rest.
        for (int c = 0; c < 3 && (c == 0 || ok[c - 1]); ++c)
            parts[size_t(c)]();
    }
    if (!ok[0] || !ok[1] || !ok[2])
        return false;
    // The picture comes once the parts' coefficients are gone.
    RgbImage out = RgbImage::create(width, height);
    if (out.isNull())
        return false;
    if (!mergePlanes(planes, hr[1] == 2, vr[1] == 2, out))
        return false;
    img = std::move(out);
    ++gSplitDecodes;
    return true;
}

} // namespace

bool jpegSplitParts(const jpeg_decompress_struct &header, ItemCost::JpegDecode &decode)
{
    int hr[3], vr[3];
    if (!takesHeader(header, hr, vr))
        return false;
    splitParts(header, decode);
    return true;
}

bool decodeJpegSplit(ByteSpan file, const jpeg_decompress_struct &header, const ItemCost::JpegDecode &decode,
                     RgbImage &img)
{
    // What the split holds has owners, so that a failed allocation anywhere in it leaves
    // nothing behind, and the plain decode can have a go.
    try {
        return splitDecode(file, header, decode, img);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace gb
