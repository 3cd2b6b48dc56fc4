#include "common/safefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace gb {

namespace {

bool gKeepingRefused = false;

// The errno values of a file system that does not know a flag of renameat2().
bool renameFlagRefused(int code)
{
    return code == EINVAL || code == ENOSYS || code == ENOTSUP;
}

// The errno values of a file system that gives no file a second name.
bool hardLinksRefused(int code)
{
    return code == EPERM || code == EOPNOTSUPP || code == ENOTSUP || code == EMLINK;
}

// Trades the names of two files in one step. Returns 0 or an errno value.
int tradeNames(const QByteArray &a, const QByteArray &b)
{
#ifdef SYS_renameat2
    if (gKeepingRefused)
        return EINVAL;
    return syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    return ENOSYS;
#endif
}

} // namespace

int noReplaceRename(const QByteArray &from, const QByteArray &to)
{
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!renameFlagRefused(errno))
        return errno;
#endif
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int saved = errno;
        ::unlink(to.constData());
        return saved;
    }
    return 0;
}

int moveIntoPlace(const QByteArray &from, const QByteArray &to, bool replace)
{
    if (replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    const int rc = noReplaceRename(from, to);
    if (!hardLinksRefused(rc))
        return rc;
    // A file system with neither an exclusive rename nor hard links (FAT and the like on a
    // memory card) still takes new files: the look before the rename is the best it allows.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

PendingFile::PendingFile(const QString &target, Leftover kind)
    : mKind(kind)
    , mTarget(QFile::encodeName(target))
{
    struct stat st;
    mTargetFound = ::lstat(mTarget.constData(), &st) == 0;
    mFd = createLeftoverFile(kind, target, &mTemp);
    if (mFd < 0) {
        fail(errno);
        return;
    }
    // The file that is replaced hands on its permissions.
    if (mTargetFound && ::stat(mTarget.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(mFd, st.st_mode & 07777);
}

PendingFile::~PendingFile()
{
    // A temporary file is removed before it is closed, while its lock still keeps sweeps away.
    // A file that a commit replaced and kept goes now, its lock let go first: a FUSE server
    // keeps a file removed while open under a name of its own (".fuse_hidden…") until it is
    // closed.
    if (mKeptLock >= 0)
        ::close(mKeptLock);
    if ((!mCommitted || mKeepsReplaced) && !mTemp.isEmpty())
        ::unlink(mTemp.constData());
    if (mFd >= 0)
        ::close(mFd);
}

bool PendingFile::fail(int code)
{
    mError = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

bool PendingFile::write(const char *data, qint64 size)
{
    if (mFd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(mFd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool PendingFile::sync()
{
    if (mFd < 0)
        return false;
    if (::fsync(mFd) != 0)
        return fail(errno);
    mWrittenSynced = true;
    return true;
}

bool PendingFile::commit(Replace replace, bool sync)
{
    if (mFd < 0)
        return false;
    int rc = 0;
    if (sync && !mWrittenSynced && ::fsync(mFd) != 0)
        rc = errno;
    // A file that appeared under the target's name since this one was made, and that it is to
    // replace, hands on its permissions as one found then would have (a batch writes its
    // outputs ahead of their turn, long before they are moved). Only a commit that replaces
    // whatever it finds looks: the others never replace a file that appeared.
    if (rc == 0 && !mTargetFound && (replace == Replace::Always || replace == Replace::KeepReplaced)) {
        struct stat found {};
        if (::stat(mTarget.constData(), &found) == 0 && S_ISREG(found.st_mode))
            ::fchmod(mFd, found.st_mode & 07777);
    }
    // What withdraw() finds under the target's name, when it is still this file.
    struct stat own {};
    if (rc == 0 && ::fstat(mFd, &own) != 0)
        rc = errno;
    // The close reports a write the file system could not finish (a network share writes
    // back on close), so it comes before the move; a second descriptor of the same open
    // keeps the lock on the file until it has its name, so no sweep takes it meanwhile.
    const int lockHolder = rc == 0 ? ::fcntl(mFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (rc == 0 && lockHolder < 0)
        rc = errno;
    if (::close(mFd) != 0 && rc == 0)
        rc = errno;
    mFd = -1;
    if (rc == 0)
        rc = replace == Replace::KeepReplaced
            ? moveIntoPlaceKeeping()
            : moveIntoPlace(mTemp, mTarget, replace == Replace::Always || (replace == Replace::IfFound && mTargetFound));
    if (rc != 0) {
        ::unlink(mTemp.constData());
        mTemp.clear();
    }
    if (lockHolder >= 0)
        ::close(lockHolder);
    if (rc != 0)
        return fail(rc);
    mCommitted = true;
    mCommittedDevice = own.st_dev;
    mCommittedInode = own.st_ino;
    mSynced = sync;
    if (sync)
        syncFolderToDisk(QFile::decodeName(mTarget));
    return true;
}

// Moves this file over the target's name and keeps the file it replaces under a temporary name
// of ours (Replace::KeepReplaced). The two trade names in one step where the file system can;
// where it cannot, the file replaced gets a name of ours by a hard link first, and this one is
// then moved over the target's name: the name leads to one or the other throughout. A kill
// between the steps leaves the file kept, or a second name of it, to the next sweep of the
// folder, the replace agreed. Where hard links are refused too, the file is replaced for good.
// A plain replacing move where there is no file to keep, or where the target is a folder (which
// that move refuses). Returns 0 or an errno value.
//
// The file kept is locked against sweeps once it waits under our name (where it can be,
// lockAsLeftover(); else only this process, which the name carries, keeps other processes'
// sweeps from it). Not before: on a FUSE folder the server would keep the target's name, open
// as it is replaced, under a name of its own. A sweep in the moment between is one of this very
// process (every other's is kept away by its id), and its copies and moves sweep a folder only
// before their first file.
int PendingFile::moveIntoPlaceKeeping()
{
    struct stat st;
    if (::lstat(mTarget.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return moveIntoPlace(mTemp, mTarget, true);
    int rc = tradeNames(mTemp, mTarget);
    bool forGood = false;
    if (renameFlagRefused(rc)) {
        QByteArray aside;
        rc = gKeepingRefused ? EPERM : linkLeftoverFile(mKind, mTarget, QFile::decodeName(mTarget), &aside);
        forGood = hardLinksRefused(rc);
        if (rc == 0 && ::rename(mTemp.constData(), mTarget.constData()) != 0) {
            rc = errno;
            ::unlink(aside.constData());
        } else if (rc == 0) {
            mTemp = aside;
        }
    }
    if (rc == 0) {
        mKeepsReplaced = true;
        mKeptLock = lockAsLeftover(mTemp);
        return 0;
    }
    // ENOENT from the trade or the link: the target went meanwhile, and there is nothing to keep.
    if (rc != ENOENT && !forGood)
        return rc;
    rc = moveIntoPlace(mTemp, mTarget, true);
    mReplacedForGood = forGood && rc == 0;
    return rc;
}

bool PendingFile::withdraw()
{
    struct stat st;
    if (!mCommitted || mReplacedForGood || ::lstat(mTarget.constData(), &st) != 0 || st.st_dev != mCommittedDevice
        || st.st_ino != mCommittedInode)
        return false;
    // The kept file takes its name back over this one in one step: the name is never empty.
    if ((mKeepsReplaced ? ::rename(mTemp.constData(), mTarget.constData()) : ::unlink(mTarget.constData())) != 0)
        return fail(errno);
    mCommitted = false;
    mKeepsReplaced = false;
    mTemp.clear();
    if (mKeptLock >= 0) {
        ::close(mKeptLock);
        mKeptLock = -1;
    }
    if (mSynced)
        syncFolderToDisk(QFile::decodeName(mTarget));
    return true;
}

void setKeepingRefusedForTests(bool on)
{
    gKeepingRefused = on;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    PendingFile file(path);
    const auto failed = [&](const char *step) {
        if (error)
            *error = QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path, file.errorString());
        return false;
    };
    if (!file.isOpen())
        return failed("Cannot create");
    if (!file.write(bytes))
        return failed("Cannot write");
    if (!file.commit(PendingFile::Replace::IfFound, true))
        return failed("Cannot save");
    return true;
}

bool syncFileToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void syncFolderToDisk(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace gb
