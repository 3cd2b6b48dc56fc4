// What one item of a run over many files holds, against what ItemCost counts for it: the room
// the run hands it out with in the image memory budget (OrderedWork::costsMemory), for a table
// of inputs and jobs.
//
//   itemcost_bench FOLDER [THREADS] [FILTER]
//
// FOLDER holds the inputs (bench/itemcost_bench.sh makes them from real photos: JPEG baseline
// and progressive up to 12000 x 9000, PNG, TIFF in strips and in tiles, GIF, BMP). Every input
// is made into ONE item by every job that takes it, each row in a process of its own, with
// THREADS worker threads (default 2: the item is made on a worker, alone, as a run on every
// core makes each of its items, and its count is the room the run hands it out with):
//   default         batch, no script, the editor's default output: progressive JPEG of
//                   quality 100
//   full q90        batch, no script, baseline JPEG of quality 90
//   full q90 prog   the same, progressive
//   fit 640         batch, Resize best fit 640 x 640, JPEG quality 80
//   sharpen         batch, Sharpen 30, JPEG quality 90
//   rotate 30       batch, Rotate 30 degrees, JPEG quality 90
//   border          batch, Add Border of 100 pixels all round, JPEG quality 90
//   png             batch, no script, PNG
//   tiff            batch, no script, TIFF (256 colours, as a batch run writes it)
//   gif             batch, no script, GIF
//   bmp             batch, no script, BMP
//   gallery         a gallery's thumbnail (120 x 120) and full-size image (800 x 800)
//   fitted 100      a contact sheet's, a printout's or the explorer's picture: the file fitted
//                   into 100 x 100
//   explorer 100    the same as the explorer's page makes it, on a thread of no run: a strip
//                   that libtiff decodes only whole is decoded in place rather than apart
//   catalog         a catalog's thumbnail (80 x 80, encoded)
// FILTER, a regular expression, keeps the rows whose "input job" text it matches.
//
// The batch and gallery rows run the engines themselves (Be::batchProcess, HGallery::generate)
// over the one file; the sheets', the explorer's and the catalog's rows run their item's own
// work (createFittedRgbFromFile, createThumb) in an OrderedWork costed with
// fittedPictureCost(), as their runs do. The count is the room the run's pool gave the item
// (observeOrderedWork()).
//
// "Held" is the peak resident size of the process over the run, less its resident size just
// before (takeResidentPeak()): the child first runs the same job over a small file of the same
// format (which loads the libraries, fills the tables and makes the run's own objects), trims
// the heap and starts the count. Resident memory is what a control group's limit counts;
// counting heap calls would miss what is mapped (the pictures, libjpeg's large blocks, a file
// mapped whole) and would count capacity that is never touched (a buffer that grows by
// doubling, an output array reserved large). Where the large blocks held more at once, held
// is that: the heap's pages kept from the small run may serve the smaller blocks unseen.
//
// Beside them: "large blocks", the most the image layer's large blocks held at once, as the
// program counts them (takeLargeBytesPeak(): the tests compare counts with it); "budget peak",
// the most the decode budget held (the item's room, and what a split decode took past it for
// its parts side by side, where the budget had room); the decodes' claims past the room
// (MemoryAdmission::shortfalls(), 0 when the room covers them); the bytes written. MB are 2^20
// bytes. GB_DECODE_BUDGET_MB sets the budget of the rows.

#include "benchjobs.h"
#include "benchui.h"
#include "benchutil.h"
#include "wholeset.h"

#include "batch/batchaction.h"
#include "batch/batchcommand.h"
#include "batch/be.h"
#include "catalog/createthumb.h"
#include "common/orderedwork.h"
#include "common/registry.h"
#include "gallery/hgallery.h"
#include "image/imagefile.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

const QStringList kJobs = {"default", "full q90", "full q90 prog", "fit 640",    "sharpen", "rotate 30",
                           "border",  "png",      "tiff",          "gif",        "bmp",     "gallery",
                           "fitted 100", "explorer 100", "catalog"};

