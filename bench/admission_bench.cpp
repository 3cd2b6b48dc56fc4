// Photos of 8, 24 and 48 megapixels converted at full size (no script, JPEG quality 90,
// replacing) on 1, 2, 4 and 8 threads, as whole processes: how the memory admission lets
// items of one size run on the threads.
//
//   admission_bench FOLDER [ROUNDS]
//
// The sets are made from the JPEG photos of FOLDER (photos.sh's real set), enlarged, given a
// camera's grain and saved at quality 92: 24 photos of 3464 x 2309, 8 of 6000 x 4000, 8 of
// 8000 x 6000 (upright ones turned). Each cell is one run of `cores_bench run KIND THREADS` (the program beside this
// one; KIND full, baseline output, or fullprog with PROGRESSIVE set, the editor's default);
// ROUNDS (default 3) interleaved rounds run every cell once each, and the table gives the
// medians of wall and processor seconds, the largest resident size of any round, the items
// in flight on average (the time items were in the making over the wall time, as the run
// reports it), and the speed-up over one thread. With BEFORE set to another build's
// cores_bench (the code before a change), each cell is run by it too, in the same rounds,
// and the table gives its wall time, its items in flight and the ratio of ours to its.

#include "benchutil.h"
#include "processrun.h"
#include "wholeset.h"

#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "platform/imagelib/operations/resize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

struct PhotoSet
{
    const char *name;
    int count, longSide, shortSide;
    QStringList files;
};

// count photos of longSide x shortSide made from sources in turn (those that decode).
QStringList makePhotos(const QStringList &sources, const QString &folder, const PhotoSet &set)
{
    QStringList made;
    for (int k = 0; made.size() < set.count && k < 4 * set.count + int(sources.size()); ++k) {
        int w = 0, h = 0;
        QString why;
        const gb::RgbImage photo = gb::createRgbFromFile(sources[k % sources.size()], w, h, why);
        if (photo.isNull())
            continue;
        const bool upright = h > w;
        gb::RgbImage large = gb::RgbImage::create(upright ? set.shortSide : set.longSide,
                                                  upright ? set.longSide : set.shortSide);
        if (large.isNull() || !gb::isResizeRgb(photo, large))
            return {};
        // A camera's grain, so that the files carry as many bits a pixel as camera files:
        // an enlarged picture alone is smoother than any photo, and far quicker to code.
        uint32_t state = 2463534242u + uint32_t(made.size());
        for (int y = 0; y < large.height(); ++y) {
            uint8_t *row = large.row(y);
            for (int x = 0; x < large.width() * 3; ++x) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                row[x] = uint8_t(std::clamp(int(row[x]) + int(state % 13) - 6, 0, 255));
            }
        }
        const QString path = folder + QStringLiteral("/%1_%2.jpg").arg(set.name).arg(made.size() + 1);
        if (!gb::saveRgb2File(large, path, gb::ImageTypeJpg, 92, false, 0.0, 256))
            return {};
        made << path;
    }
    return made.size() == set.count ? made : QStringList{};
}

// One build's runs of one cell, and the items in flight each reported.
struct Runs
{
    std::vector<gbbench::Usage> usage;
    std::vector<double> inFlight;
};

} // namespace

