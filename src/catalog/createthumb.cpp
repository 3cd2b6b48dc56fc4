/*
 * Turns one image file into a catalog thumbnail record: the picture is fitted into the archive
 * thumbnail box, encoded as a baseline JPEG at full quality, and stamped with the file's local
 * modification date and byte size.
 */
#include "catalog/createthumb.h"

#include "image/imageload.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/largememory.h"

#include <QDateTime>
#include <QFileInfo>

namespace gb {

bool createThumb(const QString &file, ThumbRecord &record, QString &errorText)
{
    errorText.clear();
    QString loadError;
    // The refusal taken here is dropped, so the one taken after a failed load belongs to this load
    // alone.
    takeMemoryRefusal();
    RgbImage thumb = createFittedRgbFromFile(file, kArchiveThumbBox, kArchiveThumbBox, record.width,
                                             record.height, loadError);
    if (thumb.isNull()) {
        // A picture refused beside the program's other processes says in the list on what.
        errorText = QStringLiteral("File: ") + file + QStringLiteral(" Error: ") + failedWithMemoryFigures(loadError, takeMemoryRefusal())
                    + QStringLiteral(" - Thumbnail not added");
        return false;
    }
    WriteOptions options;
    options.jpegQuality = 100;
    options.progressive = false;
    int error = 0;
    // Cleared first, so the emptiness test below judges only this write.
    record.jpeg.clear();
    if (!writeImage(thumb, ImageTypeJpg, record.jpeg, error, options) || record.jpeg.isEmpty()) {
        errorText = QStringLiteral("File: ") + file
                    + QStringLiteral(" Failed to create temporary thumbnail file - Thumbnail not added");
        return false;
    }
    const QFileInfo info(file);
    // The file's own modification time, converted to local time before the date is taken.
    record.date = info.lastModified().toLocalTime().date();
    record.size = info.size();
    return true;
}

} // namespace gb