// A batch job of the table: name's script and output, into folder.
gb::Be batchJobNamed(const QString &name, const QString &folder)
{
    if (name == "fit 640")
        return gbbench::batchJob(folder);
    gb::Be job = gbbench::fullSizeJob(folder);
    if (name == "default") {
        const gb::Be defaults;
        job.setJpgQuality(defaults.jpgQuality());
        job.setJpgProg(defaults.jpgProg());
    } else if (name == "full q90 prog")
        job.setJpgProg(true);
    else if (name == "sharpen")
        job.setCommands({gb::BatchCommand::make(gb::ActionSharpen, {30})});
    else if (name == "rotate 30")
        job.setCommands({gb::BatchCommand::make(gb::ActionRotate, {30.0, 0})});
    else if (name == "border")
        job.setCommands({gb::BatchCommand::make(gb::ActionAddBorder, {100, 100, 100, 100, 255, 255, 255})});
    else if (name == "png")
        job.setFinalFormat(gb::ImageTypePng);
    else if (name == "tiff")
        job.setFinalFormat(gb::ImageTypeTif);
    else if (name == "gif")
        job.setFinalFormat(gb::ImageTypeGif);
    else if (name == "bmp")
        job.setFinalFormat(gb::ImageTypeBmp);
    return job;
}

// One item of a sheet, a printout or a catalog, as their runs make it: work in a pool of the
// run's threads, costed as they cost it.
bool runItem(const std::function<bool()> &work, const std::function<gb::MemoryCost()> &cost)
{
    bool ok = false;
    gb::OrderedWork pool(1, gb::workerThreads(), [&](int) { ok = work(); });
    pool.costsMemory([&](int) { return cost(); });
    return pool.take(0) && ok;
}

// Runs the job over one file, writing into out.
bool runJob(const QString &name, const QString &file, const QString &out)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    if (name == "gallery") {
        gb::HGallery g = gbbench::galleryJob(out);
        return g.generate({file}, {}).completed();
    }
    if (name == "fitted 100") {
        gb::RgbImage thumb;
        return runItem([&] {
            int w = 0, h = 0;
            QString error;
            thumb = gb::createFittedRgbFromFile(file, 100, 100, w, h, error);
            return !thumb.isNull();
        }, [&] { return gb::fittedPictureCost(file, 100, 100); });
    }
    if (name == "explorer 100") {
        const std::atomic<bool> calledOff{false};
        int w = 0, h = 0;
        QString error;
        const gb::RgbImage thumb = gb::decodeWithinMemory(gb::fittedPictureCost(file, 100, 100), [&] {
            return gb::createFittedRgbFromFile(file, 100, 100, w, h, error);
        }, error, &calledOff);
        return !thumb.isNull();
    }
    if (name == "catalog") {
        gb::ThumbRecord record;
        return runItem([&] {
            QString error;
            return gb::createThumb(file, record, error);
        }, [&] { return gb::fittedPictureCost(file, gb::kArchiveThumbBox, gb::kArchiveThumbBox); });
    }
    gb::Be job = batchJobNamed(name, out);
    return job.batchProcess({file}, "Batch Processing", true).size() == 1;
}

// A small picture of the file's format beside it, for the warm-up run.
QString smallLike(const QString &file, const QString &folder)
{
    const int type = gb::guessFormatFromExtension(file);
    gb::RgbImage img = gb::RgbImage::create(320, 240);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width() * 3; ++x)
            img.row(y)[x] = uint8_t((x * 7 + y * 13) & 255);
    QByteArray bytes;
    int error = 0;
    gb::WriteOptions options;
    options.progressive = file.contains("prog");
    if (!gb::writeImage(img, type, bytes, error, options))
        return {};
    const QString path = folder + "/small." + QFileInfo(file).suffix();
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// The bytes of every file under folder.
qint64 bytesUnder(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        bytes += f.isDir() ? bytesUnder(f.filePath()) : f.size();
    return bytes;
}

