// What File Properties and Save As cost on one large picture, run as the explorer runs them:
// the longest event gap of the window (and the most CPU its thread used between two ticks of
// the probe), the wall and CPU time until the page is filled or the copy written, and the
// most the process held resident past what it held before. Beside them, libpng writing the
// same picture to a file on its own, with the same settings, as the floor of Save As PNG;
// the two files must be the same bytes.
//
//   singlecmd_bench [-s WIDTH HEIGHT] [-r ROUNDS] [--png-only | --window-only]
//
// The picture (12000 x 9000 unless given) has detail everywhere, as a photo; it is written
// once as a PNG and as a JPEG at quality 90 and each command runs ROUNDS times (3) on each
// file, medians shown (--window-only leaves libpng out, --png-only the window). Only interfaces that the program had before these commands left the
// window's thread are used, so the same file builds against the code before.

#include "benchpictures.h"
#include "benchutil.h"
#include "benchui.h"
#include "support/eventgap.h"
#include "platform/imagelib/codecs/libpngwrite.h"

#include "common/uiseam.h"
#include "explorer/fileexplorer.h"
#include "explorer/filepropertieswin.h"
#include "explorer/imagepropertieswin.h"
#include "image/imagesave.h"
#include "platform/imagelib/memory/largememory.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace gb;

namespace {


// libpng alone: the picture's rows to a file through stdio, 8-bit RGB with an sRGB chunk,
// the default filters and compression, as the program's writer sets libpng up.
bool libpngAlone(const RgbImage &img, const QString &path)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = [&]() -> bool {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_init_io(png, f);
        gbtest::libpngRowsAsTheWriter(png, info, img);
        return true;
    }();
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && written;
}

struct Cost
{
    double wallMs = 0, cpuMs = 0, peakMb = 0;
};

Cost timed(const std::function<bool()> &job, bool &ok)
{
    takeResidentPeak();
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = gbbench::cpuSeconds();
    ok = job() && ok;
    Cost c;
    c.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    c.cpuMs = (gbbench::cpuSeconds() - cpu0) * 1e3;
    c.peakMb = double(takeResidentPeak()) / (1 << 20);
    return c;
}

// Calls check every 5 ms from the event loop until it returns true.
void whenTrue(const std::function<bool()> &check)
{
    QTimer::singleShot(5, [check] {
        if (!check())
            whenTrue(check);
    });
}

struct Row
{
    std::vector<double> gap, busy, wall, cpu, peak;
    void add(const gbbench::WindowRun &r, double peakMb)
    {
        gap.push_back(r.gapMs);
        busy.push_back(r.busyMs);
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peak.push_back(peakMb);
    }
    void print(const char *name) const
    {
        using gbbench::median;
        std::printf("  %-34s gap %7.1f ms  busy %7.1f ms  wall %8.1f ms  cpu %8.1f ms  peak %6.0f MB\n", name,
                    median(gap), median(busy), median(wall), median(cpu), median(peak));
    }
};

// One window run of body, which ends when done() holds; with the resident peak.
void windowRun(Row &row, const std::function<void()> &body, const std::function<bool()> &done)
{
    takeResidentPeak();
    const gbbench::WindowRun r = gbbench::timeWindowRun([&](const auto &finished) {
        whenTrue([&, finished] {
            if (!done())
                return false;
            finished();
            return true;
        });
        body();
    });
    row.add(r, double(takeResidentPeak()) / (1 << 20));
}

// File Properties of file, closed once its image page shows the colours.
void fileProperties(Row &row, QWidget *owner, const QString &file)
{
    windowRun(
        row,
        [&] {
            whenTrue([] {
                auto *d = qobject_cast<FilePropertiesWin *>(QApplication::activeModalWidget());
                if (!d || d->imagePage()->values().value(2).isEmpty())
                    return false;
                d->done(1);
                return true;
            });
            gb::fileProperties(owner, file);
        },
        [] { return !QApplication::activeModalWidget(); });
}

