/*
 * Reads and writes Windows and OS/2 bitmaps with the 24-bit RGB image type of the image layer.
 * parseFile() checks the 14-byte file header and splits the file into a header-and-colour-table
 * span and a pixel span. parseDibHeader() fills a DibHeader from either header form, and
 * decodePixels() turns the pixel span into an image, row by row for plain data and through
 * decodeRle() for RLE8 and RLE4. Metafile bitmaps enter at decodeDib() without the file header.
 * appendDib() writes the 24-bit DIB that encodeBmp() wraps in a file header.
 */
#include "platform/imagelib/codecs/bmpcodec.h"

#include "platform/imagelib/codecs/memoryguard.h"
#include "platform/imagelib/memory/workcancel.h"
#include "platform/imagelib/rgbbands.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gb {

namespace {

enum Compression { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

constexpr size_t kFileHeaderSize = 14;
// Caps how many pixels each byte of coded data may claim, so a small RLE file cannot ask for a
// huge image.
constexpr uint64_t kMaxRlePixelsPerByte = 4096;

// One colour channel held in a 16- or 32-bit pixel under a mask.
struct Channel {
    uint32_t mask = 0;
    // Bit position of the mask's lowest set bit; the field is shifted down by this before scaling.
    int shift = 0;
    uint64_t max = 0; // largest value the masked field can hold

    // A zero mask leaves max at 0, so get() returns 0 for that channel.
    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = uint64_t(m) >> shift;
        }
    }
    // Scales the field to 0..255 with rounding: for mask 0x7C00 (shift 10, max 31) a field of 16
    // gives (16*255+15)/31 = 132 and 31 gives 255.
    uint8_t get(uint32_t v) const
    {
        return max ? uint8_t(((uint64_t(v & mask) >> shift) * 255 + max / 2) / max) : 0;
    }
};

struct DibHeader {
    int64_t width = 0;
    int64_t height = 0; // always positive; topDown tells the row order
    bool topDown = false;
    int bits = 0;
    uint32_t compression = BiRgb;
    Channel red, green, blue;
    size_t tableOffset = 0; // start of the colour table within info
    size_t entrySize = 4;
    size_t colours = 0; // colour-table entries the header declares

    // Bytes per stored row, padded to 4 bytes: width 3 at 24 bits gives ((72+31)/32)*4 = 12.
    int64_t stride() const { return ((width * bits + 31) / 32) * 4; }
    size_t tableEnd() const { return tableOffset + colours * entrySize; }
};

// Sets error to ImgBadBmp up front, so each plain false return carries it; only the refused
// compressions change it to ImgRleUnsupported before returning.
bool parseDibHeader(ByteSpan info, DibHeader &h, int &error)
{
    error = ImgBadBmp;
    if (info.size < 12)
        return false;
    const uint8_t *p = info.data;
    const uint32_t hs = le32(p);
    // The 12-byte core header has 16-bit sizes, no compression field and 3-byte colour entries.
    if (hs == 12) {
        h.width = le16(p + 4);
        h.height = le16(p + 6);
        h.bits = le16(p + 10);
        h.entrySize = 3;
    } else {
        // Any other header must be at least 16 bytes long, at most 1024, and lie wholly inside
        // info.
        if (hs < 16 || hs > 1024 || hs > info.size)
            return false;
        h.width = int32_t(le32(p + 4));
        const int64_t height = int32_t(le32(p + 8));
        // A negative height marks top-down rows; the stored height is made positive.
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.bits = le16(p + 14);
        h.compression = hs >= 20 ? le32(p + 16) : uint32_t(BiRgb);
    }
    h.tableOffset = hs;
    // Header sizes 64 and 13 to 39 are taken as the OS/2 version 2 form, where compression value 3
    // is refused rather than read as masks.
    const bool os2v2 = hs == 64 || (hs > 12 && hs < 40);
    if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
        if (os2v2) { // OS/2 Huffman coding
            error = ImgRleUnsupported;
            return false;
        }
        if (h.bits != 16 && h.bits != 32)
            return false;
        // Masks follow a short header (below 52 bytes) and sit at offset 40 inside a longer one.
        const size_t maskAt = hs < 52 ? hs : 40;
        if (hs < 52) { // the masks follow the header, before any colour table
            // The colour table then starts after three masks, or four with the alpha mask.
            h.tableOffset = hs + (h.compression == BiAlphaBitfields ? 16 : 12);
            if (h.tableOffset > info.size)
                return false;
        }
        h.red = Channel(le32(p + maskAt));
        h.green = Channel(le32(p + maskAt + 4));
        h.blue = Channel(le32(p + maskAt + 8));
    } else if (h.compression == BiRle8 || h.compression == BiRle4) {
        if (h.bits != (h.compression == BiRle8 ? 8 : 4))
            return false;
    } else if (h.compression != BiRgb) { // RLE24, JPEG, PNG
        error = ImgRleUnsupported;
        return false;
    } else if (h.bits == 16) {
        h.red = Channel(0x7C00);
        h.green = Channel(0x03E0);
        h.blue = Channel(0x001F);
    } else if (h.bits == 32) {
        h.red = Channel(0xFF0000);
        h.green = Channel(0xFF00);
        h.blue = Channel(0xFF);
    }
    switch (h.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    if (h.width <= 0 || h.height <= 0)
        return false;
    // Only 1 to 8 bits use a table: a used-colours count of 0 or above 2^bits means the full
    // 2^bits entries.
    if (h.bits <= 8) {
        const size_t full = size_t(1) << h.bits;
        const uint32_t used = hs >= 36 ? le32(p + 32) : 0;
        h.colours = used == 0 || used > full ? full : used;
    }
    error = ImgOk;
    return true;
}