// The child: one row, printed as "count held large budget shortfalls output ok".
int row(const QString &file, const QString &name, int threads)
{
    QTemporaryDir work;
    gbbench::setOurThreads(threads);
    if (qEnvironmentVariableIsSet("GB_DECODE_BUDGET_MB"))
        gb::MemoryAdmission::instance().setBudget(size_t(qEnvironmentVariableIntValue("GB_DECODE_BUDGET_MB")) << 20);
    gb::initializeActions();
    const QString small = smallLike(file, work.path());
    if (small.isEmpty() || !runJob(name, small, work.filePath("warm")))
        return 3;
    size_t count = 0;
    gb::observeOrderedWork([&](const std::vector<gb::OrderedWorkItem> &items) {
        for (const gb::OrderedWorkItem &t : items)
            count = std::max(count, t.memory);
    });
    malloc_trim(0);
    gb::takeResidentPeak();
    gb::MemoryAdmission::instance().takePeak();
    gb::takeLargeBytesPeak();
    const size_t shortfalls = gb::MemoryAdmission::instance().shortfalls();
    // The explorer's page decodes on workers of no run: its item's room is its count.
    if (name == "explorer 100")
        count = gb::fittedPictureCost(file, 100, 100).bytes;
    const bool ok = runJob(name, file, work.filePath("out"));
    const size_t held = gb::takeResidentPeak();
    if (held == 0)
        return 4;
    gb::observeOrderedWork({});
    std::printf("%zu %zu %zu %zu %zu %lld %d\n", count, held, gb::takeLargeBytesPeak(),
                gb::MemoryAdmission::instance().takePeak(), gb::MemoryAdmission::instance().shortfalls() - shortfalls,
                bytesUnder(work.filePath("out")), ok ? 1 : 0);
    return 0;
}

bool isJpeg(const QString &file)
{
    return file.endsWith(".jpg", Qt::CaseInsensitive);
}

int table(const QString &self, const QString &folder, int threads, const QString &filter)
{
    const QRegularExpression keep(filter);
    QStringList files;
    for (const QString &n : QDir(folder).entryList({"*.jpg", "*.png", "*.tif", "*.gif", "*.bmp"}, QDir::Files, QDir::Name))
        files << QDir(folder).filePath(n);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no inputs in %s\n", qPrintable(folder));
        return 2;
    }
    std::printf("itemcost_bench: one item per row, %d worker threads, held = peak resident size over the item\n",
                threads);
    std::printf("| input | pixels | file MB | job | count MB | held MB | count / held | large blocks MB | budget peak MB | "
                "shortfalls | output MB | ok |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    bool allOk = true;
    for (const QString &file : files) {
        int w = 0, h = 0, bits = 0, error = 0;
        {
            const gb::ImageFileBytes bytes(file);
            gb::readImageDims(bytes.span(), gb::imageTypeOf(bytes.span(), file), w, h, bits, error);
        }
        for (const QString &name : kJobs) {
            // The heavy scripts and outputs on the JPEG photos; every kind of input on the rest.
            const bool everyInput = name == "default" || name == "full q90" || name == "fit 640" || name == "png"
                || name == "gallery" || name == "fitted 100" || name == "explorer 100" || name == "catalog";
            if (!everyInput && !isJpeg(file))
                continue;
            const QString label = QFileInfo(file).fileName() + " " + name;
            if (!filter.isEmpty() && !keep.match(label).hasMatch())
                continue;
            QProcess p;
            p.start(self, {"--row", file, name, QString::number(threads)});
            p.waitForFinished(-1);
            const QList<QByteArray> v = p.readAllStandardOutput().simplified().split(' ');
            const bool ok = p.exitCode() == 0 && v.size() == 7 && v[6] == "1";
            allOk = allOk && ok;
            const double count = v.value(0).toDouble() / 1048576,
                         held = std::max(v.value(1).toDouble(), v.value(2).toDouble()) / 1048576;
            const auto mb = [&](int k) { return v.value(k).toDouble() / 1048576; };
            std::printf("| %s | %dx%d | %.1f | %s | %.0f | %.0f | %.2f | %.0f | %.0f | %s | %.1f | %s |\n",
                        qPrintable(QFileInfo(file).fileName()), w, h, QFileInfo(file).size() / 1048576.0,
                        qPrintable(name), count, held, held > 0 ? count / held : 0, mb(2), mb(3),
                        v.value(4).constData(), mb(5), ok ? "yes" : "FAILED");
            std::fflush(stdout);
        }
    }
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 4 && QByteArray(argv[1]) == "--row") {
        QTemporaryDir home;
        qputenv("GLIMMERBOX_HOME", home.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        gbbench::QuietUi quiet;
        gb::setUi(&quiet);
        return row(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::max(1, std::atoi(argv[4])));
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [THREADS] [FILTER]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    return table(QCoreApplication::applicationFilePath(), QString::fromLocal8Bit(argv[1]),
                 argc > 2 ? std::max(2, std::atoi(argv[2])) : 2, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
}
