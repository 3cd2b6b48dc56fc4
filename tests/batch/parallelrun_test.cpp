// Runs over many files give the same files and the same log whatever the number of worker
// threads: a failing file, an overwrite question answered No and an Abort in the middle.

#include "batch/batchaction.h"
#include "batch/be.h"
#include "batch/filenaming.h"
#include "common/orderedwork.h"
#include "common/registry.h"
#include "common/uiseam.h"
#include "image/imagesave.h"
#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/heldletgo.h"
#include "support/runui.h"
#include "support/memorylimit.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

using namespace gb;
using gbtest::RoomGuard;
using gbtest::TenSecondGuard;

namespace {

void setWorkerThreads(int count)
{
    ASSERT_TRUE(kvtSetRtRegInt(QStringLiteral("General Options"), QStringLiteral("Worker Threads"), count));
}

// Waits (serving nothing) until done() holds; false when it did not within ten seconds,
// which only a pool that stopped making items lets happen.
bool waitUntil(const std::function<bool()> &done)
{
    for (int k = 0; k < 10000 && !done(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Every file of a folder with its bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files[name] = gbtest::readFile(folder + "/" + name);
    return files;
}

struct Photos {
    QString dir = gbtest::makeTempDir();
    QString out = dir + "/out";
    QStringList sources;

    // count photos with content that differs per file, the fourth one damaged.
    explicit Photos(int count)
    {
        QDir().mkpath(out);
        for (int i = 0; i < count; ++i) {
            const QString path = dir + QStringLiteral("/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            if (i == 3) {
                gbtest::writeFile(path, "not a picture at all");
            } else {
                RgbImage img = RgbImage::create(320 + 8 * i, 240);
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) {
                        uint8_t *p = img.pixel(x, y);
                        p[0] = uint8_t(x * (i + 1));
                        p[1] = uint8_t(y ^ (x * 3));
                        p[2] = uint8_t((x + y) * 7 / (i + 1));
                    }
                EXPECT_TRUE(saveRgb2File(img, path, 3, 90, false, 0.0, 256));
            }
            sources << path;
        }
    }

    Be job() const
    {
        Be be;
        be.setFinalFolder(out + "/");
        be.setFinalFormat(3);
        be.setJpgQuality(80);
        be.setOverwrite(OverwriteAsk);
        be.setCommands({BatchCommand::make(ActionResize, {1, 120, 120, 0, true}), BatchCommand::make(ActionSharpen, {30}),
                        BatchCommand::make(ActionChangeColorDepth, {1, 16})});
        return be;
    }
};

struct RunOutcome {
    QMap<QString, QByteArray> files;
    QStringList log;
    QStringList questions;
    QStringList result;
};

// The job over the photos with the given threads; the sixth output exists already and its
// question is answered No; abortAt (1-based, -1 none) presses Abort on that file.
RunOutcome runBatch(const Photos &photos, int threads, int abortAt)
{
    setWorkerThreads(threads);
    QDir(photos.out).removeRecursively();
    QDir().mkpath(photos.out);
    const Be job = photos.job();
    gbtest::writeFile(job.findNewName(photos.sources[5], 6), "kept");
    gbtest::RunUi ui;
    ui.boxAnswers = {UiSeam::ResultNo};
    ui.abortCaption = "Batch Processing";
    ui.abortAtFile = abortAt;
    Be run = job;
    RunOutcome outcome;
    outcome.result = run.batchProcess(photos.sources, "Batch Processing", true);
    outcome.files = contents(photos.out);
    outcome.log = ui.log;
    outcome.questions = ui.boxTexts();
    glAbortBatch = false;
    return outcome;
}

} // namespace

TEST(ParallelRun, BatchGivesTheSameFilesAndLogWithAnyThreadCount)
{
    initializeActions();
    const Photos photos(12);
    for (int abortAt : {-1, 8}) {
        const RunOutcome one = runBatch(photos, 1, abortAt);
        // The run as the user sees it: the damaged file logged and counted, the kept file
        // asked about and left, and an Abort leaving exactly the files before it.
        EXPECT_EQ(one.files.value("p05.jpg"), QByteArray("kept"));
        ASSERT_EQ(one.questions.size(), 1);
        EXPECT_TRUE(one.log.contains(photos.sources[5] + " - Final file exist and will not be replaced"));
        EXPECT_EQ(one.log.filter(photos.sources[3] + " - ").size(), 1);
        if (abortAt < 0) {
            EXPECT_EQ(one.files.size(), 11);
            EXPECT_EQ(one.log.last(), "Not processed: 1 of 12 files");
        } else {
            EXPECT_EQ(one.files.size(), 6) << "the seven files before the Abort, less the damaged one";
            EXPECT_TRUE(one.files.contains("p06.jpg"));
            EXPECT_FALSE(one.files.contains("p07.jpg")) << "the file under way when the Abort came";
            EXPECT_TRUE(one.result.isEmpty());
        }
        for (int threads : {2, 8}) {
            const RunOutcome many = runBatch(photos, threads, abortAt);
            EXPECT_EQ(many.files, one.files) << threads << " threads, abort at " << abortAt;
            EXPECT_EQ(many.log, one.log) << threads << " threads, abort at " << abortAt;
            EXPECT_EQ(many.questions, one.questions);
            EXPECT_EQ(many.result, one.result);
        }
    }
    setWorkerThreads(0);
}

// The Abort under way: a run on four threads whose large photo, first in the list, waits for
// its room (the budget is held full by another holder) when the user aborts. The run stops
// waiting for it at once and returns while the other holder still holds the budget: the
// photo, called off, gives up its wait rather than wait for room it will not use. Nothing is
// written, no temporary file is left, and the photo's decode never ends (every decode of it
// goes the split way, which counts the decodes it ends). That a decode already under way is
// cut short, and that dropping the pool serves events until it is, the decoders' and the
// pool's own tests show.
TEST(ParallelRun, AnAbortWhileALargePhotoWaitsForItsRoomEndsTheRunAtOnce)
{
    initializeActions();
    setWorkerThreads(4);
    Photos photos(5);
    RgbImage large = RgbImage::create(2400, 1800);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x) {
            uint8_t *p = large.pixel(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    photos.sources[0] = photos.dir + "/large.jpg";
    ASSERT_TRUE(saveRgb2File(large, photos.sources[0], 3, 90, true, 0.0, 256));

    const size_t threshold = jpegSplitThreshold(), splits = jpegSplitDecodeCount();
    setJpegSplitThreshold(0);
    const size_t budget = MemoryAdmission::instance().budget();
    MemoryAdmission::instance().setBudget(1);
    MemoryAdmission::Grant held = MemoryAdmission::instance().admit(1);
    std::atomic<bool> released{false};
    const auto release = [&] {
        if (!released.exchange(true))
            held.reset();
    };
    int servedSinceAbort = -1;
    QTimer window; // ticks whenever the window's thread serves events
    window.setInterval(0);
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (servedSinceAbort < 0 && MemoryAdmission::instance().waiting() > 0) {
            glAbortBatch = true;
            servedSinceAbort = 0;
        } else if (servedSinceAbort >= 0) {
            ++servedSinceAbort;
        }
    });
    // A run that waited for the photo's room after the Abort would wait for ever: this lets
    // the room go after ten seconds, and the test fails.
    TenSecondGuard guard(release);

