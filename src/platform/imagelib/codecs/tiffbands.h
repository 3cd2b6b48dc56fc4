#pragma once

#include "platform/imagelib/codecs/tiffmemory.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/rgbimage.h"

#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gb {

// The most rows readTiff() turns into a 32-bit raster at a time, the most bytes of decoded
// rows it holds for them (a row wider than that is held alone), and the largest strip or
// tile it has libtiff decode whole (of kTiffRowBand rows at most).
constexpr uint32_t kTiffRowBand = 256;
constexpr uint64_t kTiffBandBytes = uint64_t(16) << 20;
constexpr uint64_t kTiffWholeBytes = uint64_t(4) << 20;
// The smallest strip or tile (its decoded bytes, of every plane) of a codec that libtiff
// decodes only whole that readTiff() decodes on a thread of its own (runApart()), so that an
// Abort does not wait for it: a smaller one takes a few milliseconds at most.
constexpr uint64_t kTiffApartBytes = uint64_t(1) << 20;

// For tests: while one lives, every strip or tile that readTiff() decodes on a thread of its
// own runs call there first, before libtiff decodes it: a call that hears no Abort for as
// long as the test holds it. One at a time; the calls must have returned before it goes.
class TiffApartDecodeSeam
{
public:
    explicit TiffApartDecodeSeam(std::function<void()> call);
    ~TiffApartDecodeSeam();
    TiffApartDecodeSeam(const TiffApartDecodeSeam &) = delete;
    TiffApartDecodeSeam &operator=(const TiffApartDecodeSeam &) = delete;

private:
    std::function<void()> mCall;
};

// Whether libtiff decodes the first directory's samples a row at a time, from where the
// last row ended: the codecs that do (not JBIG, WebP, LERC, old-style JPEG, ...), of
// samples in rows of their own or in YCbCr blocks that libtiff hands out in whole rows (not
// where the picture ends inside a block's rows, which the reader sees through a view).
bool tiffDecodesRowByRow(TIFF *tif);

// How readTiff() cuts the first directory's picture for decoding: into units, its strips or
// its tiles, each of every sample plane when the planes lie apart. A unit larger than
// kTiffWholeBytes or taller than kTiffRowBand is decoded a row at a time where the codec
// allows (tiffDecodesRowByRow()), a tile through tiffTilesAsStrips(); other units whole. The rows of a unit inside the picture are turned into a raster of
// their own, chunkRows at a time, and composed into the picture; rows of a tile below the
// picture are not decoded at all.
struct TiffUnits
{
    uint32_t width = 0, height = 0; // of a unit: a tile, or the picture's width by a strip's rows
    uint32_t across = 0, down = 0;  // units across and down the picture
    uint32_t planes = 1;            // sample planes, each a unit of its own (1: samples together)
    bool rowByRow = false;
    bool viewed = false; // tiles decoded a row at a time, as strips of tiffTilesAsStrips(), or
                         // strips of YCbCr blocks as tiffBlocksToTheirEnd() sees them
    bool cutBlocks = false; // large strips of YCbCr blocks whose picture ends inside a block's rows
    uint32_t chunkRows = 0;
    uint64_t rowBytes = 0;  // a decoded row of a unit, of one plane
    uint64_t unitBytes = 0; // a decoded unit, of one plane

    // The samples held for decoding (chunkRows rows, or a whole unit, of every plane) and
    // the raster of chunkRows rows of a unit's part inside the picture.
    uint64_t samplesBytes() const { return (rowByRow ? chunkRows * rowBytes : unitBytes) * planes; }
    uint64_t rasterBytes(uint32_t pictureWidth) const
    {
        return uint64_t(std::min(width, pictureWidth)) * chunkRows * 4;
    }
};
// Called after TIFFRGBAImageBegin() (which has a JPEG's YCbCr come out as RGB) for the
// exact sizes; before it, a JPEG's rows count as stored. planes counts every sample.
TiffUnits tiffUnits(TIFF *tif);

class TiffComposer;

