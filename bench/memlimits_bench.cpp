// What the explorer and the viewer hold under a control group's memory limit, and whether the
// program lives through it.
//
//   memlimits_bench FOLDER PICTURE [LIMIT_MB...]
//
// FOLDER holds what the explorer browses (bench/memlimits_bench.sh fills it: 20 real photos and
// a 12000 x 9000 TIFF stored as one LERC strip); PICTURE is what the viewer opens (a 12000 x
// 9000 PNG). For each limit (default 512, 640, 704, 768, 896 and 1024 MB) and each row, a child
// process of this program is placed in a cgroup v1 memory group of its own
// (/sys/fs/cgroup/memory/gbbench-memlimits-PID-N, its memory.limit_in_bytes the limit; the
// benchmark must run as root), runs the row and ends:
//   browse  the explorer (FileExplorer, 1024 x 768, offscreen) on FOLDER with 8 worker threads,
//           until its page of thumbnails is filled, as the window makes it;
//   view    the viewer (ViewerWin, offscreen) on PICTURE, until it shows it or refuses it.
// Each line gives the group's peak (memory.max_usage_in_bytes: the process's pages and the page
// cache it was charged), the child's resident peak (its largest resident size, as wait4 gives
// it), how the child ended (its exit status, or the signal that ended it: 9 is the kernel's OOM
// killer), the group's failcnt and oom_kill count (memory.oom_control), and what the row made
// (the thumbnails made of the files in the page; the picture shown or refused). The files'
// pages are dropped from the page cache before each row, so that the group is charged for what
// the row reads. MB are 2^20 bytes.

#include "benchui.h"
#include "wholeset.h"

#include "explorer/fileexplorer.h"
#include "image/imagethumbswin.h"
#include "image/viewerwin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kGroups[] = "/sys/fs/cgroup/memory";

