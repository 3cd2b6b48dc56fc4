// How long the window could not answer between an Abort and the end of the run: a batch run
// over the photos of the folders given (JPEG quality 90 at full size, on THREADS worker
// threads, 8 unless given), aborted as the Nth file is logged, for each N given (default 2
// and 5), ROUNDS times each (default 3).
//
//   abortgaps_bench [-t THREADS] [-r ROUNDS] [-a N]... [-g] FOLDER...
//   abortgaps_bench --giants PHOTO FOLDER
//
// With -g the run is a gallery (thumbnails 120 x 120 and full-size images 800 x 800, quality
// 80, gbbench::galleryJob()) aborted in its image phase, its outputs looked for in every
// folder below the base.
//
// The second form makes the two giants of the measurement in FOLDER with the program's own
// codec: PHOTO enlarged to 12000 x 9000 with a sensor-like grain (so that the file carries
// as many bits per pixel as a camera's), as giant_baseline.jpg and giant_progressive.jpg,
// JPEG quality 90.
//
// The JPEG files of each folder are taken in name order, folder after folder. From the Abort
// on, a 5 ms timer on the window's thread notes the longest time between two of its ticks
// (gbbench::EventGap) until the run has returned; the row gives that gap, the time from the
// Abort to the return, and the outputs the run left, each of which is decoded whole again
// (a file cut short would fail), with any temporary file counted apart. Goal: gap <= 100 ms,
// return within 1 s.

#include "benchjobs.h"
#include "benchui.h"
#include "support/eventgap.h"
#include "wholeset.h"

#include "batch/be.h"
#include "common/batchprogress.h"
#include "common/orderedwork.h"
#include "common/uiseam.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "platform/imagelib/operations/resize.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Presses Abort once the Nth file of the run is logged, from the next event the window serves
// (as a click on Abort comes), and starts the gap timer there.
class AbortingUi : public gbbench::QuietUi
{
public:
    int abortAt = 0;
    gbbench::EventGap gap;
    std::optional<Clock::time_point> aborted;

    std::unique_ptr<gb::BatchProgress> batchProgress(QWidget *) override
    {
        struct Progress : gb::SilentBatchProgress {
            AbortingUi *ui;
            int logged = 0;
            explicit Progress(AbortingUi *u) : ui(u) {}
            void updateLog(const QString &text) override
            {
                if (!text.endsWith(QLatin1String(" - Finished")))
                    std::fprintf(stderr, "log: %s\n", qPrintable(text));
                if (++logged != ui->abortAt)
                    return;
                AbortingUi *target = ui;
                QTimer::singleShot(0, [target] {
                    if (target->aborted)
                        return;
                    gb::glAbortBatch = true;
                    target->aborted = Clock::now();
                    target->gap.start();
                });
            }
        };
        return std::make_unique<Progress>(this);
    }
};

gb::Be fullSizeJob(const QString &folder)
{
    gb::Be job = gbbench::batchJob(folder);
    job.setJpgQuality(90);
    job.setCommands({});
    return job;
}

// The images left in folder and the folders below it that decode whole, and the other files
// (a temporary file, or one cut short; pages apart).
std::pair<int, int> outputsLeft(const QString &folder)
{
    int whole = 0, other = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (f.suffix() == QLatin1String("htm"))
            continue;
        int w = 0, h = 0;
        QString error;
        const bool decodes = f.suffix() == QLatin1String("jpg")
            && !gb::createRgbFromFile(f.absoluteFilePath(), w, h, error).isNull();
        ++(decodes ? whole : other);
    }
    for (const QFileInfo &d : QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const auto [w, o] = outputsLeft(d.absoluteFilePath());
        whole += w;
        other += o;
    }
    return {whole, other};
}