// Reads the picture of the first directory of a TIFF opened by openTiffForReading(), a unit
// at a time (TiffUnits), each decoded by libtiff and turned into 32-bit RGBA by libtiff's
// own routines, so the pixels are those of TIFFReadRGBAImage() (but where a tile reaches past
// the picture's right edge, which its reader shears for 16-bit grey); then composed onto
// white. Every library call decodes a row at most, or a unit of a codec libtiff decodes
// only whole, the work asked about before each; a large unit of such a codec is decoded on a
// thread of its own (runApart()), which an Abort does not wait for. libtiff copies no
// strip's or tile's stored bytes (but a JBIG one's); those of a bit order not its own are
// turned into it here, a piece at a time.
//
// A strip or tile whose stored bytes are not in the file is left blank (white), unless it
// is the picture's first; one that fails to decode part-way keeps what was decoded, its
// samples zero from there on, as libtiff's own reader gives it. Work called off
// (workCancelled()) or memory that libtiff could not have fail the read at once.
class TiffPictureReader
{
public:
    // tif was opened over file with its errors noted in mem; all of them outlive the reader.
    TiffPictureReader(TIFF *tif, ByteSpan file, TiffMemory &mem);
    ~TiffPictureReader();
    TiffPictureReader(const TiffPictureReader &) = delete;
    TiffPictureReader &operator=(const TiffPictureReader &) = delete;

    // Begins libtiff's RGBA conversion, plans the units and opens what decodes them. False
    // when libtiff cannot read the picture, or memory cannot be had (outOfMemory()).
    bool begin();
    // Whether the picture starts to decode, before it is allocated: its first strip or tile
    // lies in the file (libtiff's own reader refuses one that does not), and the first row
    // of one strip or tile at least decodes in every plane without libtiff reporting damage
    // (a fax's first band of rows; a unit decoded whole, whole). False for random bytes under
    // a header; a picture whose first strip fails but whose next one decodes is read.
    bool startsToDecode();
    // Decodes every unit into img, the upright picture: the stored picture turned by the
    // orientation tag's value (1 to 8; any other as stored). False when the work was called
    // off or memory could not be had.
    bool read(RgbImage &img, int orientation);

    bool outOfMemory() const;
    const TiffUnits &units() const { return mUnits; }

private:
    struct RowSource;
    struct Unit
    {
        uint32_t row, col;   // among the units
        uint32_t x, y;       // its first pixel in the picture
        uint32_t cols, rows; // its part inside the picture
    };
    Unit unit(uint32_t row, uint32_t col) const;
    // The row of a unit's row i in the image its handle sees.
    uint32_t viewRow(const Unit &u, uint32_t i) const;
    uint8_t *plane(uint32_t p);
    int errors() const;
    bool openRowSources();
    // Has samples bytes at least for the samples of every plane, and the raster when asked;
    // false when the memory cannot be had.
    bool allocate(uint64_t samples, bool raster);
    bool inFile(const Unit &u) const;
    // Decodes row i of the unit into to[], of each plane whose rows are still good (good[],
    // cleared for one that fails); true when all are.
    bool decodeRow(const Unit &u, uint32_t i, uint8_t *const *to, bool *good);
    // Decodes u whole into the samples; a large unit of a codec that decodes only whole over
    // a handle of its own, so that the codec's buffers go as soon as it returns.
    bool decodeWhole(const Unit &u);
    // As decodeWhole(), on a thread of its own over a handle of its own; false at once when
    // the work is called off meanwhile, the samples then gone with the call.
    bool decodeApart(const Unit &u);
    // Decodes the first rows of u, or all of it when whole; false when they do not decode.
    bool unitStarts(const Unit &u, uint32_t rows, bool whole);
    bool readRows(const Unit &u, TiffComposer &out);
    bool readWhole(const Unit &u, TiffComposer &out);
    // Turns rows first.. of the unit into the raster from the samples at from in each plane.
    void put(const Unit &u, uint32_t first, uint32_t rows, uint64_t rowBytes, uint64_t from);
    // Blanks the raster's first rows, transparent (white once composed).
    void blank(const Unit &u, uint32_t rows);

    TIFF *mTif;
    ByteSpan mFile;
    TiffMemory &mMem;
    TIFFRGBAImage mRgba{};
    bool mBegun = false;
    TiffUnits mUnits;
    TiffView mView;
    uint16_t mSample[4] = {0, 1, 2, 3}; // the sample of each plane
    bool mBlocks = false;               // YCbCr samples stored in blocks
    bool mTurned = false;               // stored bits turned by us (tiffStoredBitsTurned())
    bool mCalledOff = false;            // seen by a piece of work that asks on its own
    uint32_t mBlockRows = 1;            // rows of a block
    std::vector<std::unique_ptr<RowSource>> mRows;
    LargeBuffer mSamples;
    LargeBuffer mRaster;
    int64_t mDecoded = -1; // the unit decoded whole by startsToDecode(), whose samples are kept
};

} // namespace gb
