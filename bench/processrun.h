#pragma once

// Benchmarks that run whole processes of ours and of peers: their wall and processor time and
// their largest resident size, as the kernel counts them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace gbbench {

struct Usage
{
    double wall = 0;
    double cpu = 0;
    double peakMb = 0; // the largest resident size of one process
    bool ok = false;
};

// The rounds of one row: their wall and CPU times, the largest resident size of any, and
// whether every one ran to a good end.
struct RunsUsage
{
    std::vector<double> wall, cpu;
    double peakMb = 0;
    bool ok = true;
};

inline RunsUsage usageOf(const std::vector<Usage> &runs)
{
    RunsUsage all;
    for (const Usage &u : runs) {
        all.wall.push_back(u.wall);
        all.cpu.push_back(u.cpu);
        all.peakMb = std::max(all.peakMb, u.peakMb);
        all.ok = all.ok && u.ok;
    }
    return all;
}

// Runs argv to its end with its output discarded and the given variables set; its wall
// time, and the processor time and largest resident size over it and every child it waited
// for.
inline Usage runProcess(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {})
{
    Usage u;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return u;
    if (pid == 0) {
        for (const auto &[name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        if (FILE *null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto sec = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    u.cpu = sec(ru.ru_utime) + sec(ru.ru_stime);
    u.peakMb = ru.ru_maxrss / 1024.0;
    u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return u;
}

inline std::vector<std::string> strings(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// Empties dir (making it when missing) and gives it back.
inline QString freshDir(const QString &dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// A benchmark's scratch folder, removed with it: photos/ for the photos it makes and home/ for
// the GLIMMERBOX_HOME of the runs it starts.
struct Scratch
{
    QTemporaryDir work;
    QString photos = work.filePath("photos"), home = work.filePath("home");
    Scratch()
    {
        QDir().mkpath(photos);
        QDir().mkpath(home);
    }
};

// One run of `program run KIND THREADS OUT FILE...` (a cores_bench, of this build or another)
// with GB_BENCH_REPORT set, its output in scratch: its usage, and the words of the report it
// wrote (fewer from an older build, none when it wrote none).
inline Usage runReporting(const Scratch &scratch, const QString &program, const QString &kind, int threads,
                          const QStringList &files, QList<QByteArray> &report)
{
    const QString reportFile = scratch.work.filePath("report");
    QFile::remove(reportFile);
    const std::map<std::string, std::string> env = {{"GLIMMERBOX_HOME", scratch.home.toStdString()},
                                                    {"QT_QPA_PLATFORM", "offscreen"},
                                                    {"GB_BENCH_REPORT", reportFile.toStdString()}};
    const QString out = freshDir(scratch.work.filePath("out"));
    const Usage usage = runProcess(strings(QStringList{program, "run", kind, QString::number(threads), out} + files), env);
    QFile f(reportFile);
    report = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().split(' ') : QList<QByteArray>{};
    return usage;
}

} // namespace gbbench
