/*
 * Works out a target size for five resize modes, then resamples the source into a new image of
 * that size, either bilinear or by decimation. When calcResizeDims returns an empty size,
 * resizeImageBE turns it into a null image.
 */
#include "actions/resizeimagebe.h"

#include "platform/imagelib/operations/decimate.h"
#include "platform/imagelib/operations/resize.h"

#include <cmath>

namespace gb {

// The labels follow, in order, the type numbers 1 to 5 that calcResizeDims handles.
QStringList resizeTypeLabels()
{
    return {QStringLiteral("Best fit - keep aspect ratio"), QStringLiteral("Fixed width - keep aspect ratio"),
            QStringLiteral("Fixed height - keep aspect ratio"), QStringLiteral("Stretch to fit"),
            QStringLiteral("Percent")};
}

namespace {

// Halves go up: 480.5 gives 481.
int64_t roundSide(double v)
{
    // NaN and values of 1e18 or more give INT64_MAX, which the size check then rejects; anything
    // that rounds below 1 becomes 1.
    if (!(v < 1e18))
        return INT64_MAX;
    return std::max<int64_t>(1, int64_t(std::floor(v + 0.5)));
}

} // namespace

QSize calcResizeDims(int type, int W, int H, int width, int height, double percent)
{
    if (W <= 0 || H <= 0)
        return QSize();
    // The ratio is rounded to eight decimals: 640 x 480 gives 1.33333333.
    const double ratio = std::round(double(W) / double(H) * 1e8) / 1e8;
    int64_t nw = 0, nh = 0;
    switch (type) {
    // Best fit sets the width first; if the height then exceeds the box, the height is set
    // instead. For 640 x 480 into 400 x 200, a height of 300 is too tall, so the result is 267 x
    // 200.
    case 1:
        nw = width;
        nh = roundSide(width / ratio);
        if (nh > height) {
            nh = height;
            nw = roundSide(height * ratio);
        }
        break;
    case 2:
        nw = width;
        nh = roundSide(width / ratio);
        break;
    case 3:
        nh = height;
        nw = roundSide(height * ratio);
        break;
    case 4:
        nw = width;
        nh = height;
        break;
    case 5:
        if (!std::isfinite(percent))
            return QSize();
        nw = roundSide(W * (percent / 100.0));
        nh = roundSide(H * (percent / 100.0));
        break;
    default:
        return QSize();
    }
    // Types 2 to 4 take width or height as given, so a zero or negative value ends up as 1 here.
    nw = std::max<int64_t>(1, nw);
    nh = std::max<int64_t>(1, nh);
    // Each side is checked before the area, so nw * nh is only formed once both sides are within
    // kMaxPixels.
    if (nw > RgbImage::kMaxPixels || nh > RgbImage::kMaxPixels || nw * nh > RgbImage::kMaxPixels)
        return QSize();
    return QSize(int(nw), int(nh));
}

RgbImage resizeImageBE(const RgbImage &src, int type, int width, int height, double percent, bool bilinear)
{
    if (src.isNull())
        return RgbImage();
    const QSize size = calcResizeDims(type, src.width(), src.height(), width, height, percent);
    if (size.isEmpty())
        return RgbImage();
    RgbImage dst = RgbImage::create(size.width(), size.height());
    if (dst.isNull())
        return dst;
    const bool ok = bilinear ? isResizeRgb(src, dst) : isDecimateRgb(src, dst);
    return ok ? std::move(dst) : RgbImage();
}

} // namespace gb
