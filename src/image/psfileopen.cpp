// The Photoshop reader's reads of a file by its name, apart from the reader itself, which
// works on bytes alone and is built on its own for fuzzing.
#include "image/psfile.h"

#include "image/imagefile.h"

namespace gb {

namespace {

// Reads fileName as it now is (readAsItNowIs()) and hands its bytes to read; a file that
// cannot be opened or read whole gives "Cannot open file: " + fileName.
template <typename Read>
auto readPsdFile(const QString &fileName, QString &errorText, Read &&read)
{
    return readAsItNowIs(fileName, 0, FileBytes::Hold::ReadOrMap, errorText, [&](const ImageFileBytes &file) {
        if (!file.ok()) {
            errorText = QStringLiteral("Cannot open file: ") + fileName;
            return decltype(read(file))();
        }
        return read(file);
    });
}

} // namespace

RgbImage createRgbFromPsdFile(const QString &fileName, int &width, int &height, QString &errorText)
{
    return readPsdFile(fileName, errorText, [&](const ImageFileBytes &file) {
        RgbImage img = createRgbFromPsdFile(file.shared(), width, height, errorText);
        // Asked whatever the read gave, so that a file whose bytes changed meanwhile is read
        // again as it now is.
        if (!file.intact() && !img.isNull()) {
            // Changed while it was read: what was read may be of two versions, or zeros.
            errorText = QString::fromLatin1(kPsdShortRead);
            return RgbImage();
        }
        return img;
    });
}

void getPsdFileDims(const ImageFileBytes &file, int &width, int &height, QString &errorText)
{
    getPsdFileDims(file.shared(), width, height, errorText);
    // Asked whatever the read gave, as by createRgbFromPsdFile().
    if (!file.intact() && errorText.isEmpty())
        errorText = QString::fromLatin1(kPsdShortRead);
}

void getPsdFileDims(const QString &fileName, int &width, int &height, QString &errorText)
{
    readPsdFile(fileName, errorText, [&](const ImageFileBytes &file) {
        getPsdFileDims(file, width, height, errorText);
        return true;
    });
}

} // namespace gb
