#include "explorer/filetransfer.h"

#include "common/leftovers.h"
#include "explorer/fileops.h"
#include "platform/imagelib/memory/workcancel.h"

#include <QFileInfo>

#include <utility>

namespace gb {

namespace {

bool targetExists(const QString &target)
{
    const QFileInfo info(target);
    return info.exists() || info.isSymLink();
}

QString copyFailedText(const QString &source, const QString &target, const QString &why)
{
    return QStringLiteral("Unable to copy file ") + source + QStringLiteral(" to ") + target + errorSuffix(why);
}

QString deleteFailedText(const QString &source, const QString &why)
{
    return QStringLiteral("Unable to delete file ") + source + QStringLiteral(" from original location ")
           + errorSuffix(why);
}

} // namespace

FileTransfer::FileTransfer(Kind kind, const QStringList &files, const QString &folder)
    : mKind(kind)
    , mFiles(files)
    , mFolder(folder)
{
}

void FileTransfer::answer(bool replace)
{
    mAnswered = true;
    mReplace = replace;
}

FileTransfer::Stop FileTransfer::step()
{
    // The copies ask this flag between their chunks.
    const WorkCancelScope scope(&mCalledOff);
    if (!mSwept) {
        removeDeadLeftovers(mFolder, Leftover::Copy);
        mSwept = true;
    }
    while (mNext < mFiles.size() && !calledOff()) {
        const QString source = mFiles[mNext];
        const QString target = targetInFolder(source, mFolder);
        const Stop stop = mKind == Kind::Copy ? copyOne(source, target) : moveOne(source, target);
        if (stop != Stop::Question)
            ++mNext;
        // A copy called off failed for that alone: nothing to tell.
        if (stop != Stop::Ended && !calledOff())
            return stop;
    }
    return Stop::Ended;
}

FileTransfer::Stop FileTransfer::copyOne(const QString &source, const QString &target)
{
    QString why;
    bool replace = false;
    if (std::exchange(mAnswered, false)) {
        if (!mReplace)
            return Stop::Ended;
        replace = true;
    } else {
        // A file copied into its own folder would be its own target: no question can help.
        if (isSameFile(source, target, &why))
            return failed(copyFailedText(source, target, why));
        if (targetExists(target)) {
            mAsked = target;
            return Stop::Question;
        }
    }
    if (!copyImageFile(source, target, replace, &why))
        return failed(copyFailedText(source, target, why));
    ++mDone;
    return Stop::Ended;
}

FileTransfer::Stop FileTransfer::moveOne(const QString &source, const QString &target)
{
    QString why;
    bool replace = false;
    if (std::exchange(mAnswered, false)) {
        if (!mReplace)
            return Stop::Ended;
        replace = true;
    } else if (!isSameFile(source, target, &why) && targetExists(target)) {
        // A file moved into its own folder takes the way of a new target, where the move
        // refuses it without asking to replace it.
        mAsked = target;
        return Stop::Question;
    }
    switch (moveImageFile(source, target, &why, replace)) {
    case MoveOutcome::Moved:
        ++mDone;
        return Stop::Ended;
    case MoveOutcome::SourceKept:
        return failed(deleteFailedText(source, why));
    case MoveOutcome::NotMoved:
        // Replacing a file is a copy in any case, and its failure is the copy's.
        if (replace)
            return failed(copyFailedText(source, target, why));
        break;
    case MoveOutcome::SourceChanged:
        break;
    }
    return failed(QStringLiteral("Unable to move file ") + source + QStringLiteral(" to ") + mFolder + errorSuffix(why));
}

FileTransfer::Stop FileTransfer::failed(const QString &text)
{
    mFailure = text;
    return Stop::Failure;
}

} // namespace gb
