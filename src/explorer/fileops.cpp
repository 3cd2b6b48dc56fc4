#include "explorer/fileops.h"

#include "common/safefile.h"
#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/memory/workcancel.h"
#include "renamer/saferename.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace gb {

namespace {

bool gMovesCrossDevice = false;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

const QString kSameFile = QStringLiteral("Source and target are the same file");
const QString kSourceChanged = QStringLiteral("The file changed while it was copied, and was kept");
const QString kSourceChangedCopyStays =
    QStringLiteral("The file changed while it was copied, and was kept; its copy stays in place of the file it replaced");

std::function<void()> gChunkHook;
std::function<void()> gCommittedHook;

// How much a copy writes between two asks whether it was called off: small enough that a
// close waits a few hundredths of a second for it on a disk, large enough that the asks cost
// nothing beside the writes.
constexpr ssize_t kCopyChunk = ssize_t(4) << 20;

// Writes n bytes of buffer to out. Returns 0 or an errno value.
int writeAll(int out, const char *buffer, ssize_t n)
{
    for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out, buffer + done, size_t(n - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += w;
    }
    return 0;
}

// Copies every byte of in to out from its start, until a read finds the end (however long
// the file was when the copy began: one that grows or shrinks meanwhile is copied as the
// reads find it), with *copied telling how far it read: in the kernel where the file systems
// allow it, else through a buffer. The reads go by their own offset, whatever in's own may
// be. After each chunk it asks whether its work was called off (workCancelled()), and then
// stops with ECANCELED. Returns 0 or an errno value.
int copyBytes(int in, int out, uint64_t *copied)
{
    bool kernelCopy = true;
    ssize_t sinceAsked = 0;
    off_t at = 0;
    for (;;) {
        ssize_t n = 0;
        if (kernelCopy) {
            n = ::copy_file_range(in, &at, out, nullptr, size_t(kCopyChunk), 0);
            if (n < 0 && errno != EINTR) {
                if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                    return errno;
                kernelCopy = false;
            }
        }
        if (!kernelCopy) {
            // A buffer that stays in the core's cache, read into again and again.
            static thread_local char buffer[1 << 20];
            n = ::pread(in, buffer, sizeof buffer, at);
            if (n < 0 && errno != EINTR)
                return errno;
            if (n > 0) {
                if (const int rc = writeAll(out, buffer, n))
                    return rc;
                at += n;
            }
        }
        *copied = uint64_t(at);
        if (n == 0)
            return 0;
        sinceAsked += std::max<ssize_t>(n, 0);
        if (sinceAsked < kCopyChunk && !kernelCopy)
            continue;
        sinceAsked = 0;
        if (gChunkHook)
            gChunkHook();
        if (workCancelled())
            return ECANCELED;
    }
}

// A copy in the making: its source, held open from the first read until the copy is done
// with, so that a move can tell whether what it would remove is the file it copied; the
// temporary file beside the target that its bytes went to; and how many there were.
struct CopyInHand {
    SourceFile source;
    std::optional<PendingFile> copy;
    uint64_t copied = 0;
};

// Opens source (a regular file, not the target's own) and writes its bytes, permissions and
// last-write time to a temporary file beside target, in c. With settled, a change of the
// source from its first read on is sure to show in its times (SourceFile::settle(): a wait
// only for a file changed a moment before, of a clock's tick, or of up to two seconds where
// its file system stamps so coarsely). False with *error set, and no temporary file left.
bool copyToTemporary(const QString &source, const QString &target, bool settled, CopyInHand &c, QString *error)
{
    const QByteArray src = QFile::encodeName(source);
    // An open that failed leaves its reason in errno; a file opened that is not a regular
    // one (a folder, or a named pipe, opened without waiting for a writer) leaves it 0.
    errno = 0;
    SourceFile in(src.constData());
    const int openError = errno;
    if (!in.ok())
        return fail(error, openError ? systemText(openError) : QStringLiteral("Not a regular file"));
    const FileIdentity opened = in.identity(src.constData());
    struct stat st;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && uint64_t(st.st_dev) == opened.device
        && uint64_t(st.st_ino) == opened.inode)
        return fail(error, kSameFile);
    if (::fstat(in.descriptor(), &st) != 0)
        return fail(error, systemText(errno));
    if (settled)
        in.settle();
    c.source = std::move(in);

    PendingFile &out = c.copy.emplace(target, Leftover::Copy);
    if (!out.isOpen())
        return fail(error, out.errorString());
    int rc = copyBytes(c.source.descriptor(), out.handle(), &c.copied);
    if (rc == 0 && ::fchmod(out.handle(), st.st_mode & 07777) != 0)
        rc = errno;
    if (rc == 0) {
        const struct timespec times[2] = {st.st_atim,
                                          {time_t(opened.modifiedSeconds), long(opened.modifiedNanoseconds)}};
        ::futimens(out.handle(), times);
    }
    return rc == 0 || fail(error, systemText(rc));
}

