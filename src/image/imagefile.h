#pragma once

#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/callapart.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace gb {

class RgbImage;

// The bytes of a user's image file for the readers (FileBytes: read whole, or mapped when
// very large). The file may change while it is read: a reader that decoded from span() asks
// intact() before it trusts its result (kept(), errorText()), and refuses the file when not;
// where its bytes may have changed, it reads it again as it now is (readAsItNowIs()).
class ImageFileBytes
{
public:
    // Opens and reads (or maps) the file; ok() tells whether that worked. With onlyType set
    // (an image type code), a file whose content test gives another type is not read. hold
    // Map maps it whatever its size, for one who reads its headers alone.
    explicit ImageFileBytes(const QString &fileName, int onlyType = 0,
                            FileBytes::Hold hold = FileBytes::Hold::ReadOrMap);
    ImageFileBytes(const ImageFileBytes &) = delete;
    ImageFileBytes &operator=(const ImageFileBytes &) = delete;

    bool ok() const { return mBytes != nullptr; }
    ByteSpan span() const { return mBytes ? ByteSpan{mBytes->data(), mBytes->size()} : ByteSpan{}; }
    // Whether the bytes still are the file's, as they were when it was opened.
    bool intact() const;
    // The image layer's code for the failure of the constructor: the file could not be opened
    // (or is not a regular file), could not be read whole, or its bytes had no memory.
    int error() const { return mError; }
    // The image layer's text of error().
    QString openErrorText() const;
    // img, when the file stayed whole while it was decoded; else null, with the text of a
    // read error in errorText, whatever the decoder made of the bytes it got.
    RgbImage kept(RgbImage img, QString &errorText) const;
    // The text of a decode from these bytes that failed with error, or that the file's change
    // while it was read fails: a read error then.
    QString errorText(int error) const;
    // The bytes themselves, for work that may outlive this holder.
    const std::shared_ptr<const FileBytes> &shared() const { return mBytes; }
    // Whether the file, refused as changed while it was read, may hold other bytes of the
    // same length since, or a mapping's file changed its times while it was read
    // (FileBytes::intact()), or it changed again while it was counted
    // anew at its open (SourceFile::notCounted()): a read of it again may get them whole.
    // Known once its reader, done, asked intact() (kept(), errorText()).
    bool readAgain() const { return mReadAgain; }

private:
    std::shared_ptr<const FileBytes> mBytes;
    std::optional<SharedBytesScope> mShared;
    int mError = ImgFileOpen;
    mutable bool mReadAgain = false;
};

// Reads fileName (ImageFileBytes(fileName, onlyType, hold)) and hands its bytes to read, which
// returns what it made of them; where the file's bytes changed while it was read, or a mapped
// file's times (readAgain()), it is read again as it now is (readAgainWhileBytesChange()),
// with errorText emptied before each read again: a file whose bytes keep changing is refused
// as read refuses one changed while it is read ("Error on file read"). Under the count of the
// file's item (CountedItem), the open of a read again finds the file changed since that
// count, which is made again for it.
template <typename Read>
auto readAsItNowIs(const QString &fileName, int onlyType, FileBytes::Hold hold, QString &errorText, Read &&read)
{
    return readAgainWhileBytesChange([&](bool again, bool &readAgain) {
        if (again)
            errorText.clear();
        const ImageFileBytes file(fileName, onlyType, hold);
        auto made = read(file);
        readAgain = file.readAgain();
        return made;
    });
}

// readAsItNowIs() of a file of any type, whose open or read, when it fails, gives the image
// layer's text of its failure (openErrorText()) and what read makes of nothing.
template <typename Read>
auto readOpenedAsItNowIs(const QString &fileName, FileBytes::Hold hold, QString &errorText, Read &&read)
{
    return readAsItNowIs(fileName, 0, hold, errorText, [&](const ImageFileBytes &file) {
        if (!file.ok()) {
            errorText = file.openErrorText();
            return decltype(read(file))();
        }
        return read(file);
    });
}

// How many decodes of a user's image file ended (kept() asked of them) since the process
// started, whatever they gave: for tests, which count how often a command reads a picture.
size_t fileDecodesEnded();

// The type code the image layer's content test gives, else the one the fallback name's
// extension gives.
int imageTypeOf(ByteSpan bytes, const QString &fallbackName);

} // namespace gb

namespace gb {

class RgbImage;

// Writes a whole image file so that it is never half-written: through a PendingFile beside
// it, moved onto the name only when every byte was written and closed. An existing file
// is replaced and hands on its permissions; a new file never replaces one that appeared
// meanwhile. On failure any old file stays. Unlike writeFileAtomically() it does not force
// the bytes to disk before the move: batch runs write thousands of images, and a sync per
// file would cost more than the encoding. False with the reason in why.
bool writeImageFile(const QString &path, const QByteArray &bytes, QString &why);

// Decodes bytes of the given type (1..9). fitW x fitH (0 = none) lets the JPEG reader
// decode at a reduced scale; fullW and fullH still receive the image's real size. On
// failure returns a null image with error set to the image layer's code.
RgbImage decodeImageBytes(ByteSpan bytes, int type, int fitW, int fitH, int &fullW, int &fullH,
                          int &error);

} // namespace gb
