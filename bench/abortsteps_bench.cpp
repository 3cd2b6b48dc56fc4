// How long a batch run over one 12000 x 9000 photo goes on after an Abort, for each kind of
// long step the photo passes through: the progressive encode of the output (the editor's
// default), the read of a TIFF stored as one LZW strip, a script's Sharpen, the read of a PNG;
// and the reads of TIFFs whose one strip libtiff decodes only whole (old-style JPEG, JBIG of
// 16384 x 16384, WebP, LERC) or would take whole (FillOrder 2 in LZW, YCbCr 2 x 2 blocks cut
// by the picture's end in Deflate, 12000 x 9001). A strip let go at the Abort is waited for
// before the next run, which then starts on an idle machine.
// Each run (JPEG quality 90 at full size, on THREADS worker threads, 8 unless given) is
// aborted by a timer at eight moments spread evenly over the run left whole (1/9, 2/9, ...
// 8/9 of its time), or at the moments given in milliseconds with -m, from an event the run
// serves, as a click on Abort comes. The row gives the time of the run left whole, then for
// each moment the time from the Abort to the run's return (its work has ended then: the items
// in flight were called off and waited for), and the longest of them. Goal: every one within
// 500 ms.
//
//   abortsteps_bench [-t THREADS] [-m MS]... [-l] FOLDER
//   abortsteps_bench --tiffs PHOTO FOLDER
//   abortsteps_bench --lerc PHOTO FOLDER
//
// FOLDER holds the photos the rows read, which abortsteps_bench.sh makes: giant.jpg (baseline,
// quality 90), giant_lzw1.tif (the same picture as one LZW strip) and giant.png; the second
// form makes the TIFFs of the other rows in FOLDER from PHOTO, a JPEG (and, for itemcost_bench,
// one-strip TIFFs in lossless WebP, ZSTD, Deflate and LZW); the third the LERC one alone, in
// seconds where all of them take a quarter of an hour. A row whose photo is missing is
// left out. With -l, twice as many busy threads as cores run beside every run.

#include "abortedrun.h"
#include "benchjobs.h"
#include "benchui.h"
#include "wholeset.h"

#include "batch/be.h"
#include "common/batchprogress.h"
#include "common/orderedwork.h"
#include "common/uiseam.h"
#include "image/imageload.h"
#include "platform/imagelib/codecs/oldjpegtiff.h" // the tests' own

#include <tiffio.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

// One kind of step: the photo the run reads, whether its output is progressive, and whether
// its script sharpens.
struct StepKind {
    const char *name;
    const char *photo;
    bool progressive;
    bool sharpen;
};

const StepKind kSteps[] = {
    {"progressive encode", "giant.jpg", true, false},
    {"one-strip LZW TIFF read", "giant_lzw1.tif", false, false},
    {"Sharpen 30", "giant.jpg", false, true},
    {"PNG read", "giant.png", false, false},
    {"old-style JPEG TIFF", "giant_ojpeg.tif", false, false},
    {"JBIG TIFF 16384", "giant_jbig.tif", false, false},
    {"WebP TIFF", "giant_webp.tif", false, false},
    {"LERC TIFF", "giant_lerc.tif", false, false},
    {"FillOrder 2 LZW TIFF", "giant_fill2.tif", false, false},
    {"YCbCr cut Deflate TIFF", "giant_ycbcr.tif", false, false},
};

