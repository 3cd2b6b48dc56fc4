#pragma once

#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/rgbimage.h"

#include <QByteArray>
#include <QString>

#include <atomic>

class QWidget;

namespace gb {

// Putting images and text on the desktop's clipboard, so that any program can paste them.
// Each replaces whatever the clipboard held; none but copyImageToClipboard() shows a message.

// An image file's copy as the clipboard offers it: the picture encoded once as a PNG, the
// format programs paste images in ("image/png"). A paste is then served from bytes made
// beforehand, off the window's thread, where encoding a large picture on request held the
// window for a minute, counted nowhere. The decoded picture is let go once the bytes are
// made: nothing in this program reads the clipboard's picture back. png is empty when the
// copy could not be made, with the reader's text in error, or getErrorMsg(ImgOutOfMemory)
// for a copy the memory limits leave no room for.
struct ClipboardPicture
{
    QByteArray png;
    QString error;
};

// What making the copy of fileName holds at its most, as each limit counts it: the decode,
// then the picture beside the PNG encoder and the bytes it writes (savedCopyCost() of a PNG).
// 0 when the header cannot be read.
MemoryCost clipboardCopyCost(const QString &fileName);

// Reads fileName and encodes its picture for the clipboard, within clipboardCopyCost()
// (decodeWithinMemory()): a copy that could not be made even alone under the memory limits
// is refused before anything of it is read. Any thread. With calledOff (on a worker thread)
// it first waits for its room, and the decode and the encoding stop once calledOff holds
// (png empty).
ClipboardPicture makeClipboardPicture(const QString &fileName, const std::atomic<bool> *calledOff = nullptr);

// Puts a copy made by makeClipboardPicture() on the clipboard as "image/png", the bytes
// shared, not copied. The window's thread. False, leaving the clipboard as it was, for a copy
// that was not made or without a clipboard.
bool putClipboardPicture(const ClipboardPicture &picture);

// Loads an image file and puts its copy on the clipboard, at once on the calling thread (the
// window's). False, leaving the clipboard as it was, when the file cannot be loaded or the
// copy is too large for the memory limits (refused before it is read).
bool copyRgb2Clipboard(const QString &fileName);

// Copy Image to Clipboard as the explorer and the catalog window run it: the copy is made on
// a worker thread (runOnWorkerOrHere()) while the window goes on answering under the wait
// cursor, and put on the clipboard by a done call on the window's thread. One copy is under
// way at a time, and the later click wins, as a user who picks another picture meanwhile
// expects: a click while a copy is under way calls that copy off, and its own file is copied
// once the first has ended; a third replaces the second's file. A copy the memory limits
// leave no room for shows "[" + fileName + "] Out of memory" over owner (null once owner has
// gone); a file that cannot be read shows nothing. Either way the clipboard keeps what it had,
// as it does when the program closes meanwhile: the close calls the copy off
// (endWorkOnWorkers()). Call it on the window's thread.
void copyImageToClipboard(QWidget *owner, const QString &fileName);
// Whether a copy started by copyImageToClipboard() has not ended yet.
bool clipboardCopyUnderWay();

// Puts an image held by the caller (a thumbnail) on the clipboard; the image stays the
// caller's, unchanged. False for a null image or a size that does not match it.
bool copyRgbPtr2Clipboard(const RgbImage &img, int width, int height);
// Puts plain text on the clipboard. False without a clipboard.
bool copyText2Clipboard(const QString &text);

} // namespace gb