    gbtest::RunUi ui;
    window.start();
    Be run = photos.job();
    const QStringList result = run.batchProcess(photos.sources, "Batch Processing", true);
    window.stop();
    const bool heldStill = guard.over();
    MemoryAdmission::instance().setBudget(budget);
    setJpegSplitThreshold(threshold);

    EXPECT_TRUE(result.isEmpty()) << "the run ended as aborted";
    EXPECT_GE(servedSinceAbort, 0) << "no Abort came while the photo waited for its room";
    EXPECT_TRUE(heldStill) << "the run returned only once the other holder let its room go";
    release();
    EXPECT_EQ(jpegSplitDecodeCount(), splits) << "a decode of the photo ran to its end";
    EXPECT_TRUE(ui.log.isEmpty()) << ui.log.join('\n').toStdString();
    EXPECT_EQ(QDir(photos.out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{});
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
    glAbortBatch = false;
    setWorkerThreads(0);
}

// A run whose first photo sits in a decode that hears no Abort (a TIFF strip that libtiff
// decodes only whole): the Abort ends the run at once all the same and nothing is written;
// the call keeps the photo's room until it returns, and a run started meanwhile writes every
// file as a run never held does.
TEST(ParallelRun, AnAbortWhileADecodeCannotHearItLetsTheCallGo)
{
    if (!TIFFIsCODECConfigured(COMPRESSION_LERC))
        GTEST_SKIP() << "libtiff here lacks LERC";
    initializeActions();
    const gbtest::WorkerThreadsSetting threads(2);
    Photos photos(3);
    photos.sources.prepend(photos.dir + "/held.tif");
    ASSERT_TRUE(gbtest::HeldLetGo::writeLercPhoto(photos.sources[0]));
    gbtest::RunUi ui;
    const auto runInto = [&](const QString &out) {
        QDir().mkpath(out);
        Be run = photos.job();
        run.setFinalFolder(out + "/");
        return run.batchProcess(photos.sources, "Batch Processing", true);
    };
    const QString reference = photos.dir + "/reference", second = photos.dir + "/second";
    ASSERT_FALSE(runInto(reference).isEmpty());
    const auto written = gbtest::HeldLetGo::filesUnder(reference);
    ASSERT_EQ(written.size(), photos.sources.size());

    gbtest::HeldLetGo held;
    EXPECT_TRUE(runInto(photos.out).isEmpty()) << "the run ended as aborted";
    held.expectLetGo();
    EXPECT_EQ(gbtest::HeldLetGo::filesUnder(photos.out).keys(), QStringList{}) << "the files after the held one wait for it";
    EXPECT_FALSE(runInto(second).isEmpty());
    EXPECT_EQ(gbtest::HeldLetGo::filesUnder(second), written);
    held.expectRoomBackOnReturn();
}

TEST(ParallelRun, OneWorkerThreadMeansNoWorkerThreadOnAnyPath)
{
    // A large progressive photo, which would be decoded a component per thread, through a
    // job whose commands cut their own work into bands: with "Worker Threads" at 1 nothing
    // is handed to a worker thread, and none can be started.
    initializeActions();
    const QString dir = gbtest::makeTempDir();
    const QString photo = dir + "/large.jpg";
    RgbImage picture = RgbImage::create(1600, 1200);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            uint8_t *p = picture.pixel(x, y);
            p[0] = uint8_t(x / 7);
            p[1] = uint8_t(y / 5);
            p[2] = uint8_t((x + y) / 11);
        }
    ASSERT_TRUE(saveRgb2File(picture, photo, 3, 90, true, 0.0, 256));
    const size_t threshold = jpegSplitThreshold();
    setJpegSplitThreshold(0);
    Be job;
    job.setFinalFolder(dir + "/out/");
    job.setFinalFormat(3);
    // Shrunk to a quarter by the decoder, which is where the split takes 4:2:0 photos.
    job.setCommands(
        {BatchCommand::make(ActionResize, {1, 200, 200, 0, true}), BatchCommand::make(ActionSharpen, {30})});
    gbtest::RunUi ui;
    for (int threads : {1, 4}) {
        setWorkerThreads(threads);
        QDir(dir + "/out").removeRecursively();
        QDir().mkpath(dir + "/out");
        const size_t posted = workerTasksPosted(), splits = jpegSplitDecodeCount();
        Be run = job;
        run.batchProcess({photo}, "Batch Processing", true);
        EXPECT_EQ(QDir(dir + "/out").entryList(QDir::Files).size(), 1) << threads;
        if (threads == 1) {
            EXPECT_EQ(workerTasksPosted(), posted) << "a task went to a worker thread";
            EXPECT_EQ(startWorkerThreads(8), 0);
        } else {
            // The same run with more threads uses them, so the counts above can see them.
            EXPECT_GT(workerTasksPosted(), posted);
            EXPECT_EQ(jpegSplitDecodeCount(), splits + 1);
        }
    }
    setJpegSplitThreshold(threshold);
    setWorkerThreads(0);
    workerThreads();
}

