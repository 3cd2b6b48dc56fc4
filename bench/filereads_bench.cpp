// Builds of ours against each other over the same files, as whole processes: each build's
// `cores_bench run KIND THREADS OUT FILE...` (the program of that build), the builds taken in
// the other order each round, since a run goes faster or slower for the run before it. For
// the reading of a user's files: the 12000 x 9000 photo stored as one LZW strip, the largest
// file a run maps (its peak), and any set of photos at any thread count (its speed).
//
//   filereads_bench KIND THREADS ROUNDS NAME=PROGRAM... -- FILE...
//
// The table gives each build's median wall and CPU seconds, the ratio of its median wall to
// the first build's, the largest resident size of any of its rounds, and whether every run
// ended well.

#include "benchutil.h"
#include "processrun.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int split = args.indexOf("--");
    if (args.size() < 6 || split < 4 || split == args.size() - 1) {
        std::fprintf(stderr, "usage: filereads_bench KIND THREADS ROUNDS NAME=PROGRAM... -- FILE...\n");
        return 2;
    }
    const QString kind = args[0];
    const int threads = args[1].toInt(), rounds = std::max(1, args[2].toInt());
    struct Build
    {
        QString name, program;
        std::vector<gbbench::Usage> runs;
    };
    std::vector<Build> builds;
    for (const QString &arg : args.mid(3, split - 3)) {
        const int eq = arg.indexOf('=');
        builds.push_back({arg.left(std::max(0, eq)), arg.mid(eq + 1), {}});
    }
    const QStringList files = args.mid(split + 1);

    const gbbench::Scratch scratch;
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < builds.size(); ++k) {
            Build &b = builds[r % 2 ? builds.size() - 1 - k : k];
            QList<QByteArray> report;
            b.runs.push_back(gbbench::runReporting(scratch, b.program, kind, threads, files, report));
        }

    std::printf("filereads_bench: %s on %d threads over %lld files, median of %d rounds, whole processes\n",
                qPrintable(kind), threads, qlonglong(files.size()), rounds);
    std::printf("| build | wall s | wall / first | CPU s | peak MB (largest) | ok |\n|---|---|---|---|---|---|\n");
    double first = 0;
    bool ok = true;
    for (const Build &b : builds) {
        const gbbench::RunsUsage all = gbbench::usageOf(b.runs);
        const double wall = gbbench::median(all.wall);
        if (first == 0)
            first = wall;
        ok = ok && all.ok;
        std::printf("| %s | %.2f | %.3f | %.2f | %.0f | %s |\n", qPrintable(b.name), wall, first > 0 ? wall / first : 0,
                    gbbench::median(all.cpu), all.peakMb, all.ok ? "yes" : "NO");
    }
    return ok ? 0 : 1;
}
