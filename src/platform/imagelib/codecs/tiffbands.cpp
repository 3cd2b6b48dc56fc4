#include "platform/imagelib/codecs/tiffbands.h"

#include "platform/imagelib/codecs/tifftileview.h"
#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace gb {

namespace {

// The YCbCr subsampling of samples stored in blocks (1 x 1 for any others; a JPEG's come
// out as RGB rows).
void blocksOf(TIFF *tif, uint16_t &across, uint16_t &down)
{
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    across = down = 1;
    if (photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG && planar == PLANARCONFIG_CONTIG)
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    across = std::max<uint16_t>(across, 1);
    down = std::max<uint16_t>(down, 1);
}

std::atomic<const std::function<void()> *> gApartSeam{nullptr};

// Decodes the stored unit that covers pixel (x, y) of each plane p into to[p], size bytes
// each, whole: false when one does not decode.
bool decodeUnit(TIFF *tif, uint32_t x, uint32_t y, const uint16_t *samples, uint32_t planes, uint8_t *const *to,
                tmsize_t size)
{
    bool got = true;
    for (uint32_t p = 0; p < planes; ++p) {
        errno = 0;
        got = (TIFFIsTiled(tif) ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, samples[p]), to[p], size)
                                : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, samples[p]), to[p], size))
                >= 0
            && got;
    }
    return got;
}

// Decodes the unit at (x, y) as decodeUnit() does, over a handle of its own on file (errors
// noted in mem), closed before this returns: a codec that decodes only whole keeps buffers
// of a unit's size in its handle (LERC its decoded samples, JBIG its bitmap and the stored
// bytes, WebP its picture), which so go before the reader allocates the picture.
bool decodeUnitAlone(ByteSpan file, TiffMemory &mem, uint32_t x, uint32_t y, const uint16_t *samples, uint32_t planes,
                     uint8_t *const *to, tmsize_t size)
{
    const TiffHandle h{openTiffForReading(file, mem)};
    return h.tif && decodeUnit(h.tif, x, y, samples, planes, to, size);
}

bool jpegAsRgb(TIFF *tif)
{
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    return photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG;
}

} // namespace

// Makes a raster's rows ours: samples premultiplied by alpha, so adding the white left
// uncovered composes them onto white, each stored pixel (x, y) placed where the
// orientation turns it upright. The work is asked about before each row.
class TiffComposer
{
public:
    TiffComposer(RgbImage &img, int orientation, uint32_t width, uint32_t height)
        : mImg(img)
        , mOrientation(orientation >= 1 && orientation <= 8 ? orientation : 1)
        , mWidth(width)
        , mHeight(height)
    {
        const ptrdiff_t across = 3, down = ptrdiff_t(img.stride());
        const ptrdiff_t steps[9] = {0, across, -across, -across, across, down, down, -down, -down};
        mStep = steps[mOrientation];
    }

    bool compose(const uint32_t *raster, uint32_t x, uint32_t y, uint32_t cols, uint32_t rows)
    {
        for (uint32_t r = 0; r < rows; ++r) {
            if (workCancelled())
                return false;
            const uint32_t *src = raster + size_t(r) * cols;
            uint8_t *dst = where(x, y + r);
            for (uint32_t i = 0; i < cols; ++i, dst += mStep) {
                const uint32_t p = src[i];
                const uint32_t inv = 255 - TIFFGetA(p);
                dst[0] = uint8_t(std::min<uint32_t>(255, TIFFGetR(p) + inv));
                dst[1] = uint8_t(std::min<uint32_t>(255, TIFFGetG(p) + inv));
                dst[2] = uint8_t(std::min<uint32_t>(255, TIFFGetB(p) + inv));
            }
        }
        return true;
    }

private:
    // Where stored pixel (x, y) goes upright; the next one across is mStep bytes on.
    uint8_t *where(uint32_t x, uint32_t y)
    {
        const int mx = int(mWidth - 1 - x), my = int(mHeight - 1 - y);
        switch (mOrientation) {
        case 2: return mImg.pixel(mx, int(y));
        case 3: return mImg.pixel(mx, my);
        case 4: return mImg.pixel(int(x), my);
        case 5: return mImg.pixel(int(y), int(x));
        case 6: return mImg.pixel(my, int(x));
        case 7: return mImg.pixel(my, mx);
        case 8: return mImg.pixel(int(y), mx);
        default: return mImg.pixel(int(x), int(y));
        }
    }

