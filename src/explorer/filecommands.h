#pragma once

#include <QStringList>

#include <functional>

class QWidget;

namespace gb {

// The copy, move and remove commands that the explorer and the find dialog share. Each
// reports every failure in its own box (the text ends with the system's reason) and goes on
// with the next file; nothing is undone. A file whose target exists is done only when the
// user agrees to replace it ("File : " + target + " exist and will be overwritten."); a file
// that would be its own target (copied or moved into its own folder) is refused at once,
// without that question. The copy and the move first remove the part-copies that a killed
// copy or move left in folder.
//
// A copy or move (FileTransfer) writes apart from the window, under the busy pointer, which
// goes on answering: the question and the boxes come between files, on the window's thread,
// and done(count) once it has ended, while owner is still there (null owner: always). It
// lasts as long as the window at the top of owner's (the main window), so closing the
// explorer or the find dialog does not cut it short. The program's close waits for it and
// asks it to end soon: it ends the file it writes whole or removes its part-copy, leaving
// that source as it was, and keeps what it did before; one started while a close waits ends
// at once, having done nothing. One goes on at a time: another is refused, with a box, and
// returns false with nothing started. Without worker threads it runs here, and done comes
// before the call returns.

// Copies the files into folder (ending in "/"); done gets the number copied.
bool copyFilesInto(QWidget *owner, const QStringList &files, const QString &folder,
                   std::function<void(int copied)> done = {});
// Moves the files into folder; done gets the number that left their source.
bool moveFilesInto(QWidget *owner, const QStringList &files, const QString &folder,
                   std::function<void(int moved)> done = {});
// Whether a copy or move goes on now (until its done call).
bool fileTransferUnderWay();
// While a copy or move goes on: tells owner "Files are being copied or moved. Wait until
// that ends." and returns true.
bool refuseWhileTransferring(QWidget *owner);

// Deletes the files for good, without asking; the number deleted.
int removeFilesNow(QWidget *owner, const QStringList &files);

// The question asked before a file is replaced; true on Yes.
bool confirmOverwrite(QWidget *owner, const QString &target);

} // namespace gb
