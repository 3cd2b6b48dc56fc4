/*
 * Reads a Photoshop PSD image held in memory and converts its composite image data to 24-bit RGB.
 * The constructor parses the header and walks the colour-mode, image-resources and layer sections
 * to find the image data and its compression code; a file that fails any check is closed.
 * createRgb then builds a row table in createRefTable, which locates every channel row inside one
 * buffer read from the file. convertRows fetches rows plane by plane through getRowData, which
 * expands run-length rows with uncompressRle. Error text is kept in mLastError for the two free
 * functions that wrap the class.
 */
#include "image/psfile.h"

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/psdheader.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace gb {

const char kPsdShortRead[] = "An error occured during file reading - Less than expected bytes returned";

namespace {

const char kNotPhotoshop[] = "Not a valid photoshop file";
const char kBadVersion[] = "Not a valid photoshop file version";
const char kNoMemory[] = "Unsufficient system memory";
const char kBadCompression[] = "Not supported compression method";
const char kBadRle[] = "Damaged run-length data in photoshop file";

enum ColourMode : uint16_t { Bitmap = 0, Greyscale = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Duotone = 8 };
enum Compression : uint16_t { Raw = 0, Rle = 1 };

// A coded pair of bytes gives at most 129 bytes (header 128 repeats its byte 129 times).
constexpr uint64_t kMaxRleGrowth = 65;

} // namespace

// Reads a 16-bit big-endian value; p must point to two readable bytes.
uint16_t memCopyBigEndianWord(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

uint32_t memCopyBigEndianLong(const uint8_t *p)
{
    // Reads a 32-bit big-endian value; p must point to four readable bytes.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// mBytes points into mHeld, so mHeld must be constructed first. That holds only while mHeld is
// declared before mBytes.
PsFile::PsFile(const QByteArray &bytes)
    : mHeld(bytes)
    , mBytes{reinterpret_cast<const uint8_t *>(mHeld.constData()), size_t(mHeld.size())}
    , mOpen(true)
{
    init();
}

// A null file leaves the object closed, with no header parsed.
PsFile::PsFile(std::shared_ptr<const FileBytes> bytes)
    : mFile(std::move(bytes))
    , mBytes(mFile ? ByteSpan{mFile->data(), mFile->size()} : ByteSpan{})
    , mOpen(mFile != nullptr)
{
    if (mOpen)
        init();
    else
        mSignature = QStringLiteral("8BPS");
}

PsFile::~PsFile() { close(); }

// Releases the bytes and every buffer. Because mOpen becomes false, every readAt fails from then
// on. This runs from the destructor and after a failed parse, so it may run more than once.
void PsFile::close()
{
    mOpen = false;
    mFile.reset();
    mHeld.clear();
    mBytes = {};
    mPalette = {};
    mRowTable = {};
    mData = {};
    mDataSize = 0;
}

bool PsFile::fail(const char *message)
{
    mLastError = QString::fromLatin1(message);
    return false;
}

bool PsFile::readAt(uint64_t offset, uint8_t *into, uint64_t bytes)
{
    // The check compares bytes with size minus offset, so offset plus bytes cannot overflow. For
    // example, in a 100-byte file a read of 20 bytes at offset 90 fails, because 20 > 10.
    if (!mOpen || offset > mFileSize || bytes > mFileSize - offset)
        return false;
    // A file whose picture holds no bytes reads into an empty buffer, which may have no
    // address at all.
    if (bytes != 0)
        std::memcpy(into, mBytes.data + offset, size_t(bytes));
    return true;
}

// This is the number of bytes in one channel row, rounded down. Width 10 at depth 1 gives 1, and
// width 7 at depth 1 gives 0.
uint64_t PsFile::rowBytes() const { return uint64_t(mWidth) * mDepth / 8; }

void PsFile::init()
{
    mSignature = QStringLiteral("8BPS");
    mLastError.clear();
    mFileSize = mBytes.size;
    // The parse runs in a lambda that is called at once, so each failed check can return fail(),
    // which sets the message and yields false.
    mValid = [this] {
        uint8_t h[kPsdHeaderSize];
        PsdHeader header;
        if (!readAt(0, h, kPsdHeaderSize) || !readPsdHeader(ByteSpan{h, kPsdHeaderSize}, header))
            return fail(kNotPhotoshop);
        mVersion = header.version;
        if (mVersion != 1)
            return fail(kBadVersion);
        mChannels = header.channels;
        mHeight = header.height;
        mWidth = header.width;
        mDepth = header.depth;
        mColourMode = header.mode;
        // Larger sizes are refused so that they fit the int widths and heights handed out by
        // createRgbFromPsdFile and getPsdFileDims.
        if (mHeight > uint32_t(INT32_MAX) || mWidth > uint32_t(INT32_MAX))
            return fail(kNotPhotoshop);

        // Each section is a length and that many bytes; all of them must lie in the file.
        uint8_t n[4];
        uint64_t at = kPsdHeaderSize;
        // Reads the 4-byte length at the position at, records where the section starts just past
        // it and moves at to the section's end. It gives false when the length field or the
        // section runs past the file; at is 64-bit, so adding the length cannot wrap.
        auto section = [&](uint64_t &offset, uint32_t &length) {
            if (!readAt(at, n, 4))
                return false;
            length = memCopyBigEndianLong(n);
            offset = at + 4;
            at = offset + length;
            return at <= mFileSize;
        };
        if (!section(mColourModeDataOffset, mColourModeDataLength)
            || !section(mImageResourcesOffset, mImageResourcesLength)
            || !section(mLayerMaskOffset, mLayerMaskLength))
            return fail(kNotPhotoshop);
        // The three sections are followed by the image data: a 2-byte compression code, then the
        // channel data.
        mImageDataOffset = at;
        if (!readAt(mImageDataOffset, n, 2))
            return fail(kNotPhotoshop);
        mCompression = memCopyBigEndianWord(n);

        // Only an indexed image with a full 768-byte colour table keeps a palette, laid out as 256
        // red bytes, then 256 green, then 256 blue.
        if (mColourMode == Indexed && mColourModeDataLength == 768) {
            mPalette.resize(768);
            if (!readAt(mColourModeDataOffset, mPalette.data(), 768))
                return fail(kNotPhotoshop);
        }
        return true;
    }();
    if (!mValid)
        close();
}

uint32_t PsFile::rgbFromIndex(int index) const
{
    const auto rgb = rgbTrippleFromIndex(index);
    // Red goes in the low byte, green in the next and blue above them. A missing entry also gives
    // 0, the same value as black.
    return rgb ? uint32_t((*rgb)[0]) | (uint32_t((*rgb)[1]) << 8) | (uint32_t((*rgb)[2]) << 16) : 0;
}

std::optional<std::array<uint8_t, 3>> PsFile::rgbTrippleFromIndex(int index) const
{
    if (mColourMode != Indexed || mPalette.size() != 768 || index < 0 || index > 255)
        return std::nullopt;
    return std::array<uint8_t, 3>{mPalette[size_t(index)], mPalette[256 + size_t(index)],
                                  mPalette[512 + size_t(index)]};
}

bool PsFile::createRefTable()
{
    if (!mValid || !mOpen)
        return fail(kNotPhotoshop);
    if (mCompression != Raw && mCompression != Rle)
        return fail(kBadCompression);
    // There is one entry per channel row, stored channel by channel: 3 channels of 100 rows give
    // 300 entries.
    const uint64_t rows = uint64_t(mChannels) * mHeight;
    const uint64_t rowLength = rowBytes();
    if (rows == 0 || mWidth == 0)
        return fail(kNotPhotoshop);
    // A 1-bit row narrower than a byte has no whole bytes to read; the table stays empty
    // and the conversion refuses the depth, without a message, as for any 1-bit file.
    if (rowLength == 0)
        return true;
    // Skips the 2-byte compression code.
    uint64_t dataOffset = mImageDataOffset + 2;
    try {
        if (mCompression == Rle) {
            // The byte counts, then the coded rows back to back.
            if (rows * 2 > mFileSize - std::min(mFileSize, dataOffset))
                return fail(kPsdShortRead);
            std::vector<uint8_t> counts(size_t(rows * 2));
            if (!readAt(dataOffset, counts.data(), rows * 2))
                return fail(kPsdShortRead);
            mRowTable.resize(size_t(rows));
            uint64_t offset = 0;
            // Offsets count from the start of mData, which holds the coded rows back to back.
            // Lengths of 10 and 12 give offsets 0 and 10 and a data size of 22.
            for (uint64_t k = 0; k < rows; ++k) {
                const uint64_t count = memCopyBigEndianWord(&counts[size_t(k * 2)]);
                mRowTable[size_t(k)] = {offset, count};
                offset += count;
            }
            mDataSize = offset;
            dataOffset += rows * 2;
        } else {
            // The comparison uses division, so rows times rowLength cannot overflow before it is
            // checked.
            if (rows > (mFileSize - std::min(mFileSize, dataOffset)) / rowLength)
                return fail(kPsdShortRead);
            mRowTable.resize(size_t(rows));
            for (uint64_t k = 0; k < rows; ++k)
                mRowTable[size_t(k)] = {k * rowLength, rowLength};
            mDataSize = rows * rowLength;
        }
        // For RLE, this is where the summed row lengths must fit in what is left of the file.
        if (mDataSize > mFileSize - std::min(mFileSize, dataOffset))
            return fail(kPsdShortRead);
        mData.resize(size_t(mDataSize));
    } catch (const std::bad_alloc &) {
        mRowTable = {};
        return fail(kNoMemory);
    }
    if (!readAt(dataOffset, mData.data(), mDataSize))
        return fail(kPsdShortRead);
    return true;
}

// Expands one PackBits-coded row into exactly rowBytes() bytes. A run that overflows the row or
// reads past the coded bytes gives an empty vector. For example, the header byte 254 followed by 7
// gives three 7s, since 257 - 254 = 3.
std::vector<uint8_t> PsFile::uncompressRle(const uint8_t *coded, size_t codedBytes) const
{
    const size_t length = size_t(rowBytes());
    std::vector<uint8_t> row(length, 0);
    size_t produced = 0, pos = 0;
    // Coded bytes left over once the row is full are ignored.
    while (produced < length) {
        if (pos >= codedBytes)
            return {};
        const unsigned n = coded[pos];
        if (n < 128) { // n + 1 literal bytes (n = 0: one)
            const size_t count = n + 1;
            if (pos + 1 + count > codedBytes || produced + count > length)
                return {};
            std::copy_n(coded + pos + 1, count, row.begin() + ptrdiff_t(produced));
            produced += count;
            pos += count + 1;
        } else { // the next byte 257 - n times
            const size_t count = 257 - n;
            if (pos + 2 > codedBytes || produced + count > length)
                return {};
            std::fill_n(row.begin() + ptrdiff_t(produced), count, coded[pos + 1]);
            produced += count;
            pos += 2;
        }
    }
    return row;
}

std::vector<uint8_t> PsFile::getRowData(int row, int channel)
{
    // row and channel are both 1-based.
    if (row < 1 || channel < 1 || uint32_t(row) > mHeight || channel > mChannels)
        return {};
    // Rows are stored channel by channel, so row 2 of channel 3 in a 100-row image is entry (3 -
    // 1) * 100 + (2 - 1) = 201.
    const uint64_t k = uint64_t(channel - 1) * mHeight + uint64_t(row - 1);
    // An empty table, as made for 1-bit rows narrower than a byte, ends here with no row.
    if (k >= mRowTable.size())
        return {};
    const RowRef ref = mRowTable[size_t(k)];
    const uint8_t *bytes = mData.data() + ref.offset;
    if (mCompression == Raw)
        return std::vector<uint8_t>(bytes, bytes + ref.bytes);
    std::vector<uint8_t> decoded = uncompressRle(bytes, size_t(ref.bytes));
    if (decoded.empty())
        fail(kBadRle);
    return decoded;
}

RgbImage PsFile::createRgb()
{
    if (!createRefTable())
        return RgbImage();
    // Which modes convert, and how many planes each needs.
    int planes = 0;
    bool depthOk = mDepth == 8 || mDepth == 16;
    switch (mColourMode) {
    case Greyscale:
    case Duotone:
        planes = 1;
        break;
    case Indexed:
        planes = 1;
        depthOk = mDepth == 8 && mPalette.size() == 768;
        break;
    case Rgb:
        planes = 3;
        break;
    case Cmyk:
        planes = 4;
        break;
    default:
        return RgbImage();
    }
    // A file with fewer channels than its mode needs is refused. Extra channels are ignored,
    // because only the first planes are read.
    if (!depthOk || mChannels < planes)
        return RgbImage();
    if (!pixelCountAllowed(mWidth, mHeight)) {
        fail(kNoMemory);
        return RgbImage();
    }
    // Coded data cannot grow past kMaxRleGrowth times its size: refuse a header that claims
    // more rows than the data can fill, before the result is allocated.
    if (mCompression == Rle && rowBytes() * mHeight * uint64_t(planes) > mDataSize * kMaxRleGrowth) {
        fail(kBadRle);
        return RgbImage();
    }
    RgbImage img = RgbImage::create(mWidth, mHeight);
    if (img.isNull()) {
        fail(kNoMemory);
        return img;
    }
    try {
        if (!convertRows(img, planes))
            return RgbImage();
    } catch (const std::bad_alloc &) {
        // A failed allocation during conversion is recorded as a refused memory request, and the
        // result is an empty image.
        noteMemoryRefused();
        fail(kNoMemory);
        return RgbImage();
    }
    return img;
}

bool PsFile::convertRows(RgbImage &img, int planes)
{
    // step is the number of bytes in one sample, 1 at depth 8 and 2 at depth 16, so sample x
    // starts at byte x * step.
    const size_t step = mDepth / 8; // a 16-bit sample contributes its first, most significant byte
    // One row per plane, refilled for each image row.
    std::vector<uint8_t> rows[4];
    for (int y = 0; y < img.height(); ++y) {
        // Checked once per image row, so a cancelled decode stops within one row and yields no
        // image.
        if (workCancelled())
            return false;
        for (int c = 0; c < planes; ++c) {
            allocationCheckpoint();
            rows[c] = getRowData(y + 1, c + 1);
            // A row shorter than rowBytes(), such as a failed RLE expansion, ends the conversion
            // with no image.
            if (rows[c].size() < size_t(rowBytes()))
                return false;
        }
        uint8_t *out = img.row(y);
        for (size_t x = 0; x < mWidth; ++x, out += 3) {
            const size_t i = x * step;
            switch (mColourMode) {
            case Indexed: {
                // Indexed images are only converted at depth 8, so v runs from 0 to 255 and stays
                // within the 768-byte palette.
                const uint8_t v = rows[0][i];
                out[0] = mPalette[v];
                out[1] = mPalette[256 + size_t(v)];
                out[2] = mPalette[512 + size_t(v)];
                break;
            }
            case Rgb:
                out[0] = rows[0][i];
                out[1] = rows[1][i];
                out[2] = rows[2][i];
                break;
            case Cmyk: {
                // Photoshop stores every ink inverted (255 is no ink, 0 full ink), so on the
                // stored samples R = C * K / 255, and alike for G with M, B with Y.
                const unsigned k = rows[3][i];
                // Stored C 255 with K 128 gives a red of 128, and K 0 gives black whatever the
                // other inks.
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] = uint8_t(rows[ch][i] * k / 255u);
                break;
            }
            default:
                // Greyscale and Duotone copy their single plane into all three colours.
                out[0] = out[1] = out[2] = rows[0][i];
            }
        }
    }
    return true;
}

// The size is read before conversion, so width and height are set even when the conversion fails.
// errorText may stay empty with a null image when a mode or depth is refused without a message.
RgbImage createRgbFromPsdFile(std::shared_ptr<const FileBytes> file, int &width, int &height, QString &errorText)
{
    errorText.clear();
    PsFile ps(std::move(file));
    if (!ps.isValid()) {
        errorText = ps.lastErrorMessage();
        return RgbImage();
    }
    width = ps.imageWidth();
    height = ps.imageHeight();
    RgbImage img = ps.createRgb();
    if (img.isNull())
        errorText = ps.lastErrorMessage();
    ps.close();
    return img;
}

void getPsdFileDims(std::shared_ptr<const FileBytes> file, int &width, int &height, QString &errorText)
{
    errorText.clear();
    PsFile ps(std::move(file));
    // An invalid file leaves width and height as the caller passed them.
    if (!ps.isValid()) {
        errorText = ps.lastErrorMessage();
        return;
    }
    width = ps.imageWidth();
    height = ps.imageHeight();
    ps.close();
}

} // namespace gb
