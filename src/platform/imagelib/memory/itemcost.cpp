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

// What a JPEG takes a pixel at a quality, for a picture whose source says nothing of its
// detail: 0.4 bytes at quality 90, the curve's share of that at the others (the grainiest of
// the benchmarks' photos take 0.3 at 90 at the median, a scanned page of text 0.46). Half as
// much again caps what a source's file suggests, which its metadata can swell (a large
// thumbnail on a small picture). A picture far noisier than a photo can take more.
double jpegBytesPerPixel(int quality)
{
    return 0.4 * jpegBytesAtQuality(quality);
}

double jpegBytesPerPixelBound(int quality)
{
    return 1.5 * jpegBytesPerPixel(quality);
}

// How much more detail a pixel of a picture of width x height made from the source holds than
// a pixel of the source: shrunk, the square root of how much it shrinks (up to 4 times);
// sharpened or filtered, twice as much.
double detailGained(const ItemCost::Source &s, int64_t width, int64_t height, bool sharpened)
{
    const double source = double(s.fullWidth) * double(s.fullHeight);
    return std::clamp(std::sqrt(source / (double(width) * double(height))), 1.0, 4.0) * (sharpened ? 2 : 1);
}

// What the source's file says of the detail of its picture, in bytes a pixel of the whole
// image (0 where it says nothing): as a JPEG of quality 90, and packed without loss as 24-bit
// colour.
//   A JPEG takes what its file takes, moved from its quality to 90 (jpegBytesAtQuality()).
//   A file packed without loss takes its own bytes, its bits a pixel brought to 24 (a picture
//   of 256 colours or greys takes up to three times its indices once written as colours). A
//   photo's takes five to ten times its JPEG of quality 90 (the benchmarks' photos 5.6 to 7.6;
//   five are counted). Text, line art and flat colour pack under 0.3 bytes a pixel, and take
//   several times that as a JPEG, as much as a JPEG is counted to take.
struct Detail
{
    double jpeg90 = 0;
    double packed = 0;
};

Detail detailOf(const ItemCost::Source &s)
{
    Detail d;
    if (s.fileSize == 0 || s.fullWidth <= 0 || s.fullHeight <= 0)
        return d;
    const double perPixel = double(s.fileSize) / (double(s.fullWidth) * double(s.fullHeight));
    if (s.reader == ItemCost::Source::Jpeg && s.quality > 0) {
        d.jpeg90 = perPixel * jpegBytesAtQuality(90) / jpegBytesAtQuality(s.quality);
    } else if (s.lossless) {
        d.packed = perPixel * 24 / std::clamp(s.bits, 8, 24);
        if (d.packed >= 0.3)
            d.jpeg90 = d.packed / 5;
    }
    return d;
}

