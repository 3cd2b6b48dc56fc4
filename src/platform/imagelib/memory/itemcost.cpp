#include "platform/imagelib/memory/itemcost.h"

#include "platform/imagelib/memory/largememory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace gb {

namespace {

// How the bytes a JPEG encoder writes grow with its quality, relative to quality 90, for
// photos encoded with libjpeg's standard tables scaled to that quality and 4:2:0 chroma (the
// median over the photos of the benchmarks, at each of these qualities, straight between).
double jpegBytesAtQuality(int quality)
{
    static constexpr struct { int quality; double bytes; } kCurve[] = {
        {1, 0.1}, {10, 0.15}, {25, 0.25}, {50, 0.39}, {70, 0.59}, {80, 0.73},
        {85, 0.84}, {90, 1.0}, {95, 1.39}, {98, 1.85}, {100, 2.84},
    };
    quality = std::clamp(quality, 1, 100);
    for (size_t k = 1; k < std::size(kCurve); ++k)
        if (quality <= kCurve[k].quality)
            return kCurve[k - 1].bytes + (kCurve[k].bytes - kCurve[k - 1].bytes) * (quality - kCurve[k - 1].quality)
                / (kCurve[k].quality - kCurve[k - 1].quality);
    return kCurve[std::size(kCurve) - 1].bytes;
}

// The most a JPEG takes a pixel at a quality, a little over what photos take: 0.6 bytes at
// quality 90, the curve's share of that at the others (the grainiest of the benchmarks'
// photos take 0.4 at 90, a scanned page of text 0.46). It caps the guide, which a file's
// metadata can swell (a large thumbnail on a small picture), and stands in for it where there
// is none. A picture far noisier than a photo can take more.
double jpegBytesPerPixelBound(int quality)
{
    return 0.6 * jpegBytesAtQuality(quality);
}

// How much more detail a pixel of a picture of width x height made from the source holds than
// a pixel of the source: shrunk, the square root of how much it shrinks (up to 4 times);
// sharpened or filtered, twice as much.
double detailGained(const ItemCost::Source &s, int64_t width, int64_t height, bool sharpened)
{
    const double source = double(s.fullWidth) * double(s.fullHeight);
    return std::clamp(std::sqrt(source / (double(width) * double(height))), 1.0, 4.0) * (sharpened ? 2 : 1);
}

// What a pixel of a picture of width x height made from the source takes in the output, as
// the source's file suggests, for the encoders that pack by detail (0 when the source gives
// nothing to go by). A quarter is added for the pictures that take more than the guide says,
// and 0.02 bytes a pixel for the smooth ones whose headers are most of their bytes.
//   JPEG output: a JPEG source takes about what its file takes, moved from its quality to the
//   output's (jpegBytesAtQuality()). A file packed without loss tells little: a page of text
//   takes several times its PNG as a JPEG.
//   PNG output: from a JPEG, three to seven times what it takes as a JPEG of quality 90 (6.5
//   are counted); from a file packed without loss, what that file takes, its bits a pixel
//   brought to the output's 24 (a picture of 256 colours or greys takes up to three times
//   its indices once written as colours).
double guidedBytesPerPixel(const ItemCost::Source &s, const ItemCost::Output &out, int64_t width, int64_t height,
                           bool sharpened)
{
    if (s.fileSize == 0 || s.fullWidth <= 0 || s.fullHeight <= 0)
        return 0;
    const double perPixel = 1.25 * detailGained(s, width, height, sharpened) * double(s.fileSize)
        / (double(s.fullWidth) * double(s.fullHeight));
    const bool jpeg = s.reader == ItemCost::Source::Jpeg && s.quality > 0;
    switch (out.format) {
    case ItemCost::Format::Jpeg:
        if (!jpeg)
            return 0;
        return perPixel * jpegBytesAtQuality(out.quality) / jpegBytesAtQuality(s.quality) + 0.02;
    case ItemCost::Format::Png:
        if (jpeg)
            return 6.5 * (perPixel * jpegBytesAtQuality(90) / jpegBytesAtQuality(s.quality) + 0.02);
        if (s.lossless)
            return perPixel * 24 / std::clamp(s.bits, 8, 24) + 0.02;
        return 0;
    default:
        return 0;
    }
}

// What the encoder holds beside the picture of width x height while it writes, its output
// included; `encoded` is set to the bytes of the output. guided is what the source says a
// pixel takes in the output (guidedBytesPerPixel(), 0 for nothing to go by).
//   JPEG: the output, which grows in place to its length (writeJpeg()), or by copying, half
//   as much again for a moment, while it is small enough to come from the heap (up to 32 MB,
//   where glibc maps none); the coefficients of the whole picture when it is progressive
//   (4:2:0, six blocks of 128 bytes a 16 x 16 MCU); a few rows of samples.
//   PNG: the output, at most the raw rows (a filter byte each) and the framing of deflate's
//   blocks and of the chunks.
//   TIFF and GIF: the picture quantised to 256 colours (a byte a pixel), and the quantiser's
//   histogram (2^18 bins of 32 bytes, 8 MB) with the cells of the bins a photo fills (a few
//   tens of thousands; 2 MB are counted, with their vector's growth), then the output:
//   uncompressed, a byte a pixel (three for a 24-bit TIFF); LZW, at most one and a half.
//   BMP and Targa: the rows as they are. PCX: run-length coded planes, at most twice the rows.
size_t encoderMemory(const ItemCost::Output &o, int64_t width, int64_t height, double guided, size_t &encoded)
{
    using Format = ItemCost::Format;
    const double pixels = double(width) * double(height);
    const size_t raw = size_t(pixels * 3) + size_t(height) * 4 + 4096;
    constexpr size_t kQuantiser = size_t(10) << 20;
    switch (o.format) {
    case Format::Jpeg: {
        const double bound = jpegBytesPerPixelBound(o.quality);
        encoded = size_t(pixels * (guided > 0 ? std::min(guided, bound) : bound)) + 4096;
        const size_t mcusW = size_t((width + 15) / 16), mcusH = size_t((height + 15) / 16);
        return encoded + std::min(encoded / 2, size_t(16) << 20)
            + (o.progressive ? largeFootprint(mcusW * mcusH * 6 * 128) : 0) + size_t(width) * 16 * 3 * 4;
    }
    case Format::Png:
        encoded = raw + raw / 256;
        if (guided > 0)
            encoded = std::min(encoded, size_t(pixels * guided) + 65536);
        return encoded;
    case Format::Tiff:
        if (!o.eightBit) {
            encoded = raw;
            return encoded;
        }
        [[fallthrough]];
    case Format::Gif: {
        const size_t indices = size_t(pixels);
        encoded = o.format == Format::Gif ? indices + indices / 2 + 4096 : indices + 4096;
        return indices + std::max(kQuantiser, encoded);
    }
    case Format::Pcx:
        encoded = 2 * raw;
        return encoded;
    case Format::Bmp:
    case Format::Targa:
        break;
    }
    encoded = raw;
    return encoded;
}

// The largest component's coefficients of a progressive JPEG.
size_t largestCoefficients(const ItemCost::JpegDecode &d)
{
    size_t most = 0;
    for (const size_t c : d.coefficients)
        most = std::max(most, largeFootprint(c));
    return most;
}

// libjpeg's rows of samples on their way to the output: two MCU rows of every component, as
// decoded and as upsampled, about 50 bytes a pixel of the stored width (96 are counted); and
// its tables and state.
size_t jpegRows(const ItemCost::JpegDecode &d)
{
    return size_t(d.storedWidth) * 96 + (size_t(64) << 10);
}

} // namespace

