// Real photos with a 30-, a 48- and a 108-megapixel photo among them, converted at full size
// (no script, JPEG quality 90, progressive as the batch editor saves by default, replacing)
// on 2 and 8 threads, as whole processes: how near a run comes to the least time its work
// allows, the larger of its processor time over its threads and its longest item.
//
//   mixedsizes_bench FOLDER [ROUNDS]
//
// The list: FOLDER's JPEG photos (photos.sh's real set, 60 of 1 to 24 megapixels) with three
// made from them (enlarged, a camera's grain, quality 92): 12000 x 9000 second in the list,
// 6708 x 4472 in the middle and 8000 x 6000 near the end. Each cell is one run of `cores_bench
// run fullprog THREADS` (the program beside this one), whose report gives the seconds of its
// longest item; ROUNDS (default 3; an even number weighs both orders alike) interleaved
// rounds run every cell once each, each round the builds in the other order. The table gives
// the medians of wall and processor seconds and of the longest item, the bound
// max(CPU / threads, longest item) and wall / bound, and the largest resident size of any
// round. With BEFORE set to another build's cores_bench (the code before a change), each
// cell is run by it too, in the same rounds; a build that does not report its items is
// bounded by the longest item of ours. The last line says whether every build of ours on 8
// threads came within 1.15 times its bound.

#include "benchpictures.h"
#include "benchutil.h"
#include "processrun.h"
#include "wholeset.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <map>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gbbench::CoresBenchArgs args;
    if (!args.read(argc, argv))
        return 2;
    const gbbench::Scratch scratch;
    struct Large
    {
        int longSide, shortSide, at; // at: its place in the list, from the end when negative
    };
    QStringList files = args.photos;
    for (const Large &large : {Large{12000, 9000, 1}, Large{6708, 4472, -1}, Large{8000, 6000, -2}}) {
        const QString path = scratch.photos + QStringLiteral("/%1x%2.jpg").arg(large.longSide).arg(large.shortSide);
        if (!gbbench::writeGrainyPhoto(args.photos.first(), large.longSide, large.shortSide, uint32_t(large.at + 7), path)) {
            std::fprintf(stderr, "could not make %s from %s\n", qPrintable(path), qPrintable(args.photos.first()));
            return 1;
        }
        files.insert(large.at > 0 ? large.at : large.at == -1 ? files.size() / 2 : files.size() - 5, path);
    }

    const int threadCounts[] = {2, 8};
    QStringList programs{args.coresBench};
    const QString before = qEnvironmentVariable("BEFORE");
    if (!before.isEmpty())
        programs << before;
    // (threads, program) -> each run's usage, and the longest item it reported
    std::map<std::pair<int, QString>, std::vector<gbbench::Usage>> usage;
    std::map<std::pair<int, QString>, std::vector<double>> longest;
    // A run goes faster or slower for the run just before it (what that one left in the page
    // cache and the kernel's free lists): each round takes the builds in the other order.
    QStringList reversed = programs;
    std::reverse(reversed.begin(), reversed.end());
    for (int r = 0; r < args.rounds; ++r)
        for (const int threads : threadCounts)
            for (const QString &program : r % 2 ? reversed : programs) {
                // The report: the seconds waited for room, the items in flight, the longest item.
                QList<QByteArray> words;
                usage[{threads, program}].push_back(
                    gbbench::runReporting(scratch, program, "fullprog", threads, files, words));
                longest[{threads, program}].push_back(words.size() >= 3 ? words[2].toDouble() : 0);
            }

    std::printf("mixedsizes_bench: %lld photos (%lld of FOLDER, 12000 x 9000 second, 6708 x 4472 and 8000 x 6000 later), "
                "full size, JPEG quality 90, progressive, %d cores, median of %d interleaved rounds, whole processes\n",
                qlonglong(files.size()), qlonglong(args.photos.size()), gbbench::cores(), args.rounds);
    std::printf("| threads | build | wall s | CPU s | longest item s | bound s | wall / bound | peak MB |\n"
                "|---|---|---|---|---|---|---|---|\n");
    bool ok = true, near = true;
    for (const int threads : threadCounts) {
        const double oursLongest = gbbench::median(longest[{threads, args.coresBench}]);
        for (const QString &program : programs) {
            const gbbench::RunsUsage u = gbbench::usageOf(usage[{threads, program}]);
            const double wall = gbbench::median(u.wall), cpu = gbbench::median(u.cpu);
            const double reported = gbbench::median(longest[{threads, program}]);
            const double item = reported > 0 ? reported : oursLongest;
            const double bound = std::max(cpu / threads, item);
            const double ratio = bound > 0 ? wall / bound : 0;
            ok = ok && u.ok;
            if (program == args.coresBench && threads == 8)
                near = near && ratio <= 1.15;
            std::printf("| %d | %s | %.2f | %.2f | %.2f%s | %.2f | %.2fx | %.0f |\n", threads,
                        program == args.coresBench ? "this one" : qPrintable(program), wall, cpu, item,
                        reported > 0 ? "" : " (ours)", bound, ratio, u.peakMb);
        }
    }
    std::printf("on 8 threads this build came %s 1.15 times its bound%s\n", near ? "within" : "PAST",
                ok ? "" : "; a run FAILED");
    return ok && near ? 0 : 1;
}