// What a pixel of a picture of width x height made from the source takes in the output, for
// the encoders that pack by detail: the source's detail (detailOf()) as much more as the
// picture gains (detailGained()), with a quarter added for the pictures that take more than
// their source suggests and 0.02 bytes a pixel for the smooth ones whose headers are most of
// their bytes. 0 when the source says nothing.
//   JPEG: what the source takes as a JPEG, moved from quality 90 to the output's.
//   PNG: from a file packed without loss, what it takes packed (no quarter added: the
//   encoder is much the same); from a JPEG, three to seven times what it takes as a JPEG of
//   quality 90 (6.5 are counted).
//   GIF: LZW of the picture's 256 colours, four fifths of what it takes packed, or four times
//   what it takes as a JPEG of quality 90 (the benchmarks' photos 1.8 to 4).
double guidedBytesPerPixel(const ItemCost::Source &s, const ItemCost::Output &out, int64_t width, int64_t height,
                           bool sharpened)
{
    const Detail d = detailOf(s);
    const double gained = detailGained(s, width, height, sharpened);
    const double asJpeg90 = d.jpeg90 > 0 ? 1.25 * gained * d.jpeg90 + 0.02 : 0;
    switch (out.format) {
    case ItemCost::Format::Jpeg:
        if (d.packed > 0 && d.jpeg90 == 0)
            return jpegBytesPerPixelBound(out.quality);
        return asJpeg90 * jpegBytesAtQuality(out.quality) / jpegBytesAtQuality(90);
    case ItemCost::Format::Png:
        return d.packed > 0 ? gained * d.packed + 0.02 : 6.5 * asJpeg90;
    case ItemCost::Format::Gif:
        return d.packed > 0 ? 0.8 * gained * d.packed + 0.02 : 4 * asJpeg90;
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
//   histogram (2^18 bins of 32 bytes, 8 MB) with the cells of the bins the picture fills (24
//   bytes each: a photo fills 15 to 100 thousand; 3 MB are counted), then the output:
//   uncompressed, a byte a pixel (three for a 24-bit TIFF); LZW, at most one and a half.
//   BMP and Targa: the rows as they are. PCX: run-length coded planes, at most twice the rows.
size_t encoderMemory(const ItemCost::Output &o, int64_t width, int64_t height, double guided, size_t &encoded)
{
    using Format = ItemCost::Format;
    const double pixels = double(width) * double(height);
    const size_t raw = size_t(pixels * 3) + size_t(height) * 4 + 4096;
    constexpr size_t kQuantiser = size_t(11) << 20;
    switch (o.format) {
    case Format::Jpeg: {
        const double perPixel = guided > 0 ? std::min(guided, jpegBytesPerPixelBound(o.quality))
                                           : jpegBytesPerPixel(o.quality);
        encoded = size_t(pixels * perPixel) + 4096;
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
        const double lzw = guided > 0 ? std::min(guided, 1.5) : 1.5;
        encoded = o.format == Format::Gif ? size_t(pixels * lzw) + 4096 : indices + 4096;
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

size_t ItemCost::jpegSplitBeside(const JpegDecode &d)
{
    return d.scans;
}

size_t ItemCost::fileBytes() const
{
    return mResidentOnly && imageFileMapped(mSource.fileSize) ? 0 : largeFootprint(mSource.fileSize);
}

size_t ItemCost::decode() const
{
    const Source &s = mSource;
    switch (s.reader) {
    case Source::Jpeg: {
        // The split needs no more than its parts one at a time: it runs them side by side only
        // on idle workers, with room the budget can spare at once, which it gives back as it
        // ends (a run on every core holds the least).
        const size_t reserved = (s.jpeg.split ? jpegSplitRoom(s.jpeg, false) : jpegDecodeRoom(s.jpeg))
            - (largeFootprint(s.fileSize) - fileBytes());
        // Turned upright once the decode has let go of all but its picture and the file.
        return std::max(reserved, fileBytes() + pictureFootprint(s.width, s.height) * (s.turned ? 2 : 1));
    }
    case Source::WholeFile:
        return fileBytes() + s.readerPeak;
    case Source::None:
        break;
    }
    return 0;
}

size_t ItemCost::fitted(int boxW, int boxH) const
{
    if (!known())
        return 0;
    // The copy the picture is averaged down to, the whole image fitted into the box as
    // calcNewDims() fits it; none when the box is 0 (the whole picture is kept) or when the
    // picture decoded is the whole image and fits already (it comes back as decoded).
    const Source &s = mSource;
    const bool whole = s.width == s.fullWidth && s.height == s.fullHeight;
    if (boxW <= 0 || boxH <= 0 || (whole && s.fullWidth <= boxW && s.fullHeight <= boxH))
        return decode();
    const double f = std::min({double(boxW) / s.fullWidth, double(boxH) / s.fullHeight, 1.0});
    const size_t fitted = pictureFootprint(std::max<int64_t>(1, std::llround(s.fullWidth * f)),
                                           std::max<int64_t>(1, std::llround(s.fullHeight * f)));
    return std::max(decode(), fileBytes() + pictureFootprint(s.width, s.height) + fitted);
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
        made.peak = std::max(made.peak, picture + counted(step.reads));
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

size_t ItemCost::withPreview(const MemoryCost &rest, int boxW, int boxH) const
{
    return std::max(fitted(boxW, boxH), counted(rest) + pictureFootprint(boxW, boxH));
}

size_t ItemCost::madeTwice(const Script &first, bool firstReadsInPlace, const Script &second) const
{
    if (!known())
        return 0;
    const Made one = scripted(first), two = scripted(second);
    const size_t copy = firstReadsInPlace ? 0 : pictureFootprint(mSource.width, mSource.height);
    return std::max({decode(), copy + one.peak, one.result + two.peak});
}

MemoryCost recountable(std::function<MemoryCost()> count)
{
    MemoryCost cost = count();
    cost.recount = std::make_shared<const std::function<MemoryCost()>>(std::move(count));
    return cost;
}

} // namespace gb
