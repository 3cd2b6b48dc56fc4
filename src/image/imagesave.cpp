/*
 * Saves an RGB image to a file in one of two ways, chosen after a type of ImageTypeUnknown is
 * taken from the file name's extension. PNG goes through savePng, which streams the encoder's
 * output into the target through a one-megabyte buffer. Every other type is encoded into memory by
 * encodeRgb and then written by saveEncodedImage. Each failure turns an error code into text
 * through getErrorMsg, and that text goes to *errorText only when the pointer is given.
 */
#include "image/imagesave.h"

#include "image/imagefile.h"
#include "image/imageload.h"
#include "image/imagetypes.h"
#include "common/safefile.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/pngcodec.h"

#include <cstring>
#include <utility>
#include <vector>

namespace gb {

bool encodeRgb(const RgbImage &img, const QString &fileName, int type, int jpegQuality, bool progressive,
               int colorCount, QByteArray &bytes, QString *errorText)
{
    if (type == ImageTypeUnknown)
        type = guessFormatFromExtension(fileName);
    int error = ImgOk; // nothing recognised to write: "Unrecognized image format"
    // Only types from ImageTypeBmp to ImageTypeTga reach writeImage; any other type, including one
    // the extension could not give, skips it and fails with the code set above.
    if (type >= ImageTypeBmp && type <= ImageTypeTga) {
        WriteOptions options;
        options.jpegQuality = jpegQuality;
        options.progressive = progressive;
        options.colors = colorCount;
        // If writeImage fails without setting error, the failure is reported as a bad parameter.
        error = ImgBadParameter;
        if (writeImage(img, type, bytes, error, options))
            return true;
    }
    if (errorText)
        *errorText = getErrorMsg(error);
    return false;
}

namespace {

// A PNG written to its file as it is encoded, through a megabyte of buffer: the encoder then
// holds none of the file, and the disk writes in large pieces while zlib goes on.
bool savePng(const RgbImage &img, const QString &fileName, QString *errorText)
{
    PendingFile file(fileName);
    int error = ImgFileWrite;
    if (file.isOpen()) {
        std::vector<uint8_t> buffer(size_t(1) << 20);
        size_t used = 0;
        const auto flush = [&] {
            // std::exchange sets used back to 0 before the write, so the buffer counts as empty
            // afterwards even when the write fails.
            return file.write(reinterpret_cast<const char *>(buffer.data()), qint64(std::exchange(used, 0)));
        };
        const auto sink = [&](const uint8_t *data, size_t count) {
            // Flushes first when the new bytes would not fit: with 1,000,000 bytes held and
            // 100,000 more, 1,100,000 exceeds 1,048,576, so the held bytes go out first.
            if (used + count > buffer.size() && !flush())
                return false;
            // At this point the buffer is empty, because either it was just flushed or used was 0,
            // so a chunk at least as large as the buffer is written directly in order.
            if (count >= buffer.size())
                return file.write(reinterpret_cast<const char *>(data), qint64(count));
            memcpy(buffer.data() + used, data, count);
            used += count;
            return true;
        };
        // The last flush writes the tail still in the buffer; commit runs only after encoding and
        // that flush both succeed.
        if (writePng(img, sink, error) && flush() && file.commit(PendingFile::Replace::IfFound, false))
            return true;
    }
    if (errorText) {
        // The file's own error text is added only for a write failure, so an encoder error is not
        // followed by an unrelated file message.
        const QString why = file.errorString();
        *errorText = getErrorMsg(error) + (error == ImgFileWrite && !why.isEmpty() ? QStringLiteral(": ") + why : QString());
    }
    return false;
}

} // namespace

bool saveRgb2File(const RgbImage &img, const QString &fileName, int type, int jpegQuality,
                  bool progressive, double pngValue, int colorCount, QString *errorText)
{
    (void)pngValue;
    if (type == ImageTypeUnknown)
        type = guessFormatFromExtension(fileName);
    // PNG skips encodeRgb, so the whole encoded file is never held in memory; pngValue plays no
    // part in either path.
    if (type == ImageTypePng)
        return savePng(img, fileName, errorText);
    QByteArray bytes;
    // The file is written only once encoding has succeeded.
    return encodeRgb(img, fileName, type, jpegQuality, progressive, colorCount, bytes, errorText)
        && saveEncodedImage(fileName, bytes, errorText);
}

bool saveEncodedImage(const QString &fileName, const QByteArray &bytes, QString *errorText)
{
    QString why;
    if (writeImageFile(fileName, bytes, why))
        return true;
    if (errorText)
        *errorText = getErrorMsg(ImgFileWrite) + QStringLiteral(": ") + why;
    return false;
}

IndexedImage decreaseColorDepth(const RgbImage &img, int colorCount)
{
    return quantize(img, colorCount);
}

} // namespace gb
