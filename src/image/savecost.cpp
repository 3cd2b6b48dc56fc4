#include "image/savecost.h"

#include "image/imagetypes.h"
#include "platform/imagelib/codecs/readcost.h"

#include <QFile>

#include <algorithm>

namespace gb {

ItemCost::Output costedOutput(int type, int jpegQuality, bool progressive, bool eightBit)
{
    ItemCost::Output output{ItemCost::Format::Bmp, std::clamp(jpegQuality, 1, 100), progressive, eightBit};
    switch (type) {
    case ImageTypeJpg: output.format = ItemCost::Format::Jpeg; break;
    case ImageTypePng: output.format = ItemCost::Format::Png; break;
    case ImageTypeTif: output.format = ItemCost::Format::Tiff; break;
    case ImageTypeGif: output.format = ItemCost::Format::Gif; break;
    case ImageTypePcx: output.format = ItemCost::Format::Pcx; break;
    case ImageTypeTga: output.format = ItemCost::Format::Targa; break;
    default: break;
    }
    return output;
}

MemoryCost savedCopyCost(const QString &fileName, const ItemCost::Output &output)
{
    return recountable([path = QFile::encodeName(fileName), output] {
        const ItemCost cost(describeImageSource(path.constData(), 0, 0));
        const ItemCost::Script script{{}, output};
        return cost.costOf([&](const ItemCost &c) { return c.made(script).peak; });
    });
}

} // namespace gb
