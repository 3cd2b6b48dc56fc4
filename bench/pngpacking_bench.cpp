// How fast and how large the PNG encoder (writePng()) packs photos at each level and row
// filter, to choose the packing of what the clipboard gives another program's paste:
//
//   pngpacking_bench [-r ROUNDS] [--total] FILE...
//
// Each file is decoded once, then encoded at each packing ROUNDS times (3 unless told) on one
// thread. A row per file and packing: the median encode time, its rate in megapixels a second,
// and the bytes written against libpng's own packing (the default level, adaptive filters).
// With --total only the sums over every file are printed, one row per packing.

#include "benchutil.h"

#include "image/imageload.h"
#include "platform/imagelib/codecs/pngcodec.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using gb::PngPacking;

struct Packing
{
    const char *name;
    PngPacking packing;
};

const Packing kPackings[] = {
    {"default (6, adaptive)", {}},
    {"level 1, adaptive", {1, PngPacking::Adaptive}},
    {"level 1, none", {1, PngPacking::None}},
    {"level 1, sub", {1, PngPacking::Sub}},
    {"level 1, up", {1, PngPacking::Up}},
    {"level 1, average", {1, PngPacking::Average}},
    {"level 1, paeth", {1, PngPacking::Paeth}},
    {"level 2, up", {2, PngPacking::Up}},
    {"level 2, paeth", {2, PngPacking::Paeth}},
    {"level 3, up", {3, PngPacking::Up}},
    {"level 3, paeth", {3, PngPacking::Paeth}},
    {"level 6, up", {6, PngPacking::Up}},
    {"level 6, paeth", {6, PngPacking::Paeth}},
};

struct Figure
{
    double seconds = 0;
    double bytes = 0;
    double pixels = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    bool total = false;
    QStringList files;
    for (int a = 1; a < argc; ++a) {
        const QString arg = QString::fromLocal8Bit(argv[a]);
        if (arg == "-r" && a + 1 < argc)
            rounds = std::max(1, QString::fromLocal8Bit(argv[++a]).toInt());
        else if (arg == "--total")
            total = true;
        else
            files << arg;
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: pngpacking_bench [-r ROUNDS] [--total] FILE...\n");
        return 2;
    }
    std::vector<Figure> sums(std::size(kPackings));
    for (const QString &file : files) {
        int w = 0, h = 0;
        QString error;
        const gb::RgbImage img = gb::createRgbFromFile(file, w, h, error);
        if (img.isNull()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
            return 1;
        }
        if (!total)
            std::printf("%s, %d x %d\n", qPrintable(QFileInfo(file).fileName()), w, h);
        double defaultBytes = 0;
        for (size_t k = 0; k < std::size(kPackings); ++k) {
            std::vector<double> times;
            QByteArray out;
            for (int r = 0; r < rounds; ++r) {
                int code = 0;
                const auto t0 = std::chrono::steady_clock::now();
                if (!gb::writePng(img, out, code, kPackings[k].packing)) {
                    std::fprintf(stderr, "%s: encode failed (%d)\n", qPrintable(file), code);
                    return 1;
                }
                times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
            const double t = gbbench::median(times), bytes = double(out.size()), pixels = double(w) * h;
            if (k == 0)
                defaultBytes = bytes;
            sums[k].seconds += t;
            sums[k].bytes += bytes;
            sums[k].pixels += pixels;
            if (!total)
                std::printf("  %-24s %8.3f s %7.1f MP/s %9.1f MB  %.3fx\n", kPackings[k].name, t, pixels / t / 1e6,
                            bytes / 1e6, bytes / defaultBytes);
        }
    }
    std::printf("all %lld files\n", static_cast<long long>(files.size()));
    for (size_t k = 0; k < std::size(kPackings); ++k)
        std::printf("  %-24s %8.3f s %7.1f MP/s %9.1f MB  %.3fx\n", kPackings[k].name, sums[k].seconds,
                    sums[k].pixels / sums[k].seconds / 1e6, sums[k].bytes / 1e6, sums[k].bytes / sums[0].bytes);
    return 0;
}