int main(int argc, char **argv)
{
    QStringList sources;
    int rounds = 3;
    if (!gbbench::photoArgs(argc, argv, sources, rounds))
        return 2;
    QCoreApplication app(argc, argv);
    const QString ours = gbbench::programBeside("cores_bench");
    if (ours.isEmpty())
        return 2;
    const QString before = qEnvironmentVariable("BEFORE");
    const QString kind = qEnvironmentVariableIsSet("PROGRESSIVE") ? "fullprog" : "full";
    if (!before.isEmpty() && kind != "full") {
        std::fprintf(stderr, "BEFORE compares baseline output only\n");
        return 2;
    }
    QTemporaryDir work;
    const QString photos = work.filePath("photos"), home = work.filePath("home");
    QDir().mkpath(photos);
    QDir().mkpath(home);
    std::vector<PhotoSet> sets = {{"8mp", 24, 3464, 2309, {}}, {"24mp", 8, 6000, 4000, {}}, {"48mp", 8, 8000, 6000, {}}};
    for (PhotoSet &set : sets) {
        set.files = makePhotos(sources, photos, set);
        if (set.files.isEmpty()) {
            std::fprintf(stderr, "could not make the %s photos from %s\n", set.name, argv[1]);
            return 1;
        }
    }
    const int threadCounts[] = {1, 2, 4, 8};
    QStringList programs{ours};
    if (!before.isEmpty())
        programs << before;
    // cell (set, threads) -> program -> runs
    std::map<std::pair<int, int>, std::map<QString, Runs>> cells;
    for (int r = 0; r < rounds; ++r)
        for (int s = 0; s < int(sets.size()); ++s)
            for (const int threads : threadCounts)
                for (const QString &program : programs) {
                    const QString report = work.filePath("report");
                    QFile::remove(report);
                    const std::map<std::string, std::string> env = {{"GLIMMERBOX_HOME", home.toStdString()},
                                                                    {"QT_QPA_PLATFORM", "offscreen"},
                                                                    {"GB_BENCH_REPORT", report.toStdString()}};
                    const QString out = gbbench::freshDir(work.filePath("out"));
                    Runs &runs = cells[{s, threads}][program];
                    runs.usage.push_back(gbbench::runProcess(
                        gbbench::strings(QStringList{program, "run", kind, QString::number(threads), out}
                                         + sets[size_t(s)].files),
                        env));
                    // The report: the seconds waited for room, then the items in flight.
                    QFile f(report);
                    const QList<QByteArray> words = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>{};
                    runs.inFlight.push_back(words.size() >= 2 ? words[1].trimmed().toDouble() : 0);
                }

    std::printf("admission_bench: full size, JPEG quality 90, %s output, %d cores, median of %d interleaved rounds, "
                "whole processes\n",
                kind == "full" ? "baseline" : "progressive", gbbench::cores(), rounds);
    std::printf("| photos | threads | wall s | CPU s | peak MB | in flight | speed-up |%s\n",
                before.isEmpty() ? "" : " before wall s | before in flight | ratio |");
    std::printf("|---|---|---|---|---|---|---|%s\n", before.isEmpty() ? "" : "---|---|---|");
    bool ok = true;
    double worst = 0;
    for (int s = 0; s < int(sets.size()); ++s) {
        const double one = gbbench::median(gbbench::usageOf(cells[{s, 1}][ours].usage).wall);
        for (const int threads : threadCounts) {
            const Runs &runs = cells[{s, threads}][ours];
            const gbbench::RunsUsage u = gbbench::usageOf(runs.usage);
            const double wall = gbbench::median(u.wall);
            ok = ok && u.ok;
            std::printf("| %d of %s | %d | %.2f | %.2f | %.0f | %.1f | %.2fx |", sets[size_t(s)].count,
                        sets[size_t(s)].name, threads, wall, gbbench::median(u.cpu), u.peakMb,
                        gbbench::median(runs.inFlight), wall > 0 ? one / wall : 0);
            if (!before.isEmpty()) {
                const Runs &old = cells[{s, threads}][before];
                const gbbench::RunsUsage b = gbbench::usageOf(old.usage);
                const double oldWall = gbbench::median(b.wall);
                const double ratio = oldWall > 0 ? wall / oldWall : 0;
                worst = std::max(worst, ratio);
                std::printf(" %.2f | %.1f | %.2fx |", oldWall, gbbench::median(old.inFlight), ratio);
            }
            std::printf("\n");
        }
    }
    if (!before.isEmpty())
        std::printf("slowest cell against before: %.2fx\n", worst);
    return ok ? 0 : 1;
}
