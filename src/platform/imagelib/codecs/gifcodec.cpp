#include "platform/imagelib/codecs/gifcodec.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/codecs/outputarray.h"
#include "platform/imagelib/memory/workcancel.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace gb {

namespace {

struct MemoryReader {
    ByteSpan file;
    size_t pos = 0;
};

int readFromMemory(GifFileType *gif, GifByteType *buf, int len)
{
    auto *r = static_cast<MemoryReader *>(gif->UserData);
    if (len <= 0)
        return 0;
    const size_t n = std::min(size_t(len), r->file.size - r->pos);
    memcpy(buf, r->file.data + r->pos, n);
    r->pos += n;
    return int(n);
}

// giflib takes a short write as a failed one; the writer tells the want of memory from the
// call-off by the state it keeps.
struct GifOutput {
    explicit GifOutput(QByteArray &array)
        : out(array)
    {
    }
    OutputArray out;
    bool memoryFailed = false;
    bool calledOff = false;
};

int writeToArray(GifFileType *gif, const GifByteType *buf, int len)
{
    auto *o = static_cast<GifOutput *>(gif->UserData);
    if (len < 0 || !o->out.append(buf, len)) {
        o->memoryFailed = true;
        return 0;
    }
    return len;
}

// The error of a giflib call that failed: memory it could not have, else the file's damage.
int gifFailure(const GifFileType *gif)
{
    return gif && gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM ? ImgOutOfMemory : ImgBadGif;
}

struct GifCloser {
    GifFileType *gif = nullptr;
    ~GifCloser()
    {
        if (gif)
            DGifCloseFile(gif, nullptr);
    }
};

bool hasGifSignature(ByteSpan file)
{
    return file.data && file.size >= 13
        && (memcmp(file.data, "GIF87a", 6) == 0 || memcmp(file.data, "GIF89a", 6) == 0);
}

// Opens the file for giflib; null, with error set, when it is no GIF or the memory giflib
// asks cannot be had.
GifFileType *openGif(ByteSpan file, MemoryReader &reader, int &error)
{
    error = ImgBadGif;
    if (!hasGifSignature(file))
        return nullptr;
    reader.file = file;
    int err = 0;
    GifFileType *gif = DGifOpen(&reader, readFromMemory, &err);
    if (!gif && err == D_GIF_ERR_NOT_ENOUGH_MEM)
        error = ImgOutOfMemory;
    return gif;
}

} // namespace

namespace {

// Where the first frame goes: its own size, the canvas it is drawn on and its place there.
struct FirstFrame {
    int64_t frameW = 0, frameH = 0, canvasW = 0, canvasH = 0;
    int offX = 0, offY = 0;
    int transparent = -1;
};

// The records up to the first image descriptor, and the frame laid out (findFirstFrame()).
bool readFirstFrame(GifFileType *gif, size_t fileSize, FirstFrame &f, int &error)
{
    error = ImgBadGif;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return false;
            // Graphic control extension: flags, delay (2), transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                f.transparent = block[4];
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return false;
        break;
    }

    const GifImageDesc &desc = gif->Image;
    const int64_t fw = desc.Width, fh = desc.Height;
    const int64_t sw = gif->SWidth, sh = gif->SHeight;
    if (fw <= 0 || fh <= 0)
        return false;
    // One 12-bit LZW code stands for at most 4096 pixels, so a file holds no more than
    // about 2731 pixels per byte; a frame that claims more is a lie.
    const int64_t mostPixels = int64_t(fileSize) * 2731 + 4096;
    if (!pixelCountAllowed(fw, fh)) {
        error = ImgOutOfMemory;
        return false;
    }
    if (fw * fh > mostPixels)
        return false;
    // The frame sits on its logical screen when it fits there; a screen far larger than
    // anything the file could fill is not allocated, and the frame stands alone.
    const bool onScreen = desc.Left + fw <= sw && desc.Top + fh <= sh && pixelCountAllowed(sw, sh)
        && sw * sh <= mostPixels;
    f.frameW = fw;
    f.frameH = fh;
    f.canvasW = onScreen ? sw : fw;
    f.canvasH = onScreen ? sh : fh;
    f.offX = onScreen ? desc.Left : 0;
    f.offY = onScreen ? desc.Top : 0;
    error = ImgOk;
    return true;
}

