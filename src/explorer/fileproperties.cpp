/*
 * Gathers what the properties dialog shows about one file. generalProperties() splits the path
 * into folder and name, stats the opened file with statx for its size and times, turns each time
 * into text with fileTime2MyFormat(), and reads the attribute bits through QFileInfo.
 * imageProperties() reads the header for the dimensions and depth, then decodes the whole picture
 * once within the memory budget, counting its colours and fitting the preview from that one image.
 * When the decode was refused for lack of memory, the preview is made from the file instead.
 */
#include "explorer/fileproperties.h"

#include "common/datetext.h"
#include "common/filedir.h"
#include "common/filepaths.h"
#include "image/imageload.h"
#include "image/previewfit.h"
#include "image/thumbnail.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/operations/countcolors.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {

namespace {

QDateTime fromStatx(const struct statx_timestamp &t)
{
    // Seconds become milliseconds and the nanoseconds are cut down to milliseconds, not rounded:
    // tv_sec 2 with tv_nsec 999999999 gives 2999 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

QString fileTime2MyFormat(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    // QDate::dayOfWeek() counts Monday as 1 through Sunday as 7; the % 7 below turns Sunday into
    // 0, which is why the table starts with Sun.
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const QDateTime t = utc.toUTC();
    return QString::fromLatin1(kDays[t.date().dayOfWeek() % 7]) + QStringLiteral(", ") + programDateText(t.date())
           + QLatin1Char(' ') + t.time().toString(QStringLiteral("HH:mm:ss"));
}

GeneralProperties generalProperties(const QString &file)
{
    GeneralProperties p;
    // With no slash, lastIndexOf gives -1: the location is then empty and the file name is the
    // whole string.
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    p.location = file.left(slash + 1);
    p.fileName = file.mid(slash + 1);
    p.msDosName = convertTo83(file);

    const QByteArray name = QFile::encodeName(file);
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. A file that cannot be
    // opened leaves its size and times empty.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct statx sx;
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
            p.size = QString::number(qint64(sx.stx_size));
            // The birth time is used only when the file system filled it in, as stx_mask reports.
            if (sx.stx_mask & STATX_BTIME)
                p.created = fileTime2MyFormat(fromStatx(sx.stx_btime));
            p.modified = fileTime2MyFormat(fromStatx(sx.stx_mtime));
            p.accessed = fileTime2MyFormat(fromStatx(sx.stx_atime));
        }
        ::close(fd);
    }

    const QFileInfo info(file);
    // QFileInfo says a dangling symbolic link does not exist, but the link itself still has
    // attributes to show.
    if (info.exists() || info.isSymLink()) {
        const uint32_t bits = fileAttributeBits(info);
        p.attributesRead = true;
        p.readOnly = bits & AttrReadOnly;
        p.archive = bits & AttrArchive;
        p.hidden = bits & AttrHidden;
        p.system = bits & AttrSystem;
    }
    return p;
}

ImageProperties imageProperties(const QString &file, QSize previewBox, RgbImage *preview,
                                const std::atomic<bool> *calledOff)
{
    ImageProperties p;
    int width = 0, height = 0, bits = 0;
    QString error;
    if (getImageDims(file, width, height, bits, error)) {
        p.width = QString::number(width);
        p.height = QString::number(height);
        p.pixDepth = QString::number(bits > 0 ? bits : 24);
    } else {
        // When the header cannot be read, the decode supplies the width and height, and 0 bits
        // sends the memory estimate down the three-bytes-per-pixel branch.
        bits = 0;
    }
    // One decode serves the colour count and the preview, which the page once read apart.
    const size_t previewBytes = preview ? pictureFootprint(previewBox.width(), previewBox.height()) : 0;
    const MemoryCost counting = fittedPictureCost(file, 0, 0).beside(kColorMarksBytes + previewBytes);
    bool decoded = false;
    decodeWithinMemory(counting, [&] {
        decoded = true;
        int w = 0, h = 0;
        const RgbImage img = createRgbFromFile(file, w, h, error);
        if (!img.isNull()) {
            width = w;
            height = h;
            if (preview)
                *preview = fittedPicture(img, previewBox);
            p.colors = QString::number(isCountRgbColors(img));
        }
        // The results leave through the captured values above, so the image returned here is
        // empty.
        return RgbImage();
    }, error, calledOff);
    if (!decoded && preview && error == getErrorMsg(ImgOutOfMemory))
        *preview = fittedFromFile(file, previewBox);
    // Example: 100 x 50 at 24 bits gives 15000 bytes, shown as 14 kb; at 8 bits it gives 5000 +
    // 1024 = 6024 bytes, shown as 5 kb.
    const int64_t bytes = bits == 0 || bits == 24 ? int64_t(width) * height * 3 : int64_t(width) * height + 1024;
    p.ramUsed = QString::number(bytes / 1024) + QStringLiteral(" kb");
    return p;
}

} // namespace gb