    RgbImage &mImg;
    int mOrientation;
    uint32_t mWidth, mHeight;
    ptrdiff_t mStep = 3;
};

namespace {

// Whether libtiff's codec for the first directory decodes a row at a time, from where the
// last row ended (not JBIG, WebP, LERC, old-style JPEG, ...).
bool codecDecodesRows(TIFF *tif)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JPEG: return true;
    default: return false;
    }
}

// Whether the rows libtiff hands out make whole YCbCr blocks, a block's rows at a time
// (always for samples not in blocks): only where the row divides evenly (a tile's width
// always does).
bool rowsMakeBlocks(TIFF *tif)
{
    uint16_t across = 1, down = 1;
    blocksOf(tif, across, down);
    uint32_t width = 0;
    uint16_t bits = 8;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint64_t blockRow = (uint64_t(width + across - 1) / across * (across * down + 2) * bits + 7) / 8;
    return across * down == 1 || TIFFIsTiled(tif) || uint64_t(TIFFScanlineSize64(tif)) * down == blockRow;
}

// Whether strips of YCbCr blocks end with the picture inside a block's rows: libtiff hands
// out no row past the picture, and the last block's bytes are all needed.
bool blocksCutByEnd(TIFF *tif)
{
    uint16_t across = 1, down = 1;
    blocksOf(tif, across, down);
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    return !TIFFIsTiled(tif) && height % down != 0;
}

} // namespace

bool tiffDecodesRowByRow(TIFF *tif)
{
    return codecDecodesRows(tif) && rowsMakeBlocks(tif) && !blocksCutByEnd(tif);
}

TiffUnits tiffUnits(TIFF *tif)
{
    TiffUnits u;
    uint32_t w = 0, h = 0;
    uint16_t samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    u.planes = planar == PLANARCONFIG_SEPARATE ? std::max<uint16_t>(samples, 1) : 1;
    const bool rows = tiffDecodesRowByRow(tif);
    uint16_t across = 1, down = 1;
    blocksOf(tif, across, down);
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &u.width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &u.height);
        u.unitBytes = uint64_t(TIFFTileSize64(tif));
        u.rowBytes = uint64_t(TIFFTileRowSize64(tif));
        // Seen as strips, each tile's stored bytes are taken where they lie, or turned by us
        // where libtiff would turn them (tiffStoredBitsTurned()).
        u.viewed = rows && (u.height > kTiffRowBand || u.unitBytes > kTiffWholeBytes);
        u.rowByRow = u.viewed;
    } else {
        u.width = w;
        u.height = h;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &u.height);
        u.height = std::min(u.height, h);
        u.unitBytes = uint64_t(TIFFStripSize64(tif));
        u.rowBytes = uint64_t(TIFFScanlineSize64(tif));
        // A small strip goes whole: libtiff decodes Deflate faster so (libdeflate).
        const bool large = u.height > kTiffRowBand || u.unitBytes > kTiffWholeBytes;
        u.rowByRow = rows && large;
        u.cutBlocks = large && codecDecodesRows(tif) && rowsMakeBlocks(tif) && blocksCutByEnd(tif);
    }
    u.width = std::max<uint32_t>(u.width, 1);
    u.height = std::max<uint32_t>(u.height, 1);
    u.across = uint32_t((uint64_t(w) + u.width - 1) / u.width);
    u.down = uint32_t((uint64_t(h) + u.height - 1) / u.height);
    // YCbCr blocks go to libtiff's routines a block's rows at a time.
    uint32_t chunk = std::min({kTiffRowBand, u.height, std::max<uint32_t>(h, 1)});
    if (u.rowBytes > 0)
        chunk = uint32_t(std::min<uint64_t>(chunk, std::max<uint64_t>(1, kTiffBandBytes / u.rowBytes)));
    u.chunkRows = std::max<uint32_t>(down, chunk / down * down);
    return u;
}

