#pragma once

#include "common/leftovers.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace gb {

// Moves a finished temporary file onto its name: replacing a file there only when replace
// is set, else by a move that fails (EEXIST) rather than replace a file that appeared
// meanwhile. Returns 0 or an errno value.
int moveIntoPlace(const QByteArray &from, const QByteArray &to, bool replace);

// The bare no-replace move, for any two paths (folders may differ): renameat2() with
// RENAME_NOREPLACE, or link() + unlink() on a file system without it, which refuses an
// existing target just as atomically. Returns 0 or an errno value (EXDEV across file systems).
int noReplaceRename(const QByteArray &from, const QByteArray &to);

// A file written under a hidden temporary name in its target's folder (see Leftover) and
// moved to the target's name only when whole, by commit(). Until then nothing at the
// target changes; one destroyed uncommitted removes its temporary file. The temporary
// file is locked against sweeps until it has its name or is removed, and gets the mode of
// the file it is to replace, else 0666 less the umask.
class PendingFile
{
public:
    enum class Replace {
        IfFound, // replace the target only if it existed when this object was made
        Always,
        Never,
        // As Always, but the file replaced waits under a temporary name of ours, locked
        // against sweeps where it can be (lockAsLeftover()), for withdraw() to put it back,
        // until this object goes: it trades names with this one in one step, or, where the
        // file system cannot trade two names (FUSE, NFS), it gets that name by a hard link
        // before this one is moved over its own; the target's name leads to one of the two at
        // every moment. Not a folder, nor where the file system can do neither (FAT, exFAT,
        // most SMB shares): there it is replaced as by Always, for good (replacedForGood()).
        KeepReplaced,
    };

    explicit PendingFile(const QString &target, Leftover kind = Leftover::Write);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // False when the temporary file could not be made; errorString() says why.
    bool isOpen() const { return mFd >= 0; }
    int handle() const { return mFd; }
    QByteArray tempPath() const { return mTemp; }

    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }

    // Forces what was written to disk ahead of commit(), whose sync then does only the rest
    // (the folder's entry), for a caller with a last look to take between the two; nothing
    // is to be written after it. False on failure; errorString() says why.
    bool sync();

    // Closes the file (after forcing it to disk when sync is set) and moves it to the
    // target's name. On failure the temporary file is removed and the target untouched.
    bool commit(Replace replace, bool sync);

    // Takes the committed file off the target's name again: the file it replaced, where it was
    // kept (Replace::KeepReplaced), takes the name back in one step, else the name is removed.
    // Only while the name still leads to the committed file; false, with nothing done, where
    // it leads elsewhere now (a file put there since) or nothing was committed, and where the
    // commit replaced a file for good (replacedForGood()): the committed file then stays, since
    // taking it off would leave the name to neither. The folder's entries are forced to disk
    // when the commit's were.
    bool withdraw();
    // Whether the commit replaced a file that Replace::KeepReplaced could not keep, the file
    // system refusing both ways of keeping it.
    bool replacedForGood() const { return mReplacedForGood; }

    // The system's text for the last failure.
    QString errorString() const { return mError; }

private:
    bool fail(int code);
    int moveIntoPlaceKeeping();

    const Leftover mKind;
    QByteArray mTarget;
    QByteArray mTemp;
    int mFd = -1;
    bool mTargetFound = false;
    bool mCommitted = false;
    bool mWrittenSynced = false;
    // After a commit: the file under the target's name then, whether the file it replaced
    // waits under mTemp (and the descriptor that holds its lock, where it has one), and
    // whether it replaced one for good.
    dev_t mCommittedDevice = 0;
    ino_t mCommittedInode = 0;
    bool mKeepsReplaced = false;
    int mKeptLock = -1;
    bool mReplacedForGood = false;
    bool mSynced = false;
    QString mError;
};

// For tests: the commits that keep the file they replace (PendingFile::Replace::KeepReplaced)
// find both ways of keeping it refused, the trade of names and the hard link, as on FAT, exFAT
// and most SMB shares. Set it while no commit runs.
void setKeepingRefusedForTests(bool on);

// Writes a whole file so that it is never half-written: the bytes go to a temporary file in
// the target's folder, which takes the target's name only when everything was written and
// flushed; an existing target is replaced, a new one never replaces a file that appeared
// meanwhile. On failure the old target (if any) is untouched, the temporary file is
// removed, and *error (when given) names the failing step.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Makes a file's contents last through a crash (fsync); false when it cannot be opened or synced.
bool syncFileToDisk(const QString &path);

// Makes the entries of the folder holding path (renames, new and removed files) last
// through a crash.
void syncFolderToDisk(const QString &path);

// True when both paths name one existing file (same device and inode), however spelled.
bool sameFile(const QString &a, const QString &b);

} // namespace gb
