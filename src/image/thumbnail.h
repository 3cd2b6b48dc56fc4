#pragma once

#include "platform/imagelib/rgbimage.h"

#include "platform/imagelib/memory/memorylimit.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace gb {

// The fast path for thumbnails, previews and catalog pictures: an image file loaded
// straight into a box.
//
//   int w, h;
//   QString error;
//   RgbImage thumb = createFittedRgbFromFile(path, 80, 80, w, h, error);
//
// gives the image fitted into boxW x boxH as calcNewDims() fits it (aspect ratio kept, never
// enlarged; the same size as loading the whole file and reducing it), while width and height
// receive the size of the whole image. A JPEG is decoded at the smallest of its reduced
// scales that keeps twice the fitted size, then averaged down over pixel areas; other
// formats (Photoshop files included) are decoded whole and averaged down. An image that
// already fits comes back as decoded. Failures are those of createRgbFromFile(), with the
// same texts.
RgbImage createFittedRgbFromFile(const QString &fileName, int boxW, int boxH, int &width, int &height,
                                 QString &errorText);
// What createFittedRgbFromFile() holds at its most, as ItemCost counts it from the file's
// header (ItemCost::fitted(), as each limit counts it): the room of an item that makes such a
// picture, which it can make again (recountable()). A box of 0 x 0 counts the whole picture, as
// createRgbFromFile() makes it. 0 when the header cannot be read.
MemoryCost fittedPictureCost(const QString &fileName, int boxW, int boxH);

// Makes a picture on its own, apart from a run (the explorer's thumbnails, the viewer, the
// full-screen view, previews), by decode(), which holds `cost` at its most. A picture that
// could not be made even alone under the process's memory limits (MemoryAdmission::fitsAlone())
// is refused before anything of it is read: decode() is not called, and it comes back null
// with the text of ImgOutOfMemory, shown as a file that cannot be read is, since making it
// would have the program killed or its allocations fail. With calledOff (on a worker thread)
// it first waits for its room in the budget, and gives up (null, no text) once calledOff
// holds; its decoders then draw on that room, and hear calledOff as a run's decoders hear its
// Abort (workCancelled()): a decode called off fails at its next ask, with its reader's text.
// A decode whose take gave way to another process of the program in its memory groups
// (MemoryAdmission::itemGaveWay()) is made again in its turn, as a run's item is
// (ItemMaking::makeAgainWhileGivenWay()), holding nothing while it waits; called off meanwhile, it ends
// null with no text. Without calledOff (on the window's thread, which never waits for another
// process) it is made at once, and once. A file found changed since cost was counted is
// counted again (CountedItem): made under that count, waiting for its room with calledOff, or
// refused with the text of ImgOutOfMemory when that count could not be made even alone.
RgbImage decodeWithinMemory(const MemoryCost &cost, const std::function<RgbImage()> &decode, QString &errorText,
                            const std::atomic<bool> *calledOff = nullptr);

// As createFittedRgbFromFile() for a picture shown at about the box's size (the full-screen
// view): a JPEG is decoded at the smallest of its M/8 scales that still covers the fitted
// size, then averaged down to it, which costs little more than the decode at screen size.
RgbImage createScreenRgbFromFile(const QString &fileName, int boxW, int boxH, int &width, int &height,
                                 QString &errorText);
// The same for the bytes of a complete image file held in memory (catalog thumbnails).
RgbImage createFittedRgbFromString(const QByteArray &bytes, int boxW, int boxH, int &width,
                                   int &height, QString &errorText);

// Reduces src to newW x newH (each at most the source's side, at least 1) by averaging
// pixel areas: every target pixel is the mean of the source area it covers, source pixels
// on its border counting by the part they share. Integer arithmetic, exact rounding.
// A same-size request copies. A null image when src is null or the size is out of range.
RgbImage reduceToSize(const RgbImage &src, int newW, int newH);

} // namespace gb
