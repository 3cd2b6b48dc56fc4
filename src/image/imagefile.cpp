#include "image/imagefile.h"

#include "common/safefile.h"
#include "image/imagetypes.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/largememory.h"

#include <QFileInfo>

#include <sys/mman.h>

namespace gb {

namespace {
constexpr qint64 kMapFrom = qint64(64) << 20;
} // namespace

ImageFileBytes::ImageFileBytes(const QString &fileName, int onlyType)
    : mFile(fileName)
{
    // Regular files only: opening a named pipe would wait for a writer that never comes,
    // and a folder or a device holds no image.
    if (!QFileInfo(fileName).isFile() || !mFile.open(QIODevice::ReadOnly))
        return;
    if (onlyType != 0 && imageTypeOf(byteSpan(mFile.peek(16)), fileName) != onlyType)
        return;
    // One read is cheaper than taking a page fault per page of a mapping, for the photo
    // sizes that come by the hundred; only very large files are mapped, to spare memory.
    // The read goes to a buffer of allocateLarge(), which faults a photo's megabytes in on
    // a few large pages.
    const qint64 size = mFile.size();
    if (size > kMapFrom) {
        void *map = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, mFile.handle(), 0);
        if (map != MAP_FAILED) {
            mOwner = std::shared_ptr<const void>(map, [size](const void *p) { munmap(const_cast<void *>(p), size_t(size)); });
            mSpan = ByteSpan{static_cast<const uint8_t *>(map), size_t(size)};
        }
    }
    if (!mOwner && size > 0) {
        auto buffer = std::make_shared<LargeBuffer>(size_t(size));
        if (!*buffer)
            return;
        qint64 got = 0;
        while (got < size) {
            const qint64 n = mFile.read(reinterpret_cast<char *>(buffer->data()) + got, size - got);
            if (n < 0)
                return;
            if (n == 0)
                break; // cut short meanwhile: the readers see what there is
            got += n;
        }
        mSpan = ByteSpan{buffer->data(), size_t(got)};
        mOwner = std::move(buffer);
    } else if (!mOwner) {
        // A file that tells no size (some system files) is read to its end.
        auto read = std::make_shared<const QByteArray>(mFile.readAll());
        if (mFile.error() != QFileDevice::NoError)
            return;
        mSpan = ByteSpan{reinterpret_cast<const uint8_t *>(read->constData()), size_t(read->size())};
        mOwner = std::move(read);
    }
    mShared.emplace(mOwner, mSpan.data, mSpan.size);
    mOk = true;
}

ImageFileBytes::~ImageFileBytes() = default;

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
