#include "platform/imagelib/codecs/tiffunknowntags.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace gb {

namespace {

// libtiff's FIELD_IGNORE, which it keeps out of its public header: the entries of a tag
// defined with it are passed as the directory is read, their data never fetched.
constexpr unsigned short kFieldIgnored = 0;

// A TIFF of one 8-bit grey pixel under one codec, in memory, for a probe to open: its header,
// a directory of 8 entries, and the pixel's one stored byte.
struct ProbeFile
{
    uint8_t bytes[8 + 2 + 8 * 12 + 4 + 1] = {};
    uint64_t pos = 0;

    explicit ProbeFile(uint16_t compression)
    {
        uint8_t *p = bytes;
        const auto put = [&p](uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                *p++ = uint8_t(v >> (8 * i));
        };
        const uint32_t pixelAt = sizeof bytes - 1;
        put('I' | 'I' << 8, 2);
        put(42, 2);
        put(8, 4);
        put(8, 2);
        const uint16_t entries[8][3] = {{TIFFTAG_IMAGEWIDTH, TIFF_SHORT, 1},
                                        {TIFFTAG_IMAGELENGTH, TIFF_SHORT, 1},
                                        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8},
                                        {TIFFTAG_COMPRESSION, TIFF_SHORT, compression},
                                        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK},
                                        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0},
                                        {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, 1},
                                        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1}};
        for (const auto &e : entries) {
            put(e[0], 2);
            put(e[1], 2);
            put(1, 4);
            put(e[0] == TIFFTAG_STRIPOFFSETS ? pixelAt : e[2], 4);
        }
        put(0, 4);
    }
};

tmsize_t probeRead(thandle_t h, void *buf, tmsize_t n)
{
    auto *f = static_cast<ProbeFile *>(h);
    const uint64_t k = f->pos >= sizeof f->bytes ? 0 : std::min<uint64_t>(uint64_t(std::max<tmsize_t>(n, 0)),
                                                                            sizeof f->bytes - f->pos);
    memcpy(buf, f->bytes + f->pos, size_t(k));
    f->pos += k;
    return tmsize_t(k);
}

toff_t probeSeek(thandle_t h, toff_t off, int whence)
{
    auto *f = static_cast<ProbeFile *>(h);
    f->pos = (whence == SEEK_CUR ? f->pos : whence == SEEK_END ? sizeof f->bytes : 0) + off;
    return f->pos;
}

// The tags this libtiff knows under some codec: one probe, a handle over a ProbeFile, for
// each codec it has, which added its own tags as it was set. Made at the first question and
// kept for the program's life (reads let go at an Abort may still open files as it ends);
// asked under one lock, as a handle notes the last tag it found.
class KnownTags
{
public:
    static KnownTags &instance()
    {
        static auto *known = new KnownTags;
        return *known;
    }

    // Whether a codec knows tag; true for every tag when a codec's probe could not be
    // opened, so that nothing of its files is passed.
    bool known(uint32_t tag)
    {
        const std::lock_guard lock(mMutex);
        if (!mMade)
            make();
        if (!mComplete)
            return true;
        return std::any_of(mProbes.begin(), mProbes.end(),
                           [tag](const Probe &p) { return TIFFFindField(p.tif, tag, TIFF_ANY) != nullptr; });
    }

private:
    struct Probe
    {
        std::unique_ptr<ProbeFile> file;
        TIFF *tif = nullptr;
    };

    void make()
    {
        mMade = true;
        TIFFCodec *codecs = TIFFGetConfiguredCODECs();
        if (!codecs)
            return;
        const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(),
                                                                                   &TIFFOpenOptionsFree);
        const TIFFErrorHandlerExtR quiet = [](TIFF *, void *, const char *, const char *, va_list) { return 1; };
        if (options) {
            TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
            TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
        }
        bool complete = options != nullptr;
        for (const TIFFCodec *c = codecs; complete && c->name; ++c) {
            Probe p{std::make_unique<ProbeFile>(c->scheme), nullptr};
            p.tif = TIFFClientOpenExt(
                "probe", "rm", p.file.get(), probeRead, [](thandle_t, void *, tmsize_t) -> tmsize_t { return -1; },
                probeSeek, [](thandle_t) { return 0; }, [](thandle_t) -> toff_t { return sizeof(ProbeFile::bytes); },
                [](thandle_t, void **, toff_t *) { return 0; }, [](thandle_t, void *, toff_t) {}, options.get());
            complete = p.tif != nullptr;
            if (p.tif)
                mProbes.push_back(std::move(p));
        }
        _TIFFfree(codecs);
        mComplete = complete;
    }

    std::mutex mMutex;
    std::vector<Probe> mProbes;
    bool mMade = false, mComplete = false;
};

} // namespace

void tiffPassUnknownTags(TIFF *tif, std::vector<uint16_t> tags)
{
    static char name[] = "passed unread";
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    std::vector<TIFFFieldInfo> passed;
    for (const uint16_t tag : tags)
        if (!TIFFFindField(tif, tag, TIFF_ANY) && !KnownTags::instance().known(tag))
            passed.push_back({tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, kFieldIgnored, 1, 1, name});
    if (!passed.empty())
        TIFFMergeFieldInfo(tif, passed.data(), uint32_t(passed.size()));
}

} // namespace gb
