// What a batch run's item holds at its most, for the decode budget: Be::scriptCost() and
// Be::outputMemory().

#include "actions/resizeimagebe.h"
#include "actions/rotateimagebe.h"
#include "batch/batchaction.h"
#include "batch/be.h"
#include "batch/sourceloader.h"
#include "image/imagetypes.h"
#include "platform/imagelib/memory/largememory.h"

#include <algorithm>
#include <cmath>

namespace gb {

namespace {

// The size a command gives a picture of width x height (the whole image's fullWidth x
// fullHeight for a Resize done while loading), and whether it makes a new picture beside
// the old one.
bool commandOutput(const BatchCommand &c, int64_t &width, int64_t &height, int fullWidth, int fullHeight)
{
    switch (c.id()) {
    case ActionResize: {
        const QSize size = calcResizeDims(c.intAt(3), fullWidth, fullHeight, c.intAt(4), c.intAt(5), c.intAt(6));
        if (!size.isEmpty()) {
            width = size.width();
            height = size.height();
        }
        return true;
    }
    case ActionRotate: {
        // The bounding box of the turned picture, as the rotation makes it.
        const double a = c.numberAt(3) / 180 * piValue;
        const double cs = std::fabs(std::cos(a)), sn = std::fabs(std::sin(a));
        const int64_t w = std::max<int64_t>(1, std::llround(double(width) * cs + double(height) * sn));
        const int64_t h = std::max<int64_t>(1, std::llround(double(width) * sn + double(height) * cs));
        width = w;
        height = h;
        return true;
    }
    case ActionAddBorder:
        width += std::max(0, c.intAt(4)) + std::max(0, c.intAt(5));
        height += std::max(0, c.intAt(3)) + std::max(0, c.intAt(6));
        return true;
    case ActionBlur:
    case ActionSharpen:
    case ActionMedianCut:
    case ActionApplyFilter:
    case ActionApplyConvolutionFilter:
    // The overlaid picture is loaded beside the image; it is counted as large as the image.
    case ActionOverlayImage:
    // The colour reduction holds its own copy while it maps the colours.
    case ActionChangeColorDepth:
        return true;
    default:
        return false;
    }
}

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

// The bytes a picture of width x height made from the source takes in the output, from
// the source's own bytes a pixel as a JPEG (loaded.jpegBytes over the whole image) moved from
// its quality to the output's (jpegBytesAtQuality()): encoded again, a photo takes about
// what its file takes at its quality; shrunk, it takes more a pixel (the square root of how
// much it shrinks, up to 4 times); sharpened or filtered, up to twice as much. A quarter is
// added for the photos that take more than the curve says, and 0.02 bytes a pixel for the
// smooth ones whose headers and DC values are most of their bytes. 0 when the source gives
// nothing to go by.
double guidedBytesPerPixel(const SourceCost &loaded, int64_t width, int64_t height, int quality, bool sharpened)
{
    if (loaded.jpegBytes == 0 || loaded.jpegQuality <= 0 || loaded.fullWidth <= 0 || loaded.fullHeight <= 0)
        return 0;
    const double source = double(loaded.fullWidth) * double(loaded.fullHeight);
    const double perPixel = double(loaded.jpegBytes) / source;
    const double shrunk = std::clamp(std::sqrt(source / (double(width) * double(height))), 1.0, 4.0);
    return 1.25 * perPixel * jpegBytesAtQuality(quality) / jpegBytesAtQuality(loaded.jpegQuality) * shrunk
        * (sharpened ? 2 : 1)
        + 0.02;
}

// The most a JPEG takes a pixel at a quality, a little over what photos take: from 0.4 bytes
// at low qualities to two bytes at 98 and over. It caps the guide, which a file's metadata
// can swell (a large thumbnail on a small picture), and stands in for it where there is none.
// A picture far noisier than a photo can take more.
double jpegBytesPerPixelBound(int quality)
{
    return quality >= 98 ? 2.0 : quality >= 93 ? 1.3 : quality >= 86 ? 0.9 : quality >= 76 ? 0.6 : 0.4;
}

// What the encoder for the output type holds beside the picture of width x height while it
// writes, its output included; `encoded` is set to the bytes of the output.
//   JPEG: the output, which grows in place to its length (writeJpeg()), or by copying, half
//   as much again for a moment, while it is small enough to come from the heap (up to 32 MB,
//   where glibc maps none); the coefficients of the whole picture when it is progressive
//   (4:2:0, six blocks of 128 bytes a 16 x 16 MCU); a few rows of samples.
//   PNG: the output, at most the raw rows (a filter byte each) and the framing of deflate's
//   blocks and of the chunks; a photo takes three to seven times what its JPEG takes at
//   quality 90 (`guided` is for quality 90 then).
//   TIFF and GIF: the picture quantised to 256 colours (a byte a pixel, and the quantiser's
//   histogram and cells, 14 MB) and the output: uncompressed, a byte a pixel (three for a
//   24-bit TIFF); LZW, at most one and a half.
//   BMP and Targa: the rows as they are. PCX: run-length coded planes, at most twice the rows.
size_t encoderMemory(int type, int64_t width, int64_t height, int quality, bool progressive, bool eightBit,
                     double guided, size_t &encoded)
{
    const double pixels = double(width) * double(height);
    const size_t raw = size_t(pixels * 3) + size_t(height) * 4 + 4096;
    constexpr size_t kQuantiser = size_t(14) << 20;
    switch (type) {
    case ImageTypeJpg: {
        const double bound = jpegBytesPerPixelBound(quality);
        encoded = size_t(pixels * (guided > 0 ? std::min(guided, bound) : bound)) + 4096;
        const size_t mcusW = size_t((width + 15) / 16), mcusH = size_t((height + 15) / 16);
        return encoded + std::min(encoded / 2, size_t(16) << 20) + (progressive ? largeFootprint(mcusW * mcusH * 6 * 128) : 0)
            + size_t(width) * 16 * 3 * 4;
    }
    case ImageTypePng:
        encoded = raw + raw / 256;
        if (guided > 0)
            encoded = std::min(encoded, size_t(pixels * 6.5 * guided) + 65536);
        return encoded;
    case ImageTypeTif:
        if (!eightBit) {
            encoded = raw;
            return encoded;
        }
        [[fallthrough]];
    case ImageTypeGif: {
        const size_t indices = size_t(pixels);
        encoded = type == ImageTypeGif ? indices + indices / 2 + 4096 : indices + 4096;
        return indices + std::max(kQuantiser, encoded);
    }
    case ImageTypePcx:
        encoded = 2 * raw;
        return encoded;
    default:
        encoded = raw;
        return encoded;
    }
}

} // namespace

Be::ScriptCost Be::scriptCost(const SourceCost &loaded, const QString &source) const
{
    ScriptCost cost;
    const int width = loaded.width, height = loaded.height, fullWidth = loaded.fullWidth,
              fullHeight = loaded.fullHeight;
    int64_t w = width, h = height;
    size_t picture = pictureFootprint(w, h);
    cost.peak = picture;
    bool sharpened = false, eightBit = true;
    for (size_t k = 0; k < mCommands.size(); ++k) {
        const BatchCommand &c = mCommands[k];
        sharpened = sharpened || c.id() == ActionSharpen || c.id() == ActionApplyFilter
            || c.id() == ActionApplyConvolutionFilter || c.id() == ActionHistogramEqualize;
        if (c.id() == ActionChangeColorDepth)
            eightBit = c.intAt(3) != 5;
        // Only the first command can be the Resize done while loading, from the whole image.
        const bool loading = k == 0 && (width != fullWidth || height != fullHeight);
        if (!commandOutput(c, w, h, loading ? fullWidth : int(w), loading ? fullHeight : int(h)))
            continue;
        const size_t made = pictureFootprint(w, h);
        cost.peak = std::max(cost.peak, picture + made);
        picture = made;
    }
    const int quality = std::clamp(jpgQuality(), 1, 100), type = outputFormat(source);
    // A lossless file tells little of what its picture takes as a JPEG: a page of text takes
    // several times its PNG. A JPEG made from one is counted from its pixels and quality.
    const double guided = type == ImageTypeJpg && loaded.lossless
        ? 0
        : guidedBytesPerPixel(loaded, w, h, type == ImageTypeJpg ? quality : 90, sharpened);
    const size_t encoder = encoderMemory(type, w, h, quality, jpgProg(), eightBit, guided, cost.encoded);
    cost.peak = std::max(cost.peak, picture + encoder);
    return cost;
}

size_t Be::outputMemory(const QString &source) const
{
    const SourceCost loaded = sourceCost(source, {firstCommand()});
    if (loaded.peak == 0)
        return 0;
    return std::max(loaded.peak, scriptCost(loaded, source).peak);
}

} // namespace gb
