#include "image/savecost.h"

#include "common/leftovers.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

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

SavedCopy::SavedCopy(const QString &file, const QString &newFile, int type)
    : mFile(file)
    , mNewFile(newFile)
    , mType(type)
{
}

MemoryCost SavedCopy::encodeCost(const ItemCost::Output &output) const
{
    if (!mCost.known())
        return {};
    // A PNG is written as it is encoded: beside the picture, libpng's rows and zlib alone.
    if (output.format == ItemCost::Format::Png)
        return mCost.costOf([&](const ItemCost &c) {
            return pictureFootprint(c.source().width, c.source().height) + kPngSinkWriterBytes;
        });
    return mCost.costOf([&](const ItemCost &c) { return c.scripted(ItemCost::Script{{}, output}).peak; });
}

bool SavedCopy::load()
{
    // An explorer that goes stops the load at the next row; a write, once begun, ends.
    const WorkCancelScope scope(calledOff());
    mCost = ItemCost(describeImageSource(QFile::encodeName(mFile).constData(), 0, 0));
    // Where the copy could not be made even alone, the picture is not read at all; a JPEG's
    // options come later, and only the least of its encoders is known to be needed.
    const ItemCost::Output least = costedOutput(mType, 1, false);
    // Counted again from the file should it change before it is read, as every decode is.
    const MemoryCost decode = fittedPictureCost(mFile, 0, 0);
    MemoryCost copy = encodeCost(least);
    copy.bytes = std::max(copy.bytes, decode.bytes);
    copy.resident = std::max(copy.resident, decode.resident);
    int width = 0, height = 0;
    QString error;
    // On a worker a copy that does not fit beside the program's other processes' work waits its
    // turn, as its decode does, rather than be refused while their work would end on its own.
    takeMemoryRefusal();
    if (!MemoryAdmission::instance().fitsAloneInTurn(copy, calledOff())) {
        refused(mFile);
        return false;
    }
    mPicture = decodeWithinMemory(decode, [&] { return createRgbFromFile(mFile, width, height, error); }, error,
                                  calledOff());
    if (mPicture.isNull()) {
        // A refusal's text may carry the figures it was decided on after "Out of memory".
        mError = error.startsWith(getErrorMsg(ImgOutOfMemory)) ? failedFileText(mFile, error) : error;
        return false;
    }
    // Held until saved: the budget and the room count it as the program's picture, not as
    // the program's own memory.
    const size_t picture = pictureFootprint(mPicture.width(), mPicture.height());
    MemoryAdmission::ItemRoom held(MemoryAdmission::instance().handOverItemRoom(picture));
    mHeld = held.keep(picture, picture);
    return true;
}

bool SavedCopy::save(int jpegQuality, bool progressive)
{
    mError.clear();
    MemoryAdmission &admission = MemoryAdmission::instance();
    const MemoryCost cost = encodeCost(costedOutput(mType, jpegQuality, progressive));
    // Not in turn: the picture is held, and a wait holding it could be a wait on processes that
    // wait for it.
    takeMemoryRefusal();
    if (!admission.fitsAlone(cost)) {
        refused(mNewFile);
        return false;
    }
    // Let go, the picture is the program's own memory, which every room read from now on counts:
    // the encode asks for the rest of its count alone. Asked for whole, the picture was counted
    // twice, and a picture of more than half the room left was refused.
    const size_t picture = std::exchange(mHeld, MemoryAdmission::Grant()).bytes();
    // Only a worker waits for its room; the window's thread takes it at once.
    MemoryAdmission::Grant room;
    if (calledOff()) {
        const size_t whole = admission.asked(cost), asked = whole > picture ? whole - picture : 0;
        room = admission.admit(asked, calledOff());
        if (asked != 0 && !room) {
            refused(mNewFile);
            return false;
        }
    }
    const MemoryAdmission::ItemRoom item(std::move(room));
    removeDeadLeftovers(QFileInfo(mNewFile).absolutePath(), Leftover::Write);
    QString why;
    mSaved = saveRgb2File(mPicture, mNewFile, mType, jpegQuality, progressive, 0.0, 256, &why);
    // Let go here, on the worker, rather than by the window's thread that reads the result.
    mPicture = RgbImage();
    if (mSaved)
        return true;
    mError = why == getErrorMsg(ImgOutOfMemory) ? failedFileText(mNewFile, why)
                                                : QStringLiteral("An error occured - file not saved");
    return false;
}

void SavedCopy::refused(const QString &file)
{
    const std::atomic<bool> *off = calledOff();
    if (!(off && off->load()))
        mError = failedFileText(file, failedWithMemoryFigures(getErrorMsg(ImgOutOfMemory), takeMemoryRefusal()));
}

const std::atomic<bool> *SavedCopy::calledOff() const
{
    return isPoolThread() ? &mCalledOff : nullptr;
}

void SavedCopy::callOff()
{
    mCalledOff.store(true);
    MemoryAdmission::instance().wake();
}

} // namespace gb