// The folder of a file, open for looking its name up and removing it there, whatever
// becomes of the folder's own path meanwhile.
class FolderOf
{
public:
    explicit FolderOf(const QByteArray &path)
    {
        const int slash = path.lastIndexOf('/');
        mName = path.mid(slash + 1);
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
        mFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~FolderOf()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    FolderOf(const FolderOf &) = delete;
    FolderOf &operator=(const FolderOf &) = delete;

    int fd() const { return mFd; }
    const char *name() const { return mName.constData(); }

private:
    int mFd = -1;
    QByteArray mName;
};

// Whether the name still leads to the very file copied, unchanged since it was opened, and
// copied whole: on the open file, the size and times it had at the open (SourceFile::
// unchanged()), and as many bytes copied as that size; under the name, the same device and
// inode (through a symbolic link, the file it leads to). A file rewritten in place or cut and
// written again changes the times of the open file; one saved by a rename over the name is
// another inode. Where the times are the file system's word rather than this machine's
// (SourceFile::timesTold(): FUSE, NFS, SMB, FAT), they are all there is to go by.
bool stillAsCopied(const CopyInHand &c, const FolderOf &folder)
{
    const FileIdentity opened = c.source.identity(folder.name());
    struct stat st;
    if (!c.source.unchanged() || c.copied != opened.size
        || ::fstatat(folder.fd(), folder.name(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || (S_ISLNK(st.st_mode) && ::fstatat(folder.fd(), folder.name(), &st, 0) != 0))
        return false;
    return uint64_t(st.st_dev) == opened.device && uint64_t(st.st_ino) == opened.inode;
}

// Moves source to target by a copy and the removal of the source. The source goes only once
// its copy and the copy's name are on the disk, and only while its name still leads to the
// file copied, unchanged (stillAsCopied()): looked at before the copy takes its name, so that
// a source saved while it was copied leaves the target as it was, and again right before the
// removal, with the name looked up and removed in the folder held open since the copy began.
// A source changed between the two: the copy leaves the target's name again, to the file it
// replaced (PendingFile::withdraw()), but stays where the file system could not keep that file
// (PendingFile::replacedForGood()), which would leave the user neither. With replace, an
// existing target is replaced; without, one makes the move fail.
MoveOutcome moveByCopy(const QString &source, const QString &target, bool replace, QString *error)
{
    const FolderOf folder(QFile::encodeName(source));
    if (folder.fd() < 0) {
        fail(error, systemText(errno));
        return MoveOutcome::NotMoved;
    }
    CopyInHand c;
    if (!copyToTemporary(source, target, true, c, error))
        return MoveOutcome::NotMoved;
    PendingFile &copy = *c.copy;
    if (!copy.sync()) {
        fail(error, copy.errorString());
        return MoveOutcome::NotMoved;
    }
    if (!stillAsCopied(c, folder)) {
        fail(error, kSourceChanged);
        return MoveOutcome::SourceChanged;
    }
    if (!copy.commit(replace ? PendingFile::Replace::KeepReplaced : PendingFile::Replace::Never, true)) {
        fail(error, copy.errorString());
        return MoveOutcome::NotMoved;
    }
    if (gCommittedHook)
        gCommittedHook();
    // Only a save in the instant between this look and the removal goes unseen.
    if (!stillAsCopied(c, folder)) {
        copy.withdraw();
        fail(error, copy.replacedForGood() ? kSourceChangedCopyStays : kSourceChanged);
        return MoveOutcome::SourceChanged;
    }
    if (::unlinkat(folder.fd(), folder.name(), 0) != 0) {
        fail(error, systemText(errno));
        return MoveOutcome::SourceKept;
    }
    return MoveOutcome::Moved;
}

} // namespace

QString errorSuffix(const QString &systemText)
{
    return QStringLiteral("\r\nError: ") + systemText + QStringLiteral("\r\n");
}

QString targetInFolder(const QString &source, const QString &folder)
{
    const int slash = source.lastIndexOf(QLatin1Char('/'));
    return folder + source.mid(slash + 1);
}

bool copyImageFile(const QString &source, const QString &target, bool replace, QString *error)
{
    CopyInHand c;
    if (!copyToTemporary(source, target, false, c, error))
        return false;
    return c.copy->commit(replace ? PendingFile::Replace::Always : PendingFile::Replace::Never, false)
        || fail(error, c.copy->errorString());
}

bool isSameFile(const QString &source, const QString &target, QString *error)
{
    return sameFile(source, target) && !fail(error, kSameFile);
}

MoveOutcome moveImageFile(const QString &source, const QString &target, QString *error, bool replace)
{
    if (isSameFile(source, target, error))
        return MoveOutcome::NotMoved;
    if (!replace) {
        const int rc = gMovesCrossDevice ? EXDEV
                                         : noReplaceRename(QFile::encodeName(source), QFile::encodeName(target));
        if (rc == 0)
            return MoveOutcome::Moved;
        if (rc != EXDEV) {
            fail(error, systemText(rc));
            return MoveOutcome::NotMoved;
        }
    }
    return moveByCopy(source, target, replace, error);
}

bool removeImageFile(const QString &path, QString *error)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || fail(error, systemText(errno));
}

bool renameImageFile(const QString &oldPath, const QString &newPath, QString *error)
{
    QString why;
    if (renameNoReplace(oldPath, newPath, &why))
        return true;
    // The rename names both paths already; the message needs only the reason after them.
    const int colon = why.lastIndexOf(QStringLiteral(": "));
    return fail(error, colon < 0 ? why : why.mid(colon + 2));
}

void setMovesCrossDeviceForTests(bool on)
{
    gMovesCrossDevice = on;
}

void setCopyChunkHookForTests(std::function<void()> hook)
{
    gChunkHook = std::move(hook);
}

void setMoveCommittedHookForTests(std::function<void()> hook)
{
    gCommittedHook = std::move(hook);
}

} // namespace gb