struct Palette {
    uint8_t rgb[256][3] = {};
};

// Entries the table does not hold (a short table) stay black.
Palette readPalette(ByteSpan info, const DibHeader &h)
{
    Palette pal;
    for (size_t i = 0; i < h.colours; ++i) {
        const size_t at = h.tableOffset + i * h.entrySize;
        // Stops at the end of info, so entries a short table lacks stay black.
        if (at + 3 > info.size)
            break;
        // Table entries are stored blue, green, red; they are turned into red, green, blue.
        pal.rgb[i][0] = info.data[at + 2];
        pal.rgb[i][1] = info.data[at + 1];
        pal.rgb[i][2] = info.data[at];
    }
    return pal;
}

void putIndex(uint8_t *out, const Palette &pal, unsigned index)
{
    // Masking with 255 keeps every index inside the 256-entry table, whatever the data holds.
    std::memcpy(out, pal.rgb[index & 255], 3);
}

void decodeRow(const uint8_t *src, uint8_t *out, const DibHeader &h, const Palette &pal)
{
    const int64_t w = h.width;
    switch (h.bits) {
    case 24:
        for (int64_t x = 0; x < w; ++x, src += 3, out += 3) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
        }
        break;
    case 16:
    case 32: {
        const int bytes = h.bits / 8;
        for (int64_t x = 0; x < w; ++x, src += bytes, out += 3) {
            const uint32_t v = bytes == 2 ? le16(src) : le32(src);
            out[0] = h.red.get(v);
            out[1] = h.green.get(v);
            out[2] = h.blue.get(v);
        }
        break;
    }
    default: {
        const int bits = h.bits;
        const unsigned mask = (1u << bits) - 1;
        for (int64_t x = 0; x < w; ++x, out += 3) {
            const int64_t bit = x * bits;
            // Packed pixels run from the high bits of a byte down: at 4 bits, x=0 uses shift 4
            // (high nibble) and x=1 uses shift 0.
            const int shift = 8 - bits - int(bit & 7);
            putIndex(out, pal, (src[bit >> 3] >> shift) & mask);
        }
    }
    }
}

