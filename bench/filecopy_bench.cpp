// The explorer's File -> Copy and Move as the window lives them, against cp(1) and mv(1):
//
//   filecopy_bench [PHOTO_FOLDER] [REPEATS]
//
// Two sets, each in a folder of its own: one file of 1 GB of noise, and 300 photos (the
// *.jpg of PHOTO_FOLDER taken in turn; without one, 300 files of 2 to 8 MB of noise). For each,
// with its files in the page cache, REPEATS rounds (3 unless given), each program in turn:
//   (cp)    cp SRC/* DST/, into an empty folder;
//   (Copy)  the explorer on SRC, every file selected, File -> Copy into an empty folder;
// and, when /dev/shm is another file system, a move there and back:
//   (mv)    mv SRC/* SHM/, then mv SHM/* SRC/;
//   (Move)  the explorer's File -> Move the same ways, each way a row of its own.
// A command is timed from the click until its work has ended (the busy pointer gone): the
// wall and CPU time of every thread, the longest the window's events waited (a 5 ms timer's
// longest gap; goal at most 100 ms), the most CPU the window's thread used between two of its
// ticks (busy: what of the gap the window itself did, the rest the machine's load) and the
// resident peak of the process past what it held before. Medians over the rounds. The same file builds against the code before, whose Copy
// holds the window for the whole copy.
#include "benchui.h"
#include "benchutil.h"
#include "support/eventgap.h"

#include "explorer/fileexplorer.h"
#include "image/imagethumbswin.h"
#include "platform/imagelib/memory/largememory.h"

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>

#include <malloc.h>