TEST(ParallelRun, WorkerThreadsComeFromTheRegistry)
{
    setWorkerThreads(3);
    EXPECT_EQ(workerThreads(), 3);
    setWorkerThreads(0);
    EXPECT_EQ(workerThreads(), int(std::max(1u, std::thread::hardware_concurrency())));
}

TEST(OrderedWork, TakesItemsInOrderWithBoundedLookaheadWhileServingEvents)
{
    const int n = 40;
    std::atomic<int> running{0}, most{0};
    std::atomic<int> highest{-1};
    std::vector<int> results(n, -1);
    // Written here, read by the workers.
    std::atomic<int> taken{-1};
    OrderedWork pool(n, 4, [&](int i) {
        const int now = ++running;
        int seen = most;
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        int h = highest;
        while (i > h && !highest.compare_exchange_weak(h, i)) {
        }
        // Never further ahead than the lookahead of 2 x 4 past the item being taken.
        EXPECT_LE(i, taken + 1 + 8);
        // The first item waits for another to run beside it; the others take a while, so
        // that events are served while the owner waits.
        if (i == 0)
            waitUntil([&] { return most >= 2; });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        results[size_t(i)] = i * i;
        --running;
    }, 8);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    for (int i = 0; i < n; ++i) {
        pool.take(i);
        EXPECT_EQ(results[size_t(i)], i * i);
        taken = i;
    }
    EXPECT_LE(most.load(), 4);
    EXPECT_GT(most.load(), 1) << "the work ran on several threads";
    EXPECT_GT(ticks, 0) << "events were served while waiting";
}

TEST(OrderedWork, OneThreadRunsOnTheCallerAndDroppingStopsHandingOut)
{
    std::vector<std::thread::id> where(3);
    {
        OrderedWork pool(3, 1, [&](int i) { where[size_t(i)] = std::this_thread::get_id(); });
        for (int i = 0; i < 3; ++i)
            pool.take(i);
    }
    for (const auto &id : where)
        EXPECT_EQ(id, std::this_thread::get_id());

    std::atomic<int> ran{0};
    {
        OrderedWork pool(1000, 4, [&](int) { ++ran; }, 8);
        pool.take(0);
    }
    EXPECT_LE(ran.load(), 1 + 8 + 4) << "nothing is handed out past the lookahead once dropped";
}