struct TiffPictureReader::RowSource
{
    TiffMemory mem; // of a handle of its own
    TiffHandle handle;
    TIFF *tif = nullptr;
    uint32_t aliased = UINT32_MAX; // the strip libtiff was last pointed to
    LargeBuffer turned;            // its stored bytes turned into libtiff's bit order
};

TiffPictureReader::TiffPictureReader(TIFF *tif, ByteSpan file, TiffMemory &mem)
    : mTif(tif)
    , mFile(file)
    , mMem(mem)
{
}

TiffPictureReader::~TiffPictureReader()
{
    if (mBegun)
        TIFFRGBAImageEnd(&mRgba);
}

bool TiffPictureReader::outOfMemory() const
{
    return mMem.outOfMemory
        || std::any_of(mRows.begin(), mRows.end(), [](const auto &s) { return s->mem.outOfMemory; });
}

int TiffPictureReader::errors() const
{
    int n = mMem.errors;
    for (const auto &s : mRows)
        n += s->mem.errors;
    return n;
}

bool TiffPictureReader::begin()
{
    char message[1024] = {0};
    errno = 0;
    mBegun = TIFFRGBAImageBegin(&mRgba, mTif, 0, message) != 0;
    if (!mBegun)
        return false;
    mUnits = tiffUnits(mTif);
    if (mRgba.isContig) {
        mUnits.planes = 1;
    } else {
        // The planes libtiff's own reader reads: one for grey and palette pictures, three
        // for colour, and the alpha (or a CMYK picture's black, which it takes as such) after
        // them.
        const bool grey = mRgba.photometric == PHOTOMETRIC_MINISWHITE || mRgba.photometric == PHOTOMETRIC_MINISBLACK
            || mRgba.photometric == PHOTOMETRIC_PALETTE;
        const uint16_t colours = grey ? 1 : 3;
        mUnits.planes = colours + (mRgba.alpha ? 1 : 0);
        for (uint32_t p = 0; p < mUnits.planes; ++p)
            mSample[p] = uint16_t(std::min<uint32_t>(p, colours));
    }
    uint16_t across = 1, down = 1;
    blocksOf(mTif, across, down);
    mBlocks = across * down > 1;
    mBlockRows = down;
    if (mUnits.viewed && !tiffTilesAsStrips(mTif, mFile, mView))
        mUnits.viewed = mUnits.rowByRow = false;
    // Strips whose picture ends inside a block's rows are read through a view that ends on
    // a whole block's, a row at a time, the last block's rows too.
    if (mUnits.cutBlocks && tiffBlocksToTheirEnd(mTif, mFile, mBlockRows, mView)) {
        mUnits.viewed = mUnits.rowByRow = true;
        mUnits.height = (mUnits.height + mBlockRows - 1) / mBlockRows * mBlockRows;
    }
    mTurned = mUnits.rowByRow && tiffStoredBitsTurned(mTif);
    return !mUnits.rowByRow || openRowSources();
}

bool TiffPictureReader::allocate(uint64_t samples, bool raster)
{
    // The samples of every plane lie one after another, as plane() finds them.
    samples = std::max<uint64_t>(samples, 1);
    if (mSamples.size() < samples)
        mSamples = samples <= SIZE_MAX ? zeroedLargeBuffer(size_t(samples)) : LargeBuffer();
    const uint64_t rasterBytes = raster ? mUnits.rasterBytes(mRgba.width) : 0;
    if (raster)
        mRaster = rasterBytes <= SIZE_MAX ? LargeBuffer(size_t(rasterBytes)) : LargeBuffer();
    const bool got = mSamples && (!raster || mRaster);
    mMem.outOfMemory = mMem.outOfMemory || !got;
    return got;
}

