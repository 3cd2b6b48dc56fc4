// Large photos converted at full size on every core: eight 8000 x 6000 photos (48
// megapixels, as cameras and phones of that mode take them), no script, JPEG quality 90,
// replacing, as whole processes.
//
//   largephotos_bench FOLDER [ROUNDS]
//
// The photos are made from the first eight JPEG photos of FOLDER, enlarged to 8000 x 6000
// (6000 x 8000 when upright) and saved at quality 92; photos.sh's mp24g folder, whose photos
// carry a camera's grain, gives files of a camera's size. Each row is one run of
// `cores_bench run full` (the program beside this one); ROUNDS (default 3) interleaved
// rounds run every row once each, and the table gives the medians of wall and processor
// seconds, the cores kept busy (CPU / wall), the largest resident size of any round, and the
// speed-up over one thread. The rows: every core with the decoders' budget the machine
// gives, every core with the fixed 256 MB budget of before, every core by the cores_bench
// that BEFORE names when it is set (another build, to compare), and one thread. The last
// line says whether the peak of every core stayed within the budget (plus the program).

#include "benchutil.h"
#include "processrun.h"
#include "wholeset.h"

#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/operations/resize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPhotos = 8;
constexpr int kLong = 8000, kShort = 6000;

// The photos to convert, made from the first of sources that decode.
QStringList makeLargePhotos(const QStringList &sources, const QString &folder)
{
    QStringList made;
    for (const QString &source : sources) {
        if (made.size() == kPhotos)
            break;
        int w = 0, h = 0;
        QString why;
        const gb::RgbImage photo = gb::createRgbFromFile(source, w, h, why);
        if (photo.isNull())
            continue;
        const bool upright = h > w;
        gb::RgbImage large = gb::RgbImage::create(upright ? kShort : kLong, upright ? kLong : kShort);
        if (large.isNull() || !gb::isResizeRgb(photo, large))
            return {};
        const QString path = folder + QStringLiteral("/large%1.jpg").arg(made.size() + 1);
        if (!gb::saveRgb2File(large, path, gb::ImageTypeJpg, 92, false, 0.0, 256))
            return {};
        made << path;
    }
    return made.size() == kPhotos ? made : QStringList{};
}

struct Row
{
    std::string name;
    int threads; // 0: every core
    int budgetMb; // 0: the default
    QString program; // the cores_bench that runs it
    std::vector<gbbench::Usage> runs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gbbench::CoresBenchArgs args;
    if (!args.read(argc, argv))
        return 2;
    const QStringList &sources = args.photos;
    const int rounds = args.rounds;
    const QString &coresBench = args.coresBench;
    const gbbench::Scratch scratch;
    const QStringList files = makeLargePhotos(sources, scratch.photos);
    if (files.isEmpty()) {
        std::fprintf(stderr, "could not make %d photos of %d x %d from %s\n", kPhotos, kLong, kShort, argv[1]);
        return 1;
    }
    qint64 bytes = 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();

    const int cores = gbbench::cores();
    std::vector<Row> rows = {{"every core, the machine's budget", 0, 0, coresBench, {}},
                             {"every core, 256 MB budget", 0, 256, coresBench, {}}};
    const QString before = qEnvironmentVariable("BEFORE");
    if (!before.isEmpty())
        rows.push_back({"every core, " + before.toStdString(), 0, 0, before, {}});
    rows.push_back({"one thread", 1, 0, coresBench, {}});
    for (int r = 0; r < rounds; ++r)
        for (Row &row : rows) {
            std::map<std::string, std::string> env = {{"GLIMMERBOX_HOME", scratch.home.toStdString()},
                                                      {"QT_QPA_PLATFORM", "offscreen"}};
            if (row.budgetMb > 0)
                env["GB_DECODE_BUDGET_MB"] = std::to_string(row.budgetMb);
            const QString out = gbbench::freshDir(scratch.work.filePath("out"));
            row.runs.push_back(gbbench::runProcess(
                gbbench::strings(QStringList{row.program, "run", "full", QString::number(row.threads), out} + files),
                env));
        }

    const double budgetMb = double(gb::MemoryAdmission::instance().defaultBudget()) / 1048576.0;
    std::printf("largephotos_bench: %d photos of %d x %d (%.1f MB of JPEG), full size, quality 90, %d cores, "
                "median of %d rounds, whole processes\n",
                kPhotos, kLong, kShort, double(bytes) / 1048576.0, cores, rounds);
    std::printf("memory the process may use: %.0f MB; the decoders' budget it gives: %.0f MB\n",
                double(gb::processMemoryLimit()) / 1048576.0, budgetMb);
    std::printf("| run | wall s | CPU s | cores busy | peak MB | speed-up | ok |\n|---|---|---|---|---|---|---|\n");
    const double oneThread = gbbench::median(gbbench::usageOf(rows.back().runs).wall);
    bool ok = true;
    for (const Row &row : rows) {
        const gbbench::RunsUsage all = gbbench::usageOf(row.runs);
        const double wall = gbbench::median(all.wall), cpu = gbbench::median(all.cpu);
        ok = ok && all.ok;
        std::printf("| %s | %.2f | %.2f | %.1f | %.0f | %.2fx | %s |\n", row.name.c_str(), wall, cpu, wall > 0 ? cpu / wall : 0,
                    all.peakMb, wall > 0 ? oneThread / wall : 0, all.ok ? "yes" : "FAILED");
    }
    // What the program holds beside its items: its libraries, Qt, the heaps of its threads.
    const double program = 120;
    const double peak = gbbench::usageOf(rows.front().runs).peakMb;
    std::printf("every core peaked at %.0f MB: %s the budget of %.0f MB plus %.0f MB for the program\n", peak,
                peak <= budgetMb + program ? "within" : "PAST", budgetMb, program);
    return ok ? 0 : 1;
}
