#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

namespace gbtest {

// The fresh folder this test process uses as GLIMMERBOX_HOME (made by the test main).
QString homeDir();

// A fresh, empty folder under the test process's temporary root; removed at exit.
QString makeTempDir(const QString &name = QString());

// Whole-file helpers for fixtures.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// An environment variable set (or, with unset, removed) for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value, bool unset = false)
        : mName(name)
        , mHad(qEnvironmentVariableIsSet(name))
        , mOld(qgetenv(name))
    {
        if (unset)
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char *mName;
    bool mHad;
    QByteArray mOld;
};

// Runs work in a forked child whose files may not grow past limit bytes: the first write
// beyond it kills the child (SIGXFSZ) in the middle of that write, as a kill of the program
// would. Returns the dead child's process id, or 0 when work ended without being so killed.
// Only for work that starts no thread, paints nothing and waits on no thread pool (a file
// written or moved): any other is killed in a child test started afresh
// (childTestKilledAtFileSize(), freshchild.h).
pid_t killedAtFileSize(qint64 limit, const std::function<void()> &work);

// Serves the events of the calling thread, waiting for each, until done() holds: for work a
// window finishes through its done calls and timer steps (a listing, a page of thumbnails).
// False when done() still does not hold after a minute, which only a fault explains.
bool serveUntil(const std::function<bool()> &done);

} // namespace gbtest