// Reads the records up to the first image descriptor and lays the frame out as the reader
// shows it. False, with error set, for a file the reader refuses before decoding, or whose
// records giflib has no memory for.
bool findFirstFrame(GifFileType *gif, size_t fileSize, FirstFrame &f, int &error)
{
    if (readFirstFrame(gif, fileSize, f, error))
        return true;
    if (error == ImgBadGif)
        error = gifFailure(gif);
    return false;
}

} // namespace

bool readGifDims(ByteSpan file, int &width, int &height, int &bits, int &error)
{
    // The size is the one the reader gives: the logical screen when the first frame fits
    // on it, else the frame's own; a file the reader refuses has no size.
    MemoryReader reader;
    GifCloser closer{openGif(file, reader, error)};
    FirstFrame f;
    if (!closer.gif || !findFirstFrame(closer.gif, file.size, f, error))
        return false;
    width = int(f.canvasW);
    height = int(f.canvasH);
    // Packed flags of the screen descriptor: bit 7 a global colour table, bits 0-2 its size
    // (2^(n+1) entries), bits 4-6 the colour resolution minus one. Bits per pixel are those
    // of the table when there is one.
    const uint8_t flags = file.data[10];
    bits = (flags & 0x80) ? (flags & 7) + 1 : ((flags >> 4) & 7) + 1;
    return true;
}

RgbImage readGif(ByteSpan file, int &error)
{
    MemoryReader reader;
    GifCloser closer{openGif(file, reader, error)};
    GifFileType *gif = closer.gif;
    FirstFrame layout;
    if (!gif || !findFirstFrame(gif, file.size, layout, error))
        return {};
    const GifImageDesc &desc = gif->Image;
    const int64_t fw = layout.frameW, fh = layout.frameH, cw = layout.canvasW, ch = layout.canvasH;
    const int offX = layout.offX, offY = layout.offY;
    const int transparent = layout.transparent;

    uint8_t colors[256][3];
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    for (int i = 0; i < 256; ++i) {
        if (map && i < map->ColorCount) {
            colors[i][0] = map->Colors[i].Red;
            colors[i][1] = map->Colors[i].Green;
            colors[i][2] = map->Colors[i].Blue;
        } else if (!map) {
            // No colour table at all: read the indices as grey levels.
            colors[i][0] = colors[i][1] = colors[i][2] = uint8_t(i);
        } else {
            colors[i][0] = colors[i][1] = colors[i][2] = 0;
        }
    }
    if (transparent >= 0)
        colors[transparent][0] = colors[transparent][1] = colors[transparent][2] = 255;

    RgbImage img = RgbImage::create(cw, ch);
    std::vector<GifPixelType> line;
    try {
        allocationCheckpoint();
        line.resize(size_t(fw));
    } catch (const std::bad_alloc &) {
    }
    if (img.isNull() || line.empty()) {
        error = ImgOutOfMemory;
        return {};
    }
    error = ImgBadGif;
    // The canvas is white where the frame does not cover it; the frame's rows are all written
    // as they are decoded. Clearing the whole of a large canvas first took a tenth of a second
    // before the first row, where the read does not hear a call-off; a small frame on a large
    // screen still leaves most of it to whiten, a row at a time.
    for (int64_t y = 0; y < ch; ++y) {
        if (workCancelled())
            return {};
        uint8_t *row = img.row(int(y));
        if (y < offY || y >= offY + fh) {
            memset(row, 255, size_t(cw) * 3);
        } else {
            memset(row, 255, size_t(offX) * 3);
            memset(row + (offX + fw) * 3, 255, size_t(cw - offX - fw) * 3);
        }
    }
    auto putRow = [&](int y) {
        uint8_t *dst = img.pixel(offX, offY + y);
        for (int64_t x = 0; x < fw; ++x, dst += 3)
            memcpy(dst, colors[line[size_t(x)]], 3);
    };
    // A decode called off (workCancelled()) stops at the next row.
    if (desc.Interlace) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int64_t y = start[pass]; y < fh; y += step[pass]) {
                if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR || workCancelled())
                    return {};
                putRow(int(y));
            }
        }
    } else {
        for (int64_t y = 0; y < fh; ++y) {
            if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR || workCancelled())
                return {};
            putRow(int(y));
        }
    }
    error = ImgOk;
    return img;
}

