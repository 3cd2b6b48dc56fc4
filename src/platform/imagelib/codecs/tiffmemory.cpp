#include "platform/imagelib/codecs/tiffmemory.h"

#include "platform/imagelib/codecs/tifftileview.h"
#include "platform/imagelib/codecs/tiffunknowntags.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace gb {

namespace {

size_t headerSize(const TiffMemory &m)
{
    return m.view ? m.view->headerSize : 0;
}

// Copies n bytes from pos of the file as libtiff sees it (TiffView).
void copyOut(const TiffMemory &m, uint64_t pos, uint8_t *to, uint64_t n)
{
    const TiffView *v = m.view;
    for (uint64_t k = 0; k < n;) {
        const uint64_t p = pos + k;
        uint64_t part = n - k;
        if (v && p < v->headerSize) {
            part = std::min<uint64_t>(part, v->headerSize - p);
            memcpy(to + k, v->header + p, size_t(part));
        } else if (v && p >= v->at && p - v->at < v->directory.size()) {
            part = std::min<uint64_t>(part, v->directory.size() - (p - v->at));
            memcpy(to + k, v->directory.data() + (p - v->at), size_t(part));
        } else if (p < m.size) {
            part = std::min<uint64_t>(part, m.size - p);
            if (v && v->at > p)
                part = std::min<uint64_t>(part, v->at - p);
            memcpy(to + k, m.data + p, size_t(part));
        } else {
            part = std::min<uint64_t>(part, v->at - p);
            memset(to + k, 0, size_t(part));
        }
        k += part;
    }
}

// How many bytes libtiff sees.
uint64_t sizeSeen(const TiffMemory &m)
{
    return m.view ? std::max<uint64_t>(m.size, m.view->at + m.view->directory.size()) : m.size;
}

tmsize_t memRead(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<TiffMemory *>(h);
    const uint64_t size = sizeSeen(*m);
    if (!m->data || n <= 0 || m->pos >= size)
        return 0;
    const uint64_t k = std::min<uint64_t>(uint64_t(n), size - m->pos);
    // A strip's stored bytes read into themselves (tiffAliasStrip()), or into where they were
    // laid (tiffLayStrip()), are there already.
    const bool inPlace = (buf == m->data + m->pos && m->pos >= headerSize(*m) && m->pos + k <= m->size)
        || (m->laid && buf == m->laid && m->pos == m->laidAt && k <= m->laidSize);
    if (!inPlace)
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
    // Nothing may be thrown through libtiff: an output that cannot grow fails the write. It
    // grows uncleared, as the bytes are written over at once; only a gap libtiff seeks past
    // (a directory put on a word boundary) is cleared.
    try {
        const uint64_t had = uint64_t(m->out->size());
        if (end > had) {
            allocationCheckpoint();
            m->out->resize(qsizetype(end));
            if (m->pos > had)
                memset(m->out->data() + had, 0, size_t(m->pos - had));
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

// The file's bytes as they are: libtiff only reads a mapping.
int memMap(thandle_t h, void **base, toff_t *size)
{
    auto *m = static_cast<TiffMemory *>(h);
    if (!m->data || m->view)
        return 0;
    *base = const_cast<uint8_t *>(m->data);
    *size = m->size;
    return 1;
}

void memUnmap(thandle_t, void *, toff_t) {}

// The read being opened on this thread, and the tags of the first directory it holds, for
// the tag extender, which libtiff calls with nothing but the handle.
struct Opening
{
    const TiffMemory *mem = nullptr;
    std::vector<uint16_t> tags;
};
thread_local Opening tOpening;
// Set once, as ours is set; another library may open a TIFF on another thread meanwhile.
std::atomic<TIFFExtendProc> gExtenderBefore{nullptr};

// libtiff's tag extender: for a read we open, the tags of its first directory that libtiff
// does not know are passed unread (tiffPassUnknownTags()). Other handles, ours for writing or
// another library's, are left to the extender before.
void passUnknownTags(TIFF *tif)
{
    if (const TIFFExtendProc before = gExtenderBefore.load())
        before(tif);
    if (tOpening.mem && TIFFClientdata(tif) == tOpening.mem)
        tiffPassUnknownTags(tif, tOpening.tags);
}

// libtiff prints to stderr by default; the caller gets an error code instead. And every read
// of ours passes the tags libtiff does not know.
void setUp()
{
    static const bool once = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        gExtenderBefore = TIFFSetTagExtender(passUnknownTags);
        return true;
    }();
    (void)once;
}

// The tags of the entries of the first directory of the file as libtiff sees it (a view's
// own directory where there is one), as libtiff reads them: none where it would not read the
// directory (past the end, cut short, or of more than its 4096 entries).
std::vector<uint16_t> firstDirectoryTags(const TiffMemory &m)
{
    const uint64_t size = sizeSeen(m);
    uint8_t header[16] = {};
    if (size < 16)
        return {};
    copyOut(m, 0, header, 16);
    const bool bigEndian = header[0] == 'M';
    const auto get = [bigEndian](const uint8_t *p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(p[bigEndian ? n - 1 - i : i]) << (8 * i);
        return v;
    };
    const bool big = get(header + 2, 2) == 43;
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    const uint64_t at = big ? get(header + 8, 8) : get(header + 4, 4);
    if (at > size || size - at < uint64_t(countBytes))
        return {};
    uint8_t count[8] = {};
    copyOut(m, at, count, uint64_t(countBytes));
    const uint64_t n = get(count, countBytes);
    if (n > 4096 || n * uint64_t(entryBytes) > size - at - uint64_t(countBytes))
        return {};
    std::vector<uint8_t> entries(size_t(n) * size_t(entryBytes));
    copyOut(m, at + uint64_t(countBytes), entries.data(), entries.size());
    std::vector<uint16_t> tags(static_cast<size_t>(n));
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = uint16_t(get(entries.data() + i * size_t(entryBytes), 2));
    return tags;
}

// libtiff reports a buffer it could not allocate as it reports damage, right after malloc
// has failed and set errno; the callers clear errno before each call that decodes.
int noteError(TIFF *, void *user, const char *, const char *, va_list)
{
    auto *m = static_cast<TiffMemory *>(user);
    ++m->errors;
    if (errno == ENOMEM)
        m->outOfMemory = true;
    return 1;
}

// Opens mem's bytes in mode ("r", "rm" or "w") with errors noted in mem.
TIFF *openMemory(const char *mode, TiffMemory &mem)
{
    setUp();
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(),
                                                                               &TIFFOpenOptionsFree);
    if (!options) {
        mem.outOfMemory = true;
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), noteError, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), [](TIFF *, void *, const char *, const char *, va_list) { return 1; },
                                         nullptr);
    const bool reading = mode[0] == 'r';
    if (reading)
        tOpening = {&mem, firstDirectoryTags(mem)};
    errno = 0;
    mem.pos = 0;
    TIFF *tif = TIFFClientOpenExt("memory", mode, &mem, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                  memUnmap, options.get());
    if (reading)
        tOpening = {};
    return tif;
}