// Writes one strip of w x h samples, its bytes as strip() gives them, to path with setup's tags.
bool writeStrip(const QString &path, uint32_t w, uint32_t h, uint16_t samples, uint16_t bits,
                const std::function<void(TIFF *)> &setup, const std::function<std::vector<uint8_t>()> &strip)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w8");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    setup(tif);
    std::vector<uint8_t> bytes = strip();
    const bool ok = TIFFWriteEncodedStrip(tif, 0, bytes.data(), tmsize_t(bytes.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// Makes the TIFFs of the rows that read one in folder from the JPEG at jpegPath; with
// lercOnly, the one stored as one LERC strip alone.
int makeTiffs(const QString &jpegPath, const QString &folder, bool lercOnly = false)
{
    QFile jf(jpegPath);
    int w = 0, h = 0;
    QString error;
    const gb::RgbImage photo = gb::createRgbFromFile(jpegPath, w, h, error);
    if (photo.isNull() || !jf.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(jpegPath));
        return 1;
    }
    const auto rgb = [&] { return std::vector<uint8_t>(photo.data(), photo.data() + size_t(w) * h * 3); };
    const auto rgbTags = [](uint16_t compression) {
        return [compression](TIFF *tif) {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        };
    };
    if (lercOnly)
        return writeStrip(folder + "/giant_lerc.tif", w, h, 3, 8, rgbTags(COMPRESSION_LERC), rgb) ? 0 : 1;
    const QByteArray oldJpeg = gbtest::oldStyleJpegTiff(jf.readAll(), uint32_t(w), uint32_t(h));
    QFile oldJpegFile(folder + "/giant_ojpeg.tif");
    bool ok = oldJpegFile.open(QIODevice::WriteOnly) && oldJpegFile.write(oldJpeg) == oldJpeg.size();
    oldJpegFile.close();
    ok = ok && writeStrip(folder + "/giant_webp.tif", w, h, 3, 8, [&](TIFF *tif) {
        rgbTags(COMPRESSION_WEBP)(tif);
        TIFFSetField(tif, TIFFTAG_WEBP_LEVEL, 90);
    }, rgb);
    ok = ok && writeStrip(folder + "/giant_lerc.tif", w, h, 3, 8, rgbTags(COMPRESSION_LERC), rgb);
    // For what a read holds (itemcost_bench): lossless WebP, and the codecs decoded a row at a
    // time, each in one strip.
    ok = ok && writeStrip(folder + "/giant_webp_lossless.tif", w, h, 3, 8, [&](TIFF *tif) {
        rgbTags(COMPRESSION_WEBP)(tif);
        TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, 1);
    }, rgb);
    ok = ok && writeStrip(folder + "/giant_zstd1.tif", w, h, 3, 8, rgbTags(COMPRESSION_ZSTD), rgb);
    ok = ok && writeStrip(folder + "/giant_deflate1.tif", w, h, 3, 8, rgbTags(COMPRESSION_ADOBE_DEFLATE), rgb);
    ok = ok && writeStrip(folder + "/giant_lzw_strip.tif", w, h, 3, 8, rgbTags(COMPRESSION_LZW), rgb);
    ok = ok && writeStrip(folder + "/giant_fill2.tif", w, h, 3, 8, [&](TIFF *tif) {
        rgbTags(COMPRESSION_LZW)(tif);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    }, rgb);
    // A page of 16384 x 16384 in black and white: the photo's green against a dither, tiled.
    const uint32_t side = 16384;
    ok = ok && writeStrip(folder + "/giant_jbig.tif", side, side, 1, 1, [](TIFF *tif) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JBIG);
    }, [&] {
        std::vector<uint8_t> page(size_t(side / 8) * side, 0);
        for (uint32_t y = 0; y < side; ++y) {
            const uint8_t *row = photo.row(int(y % uint32_t(h)));
            for (uint32_t x = 0; x < side; ++x)
                if (row[(x % uint32_t(w)) * 3 + 1] > ((x * 7 + y * 13) & 255))
                    page[size_t(y) * (side / 8) + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        return page;
    });
    // YCbCr in 2 x 2 blocks, a row taller than the photo so that its end cuts a block's rows:
    // each block's four lumas, then its Cb and Cr (ITU-R BT.601, full range).
    const uint32_t tall = uint32_t(h) + 1;
    ok = ok && writeStrip(folder + "/giant_ycbcr.tif", w, tall, 3, 8, [](TIFF *tif) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    }, [&] {
        std::vector<uint8_t> blocks;
        blocks.reserve(size_t((w + 1) / 2) * ((tall + 1) / 2) * 6);
        const auto at = [&](int x, int y) { return photo.pixel(std::min(x, w - 1), std::min(y, h - 1)); };
        for (uint32_t by = 0; by < tall; by += 2)
            for (int bx = 0; bx < w; bx += 2) {
                double cb = 0, cr = 0;
                for (int k = 0; k < 4; ++k) {
                    const uint8_t *p = at(bx + (k & 1), int(by) + (k >> 1));
                    blocks.push_back(uint8_t(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2])));
                    cb += -0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2];
                    cr += 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2];
                }
                blocks.push_back(uint8_t(std::clamp(std::lround(128 + cb / 4), 0L, 255L)));
                blocks.push_back(uint8_t(std::clamp(std::lround(128 + cr / 4), 0L, 255L)));
            }
        return blocks;
    });
    if (!ok)
        std::fprintf(stderr, "could not write the TIFFs in %s\n", qPrintable(folder));
    return ok ? 0 : 1;
}

