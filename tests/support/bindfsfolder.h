#pragma once

// A folder served by a program through FUSE (bindfs) over a folder of its own, whose change
// time follows the modification time (--ctime-from-mtime), as network and FUSE file systems
// may keep them: a program that puts a file's modification time back puts its change time
// back too. Not mounted where FUSE or bindfs is not here (the tests that need one skip then).
// What its server reads from the folder beneath is counted, as a network file system's server
// is asked for a file's bytes (bytesFetched()).

#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>

#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gbtest {

class BindfsFolder
{
public:
    // Served read-only where readOnly holds, as a photo library on a NAS often is: the system
    // then keeps what the server told of a file for a second, reads and all.
    explicit BindfsFolder(bool readOnly = false)
    {
        const QString dir = makeTempDir();
        mBacking = dir + "/backing";
        mServed = dir + "/served";
        std::vector<std::string> args = {"--ctime-from-mtime"};
        if (readOnly)
            args.insert(args.end(), {"-o", "ro"});
        args.push_back(QFile::encodeName(mBacking).toStdString());
        args.push_back(QFile::encodeName(mServed).toStdString());
        if (!QDir().mkpath(mBacking) || !QDir().mkpath(mServed) || !run("bindfs", args))
            return;
        struct statfs fs;
        mMounted = ::statfs(QFile::encodeName(mServed).constData(), &fs) == 0 && fs.f_type == 0x65735546;
        if (!mMounted)
            unmount();
        else
            mServer = serverOf(QFile::encodeName(mServed).toStdString());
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
    // The names in a folder served so, hidden ones too, less those the server gives a file
    // removed or replaced while it is open (".fuse_hidden…"), which go as it hears of the
    // file's close, a moment after.
    static QStringList namesIn(const QString &folder)
    {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name);
        names.removeIf([](const QString &name) { return name.startsWith(".fuse_hidden"); });
        return names;
    }
    // A fresh, empty folder in the served one (empty where it could not be made).
    QString freshFolder()
    {
        const QString folder = mServed + "/" + QString::number(++mFolders);
        return QDir().mkpath(folder) ? folder : QString();
    }
    // What the server has read so far (its /proc/PID/io rchar): the bytes of the files it was
    // asked for, read from the folder beneath, and the few of the requests it was sent. 0
    // where its process was not found.
    uint64_t bytesFetched() const
    {
        std::ifstream io("/proc/" + std::to_string(mServer) + "/io");
        std::string key;
        uint64_t value = 0;
        while (mServer > 0 && io >> key >> value) {
            if (key == "rchar:")
                return value;
        }
        return 0;
    }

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
    // The process that serves the folder at served: bindfs has left the process that mounted
    // it once the mount is made, and its server goes on under the same arguments. 0 where none.
    static pid_t serverOf(const std::string &served)
    {
        DIR *proc = ::opendir("/proc");
        pid_t found = 0;
        while (proc && found == 0) {
            const struct dirent *entry = ::readdir(proc);
            if (!entry)
                break;
            const pid_t pid = pid_t(std::atol(entry->d_name));
            std::ifstream cmdline("/proc/" + std::string(entry->d_name) + "/cmdline");
            std::vector<std::string> args;
            for (std::string arg; pid > 0 && std::getline(cmdline, arg, '\0');)
                args.push_back(arg);
            if (!args.empty() && args.front().ends_with("bindfs") && args.back() == served)
                found = pid;
        }
        if (proc)
            ::closedir(proc);
        return found;
    }
    void unmount()
    {
        const std::string served = QFile::encodeName(mServed).toStdString();
        if (!run("fusermount3", {"-u", served}) && !run("fusermount", {"-u", served}))
            ::umount2(served.c_str(), MNT_DETACH);
    }

    QString mBacking, mServed;
    bool mMounted = false;
    pid_t mServer = 0;
    int mFolders = 0;
};

} // namespace gbtest