// The explorer's first page of FOLDER on 8 workers; prints the thumbnails made of the files
// in the page and the page's cells.
int browse(const QString &folder)
{
    gbbench::setOurThreads(8);
    gb::FileExplorer explorer(nullptr);
    explorer.setAttribute(Qt::WA_DeleteOnClose, false);
    explorer.resize(1024, 768);
    explorer.show();
    QCoreApplication::processEvents();
    explorer.newPathSelected(folder + "/");
    QElapsedTimer t;
    t.start();
    // The folder is listed on a worker and the page fills from the event loop.
    while ((explorer.listingPending() || explorer.oThumbs()->filling()) && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QCoreApplication::processEvents();
    const gb::ThumbItems &items = explorer.oThumbs()->items();
    const int cells = explorer.oThumbs()->cellCount();
    int made = 0, shown = 0;
    for (size_t i = 0; i < items.size() && int(i) < cells; ++i) {
        ++shown;
        made += items[i].thumb.isNull() ? 0 : 1;
    }
    std::printf("%d of %d thumbnails made in %.1f s", made, shown, t.elapsed() / 1000.0);
    return 0;
}

// The viewer on picture; prints whether it shows it.
int view(const QString &picture)
{
    QElapsedTimer t;
    t.start();
    QPointer<gb::ViewerWin> viewer = new gb::ViewerWin(nullptr, picture);
    // The picture is read on a worker; the viewer shows it, or its refusal, in a done call.
    while (gb::ViewerWin::openings() != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    const bool shown = viewer && viewer->ready();
    if (shown)
        viewer->grab();
    std::printf("%s in %.1f s", shown ? "shown" : "refused", t.elapsed() / 1000.0);
    delete viewer.data();
    return 0;
}

// Drops the pages of the files under folder (or of the file) from the page cache.
void dropCached(const QString &path)
{
    QStringList files;
    if (QFileInfo(path).isDir())
        for (const QFileInfo &f : QDir(path).entryInfoList(QDir::Files))
            files << f.filePath();
    else
        files << path;
    for (const QString &f : files) {
        const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

bool writeText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

std::string readText(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The value of key in memory.oom_control's lines ("oom_kill 1").
long long oomValue(const std::string &text, const std::string &key)
{
    const size_t at = text.find(key + " ");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size() + 1);
}

// Runs this program with args in a memory group of limitMb; one line of the table.
bool runLimited(const char *self, int limitMb, const char *row, const QString &what, int serial)
{
    const std::string group = std::string(kGroups) + "/gbbench-memlimits-" + std::to_string(::getpid()) + "-"
        + std::to_string(serial);
    ::rmdir(group.c_str());
    if (::mkdir(group.c_str(), 0755) != 0
        || !writeText(group + "/memory.limit_in_bytes", std::to_string((long long)limitMb << 20))) {
        std::fprintf(stderr, "cannot make the memory group %s (run as root, with cgroup v1 memory)\n", group.c_str());
        return false;
    }
    dropCached(what);
    QTemporaryFile result;
    result.open();
    const QByteArray whatBytes = QFile::encodeName(what), resultPath = QFile::encodeName(result.fileName());
    const pid_t child = ::fork();
    if (child == 0) {
        // Into the group before anything of the row is loaded; the result goes to a file, as
        // the group may end the process before it has said anything.
        writeText(group + "/cgroup.procs", std::to_string(::getpid()));
        const int fd = ::open(resultPath.constData(), O_WRONLY | O_TRUNC);
        if (fd >= 0)
            ::dup2(fd, STDOUT_FILENO);
        ::execl(self, self, row, whatBytes.constData(), (char *)nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double groupPeak = std::atof(readText(group + "/memory.max_usage_in_bytes").c_str()) / 1048576;
    const long long failcnt = std::atoll(readText(group + "/memory.failcnt").c_str());
    const long long oomKills = oomValue(readText(group + "/memory.oom_control"), "oom_kill");
    ::rmdir(group.c_str());
    const std::string ended = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
        : WIFSIGNALED(status)                   ? "signal " + std::to_string(WTERMSIG(status))
                                                : "?";
    const bool lived = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("| %d | %s | %.0f | %.0f | %s | %lld | %lld | %s | %s |\n", limitMb, row + 2, groupPeak,
                usage.ru_maxrss / 1024.0, ended.c_str(), failcnt, oomKills, lived ? "yes" : "NO",
                lived ? qPrintable(QString::fromLocal8Bit(readText(resultPath.toStdString()).c_str())) : "-");
    std::fflush(stdout);
    return lived;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && (QByteArray(argv[1]) == "--browse" || QByteArray(argv[1]) == "--view")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QTemporaryDir home;
        qputenv("GLIMMERBOX_HOME", home.path().toLocal8Bit());
        QApplication app(argc, argv);
        gbbench::QuietUi quiet;
        gb::setUi(&quiet);
        const QString what = QString::fromLocal8Bit(argv[2]);
        const int code = QByteArray(argv[1]) == "--browse" ? browse(what) : view(what);
        std::fflush(stdout);
        gb::setUi(nullptr);
        return code;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER PICTURE [LIMIT_MB...]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::vector<int> limits;
    for (int a = 3; a < argc; ++a)
        limits.push_back(std::atoi(argv[a]));
    if (limits.empty())
        limits = {512, 640, 704, 768, 896, 1024};
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString picture = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    std::printf("memlimits_bench: the explorer on %s (8 threads) and the viewer on %s, each in a memory group of "
                "its own\n",
                qPrintable(folder), qPrintable(picture));
    std::printf("| limit MB | row | group peak MB | resident peak MB | ended | failcnt | oom_kill | lived | made |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    int serial = 0;
    for (const int limit : limits) {
        runLimited(self.constData(), limit, "--browse", folder, ++serial);
        runLimited(self.constData(), limit, "--view", picture, ++serial);
    }
    return 0;
}
