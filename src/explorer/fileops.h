#pragma once

#include <QString>

#include <functional>

namespace gb {

// The file steps under the explorer's and the find dialog's copy, move, rename and remove
// commands. None shows anything: each returns whether it worked and leaves the system's
// own words for the failure in *error, which the window puts after "Error: ".
//
// Nothing is ever half-written or lost: a copy is written beside its target and renamed into
// place only when complete; a move is a rename on one file system, and across file systems
// a copy followed by the removal of the source only once the copy is in place and only when
// the source is still the file copied, unchanged; a file is never copied or moved onto
// itself. The part-copy is a Leftover::Copy of this process, so the next copy or move into
// its folder removes it when a kill cut the copy short.

// The line the file commands end their messages with: a line break, "Error: " and the text.
QString errorSuffix(const QString &systemText);

// The path a copy or move of source into folder (ending in "/") takes: the folder, then the
// source's name with its extension.
QString targetInFolder(const QString &source, const QString &folder);

// Whether source and target name one existing file, however spelled (a copy or move into the
// folder that holds it); *error then says so, in the words the copy and move fail with.
bool isSameFile(const QString &source, const QString &target, QString *error);

// Copies a regular file. With replace, an existing target is replaced (only once the copy is
// complete); without, an existing target makes it fail and stay as it was. The copy keeps the
// source's permissions and last-write time, as the system copy of a file manager does. A
// source that is not a regular file (a pipe, a device) is refused; one that grows or shrinks
// meanwhile is copied as far as the reads find it. The copy asks between chunks of a few MB
// whether its work was called off (workCancelled()): it then fails with the temporary removed
// and the target as it was.
bool copyImageFile(const QString &source, const QString &target, bool replace, QString *error);

// How a move ended.
enum class MoveOutcome {
    Moved,         // the file is at the target and gone from the source
    NotMoved,      // nothing changed
    SourceKept,    // copied to the target, but the source could not be removed: both stay
    SourceChanged, // copied, but the source changed meanwhile: it stays as it is now, and the
                   // target as it was before the move, or, where the file system could not
                   // keep a file the copy replaced, with the copy (the text says which)
};

// Moves a file to a target that must not exist (an existing target makes it fail), or, with
// replace (the user agreed to it), over one that exists. Without replace it is a rename on one
// file system; across file systems, and with replace, a copy (as copyImageFile()) and then the
// removal of the source, only once the copy and its name are on the disk, and only while the
// source's name still leads to the very file copied, unchanged since it was opened (the same
// size and times on the open file, the same device and inode under the name). A source saved
// meanwhile (rewritten in place, cut and written again, or another file renamed over its name)
// stays, its copy goes, and a file the copy replaced gets its name back (SourceChanged): it
// waits under the part-copy's kind of name until the move is done (PendingFile::Replace::
// KeepReplaced). Where the target's file system can keep it in no way (FAT, exFAT, most SMB
// shares: neither a trade of two names nor hard links), a file replaced is gone once the copy
// has its name, and a save caught after that leaves the copy at the target rather than
// nothing, *error saying so. A save in the instant between the last look and the removal goes
// unseen.
MoveOutcome moveImageFile(const QString &source, const QString &target, QString *error, bool replace = false);

// Deletes a file for good (no waste bin). Folders are refused.
bool removeImageFile(const QString &path, QString *error);

// Gives a file a new name in its own folder without replacing another file.
bool renameImageFile(const QString &oldPath, const QString &newPath, QString *error);

// For tests on a machine with a single file system: every move then takes the way across
// file systems, as if the rename had been refused with EXDEV.
void setMovesCrossDeviceForTests(bool on);

// For tests: hook runs on the copying thread after each chunk a copy has written (its
// temporary file then holds them), before the copy asks whether it was called off; empty:
// none. Set it while no copy runs.
void setCopyChunkHookForTests(std::function<void()> hook);

// For tests: hook runs on the moving thread once a move's copy has taken the target's name,
// before the move looks at its source the last time; empty: none. Set it while no move runs.
void setMoveCommittedHookForTests(std::function<void()> hook);

} // namespace gb
