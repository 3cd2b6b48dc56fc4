/*
 * Turns image files and in-memory image bytes into RGB images and header sizes, and error codes
 * into the texts shown for them. The format is picked from the bytes by imageTypeOf, falling back
 * to a name's extension; Photoshop files go to their own reader, other types through loadBytes and
 * decodeImageBytes. File reads go through readOpenedAsItNowIs, which reads a changing file again,
 * and every decode result is passed through kept() so a file that changed while it was decoded
 * yields a null image and a read error.
 */
#include "image/imageload.h"

#include "image/imagefile.h"
#include "image/imagetypes.h"
#include "image/psfile.h"
#include "platform/imagelib/codecs/imagelib.h"

#include <iterator>

namespace gb {

namespace {

// The image layer's error texts, codes 1 to 36.
const char *const kErrorTexts[] = {
    "Out of memory",
    "Error on file open",
    "Error on file read",
    "Error on file write",
    "Bad user parameter",
    "Bad BMP file",
    "Some RLE variations are not supported",
    "Bad GIF file",
    "Bad JPG file",
    "Error with device context",
    "Problem with a GetDIBits call",
    "GIF support disabled",
    "Resource not found",
    "Callback returned FALSE - operation aborted",
    "Bad PNG file",
    "Internal PNG lib behavior - contact KVT Inc.",
    "Misc unexpected behavior error - contact KVT Inc.",
    "Trouble creating a font object",
    "Misc internal TIFF error",
    "Invalid TIFF file",
    "This will not read TIFF-LZW images",
    "Invalid PCX image",
    "A call to the fn CreateCompatibleBitmap failed",
    "End of an image while using single-line decompression",
    "Error during a call to GetDIBits",
    "Device does not support an operation required by this function",
    "Invalid windows metafile",
    "The file was not of the requested bit-depth",
    "A call to BitBlt failed",
    "Output buffer is too small for this operation",
    "Not enough room in the output palette to store the colors from this image",
    "Invalid TGA File",
    "No TGA Thumbnail in the file",
    "Attempted to read Gif87a as a multi-framed GIF",
    "A call to the fn CreateDIBitmap failed",
    "LZW decompression has not been activated",
};

// Types outside ImageTypeBmp..ImageTypeTga get the text of ImgOk rather than a decoder failure;
// within range, the decoder's code gives the text.
RgbImage loadBytes(ByteSpan bytes, int type, int &width, int &height, QString &errorText)
{
    if (type < ImageTypeBmp || type > ImageTypeTga) {
        errorText = getErrorMsg(ImgOk);
        return {};
    }
    int error = ImgOk;
    RgbImage img = decodeImageBytes(bytes, type, 0, 0, width, height, error);
    if (img.isNull())
        errorText = getErrorMsg(error);
    return img;
}

} // namespace

QString getErrorMsg(int code)
{
    // Code 1 is the table's first entry, so code n reads index n - 1.
    if (code >= 1 && code <= int(std::size(kErrorTexts)))
        return QString::fromLatin1(kErrorTexts[code - 1]);
    if (code == 0)
        return QStringLiteral("Unrecognized image format");
    return QStringLiteral("Unknown error with error code ") + QString::number(code);
}

QString failedFileText(const QString &path, const QString &text)
{
    return QLatin1Char('[') + path + QStringLiteral("] ") + text;
}

QString failedWithMemoryFigures(const QString &text, const MemoryRefusal &refusal)
{
    // Figures are added only to the out-of-memory text, and only when the refusal weighed this
    // process beside others; any other text passes through unchanged.
    if (text != getErrorMsg(ImgOutOfMemory) || !refusal.besideOthers())
        return text;
    // Adding half a megabyte before shifting rounds to the nearest MB: 1572864 bytes becomes
    // 2097152 >> 20 = 2 MB.
    const auto mb = [](size_t bytes) { return QString::number((bytes + (size_t(1) << 19)) >> 20) + QStringLiteral(" MB"); };
    return text + QStringLiteral(" (needs ") + mb(refusal.needs) + QStringLiteral("; the rest of the group holds ")
        + mb(refusal.others) + QStringLiteral(", this copy ") + mb(refusal.own) + QStringLiteral("; limit ")
        + mb(refusal.limit) + QLatin1Char(')');
}

RgbImage createRgbFromFile(const QString &fileName, int &width, int &height, QString &errorText)
{
    return readOpenedAsItNowIs(fileName, FileBytes::Hold::ReadOrMap, errorText, [&](const ImageFileBytes &file) {
        const int type = imageTypeOf(file.span(), fileName);
        // The Photoshop reader takes the shared bytes, not a span, and both paths go through
        // kept() so a file changed during decoding is refused.
        if (type == ImageTypePsd)
            return file.kept(createRgbFromPsdFile(file.shared(), width, height, errorText), errorText);
        return file.kept(loadBytes(file.span(), type, width, height, errorText), errorText);
    });
}

RgbImage createRgbFromString(const QByteArray &bytes, int &width, int &height, QString &errorText)
{
    const ByteSpan span = byteSpan(bytes);
    // Unrecognised content is named by this fallback, whose extension picks the JPEG reader.
    const int type = imageTypeOf(span, QStringLiteral("_kvtimag.jpg"));
    return loadBytes(span, type, width, height, errorText);
}

bool getImageDims(const QString &fileName, int &width, int &height, int &bits, QString &errorText)
{
    // Mapped: only its headers are read, and reading the rest would hold the whole file's
    // bytes, outside the room of any picture, for a printout's information lines.
    return readOpenedAsItNowIs(fileName, FileBytes::Hold::Map, errorText, [&](const ImageFileBytes &file) {
        const int type = imageTypeOf(file.span(), fileName);
        if (type == ImageTypePsd) {
            // The Photoshop reader keeps its own texts and leaves bits alone.
            QString psdError;
            getPsdFileDims(file, width, height, psdError);
            if (!psdError.isEmpty())
                errorText = psdError;
            return psdError.isEmpty();
        }
        // Metafiles and Targa files have no header reader: no size, with the layer's text for
        // "no error", as for a file of no known type.
        if (type < ImageTypeBmp || type > ImageTypeTif) {
            errorText = getErrorMsg(ImgOk);
            return false;
        }
        int w = 0, h = 0, b = 0, error = ImgOk;
        // intact() is checked after the header read so a file changed meanwhile fails;
        // errorText(error) then gives a read error in place of the reader's code.
        if (!readImageDims(file.span(), type, w, h, b, error) || !file.intact()) {
            errorText = file.errorText(error);
            return false;
        }
        // The outputs are written only here, so every failure leaves width, height and bits as the
        // caller had them.
        width = w;
        height = h;
        bits = b;
        return true;
    });
}

} // namespace gb
