// How soon a script's step stops after an Abort, and what asking for one costs a step that
// is not aborted.
//
//   stepabort_bench [width height] [runs]    (12000 x 9000 and 3 runs when not given)
//   stepabort_bench --whole [width height]   each step once, whole, on a worker: for
//                                            counting what the steps cost (perf stat)
//
// Makes a picture with detail everywhere and runs each step through the batch's
// dispatcher on a worker thread, as a run over many files does (one band, the step alone on
// its thread). For each step it prints the median time of the whole step, then the step is
// called off at a quarter, a half and three quarters of that time and the longest time from
// the call-off to the step's return is printed. A last column gives the step's time on every
// hardware thread, as a window's single photo gets it.

#include "benchpictures.h"

#include "actions/userfilter.h"
#include "batch/applyaction.h"
#include "batch/batchaction.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace gb;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs the step on a worker thread, called off after abortAfterMs (negative: never), and
// waits for it; the time from the call-off to the step's return, or the whole step's time.
double runOnWorker(const RgbImage &src, const BatchCommand &c, double abortAfterMs)
{
    std::atomic<bool> calledOff{false};
    std::mutex m;
    std::condition_variable cv;
    bool started = false, finished = false;
    Clock::time_point t0, t1;
    RgbImage image = src.clone();
    postToWorkerThreads([&] {
        const WorkCancelScope scope(&calledOff);
        int colours = 256;
        {
            const std::lock_guard lock(m);
            started = true;
            t0 = Clock::now();
        }
        cv.notify_all();
        ActionResult r = applyAction(image, colours, c);
        const std::lock_guard lock(m);
        t1 = Clock::now();
        finished = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started; });
    if (abortAfterMs < 0) {
        cv.wait(lock, [&] { return finished; });
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    const bool done = cv.wait_until(lock, t0 + std::chrono::microseconds(int64_t(abortAfterMs * 1000)),
                                    [&] { return finished; });
    if (done)
        return 0.0;
    const Clock::time_point called = Clock::now();
    calledOff = true;
    cv.wait(lock, [&] { return finished; });
    return std::chrono::duration<double, std::milli>(t1 - called).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const bool wholeOnly = argc >= 2 && std::string(argv[1]) == "--whole";
    if (wholeOnly) {
        --argc;
        ++argv;
    }
    const int w = argc >= 3 ? std::atoi(argv[1]) : 12000;
    const int h = argc >= 3 ? std::atoi(argv[2]) : 9000;
    const int runs = argc == 2 ? std::atoi(argv[1]) : (argc >= 4 ? std::atoi(argv[3]) : 3);
    startWorkerThreads(imageOpThreads());
    const RgbImage src = gbbench::generated(w, h, 7);

    UserFilter edge;
    edge.coefficients = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    UserConvFilter box;
    box.coefficients.fill(1.0);
    box.level = 49;
    const std::vector<BatchCommand> steps = {
        BatchCommand::make(ActionSharpen, {50}),
        BatchCommand::make(ActionBlur, {50}),
        BatchCommand::make(ActionApplyFilter, {edge.toValue()}),
        BatchCommand::make(ActionApplyConvolutionFilter, {box.toValue()}),
        BatchCommand::make(ActionRotate, {30.0, 0}),
        BatchCommand::make(ActionRotate, {90.0, 0}),
        BatchCommand::make(ActionResize, {4, 16000, 12000, 0, true}),
        BatchCommand::make(ActionResize, {4, 3000, 2250, 0, false}),
        BatchCommand::make(ActionHistogramEqualize, {10, 240, true, true, true}),
        BatchCommand::make(ActionGrayScale, {}),
    };
    std::printf("%d x %d, %d runs; times in ms\n", w, h, runs);
    std::printf("%-26s %10s %14s %12s\n", "step", "whole", "abort->stop", "all threads");
    for (const BatchCommand &c : steps) {
        if (wholeOnly) {
            std::printf("%-26s %10.1f\n", c.description().toUtf8().constData(), runOnWorker(src, c, -1));
            continue;
        }
        std::vector<double> whole, all;
        for (int r = 0; r < runs; ++r)
            whole.push_back(runOnWorker(src, c, -1));
        const double t = median(whole);
        double worst = 0;
        for (double at : {0.25, 0.5, 0.75})
            worst = std::max(worst, runOnWorker(src, c, t * at));
        for (int r = 0; r < runs; ++r) {
            RgbImage image = src.clone();
            int colours = 256;
            const Clock::time_point t0 = Clock::now();
            ActionResult res = applyAction(image, colours, c);
            all.push_back(msSince(t0));
        }
        std::printf("%-26s %10.1f %14.1f %12.1f\n",
                    (c.description() + QStringLiteral(" ") + QString::number(c.id())).toUtf8().constData(), t, worst,
                    median(all));
        std::fflush(stdout);
    }
    return 0;
}
