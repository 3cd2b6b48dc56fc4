#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace gb {

// What a run leaves behind in a folder when it is killed, and how a later run tells a dead
// writer's leftover from live work and from the user's own files.
//
// Names. Each kind has one hidden name, which only our writers make:
//   Write    ".<name>.gbtmp-<host>-<pid>-XXXXXX"  a file being written under a temporary name
//   Copy     ".gbcopy-<host>-<pid>-XXXXXX"        a copy being made into its target's folder
//   Staging  ".staging-<host>-<pid>-XXXXXX"       a folder of finished files waiting to be moved
// <host> is leftoverHost(), <pid> the writer's process id in decimal (no leading zero) and
// XXXXXX exactly six letters or digits. A name that differs in any of these (a longer or
// shorter random part, text after it, another marker) is not ours and is never touched.
//
// Liveness. Neither a process id nor a lock alone tells that a writer is gone, so a sweep
// removes a leftover only on both proofs. A writer holds an advisory lock on its temporary
// file (a Staging folder: on the lock file inside it) from the moment the name appears
// until it is moved or removed; the lock is an open-file-description lock: it conflicts
// with every other open of the file, in this process too, and ends with the writer's
// process however that ends. But a lock proves nothing where a folder is seen through two
// mounts whose locks do not meet (a FUSE view of it beside the folder itself) or through
// one that grants every lock, so the sweep also asks the system for the process the name
// carries: while a process of that id runs on this machine (kill() finds it, allowed to
// signal it or not), the leftover stays. The id alone proves nothing either: a writer in
// another pid namespace (a container or sandbox) is invisible to it, and there the lock
// still keeps its work. A dead writer's id taken over by a new process only keeps its
// leftover until that process ends. The sweeping process's own id is the exception: a
// container or sandbox may start the program under the same id every time, so an earlier
// run killed there left work under it that would otherwise stay for ever; its own live
// writers hold their locks against its own sweeps, so there the lock alone decides. So a
// live writer's work goes only where both proofs fail at once: a writer in another pid
// namespace, or of the sweeping process itself, seen through a mount that keeps locks
// apart or grants them all. Locks of another machine may not reach this one (a network
// share mounted without its lock service), nor its process ids, so a sweep passes by every
// name that carries another host: that machine's own next run clears them.
enum class Leftover { Write, Copy, Staging };

// This machine's host name as leftover names carry it: only letters, digits, ".", "-" and
// "_" (any other byte becomes "_"), at most 64 of them.
QByteArray leftoverHost();

// Makes a new temporary file of the given kind (Write or Copy) in the folder of target (a
// file path), open for writing and already locked against sweeps, with permissions 0666
// less the umask. A very long target name is shortened in the temporary name to fit the
// system's limit. Returns its descriptor and sets *path, or returns -1 with errno set.
int createLeftoverFile(Leftover kind, const QString &target, QByteArray *path);

// Gives the file at existing, in the folder of target (a file path), a second name there: a new
// temporary name of the given kind (Write or Copy) for target, by a hard link, which replaces
// nothing. For a file that is to wait under a name of ours without being written there (a file
// kept aside while another takes its name), which the caller then locks (lockAsLeftover()).
// Returns 0 and sets *path, or an errno value: EPERM, EOPNOTSUPP, ENOTSUP or EMLINK where the
// file system gives no file a second name (FAT, exFAT, most SMB shares), ENOENT where existing
// is gone.
int linkLeftoverFile(Leftover kind, const QByteArray &existing, const QString &target, QByteArray *path);

// Locks the regular file at path as a writer locks its temporary file, so that no sweep takes
// it while it waits under a name of ours. Returns the descriptor that holds the lock, or -1
// where none can be had (not a regular file, a file this user may not write, one another
// program holds a lock on, a file system without locks): then only the name's process keeps
// other processes' sweeps from it.
int lockAsLeftover(const QByteArray &path);

// Removes from folder the leftovers of the given kind that are provably ours and dead: an
// exact name of this host whose process is not running here (or is this one) and whose
// lock could be taken.
// A Staging folder goes only when it holds nothing but what its writer makes (its lock
// file, numbered files, a table's files of a number ("0.dbf", "0.fpt", "0.cdx") and the
// temporary files of these, dead too), else it stays with all it holds. Leftovers of live writers, of other kinds and of other hosts, and every name
// not of our making, are left alone; so is an entry whose lock cannot be tried (a file
// system without locks). Returns how many were removed.
int removeDeadLeftovers(const QString &folder, Leftover kind);
// The same over several folders (duplicates and empty entries are passed by).
int removeDeadLeftovers(const QStringList &folders, Leftover kind);

// A Staging folder of this process: made in the given folder and locked by the object for
// its whole life; destroying the object removes the files staged in it that are still
// there, then the folder (user files dropped in keep it). Check isValid() before use.
class StagingFolder
{
public:
    explicit StagingFolder(const QString &folder);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool isValid() const { return !mPath.isEmpty(); }
    QString path() const { return mPath; }
    // Where the index-th staged file goes. Only files named so are staged files, and the
    // files of a table whose file is filePath(index) + ".dbf".
    QString filePath(int index) const;
    // The system's text for the failure to make the folder.
    QString errorString() const { return mError; }

private:
    QString mPath;
    int mLockFd = -1;
    QString mError;
};

} // namespace gb