// One item alone (a picture a window loads) is made on a worker too, while the owner serves
// events: it does not hold the window.
TEST(OrderedWork, ASingleItemIsMadeOnAWorkerWhileTheOwnerServesEvents)
{
    bool onWorker = false;
    int served = 0;
    OrderedWork pool(1, 4, [&](int) { onWorker = isPoolThread(); });
    pool.serveEventsWith([&] { ++served; });
    pool.take(0);
    EXPECT_TRUE(onWorker);
    EXPECT_GT(served, 0);
}

TEST(OrderedWork, RunsStartedWhileAnotherWaitsOrOnAWorkerFinish)
{
    // A run started from the events served while another waits (a page of thumbnails drawn
    // during a batch run), and runs started inside a worker's item, all finish in order.
    const int n = 24;
    std::vector<int> outer(n, -1), nested(n, -1);
    std::vector<std::vector<int>> inner(n);
    OrderedWork pool(n, 4, [&](int i) {
        std::vector<int> &mine = inner[size_t(i)];
        mine.assign(5, -1);
        OrderedWork onWorker(5, 4, [&](int k) { mine[size_t(k)] = i + k; });
        for (int k = 0; k < 5; ++k)
            onWorker.take(k);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        outer[size_t(i)] = i;
    });
    bool nestedRan = false;
    QTimer::singleShot(0, [&] {
        OrderedWork second(n, 4, [&](int i) { nested[size_t(i)] = 2 * i; });
        for (int i = 0; i < n; ++i)
            second.take(i);
        nestedRan = true;
    });
    for (int i = 0; i < n; ++i) {
        pool.take(i);
        ASSERT_EQ(outer[size_t(i)], i);
        for (int k = 0; k < 5; ++k)
            ASSERT_EQ(inner[size_t(i)][size_t(k)], i + k);
    }
    for (int i = 0; i < 200 && !nestedRan; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(nestedRan);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(nested[size_t(i)], 2 * i);
}

TEST(OrderedWork, ServesEventsThroughTheGivenFunction)
{
    int served = 0;
    OrderedWork pool(6, 3, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(8)); });
    pool.serveEventsWith([&] { ++served; });
    EXPECT_EQ(pool.ahead(), 64) << "room for the heaviest items to go first";
    for (int i = 0; i < 6; ++i)
        pool.take(i);
    EXPECT_GT(served, 0);
}

// An Abort seen while the owner waits for an item ends take() at once; dropping the pool
// then calls the item off and serves events until it has ended. Here the item, as a decode
// held in flight, ends only once the drop has served events three times: a drop that waited
// without serving would keep it until the ten seconds of waitUntil() were up.
TEST(OrderedWork, AnAbortEndsTakeAtOnceAndTheDropServesEventsUntilTheItemInFlightEnds)
{
    std::atomic<bool> started{false}, calledOff{false};
    std::atomic<int> served{0}, servedAtAbort{std::numeric_limits<int>::max() / 2};
    bool aborted = false;
    {
        OrderedWork pool(4, 4, [&](int i) {
            if (i != 0)
                return;
            started = true;
            waitUntil([&] { return served >= servedAtAbort + 3; });
            calledOff = workCancelled();
        });
        pool.serveEventsWith([&] {
            ++served;
            aborted = aborted || started;
        });
        pool.abortWhen([&] { return aborted; });
        EXPECT_FALSE(pool.take(0));
        servedAtAbort = served.load();
        EXPECT_FALSE(pool.take(1)) << "nothing is handed out after the Abort";
    }
    EXPECT_TRUE(calledOff);
    EXPECT_GE(served - servedAtAbort, 3);
    EXPECT_FALSE(workCancelled()) << "the owner's own work was never called off";
}

TEST(OrderedWork, CancelledWhileItServesEventsItsTakeReturnsAndNothingMoreIsHandedOut)
{
    // As when a new page of thumbnails replaces the one still filling: the newer run,
    // started from the events the older one serves, cancels it.
    std::atomic<int> started{0}, finished{0};
    std::atomic<bool> release{false};
    OrderedWork pool(40, 4, [&](int) {
        ++started;
        while (!release)
            std::this_thread::yield();
        ++finished;
    }, 8);
    bool cancelled = false;
    pool.serveEventsWith([&] {
        if (!cancelled && started > 0) {
            cancelled = true;
            pool.cancel();
        }
    });
    pool.take(0);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(finished.load(), 0) << "take() returned though its item never finished";
    release = true;
    pool.take(30);
    pool.stop();
    // Only items handed out before the cancel ran: a take() after it lets no more go.
    EXPECT_LE(started.load(), pool.ahead() + 1);
}


TEST(OrderedWork, ASlowEarlyItemDoesNotStopLaterItemsFromBeingMade)
{
    // As a large progressive photo first in the list: the other workers make every later
    // item while it runs, not just a few past it.
    const int n = 40;
    std::atomic<int> othersDone{0};
    bool othersMadeMeanwhile = false;
    std::vector<int> results(n, -1);
    OrderedWork pool(n, 4, [&](int i) {
        if (i == 0)
            othersMadeMeanwhile = waitUntil([&] { return othersDone == n - 1; });
        results[size_t(i)] = i;
        if (i > 0)
            ++othersDone;
    });
    for (int i = 0; i < n; ++i) {
        pool.take(i);
        ASSERT_EQ(results[size_t(i)], i);
    }
    EXPECT_TRUE(othersMadeMeanwhile);
}

