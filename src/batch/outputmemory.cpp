// What a batch run's item holds at its most, for the decode budget: Be::scriptCost() and
// Be::outputMemory().

#include "actions/resizeimagebe.h"
#include "actions/rotateimagebe.h"
#include "batch/batchaction.h"
#include "batch/be.h"
#include "batch/sourceloader.h"
#include "image/imagetypes.h"
#include "platform/imagelib/largememory.h"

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

// The bytes a JPEG of width x height takes at a quality, a little over what photos take:
// from a quarter of a byte a pixel at low qualities to two bytes at 98 and over.
size_t jpegBytesEstimate(int64_t width, int64_t height, int quality)
{
    const double perPixel = quality >= 98 ? 2.0 : quality >= 93 ? 1.3 : quality >= 86 ? 0.9 : quality >= 76 ? 0.6 : 0.4;
    return size_t(double(width) * double(height) * perPixel) + 4096;
}

} // namespace

Be::ScriptCost Be::scriptCost(int width, int height, int fullWidth, int fullHeight, const QString &source) const
{
    ScriptCost cost;
    int64_t w = width, h = height;
    size_t picture = pictureFootprint(w, h);
    cost.peak = picture;
    for (size_t k = 0; k < mCommands.size(); ++k) {
        // Only the first command can be the Resize done while loading, from the whole image.
        const bool loading = k == 0 && (width != fullWidth || height != fullHeight);
        if (!commandOutput(mCommands[k], w, h, loading ? fullWidth : int(w), loading ? fullHeight : int(h)))
            continue;
        const size_t made = pictureFootprint(w, h);
        cost.peak = std::max(cost.peak, picture + made);
        picture = made;
    }
    // The encoder: JPEG's output grows by doubling into a buffer of its own, copied out at
    // the end (about three times the file at the most); a progressive file holds every
    // coefficient (4:2:0, three bytes a pixel) besides. The other writers hold about the raw
    // picture, an indexed copy and the output.
    const int type = outputFormat(source);
    size_t encoder = 0;
    if (type == ImageTypeJpg) {
        cost.encoded = jpegBytesEstimate(w, h, std::clamp(jpgQuality(), 1, 100));
        const size_t mcusW = size_t((w + 15) / 16), mcusH = size_t((h + 15) / 16);
        encoder = 3 * cost.encoded + (jpgProg() ? largeFootprint(mcusW * mcusH * 6 * 128) : 0)
            + size_t(w) * 16 * 3 * 4;
    } else {
        cost.encoded = size_t(w) * size_t(h) * 4 + 4096;
        encoder = 3 * cost.encoded + size_t(w) * size_t(h);
    }
    cost.peak = std::max(cost.peak, picture + encoder);
    return cost;
}

size_t Be::outputMemory(const QString &source) const
{
    const SourceCost loaded = sourceCost(source, {firstCommand()});
    if (loaded.peak == 0)
        return 0;
    const ScriptCost made = scriptCost(loaded.width, loaded.height, loaded.fullWidth, loaded.fullHeight, source);
    return std::max(loaded.peak, made.peak);
}

} // namespace gb
