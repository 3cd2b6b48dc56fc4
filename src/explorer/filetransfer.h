#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

namespace gb {

// One File -> Copy or Move of files into a folder, done a stretch at a time so that the
// window can ask its question and tell each failure between files, while the files are
// copied apart from it. Make one with the files and the folder (ending in "/"), then call
// step() until it returns Ended; between two steps the window answers the question
// (answer()) or shows failure(). step() may run on any thread, one step at a time; the
// calls between steps come after it has returned (the window's done call orders them).
//
// The steps keep the rules of the two commands: a file that would be its own target is
// refused at once (failure), without the question; a target that exists is replaced only on
// Yes; a move is a rename on one file system and otherwise a copy and the removal of the
// source, which goes only once its copy is whole and on the disk, and only while it is still
// the file copied, unchanged: a source saved meanwhile stays, its copy goes, and the target it
// was to replace stays (a failure); where the target's file system could not keep that file
// aside (FAT, exFAT, most SMB shares) and it was already replaced, the copy stays in its place
// instead, and the failure says so. The first step removes the part-copies that a killed copy
// or move left in the folder, and the files a killed move kept aside.
//
// callOff() (from any thread) ends it soon: in the file it copies, whose part-copy is
// removed, the source and the target staying as they were; the files done before stay done.
// A file moved by a rename, or whose copy is in place, is finished before it ends.
class FileTransfer
{
public:
    enum class Kind { Copy, Move };
    // Why step() returned.
    enum class Stop {
        Ended,    // every file done, or called off
        Question, // the target of the file in hand exists: answer() whether to replace it
        Failure,  // a file failed: failure() says how; the next step goes on with the next file
    };

    FileTransfer(Kind kind, const QStringList &files, const QString &folder);

    Stop step();

    // The file whose target exists (Question), and the Yes or No to replacing it.
    QString target() const { return mAsked; }
    void answer(bool replace);
    // The message of the last failure, as the window shows it: "Unable to copy file " + source +
    // " to " + target, "Unable to move file " + source + " to " + folder, or "Unable to delete
    // file " + source + " from original location ", then errorSuffix() with the system's reason;
    // for a source saved while it was copied, the move's, with "The file changed while it was
    // copied, and was kept", and "; its copy stays in place of the file it replaced" after it
    // where that file could not be kept.
    QString failure() const { return mFailure; }

    void callOff() { mCalledOff = true; }
    bool calledOff() const { return mCalledOff.load(); }
    // The files copied, or moved off their source.
    int done() const { return mDone; }

private:
    // Each does the file in hand: Ended once it is done with (copied, moved or skipped).
    Stop copyOne(const QString &source, const QString &target);
    Stop moveOne(const QString &source, const QString &target);
    Stop failed(const QString &text);

    const Kind mKind;
    const QStringList mFiles;
    const QString mFolder;
    qsizetype mNext = 0;
    bool mSwept = false;
    bool mAnswered = false;
    bool mReplace = false;
    QString mAsked;
    QString mFailure;
    int mDone = 0;
    std::atomic<bool> mCalledOff{false};
};

} // namespace gb
