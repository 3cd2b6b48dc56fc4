#include "support/testutil.h"

#include "support/freshchild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace gbtest {

namespace {
// A test program that starts itself again (a child that is killed on purpose) hands its
// folder down, so the child's files are made inside it and go when the parent ends: a
// killed child cleans nothing up itself.
constexpr const char *kRootVariable = "GLIMMERBOX_TEST_ROOT";

QTemporaryDir &root()
{
    static QTemporaryDir dir = [] {
        const QString parent = qEnvironmentVariable(kRootVariable);
        const QString under = !parent.isEmpty() && QDir(parent).exists() ? parent : QDir::tempPath();
        QTemporaryDir made(under + QStringLiteral("/glimmerbox-test-XXXXXX"));
        if (parent.isEmpty() && made.isValid())
            qputenv(kRootVariable, QFile::encodeName(made.path()));
        return made;
    }();
    return dir;
}
std::atomic<int> gCounter{0};
} // namespace

QString homeDir()
{
    const QString home = root().path() + QStringLiteral("/home");
    QDir().mkpath(home);
    return home;
}

QString makeTempDir(const QString &name)
{
    const QString path = root().path() + QStringLiteral("/t%1%2").arg(++gCounter).arg(name.isEmpty() ? QString() : "-" + name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

pid_t killedAtFileSize(qint64 limit, const std::function<void()> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return 0;
    if (child == 0) {
        killAtFileSize(limit);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ ? child : 0;
}

bool serveUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer limit(60 * 1000);
    // Wakes the wait now and then, so that a limit passed is noticed though nothing comes.
    QTimer wake;
    wake.start(1000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace gbtest
