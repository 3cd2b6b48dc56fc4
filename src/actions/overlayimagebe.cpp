#include "actions/overlayimagebe.h"

#include "actions/alignposition.h"
#include "image/imageload.h"
#include "image/thumbnail.h"
#include "platform/imagelib/operations/overlay.h"

namespace gb {

bool overlayImageBE(RgbImage &img, const QString &overlayFile, int placement, int left, int top, int right,
                    int bottom, bool transparent, uint32_t transparentColor, double opacity)
{
    if (img.isNull())
        return false;
    int w = 0, h = 0;
    QString error;
    // A batch item counts this decode in its room; the script's trial on its sample has none,
    // and an overlay that could not be read even alone is refused as it would be there.
    const RgbImage overlay = decodeWithinMemory(fittedPictureCost(overlayFile, 0, 0), [&] {
        return createRgbFromFile(overlayFile, w, h, error);
    }, error);
    if (overlay.isNull())
        return false;
    const QPoint at = alignPosition(placement, img.width(), img.height(), w, h, left, top, right, bottom);
    return transparent ? isOverlayRgbTrans(img, overlay, at.x(), at.y(), opacity, transparentColor)
                       : isOverlayRgb(img, overlay, at.x(), at.y(), opacity);
}

} // namespace gb