bool writeGif8(const IndexedImage &img, QByteArray &out, int &error)
{
    error = ImgOk;
    if (img.isNull() || img.width > 65535 || img.height > 65535 || img.palette.empty()
        || img.palette.size() > 256 || img.indices.size() < size_t(img.width) * size_t(img.height)) {
        error = ImgBadParameter;
        return false;
    }
    // GIF colour tables hold a power of two of entries, at least two.
    int bits = 1;
    while ((1u << bits) < img.palette.size())
        ++bits;
    ColorMapObject *map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) {
        error = ImgOutOfMemory;
        return false;
    }
    for (int i = 0; i < map->ColorCount; ++i) {
        const uint32_t c = size_t(i) < img.palette.size() ? img.palette[size_t(i)] : 0;
        map->Colors[i] = GifColorType{GifByteType(c & 255), GifByteType((c >> 8) & 255),
                                      GifByteType((c >> 16) & 255)};
    }
    GifOutput output(out);
    std::vector<GifPixelType> line;
    try {
        allocationCheckpoint();
        line.resize(size_t(img.width));
    } catch (const std::bad_alloc &) {
        output.memoryFailed = true;
    }
    int err = 0;
    GifFileType *gif = line.empty() ? nullptr : EGifOpen(&output, writeToArray, &err);
    if (err == E_GIF_ERR_NOT_ENOUGH_MEM)
        output.memoryFailed = true;
    bool ok = gif && EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map) != GIF_ERROR
        && EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) != GIF_ERROR;
    // Indices past the palette would make a file other readers reject; they read as 0.
    // Work called off stops between rows.
    for (int y = 0; ok && y < img.height; ++y) {
        if (workCancelled()) {
            output.calledOff = true;
            ok = false;
            break;
        }
        const uint8_t *src = img.indices.data() + size_t(y) * size_t(img.width);
        for (int x = 0; x < img.width; ++x)
            line[size_t(x)] = src[x] < img.palette.size() ? src[x] : 0;
        ok = EGifPutLine(gif, line.data(), img.width) != GIF_ERROR;
    }
    if (gif && !ok && gif->Error == E_GIF_ERR_NOT_ENOUGH_MEM)
        output.memoryFailed = true;
    if (gif && EGifCloseFile(gif, &err) == GIF_ERROR) {
        ok = false;
        if (err == E_GIF_ERR_NOT_ENOUGH_MEM)
            output.memoryFailed = true;
    }
    GifFreeMapObject(map);
    if (!ok) {
        out.clear();
        // An encode called off is reported as one that could not be written.
        error = output.memoryFailed && !output.calledOff ? ImgOutOfMemory : ImgFileWrite;
        return false;
    }
    output.out.finish();
    return true;
}

bool writeGif(const RgbImage &img, QByteArray &out, int &error, int maxColors)
{
    if (img.isNull()) {
        error = ImgBadParameter;
        return false;
    }
    int reduced = ImgOk;
    const IndexedImage indexed = quantize(img, maxColors <= 0 ? 256 : std::min(maxColors, 256), reduced);
    if (indexed.isNull()) {
        out.clear();
        error = reduced == ImgOutOfMemory ? ImgOutOfMemory : ImgFileWrite;
        return false;
    }
    return writeGif8(indexed, out, error);
}

} // namespace gb