// Has mem, over file, seen through a view without the values of no use its first directory
// holds; false, mem as it was, when it holds none.
bool seenWithoutValuesOfNoUse(ByteSpan file, TiffMemory &mem)
{
    TiffView view;
    if (!tiffWithoutValuesOfNoUse(file, view))
        return false;
    mem.ownView = std::make_shared<const TiffView>(std::move(view));
    mem.view = mem.ownView.get();
    return true;
}

} // namespace

bool hasTiffSignature(ByteSpan file)
{
    return file.data && file.size >= 8
        && (memcmp(file.data, "II*\0", 4) == 0 || memcmp(file.data, "MM\0*", 4) == 0
            || memcmp(file.data, "II+\0", 4) == 0 || memcmp(file.data, "MM\0+", 4) == 0);
}

TIFF *openTiffForReading(ByteSpan file, TiffMemory &mem)
{
    if (!hasTiffSignature(file))
        return nullptr;
    mem.data = file.data;
    mem.size = file.size;
    if (seenWithoutValuesOfNoUse(file, mem))
        return openMemory("rm", mem);
    TIFF *tif = openMemory("r", mem);
    uint16_t compression = COMPRESSION_NONE;
    if (tif && TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression) && compression == COMPRESSION_JBIG) {
        TIFFClose(tif);
        tif = openMemory("rm", mem);
    }
    return tif;
}