TEST(OrderedWork, WhileTheOwnerWaitsTheHeaviestItemsAreMadeFirst)
{
    // One worker waits on the first item; the other makes the rest heaviest first, the
    // earlier of equal weights first. The owner hands the items out a few at a time, and the
    // workers start on the first few meanwhile: the first item the other worker makes (the
    // heaviest of any few, and of all) waits until the owner has handed out every one and
    // serves events, so that every later pick is made among them all, however the threads
    // are scheduled.
    const std::vector<int64_t> weights = {5, 1, 9, 3, 9, 0, 7, 3};
    const int n = int(weights.size());
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> allHandedOut{false};
    OrderedWork pool(n, 2, [&](int i) {
        if (i == 0) {
            waitUntil([&] {
                std::lock_guard<std::mutex> lock(mutex);
                return int(order.size()) == n - 1;
            });
            return;
        }
        waitUntil([&] { return allHandedOut.load(); });
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
    });
    pool.orderBy([&](int i) { return weights[size_t(i)]; });
    pool.serveEventsWith([&] { allHandedOut = true; });
    for (int i = 0; i < n; ++i)
        pool.take(i);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 6, 3, 7, 1, 5}));
}

TEST(OrderedWork, WhatFinishedResultsKeepIsBoundedByTheAdmissionAlone)
{
    // The first item is held up while the others are made, each result keeping all of its
    // room until the owner takes it: the workers go on as far as the budget holds them and
    // no further, whatever the results add up to. In a budget of 64 rooms the 39 others are
    // all made (624 MB of results); in one of 4 rooms, 3 (beside the first item's room),
    // and then nothing more starts. The first item goes on once exactly that many are made
    // and kept, with nothing else running: an item counts itself made as its last step, so
    // that one still in its work once all are counted can only be one too many.
    const int n = 40, threads = 4;
    const size_t room = size_t(16) << 20;
    const size_t saved = MemoryAdmission::instance().budget();
    for (const int made : {n - 1, 3}) {
        SCOPED_TRACE(testing::Message() << "a budget of " << made + 1 << " rooms");
        MemoryAdmission::instance().setBudget(room * size_t(made + 1));
        std::atomic<bool> letGo{false};
        std::atomic<int> started{0}, finished{0}, madeWhileHeld{-1}, runningBeside{-1};
        TenSecondGuard guard([&] { letGo = true; });
        {
            OrderedWork pool(n, threads, [&](int i) {
                if (i == 0) {
                    waitUntil([&] {
                        return letGo || (finished == made && MemoryAdmission::instance().held() == room * size_t(made + 1));
                    });
                    madeWhileHeld = finished.load();
                    runningBeside = started - finished;
                    return;
                }
                ++started;
                ++finished;
            });
            pool.costsMemory([&](int) { return room; });
            pool.holdsBytes([&](int) { return room; });
            pool.serveEventsWith([] {});
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(pool.take(i));
        }
        EXPECT_TRUE(guard.over()) << "the workers stopped before the budget was full";
        EXPECT_EQ(madeWhileHeld.load(), made);
        EXPECT_EQ(runningBeside.load(), 0);
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
    }
    MemoryAdmission::instance().setBudget(saved);
}

TEST(OrderedWork, ItemsThatHoldMuchWhileMadeRunWithinTheBudgetAndLightOnesFillTheGaps)
{
    // Every third item holds 60% of the decoders' budget while it is made: two of them never
    // run at once (unless one is the item the owner waits for), and the light items are all
    // made while the heavy ones queue up.
    const int n = 30, threads = 4;
    const size_t heavy = MemoryAdmission::instance().budget() * 6 / 10;
    std::atomic<int> heavyRunning{0}, mostHeavy{0}, lightMadeWhileHeavyQueued{0};
    std::atomic<int> heavyDone{0};
    OrderedWork pool(n, threads, [&](int i) {
        if (i % 3 == 0) {
            const int now = ++heavyRunning;
            int seen = mostHeavy;
            while (now > seen && !mostHeavy.compare_exchange_weak(seen, now)) {
            }
            // The first heavy item, the one the owner waits for, holds its room until every
            // light item is made: the other workers can only make light ones meanwhile. The
            // others take a while, so that two that were let run together would overlap.
            if (i == 0)
                waitUntil([&] { return lightMadeWhileHeavyQueued == n - n / 3; });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            --heavyRunning;
            ++heavyDone;
        } else if (heavyDone < n / 3) {
            ++lightMadeWhileHeavyQueued;
        }
    });
    pool.orderBy([](int i) { return i % 3 == 0 ? 100 : 1; });
    pool.costsMemory([&](int i) { return i % 3 == 0 ? heavy : size_t(0); });
    for (int i = 0; i < n; ++i)
        pool.take(i);
    // The owner's own item may join one heavy item that runs already.
    EXPECT_LE(mostHeavy.load(), 2);
    EXPECT_EQ(heavyDone.load(), n / 3);
    EXPECT_EQ(lightMadeWhileHeavyQueued.load(), n - n / 3);
}