ItemCost::ItemCost(const Source &source)
    : mSource(source)
{
}

size_t ItemCost::jpegCoefficients(const JpegDecode &d)
{
    size_t bytes = 0;
    for (const size_t c : d.coefficients)
        bytes += largeFootprint(c);
    return bytes;
}

size_t ItemCost::jpegDecodeRoom(const JpegDecode &d)
{
    return pictureFootprint(d.width, d.height) + jpegCoefficients(d) + largeFootprint(d.fileSize) + jpegRows(d);
}

size_t ItemCost::jpegSplitRoom(const JpegDecode &d, bool together)
{
    // The picture is made once the parts are decoded and their coefficients gone.
    const size_t coefficients = together ? jpegCoefficients(d) : largestCoefficients(d);
    return largeFootprint(d.fileSize) + jpegRows(d) + d.scans + largeFootprint(d.planes)
        + std::max(coefficients, pictureFootprint(d.width, d.height));
}

size_t ItemCost::decode() const
{
    const Source &s = mSource;
    switch (s.reader) {
    case Source::Jpeg: {
        const size_t reserved = s.jpeg.split ? jpegSplitRoom(s.jpeg, false) : jpegDecodeRoom(s.jpeg);
        // Turned upright once the decode has let go of all but its picture and the file.
        return std::max(reserved,
                        largeFootprint(s.fileSize) + pictureFootprint(s.width, s.height) * (s.turned ? 2 : 1));
    }
    case Source::WholeFile:
        return largeFootprint(s.fileSize) + s.readerPeak;
    case Source::None:
        break;
    }
    return 0;
}

size_t ItemCost::fitted(int boxW, int boxH) const
{
    if (!known())
        return 0;
    const size_t picture = pictureFootprint(mSource.width, mSource.height);
    const size_t fitted = boxW > 0 && boxH > 0 ? pictureFootprint(boxW, boxH) : picture;
    return std::max(decode(), largeFootprint(mSource.fileSize) + picture + fitted);
}

ItemCost::Made ItemCost::scripted(const Script &script) const
{
    Made made;
    int64_t w = mSource.width, h = mSource.height;
    size_t picture = pictureFootprint(w, h);
    made.peak = picture;
    bool sharpened = false;
    for (const Step &step : script.steps) {
        sharpened = sharpened || step.sharpens;
        w = step.width;
        h = step.height;
        if (!step.newPicture)
            continue;
        const size_t next = pictureFootprint(w, h);
        made.peak = std::max(made.peak, picture + next);
        picture = next;
    }
    const Output &out = script.output;
    const double guided = guidedBytesPerPixel(mSource, out, w, h, sharpened);
    made.peak = std::max(made.peak, picture + encoderMemory(out, w, h, guided, made.result));
    return made;
}

ItemCost::Made ItemCost::made(const Script &script) const
{
    if (!known())
        return {};
    Made made = scripted(script);
    made.peak = std::max(made.peak, decode());
    return made;
}

size_t ItemCost::withPreview(size_t rest, int boxW, int boxH) const
{
    return std::max(fitted(boxW, boxH), rest + pictureFootprint(boxW, boxH));
}

size_t ItemCost::madeTwice(const Script &first, bool firstReadsInPlace, const Script &second) const
{
    if (!known())
        return 0;
    const Made one = scripted(first), two = scripted(second);
    const size_t copy = firstReadsInPlace ? 0 : pictureFootprint(mSource.width, mSource.height);
    return std::max({decode(), copy + one.peak, one.result + two.peak});
}

} // namespace gb
