#pragma once

// A folder served by a program through FUSE (bindfs) over a folder of its own, whose change
// time follows the modification time (--ctime-from-mtime), as network and FUSE file systems
// may keep them: a program that puts a file's modification time back puts its change time
// back too. Not mounted where FUSE or bindfs is not here (the tests that need one skip then).

#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gbtest {

class BindfsFolder
{
public:
    BindfsFolder()
    {
        const QString dir = makeTempDir();
        mBacking = dir + "/backing";
        mServed = dir + "/served";
        if (!QDir().mkpath(mBacking) || !QDir().mkpath(mServed)
            || !run("bindfs", {"--ctime-from-mtime", QFile::encodeName(mBacking).toStdString(),
                               QFile::encodeName(mServed).toStdString()}))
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
    // Runs the tool found on the path with args, a forked child that only execs it (no
    // threads of the test's are started): whether it ended well.
    static bool run(const char *tool, const std::vector<std::string> &args)
    {
        const std::string path = QFile::encodeName(QStandardPaths::findExecutable(tool)).toStdString();
        if (path.empty())
            return false;
        std::vector<char *> argv = {const_cast<char *>(path.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void unmount()
    {
        const std::string served = QFile::encodeName(mServed).toStdString();
        if (!run("fusermount3", {"-u", served}) && !run("fusermount", {"-u", served}))
            ::umount2(served.c_str(), MNT_DETACH);
    }

    QString mBacking, mServed;
    bool mMounted = false;
};

} // namespace gbtest