TEST(OrderedWork, AnItemWaitsForItsRoomInTheDecodeBudgetWhileLightItemsAreMade)
{
    // Something else holds 60% of the decoders' budget until every light item is made: the
    // heavy items (45% each, the heaviest by weight) cannot have their room, so no worker
    // takes one meanwhile and the light items keep every worker busy. Then the heavy ones
    // run with their room taken before they start, the budget is never passed, the owner
    // gets every result in order, and nothing stays reserved.
    const int n = 24, threads = 4, heavyCount = 4;
    const size_t budget = MemoryAdmission::instance().budget(), heavy = budget * 45 / 100;
    const auto isHeavy = [&](int i) { return i >= 1 && i <= heavyCount; };
    MemoryAdmission::Grant otherHold = MemoryAdmission::instance().admit(budget * 6 / 10);
    MemoryAdmission::instance().takePeak();
    std::atomic<int> lightDone{0}, heavyStarted{0};
    bool heavyWaitedForTheLight = false;
    std::vector<size_t> heldWhileMade(n, 0);
    std::vector<int> results(n, -1);
    OrderedWork pool(n, threads, [&](int i) {
        if (isHeavy(i)) {
            ++heavyStarted;
            // A decode's reservation draws on the room taken for it: nothing more is held.
            const MemoryAdmission::Grant decode = MemoryAdmission::instance().draw(heavy);
            heldWhileMade[size_t(i)] = decode.bytes();
        } else if (i == 0) {
            // The owner waits for this one while the other workers make the light items.
            waitUntil([&] { return lightDone == n - 1 - heavyCount; });
            heavyWaitedForTheLight = heavyStarted == 0;
            otherHold.reset();
        } else {
            ++lightDone;
        }
        results[size_t(i)] = i;
    });
    pool.orderBy([&](int i) { return isHeavy(i) ? 100 : 1; });
    pool.costsMemory([&](int i) { return isHeavy(i) ? heavy : size_t(0); });
    for (int i = 0; i < n; ++i) {
        pool.take(i);
        ASSERT_EQ(results[size_t(i)], i);
    }
    pool.stop();
    EXPECT_TRUE(heavyWaitedForTheLight);
    EXPECT_EQ(heavyStarted.load(), heavyCount);
    for (int i = 1; i <= heavyCount; ++i)
        EXPECT_EQ(heldWhileMade[size_t(i)], heavy) << i;
    EXPECT_LE(MemoryAdmission::instance().takePeak(), budget);
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}

TEST(OrderedWork, AnItemHoldsItsRoomFromItsStartUntilTheOwnerTakesItsResult)
{
    // The room covers everything the item makes: its decode draws on it and gives back to it,
    // and the room stays while the rest is made; once made, what the result holds keeps its
    // room until the owner has taken (written) it.
    const size_t budget = MemoryAdmission::instance().budget(), room = budget / 2, decode = budget / 4, result = budget / 16;
    MemoryAdmission::instance().takePeak();
    size_t heldInDecode = 0, heldAfterDecode = 0;
    OrderedWork pool(2, 2, [&](int i) {
        if (i != 1)
            return;
        {
            const MemoryAdmission::Grant r = MemoryAdmission::instance().draw(decode);
            heldInDecode = MemoryAdmission::instance().held();
        }
        heldAfterDecode = MemoryAdmission::instance().held();
    });
    pool.costsMemory([&](int i) { return i == 1 ? room : size_t(0); });
    pool.holdsBytes([&](int i) { return i == 1 ? result : size_t(0); });
    pool.take(0);
    EXPECT_TRUE(waitUntil([&] { return MemoryAdmission::instance().held() == result; }))
        << "the finished item keeps its result's room until it is taken";
    pool.take(1);
    EXPECT_EQ(heldInDecode, room);
    EXPECT_EQ(heldAfterDecode, room);
    pool.stop();
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
    EXPECT_EQ(MemoryAdmission::instance().takePeak(), room);
}