// Runs the step's batch over its photo into out (abortedRun()).
std::optional<double> timedRun(const StepKind &step, const QString &photo, const QString &out, int abortAfterMs)
{
    gb::Be job = gbbench::jpegJob(out, 90);
    job.setJpgProg(step.progressive);
    if (step.sharpen)
        job.setCommands({gb::BatchCommand::make(gb::ActionSharpen, {30})});
    return gbbench::abortedRun(job, photo, out, abortAfterMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && (QByteArray(argv[1]) == "--tiffs" || QByteArray(argv[1]) == "--lerc"))
        return makeTiffs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[1]) == "--lerc");
    int threads = 8;
    bool loaded = false;
    std::vector<int> moments;
    QString folder;
    for (int a = 1; a < argc; ++a) {
        const QString arg = QString::fromLocal8Bit(argv[a]);
        if (arg == "-l") {
            loaded = true;
            continue;
        }
        if ((arg == "-t" || arg == "-m") && a + 1 < argc) {
            const int value = QString::fromLocal8Bit(argv[++a]).toInt();
            if (arg == "-t")
                threads = value;
            else
                moments.push_back(value);
            continue;
        }
        folder = arg;
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: abortsteps_bench [-t THREADS] [-m MS]... [-l] FOLDER\n"
                             "       abortsteps_bench --tiffs PHOTO FOLDER\n");
        return 2;
    }

    gbbench::QuietUi ui;
    gb::setUi(&ui);
    gb::initializeActions();
    gbbench::setOurThreads(threads);
    QTemporaryDir scratch(QDir::tempPath() + "/abortsteps-XXXXXX");
    const QString out = scratch.path();
    // Busy threads, twice as many as cores, beside every run when loaded.
    std::atomic<bool> over{false};
    std::vector<std::thread> busy;
    const int busyThreads = loaded ? 2 * int(std::max(1u, std::thread::hardware_concurrency())) : 0;
    for (int i = 0; i < busyThreads; ++i)
        busy.emplace_back([&over] {
            volatile uint64_t spin = 0;
            while (!over.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    std::printf("Abort during a batch run over one 12000 x 9000 photo, JPEG q90 at full size, %d threads, "
                "%d busy threads beside (goal: Abort to the run's end <= 500 ms)\n",
                gb::workerThreads(), busyThreads);
    for (const StepKind &step : kSteps) {
        const QString photo = QDir(folder).absoluteFilePath(step.photo);
        if (!QFileInfo(photo).isFile())
            continue;
        // Given moments, the run left whole is not needed.
        const std::optional<double> whole = moments.empty() ? timedRun(step, photo, out, -1) : std::optional<double>(0);
        std::printf("  %-24s run left whole %6.0f ms; Abort at", step.name, whole.value_or(0));
        std::vector<int> at = moments;
        if (at.empty())
            for (int k = 1; k <= 8; ++k)
                at.push_back(int(whole.value_or(0) * k / 9));
        double longest = 0;
        for (const int ms : at) {
            const std::optional<double> toEnd = timedRun(step, photo, out, ms);
            if (toEnd) {
                std::printf("  %d: %.0f", ms, *toEnd);
                longest = std::max(longest, *toEnd);
            } else {
                std::printf("  %d: -", ms);
            }
            std::fflush(stdout);
        }
        std::printf("   longest Abort to end %6.0f ms\n", longest);
    }
    over = true;
    for (std::thread &t : busy)
        t.join();
    gb::setUi(nullptr);
    return 0;
}
