// How long opening the viewer on a large picture holds the window, and what it costs: from the
// call that opens it (as a click on a thumbnail makes it) until the picture is shown, the
// longest time the window's events waited (gap), the most CPU the window's thread used between
// two ticks of the event-gap probe (busy), the wall and CPU time of the whole process, and what
// the process held resident at its most past what it held before (peak). Each round opens a new
// viewer in a main window of the size given and closes it again; the medians of the rounds
// are printed last.
//
//   vieweropen_bench <picture file> [rounds] [width height]
//
// It builds against the code before the viewer read its picture on a worker (its constructor
// then reads it, and holds the window for it) as well as against the code after.
#include "benchutil.h"
#include "viewerowner.h"

#include "image/viewerwin.h"
#include "platform/imagelib/memory/largememory.h"
#include "support/eventgap.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Whether a viewer is still reading its picture; never with a viewer that reads it in its
// constructor.
template <typename Viewer>
bool stillOpening()
{
    if constexpr (requires { Viewer::openings(); })
        return Viewer::openings() != 0;
    else
        return false;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vieweropen_bench <picture file> [rounds] [width height]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int w = argc > 4 ? std::atoi(argv[3]) : 1600, h = argc > 4 ? std::atoi(argv[4]) : 1000;
    QWidget window;
    gbbench::showViewerOwner(window, w, h);

    std::printf("opening the viewer on %s in %d x %d, %d rounds\n", argv[1], w, h, rounds);
    std::vector<double> gaps, busy, wall, cpu, peak;
    for (int round = 1; round <= rounds; ++round) {
        QPointer<gb::ViewerWin> viewer;
        QTimer poll;
        malloc_trim(0);
        gb::takeResidentPeak();
        const gbbench::WindowRun run = gbbench::timeWindowRun([&](auto finished) {
            QObject::connect(&poll, &QTimer::timeout, [&, finished] {
                if (!stillOpening<gb::ViewerWin>())
                    finished();
            });
            poll.start(5);
            viewer = new gb::ViewerWin(&window, file);
        });
        // What the shown picture's first paint holds too.
        if (viewer)
            viewer->repaint();
        const double peakMb = gb::takeResidentPeak() / 1048576.0;
        if (!viewer || !viewer->ready()) {
            std::fprintf(stderr, "the viewer could not open %s\n", argv[1]);
            return 1;
        }
        char name[64];
        std::snprintf(name, sizeof name, "round %d (%d x %d at %s)", round, viewer->imageWidth(),
                      viewer->imageHeight(), qPrintable(gb::ViewerWin::zoomCaption(viewer->step())));
        run.print(name);
        run.printGaps();
        std::printf("  %-44s peak %7.1f MB\n", "", peakMb);
        gaps.push_back(run.gapMs);
        busy.push_back(run.busyMs);
        wall.push_back(run.wallMs);
        cpu.push_back(run.cpuMs);
        peak.push_back(peakMb);
        delete viewer->subWindow();
        QCoreApplication::processEvents();
    }
    using gbbench::median;
    std::printf("median: gap %.1f ms   busy %.1f ms   wall %.1f ms   cpu %.1f ms   peak %.1f MB\n", median(gaps),
                median(busy), median(wall), median(cpu), median(peak));
    return 0;
}