TEST(OrderedWork, AnItemLargerThanTheBudgetWaitsForItsRoomAndRunsAlone)
{
    // Items 5..7 (the heaviest, so made first) hold a quarter of the budget each and go on
    // until the large item (4) waits for its room or has started. The large one, needing
    // three budgets, is the owner's when it comes: it waits for its room holding nothing,
    // starts only once nothing else holds room, and nothing starts while it runs.
    const int n = 8, threads = 4, large = 4;
    const size_t budget = MemoryAdmission::instance().budget();
    std::atomic<bool> largeRunning{false};
    std::atomic<int> running{0}, othersRunningWhenLargeStarted{-1}, startedBesideLarge{0};
    OrderedWork pool(n, threads, [&](int i) {
        if (i == large) {
            othersRunningWhenLargeStarted = running.load();
            largeRunning = true;
            EXPECT_GE(MemoryAdmission::instance().held(), 3 * budget);
            largeRunning = false;
            return;
        }
        startedBesideLarge += largeRunning ? 1 : 0;
        ++running;
        if (i > large)
            waitUntil([&] { return MemoryAdmission::instance().waiting() >= 1 || othersRunningWhenLargeStarted >= 0; });
        --running;
    });
    pool.orderBy([&](int i) { return i > large ? 3 : i == large ? 2 : 1; });
    pool.costsMemory([&](int i) { return i == large ? 3 * budget : budget / 4; });
    for (int i = 0; i < n; ++i)
        pool.take(i);
    pool.stop();
    EXPECT_EQ(othersRunningWhenLargeStarted.load(), 0);
    EXPECT_EQ(startedBesideLarge.load(), 0);
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}

TEST(OrderedWork, AnItemCalledOffWhileItWaitsForItsRoomIsNotMadeAndTheDropWaitsForNoRoom)
{
    // The whole budget is held elsewhere (another run's decode), so the item the owner waits
    // for goes out without its room and waits for it. An Abort then: the pool must drop at
    // once, not once the other holder lets go, and the item must not be made.
    const size_t budget = MemoryAdmission::instance().budget();
    MemoryAdmission::Grant elsewhere = MemoryAdmission::instance().admit(budget);
    ASSERT_EQ(elsewhere.bytes(), budget);
    // Should the drop wait for the room after all, this lets it go so that the test fails.
    TenSecondGuard guard([&] { elsewhere.reset(); });
    std::atomic<bool> made{false};
    bool aborted = false;
    {
        OrderedWork pool(2, 2, [&](int) { made = true; });
        pool.costsMemory([&](int) { return budget / 2; });
        pool.serveEventsWith([&] { aborted = aborted || MemoryAdmission::instance().waiting() >= 1; });
        pool.abortWhen([&] { return aborted; });
        EXPECT_FALSE(pool.take(0));
    }
    const bool heldStill = guard.over();
    EXPECT_TRUE(heldStill) << "the pool was dropped only once the other holder let go";
    EXPECT_FALSE(made);
    EXPECT_EQ(MemoryAdmission::instance().waiting(), 0);
    if (heldStill)
        elsewhere.reset();
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}

namespace {

// Where the item larger than the whole budget stands among the others, for the tables below.
struct LargePlace {
    const char *name;
    int index; // -1: the last
};
const LargePlace kLargePlaces[] = {{"first", 0}, {"second", 1}, {"middle", -2}, {"last", -1}};

int placeOf(const LargePlace &place, int count)
{
    return place.index >= 0 ? place.index : place.index == -1 ? count - 1 : count / 2;
}

} // namespace

TEST(OrderedWork, AnItemLargerThanTheBudgetIsMadeWhereverItStandsWhileResultsAreKept)
{
    // Twelve items, one of them twice the whole budget, the others a tenth of it each. The
    // first item the owner waits for is made only once every other small item is made, so
    // that results wait to be taken while the owner reaches the large one: kept, they hold a
    // little room each until the owner takes them, after the large item. The large item must
    // still be made, alone among the items in the making, and every result taken in order.
    const int n = 12;
    const size_t saved = MemoryAdmission::instance().budget();
    const size_t budget = size_t(1) << 20, small = budget / 10, large = 2 * budget;
    for (const int threads : {2, 8})
        for (const bool keep : {true, false})
            for (const LargePlace &place : kLargePlaces) {
                const int big = placeOf(place, n);
                const int gate = big == 0 ? -1 : 0;
                SCOPED_TRACE(testing::Message() << threads << " threads, large item " << place.name
                                                << (keep ? ", results kept" : ", nothing kept"));
                MemoryAdmission::instance().setBudget(budget);
                RoomGuard guard;
                std::atomic<int> madeSmall{0}, running{0}, besideLarge{-1};
                std::vector<int> results(n, -1);
                {
                    OrderedWork pool(n, threads, [&](int i) {
                        ++running;
                        if (i == big) {
                            besideLarge = running - 1;
                        } else if (i == gate) {
                            waitUntil([&] { return madeSmall == n - 2; });
                        }
                        const MemoryAdmission::Grant decode = MemoryAdmission::instance().draw(i == big ? large : small);
                        results[size_t(i)] = i;
                        if (i != big && i != gate)
                            ++madeSmall;
                        --running;
                    });
                    pool.costsMemory([&](int i) { return i == big ? large : small; });
                    pool.holdsBytes([&](int) { return keep ? size_t(4096) : size_t(0); });
                    for (int i = 0; i < n; ++i) {
                        ASSERT_TRUE(pool.take(i));
                        EXPECT_EQ(results[size_t(i)], i);
                    }
                }
                EXPECT_TRUE(guard.over()) << "the run waited for room that only its owner could let go";
                EXPECT_EQ(besideLarge.load(), 0) << "the large item was made beside another";
                EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
                EXPECT_EQ(MemoryAdmission::instance().kept(), 0u);
                EXPECT_EQ(MemoryAdmission::instance().waiting(), 0);
            }
    MemoryAdmission::instance().setBudget(saved);
}