bool TiffPictureReader::openRowSources()
{
    for (uint32_t p = 0; p < mUnits.planes; ++p) {
        auto s = std::make_unique<RowSource>();
        if (mUnits.viewed)
            s->handle.tif = openTiffView(mFile, mView, s->mem);
        else if (mTurned)
            s->handle.tif = openTiffUnmapped(mFile, s->mem);
        else if (p > 0)
            s->handle.tif = openTiffForReading(mFile, s->mem);
        s->tif = s->handle.tif ? s->handle.tif : mTif;
        if ((mUnits.viewed || mTurned || p > 0) && !s->handle.tif) {
            mMem.outOfMemory = mMem.outOfMemory || s->mem.outOfMemory;
            return false;
        }
        // As TIFFRGBAImageBegin() had the picture's, a JPEG's YCbCr comes out as RGB.
        if (s->tif != mTif && jpegAsRgb(s->tif))
            TIFFSetField(s->tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        mRows.push_back(std::move(s));
    }
    // A tile's rows as the strips it is seen as hold them.
    if (mUnits.viewed)
        mUnits.rowBytes = std::min<uint64_t>(mUnits.rowBytes, uint64_t(TIFFScanlineSize64(mRows[0]->tif)));
    return true;
}

TiffPictureReader::Unit TiffPictureReader::unit(uint32_t row, uint32_t col) const
{
    Unit u{row, col, col * mUnits.width, row * mUnits.height, 0, 0};
    u.cols = std::min(mUnits.width, mRgba.width - u.x);
    u.rows = std::min(mUnits.height, mRgba.height - u.y);
    return u;
}

uint32_t TiffPictureReader::viewRow(const Unit &u, uint32_t i) const
{
    return mUnits.viewed ? (u.row * mUnits.across + u.col) * mUnits.height + i : u.y + i;
}

uint8_t *TiffPictureReader::plane(uint32_t p)
{
    return mSamples.data() + p * (mSamples.size() / mUnits.planes);
}

bool TiffPictureReader::inFile(const Unit &u) const
{
    for (uint32_t p = 0; p < mUnits.planes; ++p) {
        TIFF *tif = mUnits.viewed ? mRows[p]->tif : mTif;
        if (TIFFIsTiled(tif)) {
            if (!tiffStoredBytesInFile(tif, TIFFComputeTile(tif, u.x, u.y, 0, mSample[p]), mFile.size))
                return false;
            continue;
        }
        // libtiff may have cut one uncompressed strip into many.
        const uint32_t last = TIFFComputeStrip(tif, viewRow(u, u.rows - 1), mSample[p]);
        for (uint32_t k = TIFFComputeStrip(tif, viewRow(u, 0), mSample[p]); k <= last; ++k)
            if (!tiffStoredBytesInFile(tif, k, mFile.size))
                return false;
    }
    return true;
}

bool TiffPictureReader::decodeRow(const Unit &u, uint32_t i, uint8_t *const *to, bool *good)
{
    // Each plane apart from the others, as libtiff decodes each of its own strips.
    const uint32_t row = viewRow(u, i);
    bool all = true;
    for (uint32_t p = 0; p < mUnits.planes; ++p) {
        RowSource &s = *mRows[p];
        // Each strip's stored bytes are given to libtiff where they lie, or turned into its
        // bit order by us a piece at a time, when it reads them through a view or turned.
        if (good[p] && (mUnits.viewed || mTurned || (s.handle.tif ? s.mem : mMem).view)) {
            const uint32_t strip = TIFFComputeStrip(s.tif, row, mSample[p]);
            if (strip != s.aliased)
                good[p] = mTurned ? tiffLayStrip(s.tif, strip, mFile, s.mem, s.turned, mCalledOff)
                                  : tiffAliasStrip(s.tif, strip, mFile);
            s.aliased = strip;
            if (mCalledOff)
                return false;
        }
        errno = 0;
        good[p] = good[p] && TIFFReadScanline(s.tif, to[p], row, mSample[p]) >= 0;
        all = all && good[p];
    }
    return all;
}

TiffApartDecodeSeam::TiffApartDecodeSeam(std::function<void()> call)
    : mCall(std::move(call))
{
    gApartSeam.store(&mCall, std::memory_order_release);
}

TiffApartDecodeSeam::~TiffApartDecodeSeam()
{
    gApartSeam.store(nullptr, std::memory_order_release);
}

bool TiffPictureReader::decodeWhole(const Unit &u)
{
    mDecoded = -1;
    if (!mSamples)
        return false;
    uint8_t *to[4] = {};
    for (uint32_t p = 0; p < mUnits.planes; ++p)
        to[p] = plane(p);
    if (tiffDecodesRowByRow(mTif) || mUnits.unitBytes * mUnits.planes < kTiffApartBytes)
        return decodeUnit(mTif, u.x, u.y, mSample, mUnits.planes, to, tmsize_t(mUnits.unitBytes));
    // Only a run's work is let go: nobody calls off the rest.
    if (workCancelFlag())
        return decodeApart(u);
    TiffMemory mem;
    const bool got = decodeUnitAlone(mFile, mem, u.x, u.y, mSample, mUnits.planes, to, tmsize_t(mUnits.unitBytes));
    mMem.takeFailures(mem);
    return got;
}

bool TiffPictureReader::decodeApart(const Unit &u)
{
    // What the call touches is its own: a handle over bytes it shares, and the samples,
    // which come back when it returns and otherwise go with it.
    struct Decode
    {
        std::shared_ptr<const void> owner;
        ByteSpan file;
        TiffMemory mem;
        LargeBuffer samples;
        uint16_t sample[4] = {};
        bool got = false;
    };
    auto d = std::make_shared<Decode>();
    d->owner = sharedBytes(mFile.data, mFile.size, d->file.data);
    d->file.size = mFile.size;
    if (!d->owner) {
        // A copy cut short by the call-off is no want of memory.
        mMem.outOfMemory = !workCancelled();
        return false;
    }
    std::copy(std::begin(mSample), std::end(mSample), d->sample);
    d->samples = std::move(mSamples);
    const uint32_t planes = mUnits.planes, x = u.x, y = u.y;
    const tmsize_t size = tmsize_t(mUnits.unitBytes);
    // Let go, it holds the samples and the file's bytes till it returns.
    const size_t holds = d->samples.size() + d->file.size;
    const bool returned = runApart([d, planes, x, y, size] {
        if (const std::function<void()> *seam = gApartSeam.load(std::memory_order_acquire))
            (*seam)();
        uint8_t *to[4] = {};
        for (uint32_t p = 0; p < planes; ++p)
            to[p] = d->samples.data() + p * (d->samples.size() / planes);
        d->got = decodeUnitAlone(d->file, d->mem, x, y, d->sample, planes, to, size);
    }, holds);
    if (!returned)
        return false;
    mSamples = std::move(d->samples);
    mMem.takeFailures(d->mem);
    return d->got;
}

bool TiffPictureReader::startsToDecode()
{
    // A fax row may come of a single bit (G4's "as the row above"): random bytes show
    // themselves in bad codes some rows on, so a fax's first band is what must decode.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(mTif, TIFFTAG_COMPRESSION, &compression);
    const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW
        || compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    const uint32_t rows = fax ? mUnits.chunkRows : 1;
    // Only what the first rows take: a unit that a codec decodes only whole is decoded here
    // once for all.
    const bool whole = !mUnits.rowByRow && !tiffDecodesRowByRow(mTif);
    if (!allocate(whole ? mUnits.samplesBytes() : rows * mUnits.rowBytes * mUnits.planes, false))
        return false;
    // libtiff's own reader refuses a picture whose first strip or tile it cannot fetch.
    if (!inFile(unit(0, 0)))
        return false;
    for (uint32_t r = 0; r < mUnits.down; ++r)
        for (uint32_t c = 0; c < mUnits.across; ++c) {
            if (workCancelled())
                return false;
            const Unit u = unit(r, c);
            const int before = errors();
            if (inFile(u) && unitStarts(u, std::min(rows, u.rows), whole) && errors() == before)
                return true;
            if (outOfMemory() || mCalledOff)
                return false;
        }
    return false;
}

bool TiffPictureReader::unitStarts(const Unit &u, uint32_t rows, bool whole)
{
    uint8_t *to[4] = {};
    for (uint32_t p = 0; p < mUnits.planes; ++p)
        to[p] = plane(p);
    if (mUnits.rowByRow) {
        bool good[4] = {true, true, true, true};
        bool decoded = true;
        for (uint32_t i = 0; decoded && i < rows; ++i) {
            for (uint32_t p = 0; p < mUnits.planes; ++p)
                to[p] = plane(p) + i * mUnits.rowBytes;
            decoded = decodeRow(u, i, to, good);
        }
        return decoded;
    }
    if (whole) {
        if (!decodeWhole(u))
            return false;
        mDecoded = int64_t(u.row) * mUnits.across + u.col;
        return true;
    }
    // A strip or tile decoded whole later: its first row's bytes only.
    const tmsize_t size = tmsize_t(std::min(mUnits.unitBytes, mUnits.rowBytes));
    bool decoded = true;
    for (uint32_t p = 0; decoded && p < mUnits.planes; ++p) {
        errno = 0;
        decoded = (TIFFIsTiled(mTif) ? TIFFReadEncodedTile(mTif, TIFFComputeTile(mTif, u.x, u.y, 0, mSample[p]), to[p], size)
                                     : TIFFReadEncodedStrip(mTif, TIFFComputeStrip(mTif, u.y, mSample[p]), to[p], size))
            >= 0;
    }
    return decoded;
}

void TiffPictureReader::put(const Unit &u, uint32_t first, uint32_t rows, uint64_t rowBytes, uint64_t from)
{
    auto *raster = reinterpret_cast<uint32_t *>(mRaster.data());
    const int32_t skew = int32_t(mUnits.width - u.cols);
    // libtiff's routines skip the columns of a unit past the picture wrongly for some
    // samples (16-bit grey is sheared), and need none skipped a row at a time; YCbCr blocks
    // they take a block's rows at a time, and skip right.
    const uint32_t step = skew == 0 || mBlocks ? rows : 1;
    for (uint32_t i = 0; i < rows; i += step) {
        const uint32_t n = std::min(step, rows - i);
        const uint32_t y = u.y + first + i;
        uint32_t *to = raster + size_t(i) * u.cols;
        const int32_t fromSkew = step == 1 ? 0 : skew;
        uint8_t *p[4] = {};
        for (uint32_t k = 0; k < mUnits.planes; ++k)
            p[k] = plane(k) + from + i * rowBytes;
        if (mRgba.isContig) {
            mRgba.put.contig(&mRgba, to, u.x, y, u.cols, n, fromSkew, 0, p[0]);
            continue;
        }
        const bool colour = mUnits.planes >= 3;
        mRgba.put.separate(&mRgba, to, u.x, y, u.cols, n, fromSkew, 0, p[0], colour ? p[1] : p[0],
                           colour ? p[2] : p[0], mRgba.alpha ? p[mUnits.planes - 1] : nullptr);
    }
}

void TiffPictureReader::blank(const Unit &u, uint32_t rows)
{
    auto *raster = reinterpret_cast<uint32_t *>(mRaster.data());
    std::fill(raster, raster + size_t(rows) * u.cols, 0u);
}

// A strip or tile whose stored bytes are not in the file is left blank. One that fails to
// decode part-way keeps what was decoded, its samples zero from there on, as in libtiff's own
// reader, which decodes into a buffer cleared beforehand.
bool TiffPictureReader::readRows(const Unit &u, TiffComposer &out)
{
    const bool stored = inFile(u);
    bool good[4] = {stored, stored, stored, stored};
    uint8_t *to[4] = {};
    for (uint32_t first = 0; first < u.rows; first += mUnits.chunkRows) {
        const uint32_t n = std::min(mUnits.chunkRows, u.rows - first);
        // The picture may end inside a YCbCr block's rows, whose bytes are all needed: a tile
        // holds them below it, and the view of strips that would not (tiffBlocksToTheirEnd())
        // hands them out.
        const uint32_t rows =
            mUnits.viewed ? std::min((n + mBlockRows - 1) / mBlockRows * mBlockRows, mUnits.height - first) : n;
        for (uint32_t i = 0; stored && i < rows; ++i) {
            if (workCancelled())
                return false;
            for (uint32_t p = 0; p < mUnits.planes; ++p) {
                to[p] = plane(p) + i * mUnits.rowBytes;
                memset(to[p], 0, size_t(mUnits.rowBytes));
            }
            if (!decodeRow(u, first + i, to, good) && (outOfMemory() || mCalledOff))
                return false;
        }
        if (stored)
            put(u, first, n, mUnits.rowBytes, 0);
        else
            blank(u, n);
        if (!out.compose(reinterpret_cast<const uint32_t *>(mRaster.data()), u.x, u.y + first, u.cols, n))
            return false;
    }
    return true;
}

bool TiffPictureReader::readWhole(const Unit &u, TiffComposer &out)
{
    if (workCancelled())
        return false;
    const bool stored = inFile(u);
    const bool good = stored && (mDecoded == int64_t(u.row) * mUnits.across + u.col || decodeWhole(u));
    // Samples gone with a call that was let go: the read is over.
    if ((!good && outOfMemory()) || !mSamples)
        return false;
    // A small unit is decoded again over zeros, which only a failure costs; a larger one,
    // decoded by a codec that gives nothing short of the whole, is zero a chunk at a time.
    const bool small = mUnits.unitBytes <= kTiffWholeBytes;
    if (!good && stored && small) {
        memset(mSamples.data(), 0, mSamples.size());
        decodeWhole(u);
        if (outOfMemory())
            return false;
    }
    // A unit stores whole rows of blocks (of one row each but for YCbCr).
    const uint64_t blockRowBytes = mUnits.unitBytes / ((mUnits.height + mBlockRows - 1) / mBlockRows);
    const uint64_t rowBytes = mUnits.unitBytes / mUnits.height;
    for (uint32_t first = 0; first < u.rows; first += mUnits.chunkRows) {
        const uint32_t n = std::min(mUnits.chunkRows, u.rows - first);
        const uint64_t from = first / mBlockRows * blockRowBytes;
        for (uint32_t p = 0; !good && stored && !small && p < mUnits.planes; ++p)
            memset(plane(p) + from, 0, size_t(std::min(mUnits.unitBytes - from, (n + mBlockRows - 1) / mBlockRows * blockRowBytes)));
        if (stored)
            put(u, first, n, rowBytes, from);
        else
            blank(u, n);
        if (!out.compose(reinterpret_cast<const uint32_t *>(mRaster.data()), u.x, u.y + first, u.cols, n))
            return false;
    }
    return true;
}

bool TiffPictureReader::read(RgbImage &img, int orientation)
{
    if (!allocate(mUnits.samplesBytes(), true))
        return false;
    TiffComposer out(img, orientation, mRgba.width, mRgba.height);
    for (uint32_t r = 0; r < mUnits.down; ++r)
        for (uint32_t c = 0; c < mUnits.across; ++c) {
            const Unit u = unit(r, c);
            if (!(mUnits.rowByRow ? readRows(u, out) : readWhole(u, out)))
                return false;
        }
    return true;
}

} // namespace gb
