#pragma once

// A folder served by a program through FUSE (bindfs) over a folder of its own, whose change
// time follows the modification time (--ctime-from-mtime), as network and FUSE file systems
// may keep them: a program that puts a file's modification time back puts its change time
// back too. Not mounted where FUSE or bindfs is not here (the tests that need one skip then).

#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <sys/mount.h>
#include <sys/vfs.h>

namespace gbtest {

class BindfsFolder
{
public:
    BindfsFolder()
    {
        const QString dir = makeTempDir();
        mBacking = dir + "/backing";
        mServed = dir + "/served";
        if (!QDir().mkpath(mBacking) || !QDir().mkpath(mServed) || QStandardPaths::findExecutable("bindfs").isEmpty())
            return;
        if (QProcess::execute("bindfs", {"--ctime-from-mtime", mBacking, mServed}) != 0)
            return;
        struct statfs fs;
        mMounted = ::statfs(QFile::encodeName(mServed).constData(), &fs) == 0 && fs.f_type == 0x65735546;
        if (!mMounted)
            unmount();
    }
    ~BindfsFolder()
    {
        if (mMounted)
            unmount();
    }
    BindfsFolder(const BindfsFolder &) = delete;
    BindfsFolder &operator=(const BindfsFolder &) = delete;

    bool mounted() const { return mMounted; }
    // The folder the files lie in, and the same files as FUSE serves them.
    const QString &backing() const { return mBacking; }
    const QString &served() const { return mServed; }

private:
    void unmount()
    {
        for (const char *tool : {"fusermount3", "fusermount"})
            if (!QStandardPaths::findExecutable(tool).isEmpty() && QProcess::execute(tool, {"-u", mServed}) == 0)
                return;
        ::umount2(QFile::encodeName(mServed).constData(), MNT_DETACH);
    }

    QString mBacking, mServed;
    bool mMounted = false;
};

} // namespace gbtest