// PHOTO enlarged to 12000 x 9000 with grain, saved baseline and progressive into folder.
int makeGiants(const QString &photo, const QString &folder)
{
    int w = 0, h = 0;
    QString error;
    const gb::RgbImage source = gb::createRgbFromFile(photo, w, h, error);
    gb::RgbImage giant = gb::RgbImage::create(12000, 9000);
    if (source.isNull() || giant.isNull() || !gb::isResizeRgb(source, giant)) {
        std::fprintf(stderr, "cannot enlarge %s: %s\n", qPrintable(photo), qPrintable(error));
        return 1;
    }
    uint32_t seed = 12345;
    for (int y = 0; y < giant.height(); ++y) {
        uint8_t *p = giant.row(y);
        for (int x = 0; x < giant.width() * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int((seed >> 24) % 25) - 12;
            p[x] = uint8_t(std::clamp(int(p[x]) + grain, 0, 255));
        }
    }
    QDir().mkpath(folder);
    for (const bool progressive : {false, true}) {
        const QString path = folder + (progressive ? "/giant_progressive.jpg" : "/giant_baseline.jpg");
        if (!gb::saveRgb2File(giant, path, 3, 90, progressive, 0.0, 256)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s: %lld bytes\n", qPrintable(path), QFileInfo(path).size());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--giants")
        return makeGiants(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    int threads = 8, rounds = 3;
    bool gallery = false;
    std::vector<int> abortAt;
    QStringList files;
    for (int a = 1; a < argc; ++a) {
        const QString arg = QString::fromLocal8Bit(argv[a]);
        if (arg == "-g") {
            gallery = true;
            continue;
        }
        if ((arg == "-t" || arg == "-r" || arg == "-a") && a + 1 < argc) {
            const int value = QString::fromLocal8Bit(argv[++a]).toInt();
            if (arg == "-t")
                threads = value;
            else if (arg == "-r")
                rounds = value;
            else
                abortAt.push_back(value);
            continue;
        }
        const QDir folder(arg);
        for (const QString &n : folder.entryList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name))
            files << folder.absoluteFilePath(n);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: abortgaps_bench [-t THREADS] [-r ROUNDS] [-a N]... FOLDER...\n");
        return 2;
    }
    if (abortAt.empty())
        abortAt = {2, 5};

    AbortingUi ui;
    gb::setUi(&ui);
    gb::initializeActions();
    gbbench::setOurThreads(threads);
    QTemporaryDir scratch(QDir::tempPath() + "/abortgaps-XXXXXX");
    std::printf("Abort during %s: %d files, %d threads (goal: gap <= 100 ms, return <= 1000 ms)\n",
                gallery ? "a gallery's image phase" : "a batch run at full size, JPEG q90", int(files.size()),
                gb::workerThreads());
    int failed = 0;
    for (const int n : abortAt) {
        for (int round = 1; round <= rounds; ++round) {
            const QString out = scratch.path() + QStringLiteral("/out-%1-%2").arg(n).arg(round);
            QDir().mkpath(out);
            ui.abortAt = n;
            ui.aborted.reset();
            bool ended = false;
            if (gallery) {
                gb::HGallery g = gbbench::galleryJob(out);
                ended = g.generate(files, {}).aborted;
            } else {
                gb::Be job = fullSizeJob(out);
                ended = job.batchProcess(files, "Batch Processing", true).isEmpty();
            }
            const Clock::time_point returned = Clock::now();
            ui.gap.stop();
            gb::glAbortBatch = false;
            if (!ui.aborted || !ended) {
                std::printf("  abort after file %d: the run was not aborted\n", n);
                ++failed;
                continue;
            }
            const double toReturn = std::chrono::duration<double, std::milli>(returned - *ui.aborted).count();
            const auto [whole, other] = outputsLeft(out);
            std::printf("  abort after file %d, round %d: gap %7.1f ms   abort to return %7.1f ms   "
                        "outputs left %d whole, %d other\n",
                        n, round, ui.gap.longestMs(), toReturn, whole, other);
            failed += other;
            QDir(out).removeRecursively();
        }
    }
    gb::setUi(nullptr);
    return failed ? 1 : 0;
}
