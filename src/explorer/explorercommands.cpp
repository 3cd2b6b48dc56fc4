// The explorer's commands on the selected image files: view, copy, move, rename, save in
// another format, properties, remove, and the image or its thumbnail to the clipboard.

#include "explorer/fileexplorer.h"

#include "common/messages.h"
#include "common/runonworker.h"
#include "common/safefile.h"
#include "common/getnamewin.h"
#include "common/selectfolder.h"
#include "common/uiseam.h"
#include "common/waitsign.h"
#include "explorer/filecommands.h"
#include "explorer/fileops.h"
#include "explorer/filepropertieswin.h"
#include "image/clipboard.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagethumbswin.h"
#include "image/imagetypes.h"
#include "image/jpgsaveoptionswin.h"
#include "image/savecost.h"
#include "image/thumbnail.h"
#include "image/viewerwin.h"

#include <QFileInfo>
#include <QPointer>

namespace gb {

namespace {

// The save dialog's types, in the dialog's order: mask and label.
const std::pair<const char *, const char *> kSaveTypes[] = {
    {"*.bmp", "bmp: Windows Bitmap"},      {"*.emf", "emf: Windows enhaced metafile"},
    {"*.pcx", "pcx: Zsoft Paintbrush"},    {"*.gif", "gif: CompuServe GIF"},
    {"*.png", "png: PiNG"},                {"*.tif", "tif: Tagget Image Format"},
    {"*.jpg", "jpg: JPEG Compressed"},     {"*.tga", "tga: Targa True Vision"},
    {"*.wmf", "wmf: Windows Metafile"},
};

} // namespace

// Shows noneText and gives an empty text when nothing is selected. With several files selected it
// warns only when severalText is non-empty, and still returns the first. Callers treat an empty
// result as "stop".
QString FileExplorer::firstSelected(const QString &noneText, const QString &severalText)
{
    const QStringList files = mThumbs->getSelectedFiles();
    if (files.isEmpty()) {
        infoMessage(this, noneText);
        return {};
    }
    if (files.size() > 1 && !severalText.isEmpty())
        warningMsg(this, severalText);
    return files.first();
}

void FileExplorer::editImage()
{
    const QString file = firstSelected(QStringLiteral("Select an image to view"),
                                       QStringLiteral("You select more than one images. You will view only the first one"));
    if (!file.isEmpty())
        new ViewerWin(mOwner ? mOwner : window(), file);
}

void FileExplorer::copyFile()
{
    const QStringList files = mThumbs->getSelectedFiles();
    if (files.isEmpty()) {
        infoMessage(this, QStringLiteral("Select files to copy"));
        return;
    }
    // Only one copy or move may be under way at a time. The selection is checked first, so an
    // empty selection gets its own message.
    if (refuseWhileTransferring(this))
        return;
    QString folder;
    // A cancelled folder choice ends the command with nothing copied.
    if (!selectFolder(this, QStringLiteral("Select folder to copy selected file(s)"), QString(), 0, &folder))
        return;
    copyFilesInto(this, files, folder);
}

void FileExplorer::moveFile()
{
    const QStringList files = mThumbs->getSelectedFiles();
    if (files.isEmpty()) {
        infoMessage(this, QStringLiteral("Select files to move"));
        return;
    }
    if (refuseWhileTransferring(this))
        return;
    QString folder;
    if (!selectFolder(this, QStringLiteral("Select folder to move selected file(s)"), QString(), 0, &folder))
        return;
    // Moved files leave the listed folder, so the thumbnails are rebuilt once the transfer reports
    // at least one moved file.
    moveFilesInto(this, files, folder, [this](int moved) {
        if (moved > 0)
            refreshThumbnails();
    });
}

void FileExplorer::renameFile()
{
    const QStringList files = mThumbs->getSelectedFiles();
    if (files.isEmpty()) {
        infoMessage(this, QStringLiteral("Select a file to rename"));
        return;
    }
    // Several files go to the batch renamer when it is available. No single rename is tried on the
    // first file.
    if (files.size() > 1) {
        if (commandAvailable(QStringLiteral("RENAMEFILES")))
            launchTool("renameFiles", files);
        else
            infoMessage(this, QStringLiteral("Renaming several files at once needs the batch renamer, which this program does not have."));
        return;
    }
    const QString oldPath = files.first();
    // The folder part is kept, and only the name after the last slash is offered for editing. For
    // "C:/pics/a.jpg", slash is 7, the name is "a.jpg" and the new path is "C:/pics/" plus the
    // edited name.
    const int slash = oldPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    QString name = oldPath.mid(slash + 1);
    if (!getName(this, QStringLiteral("Enter new file name ..."), &name))
        return;
    QString why;
    if (renameImageFile(oldPath, oldPath.left(slash + 1) + name, &why))
        refreshThumbnails();
    else
        errMessage(this, QStringLiteral("Unable to rename file ") + oldPath + errorSuffix(why));
}

void FileExplorer::saveAsFile()
{
    // One Save As at a time; the wait cursor shows the one under way.
    if (mSaveAs)
        return;
    const QString file = firstSelected(
        QStringLiteral("Select at least one file to save in a different format"),
        QStringLiteral("You select more than one image. Only the first one will be saved to a new file. You can use "
                       "batch image editor to convert more than one images to a different format."));
    if (file.isEmpty())
        return;
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    // Preselects the selected file's own type. "photo.PNG" gives "*.png" and index 4; an extension
    // that is missing or not in the list keeps index 6, JPEG.
    const QString mask = dot < 0 ? QString() : QStringLiteral("*.") + file.mid(dot + 1).toLower();
    QStringList filters;
    int index = 6; // "*.jpg"
    for (int i = 0; i < int(std::size(kSaveTypes)); ++i) {
        // Each entry reads like "png: PiNG (*.png)".
        filters << QStringLiteral("%1 (%2)").arg(QLatin1String(kSaveTypes[i].second), QLatin1String(kSaveTypes[i].first));
        if (!mask.isEmpty() && mask == QLatin1String(kSaveTypes[i].first))
            index = i;
    }
    const QString newFile = ui().saveFileName(this, QStringLiteral("Save As"), QString(), filters, &index);
    if (newFile.isEmpty())
        return;
    // Overwriting an existing file needs the user's consent before anything is loaded.
    if (QFileInfo::exists(newFile) && !confirmOverwrite(this, newFile))
        return;
    save2NewFile(file, newFile);
}

void FileExplorer::save2NewFile(const QString &file, const QString &newFile)
{
    // The format is taken from the new file's extension; an unknown one stops before any loading.
    const int type = guessFormatFromExtension(newFile);
    if (type == ImageTypeUnknown) {
        errorMsg(this, QStringLiteral("File extension is not assosiated with a supported graphics format"));
        return;
    }
    // Checked again here because this method can be reached without saveAsFile's guard.
    if (mSaveAs)
        return;
    // Loading and writing a large picture take seconds each: both run apart from the window,
    // which shows that it works and answers meanwhile. The JPEG options are asked between
    // them, once the picture is loaded.
    auto copy = std::make_shared<SavedCopy>(file, newFile, type);
    // mSaveAs marks the run as under way until endSaveAs. The lambdas hold their own reference, so
    // the copy outlives a reset of mSaveAs.
    mSaveAs = copy;
    mWaitSign = std::make_unique<WaitSign>();
    runOnWorkerOrHere(this, [copy] { copy->load(); }, [this, copy] { saveLoadedCopy(copy); });
}

void FileExplorer::saveLoadedCopy(const std::shared_ptr<SavedCopy> &copy)
{
    // Only the JPEG dialog sets these; other formats are saved with both at 0.
    int quality = 0, progressive = 0;
    if (!copy->loaded()) {
        endSaveAs(copy->error());
        return;
    }
    // The busy pointer is lifted while the JPEG options dialog waits for the user, then put back
    // for the write.
    mWaitSign.reset();
    if (copy->type() == ImageTypeJpg && !getJpgSaveOptions(this, quality, progressive)) {
        // A cancelled options dialog ends the run silently.
        endSaveAs({});
        return;
    }
    mWaitSign = std::make_unique<WaitSign>();
    // The program's close waits for the file, which would otherwise be written on for minutes
    // with no window up: until the write has ended and this window has heard of it, or gone.
    auto writing = std::make_shared<EndedBeforeClose>();
    // Both lambdas capture writing, so the close's wait lasts until the worker's part and the done
    // call have both let it go.
    runOnWorkerOrHere(
        this, [copy, quality, progressive, writing] { copy->save(quality, progressive != 0); },
        [this, copy, writing] {
            if (!copy->saved()) {
                endSaveAs(copy->error());
                return;
            }
            endSaveAs({});
            // The new file is shown only when it was written into the source's folder.
            if (inSameDir(copy->file(), copy->newFile()))
                refreshThumbnails();
        });
}

void FileExplorer::endSaveAs(const QString &error)
{
    // A written copy let go of its picture on the worker; one cancelled lets it go here.
    mSaveAs.reset();
    // Clearing mSaveAs lets the next Save As start. The pointer is restored before any error box
    // comes up.
    mWaitSign.reset();
    if (!error.isEmpty())
        errorMsg(this, error);
}

// Compares the folder parts before the last slash, ignoring case. "C:/A/x.jpg" and "c:/a/y.png"
// both give "C:/A", so they match. A path without a slash never matches.
bool FileExplorer::inSameDir(const QString &fileA, const QString &fileB)
{
    const int a = fileA.lastIndexOf(QLatin1Char('/'));
    const int b = fileB.lastIndexOf(QLatin1Char('/'));
    if (a < 0 || b < 0)
        return false;
    return fileA.left(a).toUpper() == fileB.left(b).toUpper();
}

void FileExplorer::fileProperties()
{
    const QString file = firstSelected(
        QStringLiteral("Select the file to view properties"),
        QStringLiteral("You select more than one images. You will view properties only for the first one."));
    if (!file.isEmpty())
        gb::fileProperties(this, file);
}

void FileExplorer::removeFile()
{
    const QStringList files = mThumbs->getSelectedFiles();
    if (files.isEmpty()) {
        infoMessage(this, QStringLiteral("Select files to remove"));
        return;
    }
    // One confirmation covers every selected file.
    if (!confirmDelete(this, QStringLiteral("Selected file(s) will be removed and they cannot be restored later.")))
        return;
    // removeFilesNow reports each failure itself and returns the count removed; the view is
    // rebuilt only if that count is above zero.
    if (removeFilesNow(this, files) > 0)
        refreshThumbnails();
}

void FileExplorer::copyImage2Clipboard()
{
    const QString file = firstSelected(
        QStringLiteral("Select an image file to copy to clipboard"),
        QStringLiteral("You select more than one images. Only the first one will be copied to the clipboard"));
    if (!file.isEmpty())
        copyImageToClipboard(this, file);
}

void FileExplorer::copyThumbnail2Clipboard()
{
    const QString file = firstSelected(
        QStringLiteral("Select an image file to copy to clipboard"),
        QStringLiteral("You select more than one images. Only the first one thumbnail will be copied to the clipboard"));
    if (file.isEmpty())
        return;
    int width = 0, height = 0;
    // Width and height come back through the references. A null copy leaves the clipboard
    // untouched.
    const RgbImage copy = mThumbs->duplicateRgbThumbHandle(file, width, height);
    if (!copy.isNull())
        copyRgbPtr2Clipboard(copy, width, height);
}

} // namespace gb
