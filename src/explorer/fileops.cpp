#include "explorer/fileops.h"

#include "common/safefile.h"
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

std::function<void()> gChunkHook;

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

// Copies every byte of in to out, until a read finds the end (however long the file was when
// the copy began: one that grows or shrinks meanwhile is copied as the reads find it): in the
// kernel where the file systems allow it, else through a buffer. After each chunk it asks
// whether its work was called off (workCancelled()), and then stops with ECANCELED. Returns 0
// or an errno value.
int copyBytes(int in, int out)
{
    bool kernelCopy = true;
    ssize_t sinceAsked = 0;
    for (;;) {
        ssize_t n = 0;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(kCopyChunk), 0);
            if (n < 0 && errno != EINTR) {
                if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                    return errno;
                kernelCopy = false;
            }
        }
        if (!kernelCopy) {
            // A buffer that stays in the core's cache, read into again and again.
            static thread_local char buffer[1 << 20];
            n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno != EINTR)
                return errno;
            if (n > 0)
                if (const int rc = writeAll(out, buffer, n))
                    return rc;
        }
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

bool copyImageFile(const QString &source, const QString &target, bool replace, QString *error, bool synced)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    // Non-blocking, so that a named pipe under an image's name cannot hang the window.
    const int in = ::open(src.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return fail(error, systemText(errno));
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(error, QStringLiteral("Not a regular file"));
    }
    struct stat tst;
    if (::stat(dst.constData(), &tst) == 0 && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) {
        ::close(in);
        return fail(error, kSameFile);
    }

    PendingFile out(target, Leftover::Copy);
    if (!out.isOpen()) {
        ::close(in);
        return fail(error, out.errorString());
    }
    int rc = copyBytes(in, out.handle());
    ::close(in);
    if (rc == 0 && ::fchmod(out.handle(), st.st_mode & 07777) != 0)
        rc = errno;
    if (rc == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.handle(), times);
    }
    if (rc != 0)
        return fail(error, systemText(rc));
    if (!out.commit(replace ? PendingFile::Replace::Always : PendingFile::Replace::Never, synced))
        return fail(error, out.errorString());
    return true;
}

bool isSameFile(const QString &source, const QString &target, QString *error)
{
    return sameFile(source, target) && !fail(error, kSameFile);
}

MoveOutcome moveImageFile(const QString &source, const QString &target, QString *error)
{
    if (isSameFile(source, target, error))
        return MoveOutcome::NotMoved;
    const QByteArray src = QFile::encodeName(source);
    const int rc = gMovesCrossDevice ? EXDEV : noReplaceRename(src, QFile::encodeName(target));
    if (rc == 0)
        return MoveOutcome::Moved;
    if (rc != EXDEV) {
        fail(error, systemText(rc));
        return MoveOutcome::NotMoved;
    }
    // The source goes only once its copy and the copy's name are on the disk.
    if (!copyImageFile(source, target, false, error, true))
        return MoveOutcome::NotMoved;
    if (::unlink(src.constData()) != 0) {
        fail(error, systemText(errno));
        return MoveOutcome::SourceKept;
    }
    return MoveOutcome::Moved;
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

} // namespace gb
