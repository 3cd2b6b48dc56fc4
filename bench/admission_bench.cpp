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

#include "benchpictures.h"
#include "benchutil.h"
#include "processrun.h"
#include "wholeset.h"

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
        const QString path = folder + QStringLiteral("/%1_%2.jpg").arg(set.name).arg(made.size() + 1);
        if (gbbench::writeGrainyPhoto(sources[k % sources.size()], set.longSide, set.shortSide, uint32_t(made.size()), path))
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
    QCoreApplication app(argc, argv);
    gbbench::CoresBenchArgs args;
    if (!args.read(argc, argv))
        return 2;
    const QStringList &sources = args.photos;
    const int rounds = args.rounds;
    const QString &ours = args.coresBench;
    const QString before = qEnvironmentVariable("BEFORE");
    const QString kind = qEnvironmentVariableIsSet("PROGRESSIVE") ? "fullprog" : "full";
    if (!before.isEmpty() && kind != "full") {
        std::fprintf(stderr, "BEFORE compares baseline output only\n");
        return 2;
    }
    const gbbench::Scratch scratch;
    std::vector<PhotoSet> sets = {{"8mp", 24, 3464, 2309, {}}, {"24mp", 8, 6000, 4000, {}}, {"48mp", 8, 8000, 6000, {}}};
    for (PhotoSet &set : sets) {
        set.files = makePhotos(sources, scratch.photos, set);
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
                    Runs &runs = cells[{s, threads}][program];
                    // The report: the seconds waited for room, then the items in flight.
                    QList<QByteArray> words;
                    runs.usage.push_back(
                        gbbench::runReporting(scratch, program, kind, threads, sets[size_t(s)].files, words));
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