// RLE8 and RLE4: runs, end of line, end of bitmap, delta moves and absolute runs. Pixels
// past the end of a row are dropped; a record cut short by the end of the data is damage,
// but data that ends without an end-of-bitmap mark is taken as ended.
bool decodeRle(ByteSpan data, RgbImage &img, const DibHeader &h, const Palette &pal)
{
    const bool four = h.compression == BiRle4;
    const int64_t w = h.width, hgt = h.height;
    int64_t x = 0, y = 0;
    size_t i = 0;
    // Writes within the image only, flipping rows for bottom-up data, but always advances x.
    auto put = [&](unsigned index) {
        if (x < w && y < hgt)
            putIndex(img.pixel(int(x), int(h.topDown ? y : hgt - 1 - y)), pal, index);
        ++x;
    };
    // Stops once every row is done or fewer than two bytes remain, which is taken as the end of
    // the bitmap.
    while (y < hgt && i + 2 <= data.size) {
        const unsigned count = data.data[i], value = data.data[i + 1];
        i += 2;
        if (count > 0) {
            // In RLE4 a run alternates the high and low nibble of its value byte.
            for (unsigned k = 0; k < count && x < w; ++k)
                put(four ? (k & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        // Escape 0 ends the line; the cancel check runs once a line.
        if (value == 0) {
            x = 0;
            ++y;
            if (workCancelled())
                return false;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 2 > data.size)
                return false;
            x += data.data[i];
            y += data.data[i + 1];
            i += 2;
        } else {
            // An absolute run of value pixels takes value bytes in RLE8 and half as many, rounded
            // up, in RLE4.
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (i + bytes > data.size)
                return false;
            for (unsigned k = 0; k < value && x < w; ++k) {
                const uint8_t b = data.data[i + (four ? k / 2 : k)];
                put(four ? (k & 1 ? b & 15 : b >> 4) : b);
            }
            // Absolute data is padded to an even byte count: 3 RLE8 pixels take 4 bytes, 3 RLE4
            // pixels take 2.
            i += (bytes + 1) & ~size_t(1);
        }
    }
    return true;
}

// Refuses too many pixels and too little data before anything is allocated.
RgbImage decodePixels(ByteSpan info, ByteSpan bits, const DibHeader &h, int &error)
{
    if (!pixelCountAllowed(h.width, h.height)) {
        error = ImgOutOfMemory;
        return RgbImage();
    }
    const bool rle = h.compression == BiRle8 || h.compression == BiRle4;
    // Uncompressed rows must all be there before anything is allocated. Coded data can
    // skip any number of pixels, so no size is impossible for it; but no encoder packs
    // more than a few hundred pixels into a byte, and a small file that claims a huge
    // coded image is refused as damaged rather than given gigabytes.
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    // Coded data may claim max(size, 2) * 4096 pixels, so 100 bytes allow 409600; plain data must
    // hold every padded row.
    if (rle ? pixels > std::max<uint64_t>(bits.size, 2) * kMaxRlePixelsPerByte
            : uint64_t(h.stride()) * uint64_t(h.height) > bits.size) {
        error = ImgBadBmp;
        return RgbImage();
    }
    const Palette pal = readPalette(info, h);
    RgbImage img = RgbImage::create(h.width, h.height);
    if (img.isNull()) {
        error = ImgOutOfMemory;
        return img;
    }
    // A cancelled or damaged coded read returns a null image with ImgBadBmp rather than a partial
    // image.
    if (rle) {
        // The pixels the codes skip keep entry 0.
        if (!fillRgb(img, pal.rgb[0][0], pal.rgb[0][1], pal.rgb[0][2]) || !decodeRle(bits, img, h, pal)
            || workCancelled()) {
            error = ImgBadBmp;
            return RgbImage();
        }
    } else {
        const size_t stride = size_t(h.stride());
        for (int64_t y = 0; y < h.height; ++y) {
            if (workCancelled()) {
                error = ImgBadBmp;
                return RgbImage();
            }
            // Bottom-up files store the last image row first.
            const int64_t outRow = h.topDown ? y : h.height - 1 - y;
            decodeRow(bits.data + size_t(y) * stride, img.row(int(outRow)), h, pal);
        }
    }
    error = ImgOk;
    return img;
}

bool parseFile(ByteSpan file, ByteSpan &info, ByteSpan &bits, DibHeader &h, int &error)
{
    error = ImgBadBmp;
    // The file needs the "BM" mark and room for the 14-byte file header plus the smallest 12-byte
    // DIB header.
    if (!file.data || file.size < kFileHeaderSize + 12 || file.data[0] != 'B' || file.data[1] != 'M')
        return false;
    const uint32_t offBits = le32(file.data + 10);
    info = ByteSpan{file.data + kFileHeaderSize, file.size - kFileHeaderSize};
    if (!parseDibHeader(info, h, error))
        return false;
    // The pixel offset stored at byte 10 may not point into the headers or past the file's end.
    if (offBits < kFileHeaderSize + h.tableOffset || offBits > file.size) {
        error = ImgBadBmp;
        return false;
    }
    // The colour table ends where the pixels begin, even when the header declares more.
    info.size = offBits - kFileHeaderSize;
    bits = ByteSpan{file.data + offBits, file.size - offBits};
    return true;
}

void appendLe16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 255));
    out.append(char(v >> 8));
}
void appendLe32(QByteArray &out, uint32_t v)
{
    appendLe16(out, uint16_t(v & 0xFFFF));
    appendLe16(out, uint16_t(v >> 16));
}

} // namespace

// A 40-byte header plus each row's bytes rounded up to a multiple of 4 (a 9-byte row takes 12).
uint64_t dibBytes(const RgbImage &img)
{
    return 40 + ((uint64_t(img.stride()) + 3) & ~uint64_t(3)) * uint64_t(img.height());
}