TEST(ParallelRun, APhotoLargerThanTheBudgetIsWrittenWhereverItStands)
{
    // Ten small photos and one whose picture alone is three times the budget, converted at
    // full size: the results of the small ones wait, with their room, to be written after the
    // large one. Every run ends with every file written, and no room is held afterwards.
    initializeActions();
    const QString dir = gbtest::makeTempDir();
    const QString out = dir + "/out";
    const int n = 11;
    const size_t saved = MemoryAdmission::instance().budget();
    const size_t budget = size_t(1) << 20;
    const auto photo = [](int width, int height, int seed) {
        RgbImage img = RgbImage::create(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = img.pixel(x, y);
                p[0] = uint8_t(x * seed);
                p[1] = uint8_t(y + seed);
                p[2] = uint8_t((x ^ y) + seed);
            }
        return img;
    };
    const QString large = dir + "/large.jpg";
    ASSERT_TRUE(saveRgb2File(photo(1200, 900, 3), large, 3, 90, false, 0.0, 256));
    QStringList small;
    for (int i = 0; i < n - 1; ++i) {
        small << dir + QStringLiteral("/s%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(saveRgb2File(photo(160, 120, i + 1), small.last(), 3, 90, false, 0.0, 256));
    }
    Be job;
    job.setFinalFolder(out + "/");
    job.setFinalFormat(3);
    job.setJpgQuality(90);
    job.setOverwrite(OverwriteAsk);
    for (const int threads : {2, 8})
        for (const LargePlace &place : kLargePlaces) {
            SCOPED_TRACE(testing::Message() << threads << " threads, large photo " << place.name);
            QStringList sources = small;
            sources.insert(placeOf(place, n), large);
            setWorkerThreads(threads);
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            MemoryAdmission::instance().setBudget(budget);
            RoomGuard guard;
            gbtest::RunUi ui;
            Be run = job;
            const QStringList result = run.batchProcess(sources, "Batch Processing", true);
            EXPECT_TRUE(guard.over()) << "the run waited for room that only its owner could let go";
            EXPECT_EQ(result.size(), n);
            EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), n);
            EXPECT_EQ(ui.log.filter(QRegularExpression(" - Finished$")).size(), n) << ui.log.join('\n').toStdString();
            EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
            EXPECT_EQ(MemoryAdmission::instance().kept(), 0u);
        }
    MemoryAdmission::instance().setBudget(saved);
    setWorkerThreads(0);
}


TEST(ParallelRun, APhotoTooLargeForTheMemoryLimitIsRefusedAndTheOthersAreWritten)
{
    // Under a process limit that leaves room for small photos but not for a 4000 x 3000 one
    // even alone, the large one is logged "Out of memory" and counted as not processed
    // before it starts, the others are written, and the run goes on to its end.
    initializeActions();
    const QString dir = gbtest::makeTempDir();
    const QString out = dir + "/out";
    const auto photo = [](int width, int height) {
        RgbImage img = RgbImage::create(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = img.pixel(x, y);
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
            }
        return img;
    };
    QStringList sources;
    for (int i = 0; i < 6; ++i) {
        sources << dir + QStringLiteral("/s%1.jpg").arg(i);
        ASSERT_TRUE(saveRgb2File(photo(160, 120), sources.last(), 3, 90, false, 0.0, 256));
    }
    const QString large = dir + "/large.jpg";
    ASSERT_TRUE(saveRgb2File(photo(4000, 3000), large, 3, 90, false, 0.0, 256));
    Be job;
    job.setFinalFolder(out + "/");
    job.setFinalFormat(3);
    job.setJpgQuality(90);
    for (const int threads : {1, 2, 8})
        for (const int place : {0, 3, 6}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, large photo at " << place);
            QStringList list = sources;
            list.insert(place, large);
            setWorkerThreads(threads);
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            const gbtest::SmallMemoryLimit limit;
            ASSERT_LT(MemoryAdmission::instance().roomAlone(), size_t(64) << 20);
            gbtest::RunUi ui;
            Be run = job;
            const QStringList result = run.batchProcess(list, "Batch Processing", true);
            EXPECT_EQ(result.size(), list.size()) << "the run went on to its end";
            EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), sources.size());
            EXPECT_FALSE(QFileInfo::exists(out + "/large.jpg"));
            EXPECT_TRUE(ui.log.contains(large + " - Out of memory")) << ui.log.join('\n').toStdString();
            EXPECT_EQ(ui.log.filter(QRegularExpression(" - Finished$")).size(), sources.size());
            EXPECT_EQ(ui.log.last(), QStringLiteral("Not processed: 1 of %1 files").arg(list.size()));
            EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
        }
    setWorkerThreads(0);
}