TIFF *openTiffUnmapped(ByteSpan file, TiffMemory &mem)
{
    if (!hasTiffSignature(file))
        return nullptr;
    mem.data = file.data;
    mem.size = file.size;
    seenWithoutValuesOfNoUse(file, mem);
    return openMemory("rm", mem);
}

TIFF *openTiffView(ByteSpan file, const TiffView &view, TiffMemory &mem)
{
    mem.data = file.data;
    mem.size = file.size;
    mem.view = &view;
    return openMemory("rm", mem);
}

TIFF *openTiffForWriting(QByteArray &out, TiffMemory &mem)
{
    out.clear();
    mem.out = &out;
    return openMemory("wm", mem);
}

uint64_t tiffStoredBytesInFile(TIFF *tif, uint32_t k, uint64_t fileSize)
{
    uint64_t count = TIFFGetStrileByteCount(tif, k);
    const uint64_t decoded = uint64_t(TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    if (count > (uint64_t(1) << 20) && decoded > 0 && (count - 4096) / 10 > decoded)
        count = decoded * 10 + 4096;
    const uint64_t offset = TIFFGetStrileOffset(tif, k);
    return count > 0 && offset <= fileSize && count <= fileSize - offset ? count : 0;
}

bool tiffAliasStrip(TIFF *tif, uint32_t k, ByteSpan file)
{
    const uint64_t count = tiffStoredBytesInFile(tif, k, file.size);
    if (tiffStoredBitsTurned(tif) || count == 0 || count > uint64_t(std::numeric_limits<tmsize_t>::max()))
        return false;
    // libtiff takes a buffer handed to it as the strip's (it neither frees nor grows one it
    // does not own), and reads into it what our callback finds there already.
    auto *at = const_cast<uint8_t *>(file.data + TIFFGetStrileOffset(tif, k));
    return TIFFReadBufferSetup(tif, at, tmsize_t(count)) != 0;
}

bool tiffStoredBitsTurned(TIFF *tif)
{
    uint16_t fillOrder = FILLORDER_MSB2LSB, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // The codecs that tell libtiff to leave the bits alone (TIFF_NOBITREV, set as a read opens
    // them): the faxes read either order through tables of their own, JBIG turns a copy of
    // its own, and JPEG's bytes are no bit stream that a fill order applies to.
    switch (compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JBIG:
    case COMPRESSION_JPEG: return false;
    default: return fillOrder == FILLORDER_LSB2MSB;
    }
}

bool tiffLayStrip(TIFF *tif, uint32_t k, ByteSpan file, TiffMemory &mem, LargeBuffer &to, bool &calledOff)
{
    const uint64_t count = tiffStoredBytesInFile(tif, k, file.size);
    if (count == 0 || count > uint64_t(std::numeric_limits<tmsize_t>::max()))
        return false;
    if (to.size() < count) {
        to = LargeBuffer();
        to = LargeBuffer(size_t(count));
        if (!to) {
            mem.outOfMemory = true;
            return false;
        }
    }
    // libtiff turns a strip whole before its first row, which nothing stops: here a piece at
    // a time, asked about between them.
    constexpr uint64_t kPiece = uint64_t(1) << 20;
    const unsigned char *turn = TIFFGetBitRevTable(1);
    const uint8_t *from = file.data + TIFFGetStrileOffset(tif, k);
    for (uint64_t at = 0; at < count; at += kPiece) {
        if (at > 0 && workCancelled()) {
            calledOff = true;
            return false;
        }
        const uint64_t end = std::min(count, at + kPiece);
        for (uint64_t i = at; i < end; ++i)
            to.data()[i] = turn[from[i]];
    }
    mem.laid = to.data();
    mem.laidAt = TIFFGetStrileOffset(tif, k);
    mem.laidSize = count;
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    return TIFFReadBufferSetup(tif, to.data(), tmsize_t(count)) != 0;
}

} // namespace gb
