#pragma once

#include "platform/imagelib/rgbimage.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <atomic>

namespace gb {

// What the file properties dialog shows about one file, gathered before it opens. A value
// that cannot be had stays empty.

// A file time (UTC, as the file system keeps it) as weekday, date in the program's date
// format and 24-hour time, all in UTC: "Wed, 01/09/2002 14:05:09". Empty for an invalid time.
QString fileTime2MyFormat(const QDateTime &utc);

struct GeneralProperties
{
    QString location; // the folder, with its final "/"
    QString fileName;
    QString size;     // bytes; empty when the file cannot be opened
    QString msDosName;
    QString created;  // empty where the file system keeps no creation time
    QString modified;
    QString accessed;
    bool attributesRead = false;
    bool readOnly = false;
    bool archive = false;
    bool hidden = false;
    bool system = false;
};
GeneralProperties generalProperties(const QString &file);

struct ImageProperties
{
    QString width;
    QString height;
    QString colors;   // distinct colours of the decoded image
    QString pixDepth; // bits per pixel from the header; "24" when the header gives none
    QString ramUsed;  // memory of a copy in memory, in whole kb: "900 kb"
};
// Reads the header on its own: width, height, pixel depth and the memory of a copy come from
// it, and stay empty (0 kb) only when it cannot be read. Then decodes the whole picture once,
// counted with the colour count's marks and the preview beside it: its colours are counted
// and, with preview given, the picture fitted into previewBox goes there (previewImage()'s
// fit). A picture that could not be decoded even alone under the process's memory limits
// (decodeWithinMemory()) is not decoded: its colours stay empty, and the preview is made on
// its own as previewFile() makes it (at a reduced scale where the format has one). Runs on any
// thread; on a worker, calledOff ends its wait for room.
ImageProperties imageProperties(const QString &file, QSize previewBox = QSize(), RgbImage *preview = nullptr,
                                const std::atomic<bool> *calledOff = nullptr);

} // namespace gb