bool appendDib(QByteArray &out, const RgbImage &img)
{
    // Output rows are padded to 4 bytes; the padding is zeroed after each row.
    const size_t stride = (img.stride() + 3) & ~size_t(3);
    const size_t imageBytes = size_t(dibBytes(img)) - 40;
    appendLe32(out, 40);
    appendLe32(out, uint32_t(img.width()));
    appendLe32(out, uint32_t(img.height()));
    appendLe16(out, 1);
    appendLe16(out, 24);
    appendLe32(out, BiRgb);
    appendLe32(out, uint32_t(imageBytes));
    appendLe32(out, 2835); // 72 dots per inch
    appendLe32(out, 2835);
    appendLe32(out, 0);
    appendLe32(out, 0);
    const qsizetype start = out.size();
    // Called before the buffer grows, so running out of memory can be raised here rather than
    // part-way through the rows.
    allocationCheckpoint();
    out.resize(start + qsizetype(imageBytes));
    uint8_t *dst = reinterpret_cast<uint8_t *>(out.data()) + start;
    // Writes the last image row first, giving a bottom-up bitmap, and swaps each pixel to blue,
    // green, red.
    for (int y = img.height() - 1; y >= 0; --y, dst += stride) {
        if (workCancelled())
            return false;
        const uint8_t *src = img.row(y);
        for (int x = 0; x < img.width(); ++x, src += 3) {
            dst[x * 3] = src[2];
            dst[x * 3 + 1] = src[1];
            dst[x * 3 + 2] = src[0];
        }
        std::memset(dst + img.stride(), 0, stride - img.stride());
    }
    return true;
}

namespace {

// Output is header, DIB header and rows in one buffer reserved to its final size.
bool encodeBmp(const RgbImage &img, QByteArray &out, int &error)
{
    out.clear();
    const uint64_t total = kFileHeaderSize + dibBytes(img);
    // The total must fit the 32-bit file-size field.
    if (img.isNull() || total > 0xFFFFFFFFu) { // the file size field is 32 bits
        error = ImgBadParameter;
        return false;
    }
    allocationCheckpoint();
    out.reserve(qsizetype(total));
    out.append("BM", 2);
    appendLe32(out, uint32_t(total));
    appendLe32(out, 0);
    // Pixels begin right after the 14-byte file header and the 40-byte DIB header, since there is
    // no colour table.
    appendLe32(out, kFileHeaderSize + 40);
    if (!appendDib(out, img)) {
        error = ImgMiscError;
        return false;
    }
    error = ImgOk;
    return true;
}

RgbImage decodeDibHere(ByteSpan info, const ByteSpan *bits, int &error)
{
    DibHeader h;
    if (!info.data || !parseDibHeader(info, h, error))
        return RgbImage();
    if (bits)
        return decodePixels(info, *bits, h, error);
    // In a packed DIB the rows begin where the declared colour table ends, which must lie inside
    // info.
    if (h.tableEnd() > info.size) {
        error = ImgBadBmp;
        return RgbImage();
    }
    const ByteSpan packed{info.data + h.tableEnd(), info.size - h.tableEnd()};
    return decodePixels(info, packed, h, error);
}

} // namespace

// The decode runs inside outOfMemoryAsError(), which reports memory that cannot be had through
// error.
RgbImage decodeDib(ByteSpan info, const ByteSpan *bits, int &error)
{
    return outOfMemoryAsError(error, [&] { return decodeDibHere(info, bits, error); });
}

QByteArray encodeDib(const RgbImage &img)
{
    QByteArray out;
    int error = ImgOk;
    if (!img.isNull() && !outOfMemoryAsError(error, [&] { return appendDib(out, img); }))
        out.clear();
    return out;
}

// Parsing allocates nothing, so only the pixel decode runs inside the memory guard.
RgbImage readBmp(ByteSpan file, int &error)
{
    ByteSpan info, bits;
    DibHeader h;
    if (!parseFile(file, info, bits, h, error))
        return RgbImage();
    return outOfMemoryAsError(error, [&] { return decodePixels(info, bits, h, error); });
}

// Gives the same ImgOutOfMemory refusal as readBmp for an image over the pixel limit, without
// decoding.
bool readBmpDims(ByteSpan file, int &width, int &height, int &bits, int &error)
{
    ByteSpan info, pixels;
    DibHeader h;
    if (!parseFile(file, info, pixels, h, error))
        return false;
    if (!pixelCountAllowed(h.width, h.height)) {
        error = ImgOutOfMemory;
        return false;
    }
    width = int(h.width);
    height = int(h.height);
    bits = h.bits;
    return true;
}

// writtenWholeOrNothing() wraps the encode so that a failed write reports its error.
bool writeBmp(const RgbImage &img, QByteArray &out, int &error)
{
    return writtenWholeOrNothing(out, error, [&] { return encodeBmp(img, out, error); });
}

} // namespace gb
