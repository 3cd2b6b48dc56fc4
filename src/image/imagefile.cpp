#include "image/imagefile.h"

#include "common/safefile.h"
#include "image/imageload.h"
#include "image/imagetypes.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/largememory.h"

#include <QFile>

#include <atomic>

namespace gb {

ImageFileBytes::ImageFileBytes(const QString &fileName, int onlyType, FileBytes::Hold hold)
{
    SourceFile file(QFile::encodeName(fileName).constData());
    if (!file.ok()) {
        // Changed since its item was counted, and too large for the memory limits once counted
        // again; or changed again while it was counted: a file that changed while it was read,
        // which the next open may find as that count found it.
        if (file.countedTooLarge())
            mError = ImgOutOfMemory;
        else if (file.notCounted())
            mError = ImgFileRead;
        mReadAgain = file.notCounted();
        return;
    }
    if (onlyType != 0) {
        uint8_t start[16];
        const size_t got = file.readUpTo(0, start, sizeof start);
        if (imageTypeOf(ByteSpan{start, got}, fileName) != onlyType)
            return;
    }
    const size_t refused = memoryRefusedHere();
    mBytes = FileBytes::of(std::move(file), hold, &mReadAgain);
    if (mBytes)
        mShared.emplace(mBytes, mBytes->data(), mBytes->size());
    mError = mBytes ? ImgOk : memoryRefusedHere() != refused ? ImgOutOfMemory : ImgFileRead;
}

namespace {
std::atomic<size_t> gDecodesEnded{0};
} // namespace

size_t fileDecodesEnded()
{
    return gDecodesEnded.load(std::memory_order_relaxed);
}

RgbImage ImageFileBytes::kept(RgbImage img, QString &errorText) const
{
    gDecodesEnded.fetch_add(1, std::memory_order_relaxed);
    if (intact())
        return img;
    errorText = getErrorMsg(ImgFileRead);
    return {};
}

bool ImageFileBytes::intact() const
{
    return mBytes && mBytes->intact(mReadAgain);
}

QString ImageFileBytes::openErrorText() const { return getErrorMsg(mError); }

QString ImageFileBytes::errorText(int error) const { return getErrorMsg(intact() ? error : ImgFileRead); }

int imageTypeOf(ByteSpan bytes, const QString &fallbackName)
{
    const int type = guessFileType(bytes);
    return type != ImgTypeUnknown ? type : guessFormatFromExtension(fallbackName);
}

} // namespace gb

namespace gb {

RgbImage decodeImageBytes(ByteSpan bytes, int type, int fitW, int fitH, int &fullW, int &fullH,
                          int &error)
{
    RgbImage img = readImage(bytes, type, error, fitW, fitH);
    if (img.isNull())
        return img;
    fullW = img.width();
    fullH = img.height();
    if (type == ImgTypeJpg && fitW > 0 && fitH > 0) {
        // A reduced decode is smaller than the image; the header has the real size.
        int bits = 0, dimsError = 0;
        readImageDims(bytes, type, fullW, fullH, bits, dimsError);
    }
    return img;
}

} // namespace gb

namespace gb {

bool writeImageFile(const QString &path, const QByteArray &bytes, QString &why)
{
    PendingFile file(path);
    if (file.write(bytes) && file.commit(PendingFile::Replace::IfFound, false))
        return true;
    why = file.errorString();
    return false;
}

} // namespace gb
