// How fast the viewer paints a large picture at each zoom step: the first paint after a step
// change and each paint while the picture is scrolled (a notch of the wheel, 60 pixels, down
// and then across), in a main window of the size given. Beside it, what a step change cost
// when every step was rendered whole into a screen bitmap: the whole step averaged down and
// converted for the screen.
//
//   viewerpaint_bench <picture file> [width height]
#include "image/imageload.h"
#include "image/viewerwin.h"
#include "platform/imagelib/operations/decimate.h"
#include "viewerowner.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace gb;

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Paints the viewer now and gives how long it took.
double paintMs(ViewerWin &v)
{
    const auto start = std::chrono::steady_clock::now();
    v.repaint();
    return msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: viewerpaint_bench <picture file> [width height]\n");
        return 2;
    }
    const int w = argc > 3 ? std::atoi(argv[2]) : 1600, h = argc > 3 ? std::atoi(argv[3]) : 1000;
    QWidget window;
    gbbench::showViewerOwner(window, w, h);

    const auto opening = std::chrono::steady_clock::now();
    QPointer<ViewerWin> v = new ViewerWin(&window, QString::fromLocal8Bit(argv[1]));
    while (ViewerWin::openings() != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!v || !v->ready()) {
        std::fprintf(stderr, "the viewer could not open %s\n", argv[1]);
        return 1;
    }
    std::printf("opened %d x %d in %.0f ms, view %d x %d\n", v->imageWidth(), v->imageHeight(), msSince(opening),
                v->viewWidth(), v->viewHeight());
    // The picture once more, for the cost of the old whole steps alone.
    int pw = 0, ph = 0;
    QString error;
    const RgbImage picture = createRgbFromFile(QString::fromLocal8Bit(argv[1]), pw, ph, error);
    while (v->step() > 1)
        v->zoomIn();
    QCoreApplication::processEvents();
    std::printf("step  first paint  scroll paints: median  max   (before: step change)\n");
    for (int step = 1; step <= 10; ++step, v->zoomOut()) {
        const double first = paintMs(*v);
        std::vector<double> scrolls;
        for (QScrollBar *bar : {v->verticalBar(), v->horizontalBar()}) {
            for (int notch = 0; bar && notch < 60 && bar->value() < bar->maximum(); ++notch) {
                bar->setValue(bar->value() + 60);
                scrolls.push_back(paintMs(*v));
            }
        }
        std::sort(scrolls.begin(), scrolls.end());
        // The step rendered whole and converted for the screen, as it once was at a step change.
        const auto before = std::chrono::steady_clock::now();
        {
            const QSize z = v->zoomedSize(step);
            RgbImage rendered = step > 1 ? RgbImage::create(z.width(), z.height()) : RgbImage();
            if (step > 1)
                isDecimateRgb(picture, rendered);
            const RgbImage &shown = step > 1 ? rendered : picture;
            const QPixmap bitmap = QPixmap::fromImage(
                QImage(shown.data(), shown.width(), shown.height(), qsizetype(shown.stride()), QImage::Format_RGB888));
        }
        std::printf("%3d%%  %8.1f ms   %8.1f ms  %6.1f ms   %8.0f ms\n", (11 - step) * 10, first,
                    scrolls.empty() ? 0.0 : scrolls[scrolls.size() / 2], scrolls.empty() ? 0.0 : scrolls.back(),
                    msSince(before));
    }
    delete v->subWindow();
    return 0;
}