namespace {

// Nobody in front of the screen, who picks the folder the test names.
struct FolderUi : gbbench::QuietUi {
    QString folder;
    QString folderName(QWidget *, const QString &, const QString &) override { return folder; }
};

bool shell(const QString &command)
{
    return gbbench::runProgram("sh", {"-c", command});
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

void fresh(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

bool writeNoise(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(8 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 n = std::min<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

double childCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// One timed run: wall and CPU in ms, the longest event gap in ms, the peak in MB.
struct Run {
    double wallMs = 0, cpuMs = 0, gapMs = 0, busyMs = 0, peakMb = 0;
    bool ok = false;
};

// A command of the shell, as another program the user starts.
Run timeShell(const QString &command)
{
    Run r;
    const double cpu0 = childCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    r.ok = shell(command);
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = (childCpuSeconds() - cpu0) * 1e3;
    return r;
}

// The explorer on folder, every file selected.
std::unique_ptr<gb::FileExplorer> explorerOn(const QString &folder)
{
    auto e = std::make_unique<gb::FileExplorer>(nullptr);
    e->setAttribute(Qt::WA_DeleteOnClose, false);
    e->resize(1024, 768);
    e->show();
    QCoreApplication::processEvents();
    e->setCurrentDir(folder);
    e->newPathSelected(folder);
    while (e->listingPending() || e->oThumbs()->filling())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    e->selectAll();
    return e;
}

// The explorer's command on every file of from, into to, from the click until the busy
// pointer has gone (at once where the command works under the click).
Run timeCommand(void (gb::FileExplorer::*command)(), const QString &from, const QString &to, FolderUi &ui,
                int expected)
{
    auto e = explorerOn(from);
    ui.folder = to;
    malloc_trim(0);
    gb::takeResidentPeak();
    const double before = gbbench::peakMegabytes();
    const gbbench::WindowRun run = gbbench::timeWindowRun([&](const auto &finished) {
        ((*e).*command)();
        auto *poll = new QTimer(e.get());
        QObject::connect(poll, &QTimer::timeout, [poll, finished] {
            if (QGuiApplication::overrideCursor())
                return;
            poll->deleteLater();
            finished();
        });
        poll->start(1);
    });
    Run r;
    r.wallMs = run.wallMs;
    r.cpuMs = run.cpuMs;
    r.gapMs = run.gapMs;
    r.busyMs = run.busyMs;
    r.peakMb = gbbench::peakMegabytes() - before;
    r.ok = QDir(to).entryList(QDir::Files).size() == expected && ui.failures == 0;
    return r;
}

struct Row {
    const char *name;
    std::vector<Run> runs;

    void print(const Row *peer) const
    {
        std::vector<double> wall, cpu, gap, busy, peak;
        bool ok = true;
        for (const Run &r : runs) {
            wall.push_back(r.wallMs);
            cpu.push_back(r.cpuMs);
            gap.push_back(r.gapMs);
            busy.push_back(r.busyMs);
            peak.push_back(r.peakMb);
            ok = ok && r.ok;
        }
        const double w = gbbench::median(wall);
        std::printf("  %-34s wall %9.0f ms", name, w);
        if (peer)
            std::printf(" (%5.2fx %-5s)", w / gbbench::median(peer->wallMs()), peer->name);
        else
            std::printf("%16s", "");
        std::printf("  cpu %8.0f ms", gbbench::median(cpu));
        if (!peer)
            std::printf("\n");
        else
            std::printf("  gap %7.1f ms  busy %6.1f ms  peak %6.1f MB%s\n", gbbench::median(gap),
                        gbbench::median(busy), gbbench::median(peak), ok ? "" : "  FAILED");
    }
    std::vector<double> wallMs() const
    {
        std::vector<double> v;
        for (const Run &r : runs)
            v.push_back(r.wallMs);
        return v;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("GLIMMERBOX_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    FolderUi ui;
    gb::setUi(&ui);
    const QString photos = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir tmp;
    const QString large = tmp.path() + "/large/", set = tmp.path() + "/photos/", dst = tmp.path() + "/dst/";
    QDir().mkpath(large);
    QDir().mkpath(set);
    if (!writeNoise(large + "large.jpg", qint64(1) << 30))
        return 1;
    const QStringList sources =
        photos.isEmpty() ? QStringList() : QDir(photos).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    qint64 setBytes = 0;
    for (int i = 0; i < 300; ++i) {
        const QString name = set + QString("photo%1.jpg").arg(i, 4, 10, QChar('0'));
        if (!sources.isEmpty())
            QFile::copy(QDir(photos).filePath(sources[i % sources.size()]), name);
        else if (!writeNoise(name, 2000000 + QRandomGenerator::global()->bounded(6000000)))
            return 1;
        setBytes += QFileInfo(name).size();
    }
    bool ok = true;
    const auto check = [&ok](const Row &row) {
        for (const Run &r : row.runs)
            ok = ok && r.ok;
    };

    struct Set {
        const char *name;
        QString folder;
        int files;
    } sets[] = {{"1 GB file", large, 1}, {"300 photos", set, 300}};
    for (const Set &s : sets) {
        shell(QString("cat '%1'* > /dev/null").arg(s.folder));
        Row cp{"cp", {}}, copy{"explorer Copy", {}};
        for (int r = 0; r < repeats; ++r) {
            fresh(dst);
            cp.runs.push_back(timeShell(QString("cp '%1'* '%2'").arg(s.folder, dst)));
            fresh(dst);
            copy.runs.push_back(timeCommand(&gb::FileExplorer::copyFile, s.folder, dst, ui, s.files));
        }
        std::printf("%s, %.0f MB, median of %d\n", s.name, (s.files == 1 ? double(1 << 30) : double(setBytes)) / 1e6,
                    repeats);
        cp.print(nullptr);
        copy.print(&cp);
        check(copy);
    }
    QDir(dst).removeRecursively();

    const QString shm = QString("/dev/shm/gb-bench-%1/").arg(QCoreApplication::applicationPid());
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable() && deviceOf("/dev/shm") != deviceOf(set)) {
        fresh(shm);
        Row mvThere{"mv to /dev/shm", {}}, mvBack{"mv back", {}}, moveThere{"explorer Move to /dev/shm", {}},
            moveBack{"explorer Move back", {}};
        for (int r = 0; r < repeats; ++r) {
            mvThere.runs.push_back(timeShell(QString("mv '%1'* '%2'").arg(set, shm)));
            mvBack.runs.push_back(timeShell(QString("mv '%1'* '%2'").arg(shm, set)));
            moveThere.runs.push_back(timeCommand(&gb::FileExplorer::moveFile, set, shm, ui, 300));
            moveBack.runs.push_back(timeCommand(&gb::FileExplorer::moveFile, shm, set, ui, 300));
        }
        std::printf("300 photos moved across file systems, median of %d\n", repeats);
        mvThere.print(nullptr);
        moveThere.print(&mvThere);
        mvBack.print(nullptr);
        moveBack.print(&mvBack);
        check(moveThere);
        check(moveBack);
        QDir(shm).removeRecursively();
    }
    return ok ? 0 : 1;
}
