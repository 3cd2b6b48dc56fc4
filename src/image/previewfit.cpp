/*
 * Fits a picture into a box for the preview panes, either from a file decoded within the image
 * memory budget or from a picture already held, and shrinks it only when it is larger than the
 * box.
 */
#include "image/previewfit.h"

#include "image/rgbutils.h"
#include "image/thumbnail.h"

#include <algorithm>

namespace gb {

RgbImage fittedFromFile(const QString &path, QSize box, QSize *fileSize)
{
    int width = 0, height = 0;
    QString error;
    // A zero or negative side of the box counts as 1.
    const int boxW = std::max(1, box.width()), boxH = std::max(1, box.height());
    RgbImage fitted = decodeWithinMemory(fittedPictureCost(path, boxW, boxH), [&] {
        return createFittedRgbFromFile(path, boxW, boxH, width, height, error);
    }, error);
    if (!fitted.isNull() && fileSize)
        *fileSize = QSize(width, height);
    return fitted;
}

RgbImage fittedPicture(const RgbImage &image, QSize box)
{
    int newW = image.width(), newH = image.height();
    const bool shrunk =
        calcNewDims(image.width(), image.height(), std::max(1, box.width()), std::max(1, box.height()), newW, newH);
    // calcNewDims reports whether the picture must shrink. A picture that already fits is cloned,
    // so the result never shares the caller's pixels.
    return shrunk ? reduceToSize(image, newW, newH) : image.clone();
}

} // namespace gb
