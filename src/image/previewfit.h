#pragma once

#include "platform/imagelib/rgbimage.h"

#include <QSize>
#include <QString>

namespace gb {

// The parts of the preview routines (previewft.h) that need no pane, for work on any thread:
// a file fitted into box as previewFile() makes it, within the memory limits (*fileSize, when
// given, receives the size in the file once it was read; null when it cannot be made), and a
// picture fitted into box as previewImage() makes it (a copy when it fits already).
RgbImage fittedFromFile(const QString &path, QSize box, QSize *fileSize = nullptr);
RgbImage fittedPicture(const RgbImage &image, QSize box);

} // namespace gb