// Save As of file to copy through the explorer, the JPEG options taken as they come; ended
// once the copy is there and the explorer no longer shows that it works.
void saveAs(Row &row, FileExplorer &explorer, const QString &file, const QString &copy)
{
    QFile::remove(copy);
    windowRun(
        row,
        [&] {
            if (copy.endsWith(".jpg"))
                whenTrue([] {
                    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    if (!d)
                        return false;
                    for (QPushButton *b : d->findChildren<QPushButton *>())
                        if (b->text() == "Ok")
                            b->click();
                    return true;
                });
            explorer.save2NewFile(file, copy);
        },
        [&] { return QFileInfo::exists(copy) && explorer.cursor().shape() != Qt::WaitCursor; });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int width = 12000, height = 9000, rounds = 3;
    bool pngOnly = false, windowOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-s") && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "-r") && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--png-only")) {
            pngOnly = true;
        } else if (!std::strcmp(argv[i], "--window-only")) {
            windowOnly = true;
        }
    }
    QTemporaryDir dir;
    const QString png = dir.filePath("source.png"), jpg = dir.filePath("source.jpg");
    {
        const RgbImage picture = gbbench::generated(width, height, 1);
        std::printf("singlecmd_bench: %d x %d, %d rounds\n", width, height, rounds);
        std::vector<double> wall[2], cpu[2], peak[2];
        bool ok = true;
        for (int r = 0; r < (windowOnly ? 0 : rounds); ++r) {
            const Cost alone = timed([&] { return libpngAlone(picture, dir.filePath("alone.png")); }, ok);
            const Cost ours = timed([&] { return saveRgb2File(picture, png, ImageTypePng, 0, false, 0.0, 256); }, ok);
            for (int k = 0; k < 2; ++k) {
                const Cost &c = k == 0 ? alone : ours;
                wall[k].push_back(c.wallMs);
                cpu[k].push_back(c.cpuMs);
                peak[k].push_back(c.peakMb);
            }
        }
        if (windowOnly) {
            ok = saveRgb2File(picture, png, ImageTypePng, 0, false, 0.0, 256);
        } else {
            QFile a(dir.filePath("alone.png")), b(png);
            const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
            std::printf("PNG written to a file, default level (medians):\n");
            for (int k = 0; k < 2; ++k)
                std::printf("  %-34s wall %8.1f ms  cpu %8.1f ms  peak %6.0f MB\n", k == 0 ? "libpng alone" : "saveRgb2File",
                            gbbench::median(wall[k]), gbbench::median(cpu[k]), gbbench::median(peak[k]));
            std::printf("  same bytes: %s%s (%lld bytes)\n", same ? "yes" : "NO", ok ? "" : ", a write FAILED",
                        static_cast<long long>(QFileInfo(png).size()));
            ok = ok && same;
        }
        std::fflush(stdout);
        if (pngOnly || !ok)
            return ok ? 0 : 1;
        if (!saveRgb2File(picture, jpg, ImageTypeJpg, 90, false, 0.0, 256))
            return 1;
    }

    gbbench::QuietUi ui;
    ui.answer = UiSeam::ResultOk; // a copy replaces the one of the round before
    setUi(&ui);
    FileExplorer explorer(nullptr);
    explorer.resize(900, 600);
    explorer.show();
    QCoreApplication::processEvents();
    std::printf("Window runs (medians of %d):\n", rounds);
    for (const QString &source : {png, jpg}) {
        const char *kind = source == png ? "PNG" : "JPEG";
        Row props, toJpeg, toPng;
        for (int r = 0; r < rounds; ++r) {
            fileProperties(props, &explorer, source);
            saveAs(toJpeg, explorer, source, dir.filePath("copy.jpg"));
            saveAs(toPng, explorer, source, dir.filePath("copy.png"));
        }
        std::printf(" %s source:\n", kind);
        props.print("File Properties");
        toJpeg.print("Save As JPEG (quality 90)");
        toPng.print("Save As PNG");
    }
    if (!ui.errorTexts.isEmpty())
        std::printf("error boxes: %s\n", qPrintable(ui.errorTexts.join(QStringLiteral(" | "))));
    setUi(nullptr);
    return ui.errorTexts.isEmpty() ? 0 : 1;
}
