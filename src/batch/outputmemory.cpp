// A batch item as ItemCost counts it: Be::costedScript() and Be::outputMemory().

#include "actions/resizeimagebe.h"
#include "actions/rotateimagebe.h"
#include "batch/batchaction.h"
#include "batch/be.h"
#include "batch/sourceloader.h"
#include "image/savecost.h"
#include "platform/imagelib/codecs/readcost.h"

#include <QFile>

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
    // The colour reduction holds its own copy while it maps the colours.
    case ActionChangeColorDepth:
        return true;
    default:
        return false;
    }
}

} // namespace

ItemCost::Script Be::costedScript(const ItemCost::Source &loaded, const QString &source) const
{
    ItemCost::Script script;
    const int width = loaded.width, height = loaded.height, fullWidth = loaded.fullWidth,
              fullHeight = loaded.fullHeight;
    int64_t w = width, h = height;
    bool eightBit = true;
    for (size_t k = 0; k < mCommands.size(); ++k) {
        const BatchCommand &c = mCommands[k];
        if (c.id() == ActionChangeColorDepth)
            eightBit = c.intAt(3) != 5;
        // Only the first command can be the Resize done while loading, from the whole image.
        const bool loading = k == 0 && (width != fullWidth || height != fullHeight);
        ItemCost::Step step;
        step.newPicture = commandOutput(c, w, h, loading ? fullWidth : int(w), loading ? fullHeight : int(h));
        step.width = w;
        step.height = h;
        // The overlay is read whole from its own file, beside the picture it is drawn on in place.
        if (c.id() == ActionOverlayImage) {
            const ItemCost overlay(describeImageSource(QFile::encodeName(c.stringAt(3)).constData(), 0, 0));
            step.reads = overlay.costOf([](const ItemCost &o) { return o.decode(); });
        }
        step.sharpens = c.id() == ActionSharpen || c.id() == ActionApplyFilter
            || c.id() == ActionApplyConvolutionFilter || c.id() == ActionHistogramEqualize;
        script.steps.push_back(step);
    }
    script.output = costedOutput(outputFormat(source), jpgQuality(), jpgProg(), eightBit);
    return script;
}

MemoryCost Be::outputMemory(const QString &source) const
{
    const ItemCost cost(describeScriptSource(source, {firstCommand()}));
    const ItemCost::Script script = costedScript(cost.source(), source);
    return cost.costOf([&](const ItemCost &c) { return c.made(script).peak; });
}

} // namespace gb
