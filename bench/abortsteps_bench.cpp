// How long a batch run over one 12000 x 9000 photo goes on after an Abort, for each kind of
// long step the photo passes through: the progressive encode of the output (the editor's
// default), the read of a TIFF stored as one LZW strip, a script's Sharpen, the read of a PNG.
// Each run (JPEG quality 90 at full size, on THREADS worker threads, 8 unless given) is
// aborted by a timer at eight moments spread evenly over the run left whole (1/9, 2/9, ...
// 8/9 of its time), or at the moments given in milliseconds with -m, from an event the run
// serves, as a click on Abort comes. The row gives the time of the run left whole, then for
// each moment the time from the Abort to the run's return (its work has ended then: the items
// in flight were called off and waited for), and the longest of them. Goal: every one within
// 500 ms.
//
//   abortsteps_bench [-t THREADS] [-m MS]... FOLDER
//
// FOLDER holds the photos the rows read, which abortsteps_bench.sh makes: giant.jpg (baseline,
// quality 90), giant_lzw1.tif (the same picture as one LZW strip) and giant.png.

#include "benchjobs.h"
#include "benchui.h"
#include "wholeset.h"

#include "batch/be.h"
#include "common/batchprogress.h"
#include "common/orderedwork.h"
#include "common/uiseam.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One kind of step: the photo the run reads, whether its output is progressive, and whether
// its script sharpens.
struct StepKind {
    const char *name;
    const char *photo;
    bool progressive;
    bool sharpen;
};

const StepKind kSteps[] = {
    {"progressive encode", "giant.jpg", true, false},
    {"one-strip LZW TIFF read", "giant_lzw1.tif", false, false},
    {"Sharpen 30", "giant.jpg", false, true},
    {"PNG read", "giant.png", false, false},
};

// Runs the step's batch over its photo into out, aborted abortAfterMs after the start
// (never when negative); the time from the Abort to the return, or from the start to the
// return when the run was not aborted (nullopt when it ended before the moment came).
std::optional<double> timedRun(const StepKind &step, const QString &photo, const QString &out, int abortAfterMs)
{
    gb::Be job = gbbench::jpegJob(out, 90);
    job.setJpgProg(step.progressive);
    if (step.sharpen)
        job.setCommands({gb::BatchCommand::make(gb::ActionSharpen, {30})});
    std::optional<Clock::time_point> aborted;
    QTimer abort;
    abort.setSingleShot(true);
    QObject::connect(&abort, &QTimer::timeout, [&aborted] {
        gb::glAbortBatch = true;
        aborted = Clock::now();
    });
    const Clock::time_point started = Clock::now();
    if (abortAfterMs >= 0)
        abort.start(abortAfterMs);
    job.batchProcess({photo}, "Batch Processing", true);
    const Clock::time_point returned = Clock::now();
    abort.stop();
    gb::glAbortBatch = false;
    for (const QFileInfo &f : QDir(out).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::remove(f.absoluteFilePath());
    if (abortAfterMs < 0)
        return msBetween(started, returned);
    if (!aborted)
        return std::nullopt;
    return msBetween(*aborted, returned);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int threads = 8;
    std::vector<int> moments;
    QString folder;
    for (int a = 1; a < argc; ++a) {
        const QString arg = QString::fromLocal8Bit(argv[a]);
        if ((arg == "-t" || arg == "-m") && a + 1 < argc) {
            const int value = QString::fromLocal8Bit(argv[++a]).toInt();
            if (arg == "-t")
                threads = value;
            else
                moments.push_back(value);
            continue;
        }
        folder = arg;
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: abortsteps_bench [-t THREADS] [-m MS]... FOLDER\n");
        return 2;
    }

    gbbench::QuietUi ui;
    gb::setUi(&ui);
    gb::initializeActions();
    gbbench::setOurThreads(threads);
    QTemporaryDir scratch(QDir::tempPath() + "/abortsteps-XXXXXX");
    const QString out = scratch.path();
    std::printf("Abort during a batch run over one 12000 x 9000 photo, JPEG q90 at full size, %d threads "
                "(goal: Abort to the run's end <= 500 ms)\n",
                gb::workerThreads());
    int missing = 0;
    for (const StepKind &step : kSteps) {
        const QString photo = QDir(folder).absoluteFilePath(step.photo);
        if (!QFileInfo(photo).isFile()) {
            std::printf("  %-24s %s is missing\n", step.name, qPrintable(photo));
            ++missing;
            continue;
        }
        const std::optional<double> whole = timedRun(step, photo, out, -1);
        std::printf("  %-24s run left whole %6.0f ms; Abort at", step.name, whole.value_or(0));
        std::vector<int> at = moments;
        if (at.empty())
            for (int k = 1; k <= 8; ++k)
                at.push_back(int(whole.value_or(0) * k / 9));
        double longest = 0;
        for (const int ms : at) {
            const std::optional<double> toEnd = timedRun(step, photo, out, ms);
            if (toEnd) {
                std::printf("  %d: %.0f", ms, *toEnd);
                longest = std::max(longest, *toEnd);
            } else {
                std::printf("  %d: -", ms);
            }
            std::fflush(stdout);
        }
        std::printf("   longest Abort to end %6.0f ms\n", longest);
    }
    gb::setUi(nullptr);
    return missing ? 1 : 0;
}
