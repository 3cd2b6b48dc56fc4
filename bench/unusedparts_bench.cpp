// Photos whose files hold far more than their readers use, as a partly written or hostile file
// may: made for the batch benchmark of them (unusedparts_bench.sh), which reads them between
// two photos, this build against the one before, and how soon a batch over each ends after an
// Abort.
//
//   unusedparts_bench make PNG JPEG OUT
//
// writes into OUT, from the photos PNG and JPEG, each file's unused parts holes but their
// first 4 KB (a file system that keeps no holes fails the benchmark):
//   chunks.png        2000 private chunks of 8 MB after the PNG's header (16 GB)
//   text.png, ztext.png, itext.png, splt.png, public.png
//                     the same of tEXt, zTXt, iTXt, sPLT and of an unknown public
//                     ancillary chunk (sTER)
//   bigtext.png       one tEXt chunk of 2 GB
//   segments.jpg      4000 APP1 segments (XMP) of 64 KB after the JPEG's start (256 MB)
//   manysegments.jpg  100,000 segments of 64 KB, APP2 to APP15 and COM in turn (6.5 GB), all
//                     a hole but their marker and length
//   tags.tif          the PNG's picture as a TIFF in strips with 200 private tags of 16 MB
//                     (3.2 GB)
//   knowntags.tif     that TIFF with tags libtiff knows but the picture does not use, of 256 MB
//                     each (1.5 GB): a description, XMP, IPTC, Photoshop's resources, an ICC
//                     profile, Photoshop's layers
//   plain.tif         that TIFF without them
//
//   unusedparts_bench abort [-t THREADS] FILE...
//
// for each file, a batch run over it alone (JPEG quality 90 at full size, 4 threads unless
// given) left whole, then aborted at 1/5 to 4/5 of that time and 100 ms in, from an event the
// run serves as a click on Abort comes: the time of the run left whole and the longest time
// from an Abort to the run's return (goal: 500 ms at most).

#include "abortedrun.h"
#include "benchjobs.h"
#include "benchui.h"
#include "wholeset.h"

#include "batch/be.h"
#include "common/orderedwork.h"
#include "common/uiseam.h"
#include "image/imageload.h"
#include "platform/imagelib/codecs/tiffcodec.h"

#include "support/pngchunks.h"
#include "support/taggedtiff.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <tiffio.h>

namespace {

int make(const QStringList &args)
{
    QFile png(args[0]), jpeg(args[1]);
    if (!png.open(QIODevice::ReadOnly) || !jpeg.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "unusedparts_bench: cannot read the photos\n");
        return 1;
    }
    const QString out = args[2];
    const QByteArray pngBytes = png.readAll(), jpegBytes = jpeg.readAll();
    const uint32_t chunk = uint32_t(8) << 20;
    struct Chunks
    {
        const char *name, *type;
        QByteArray data;
        uint32_t length;
        int count;
    };
    const QByteArray filler(4096, 'd');
    const std::vector<Chunks> pngs = {
        {"chunks.png", "prVt", filler, chunk, 2000},
        {"text.png", "tEXt", QByteArray("Comment\0", 8) + filler, chunk, 2000},
        {"ztext.png", "zTXt", QByteArray("Comment\0\0", 9) + filler, chunk, 2000},
        {"itext.png", "iTXt", QByteArray("Comment\0\0\0\0\0", 12) + filler, chunk, 2000},
        {"splt.png", "sPLT", QByteArray("palette\0\x08", 9) + filler, chunk, 2000},
        {"public.png", "sTER", QByteArray(1, '\0') + filler, chunk, 2000},
        {"bigtext.png", "tEXt", QByteArray("Comment\0", 8) + filler, 0x7FFFF000u, 1},
    };
    bool ok = true;
    for (const Chunks &c : pngs)
        ok = ok && gbtest::pngWithChunks(pngBytes, c.type, c.data.left(4096), c.length, c.count)
                       .writeWithHoles(out + "/" + c.name);

    const QByteArray xmp = QByteArray("\xFF\xE1\xFF\xFE" "http://ns.adobe.com/xap/1.0/", 33).leftJustified(4096, 'd');
    const gbtest::BlocksFile segments{jpegBytes.left(2), xmp, 65536, {}, 4000, jpegBytes.mid(2)};
    ok = ok && segments.writeWithHoles(out + "/segments.jpg");

    // Each segment of 65535 bytes after its marker, on a page of its own but for its first 4.
    constexpr int kSegments = 100000;
    constexpr uint64_t kStride = 65536;
    std::vector<gbtest::FilePiece> pieces = {{0, jpegBytes.left(2)}};
    for (int i = 0; i < kSegments; ++i) {
        const int marker = i % 15 == 14 ? 0xFE : 0xE2 + i % 15;
        const uint64_t at = 2 + uint64_t(i) * (kStride + 1);
        pieces.push_back({at, QByteArray("\xFF", 1) + char(marker) + QByteArray("\xFF\xFF", 2)});
    }
    const uint64_t restAt = 2 + uint64_t(kSegments) * (kStride + 1);
    pieces.push_back({restAt, jpegBytes.mid(2)});
    ok = ok && gbtest::writeSparse(out + "/manysegments.jpg", restAt + uint64_t(jpegBytes.size() - 2), pieces);

    int error = 0;
    int w = 0, h = 0;
    QString why;
    const gb::RgbImage picture = gb::createRgbFromFile(args[0], w, h, why);
    QByteArray tiff;
    ok = ok && !picture.isNull() && gb::writeTiff(picture, tiff, error);
    QFile plain(out + "/plain.tif");
    ok = ok && plain.open(QIODevice::WriteOnly) && plain.write(tiff) == tiff.size();
    plain.close();
    ok = ok && gbtest::tiffWithTags(tiff, 40000, 200, uint64_t(16) << 20, filler).writeWithHoles(out + "/tags.tif");
    ok = ok
        && gbtest::tiffWithTags(tiff,
                                {{TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII},
                                 {TIFFTAG_XMLPACKET, TIFF_BYTE},
                                 {TIFFTAG_RICHTIFFIPTC, TIFF_UNDEFINED},
                                 {TIFFTAG_PHOTOSHOP, TIFF_BYTE},
                                 {TIFFTAG_ICCPROFILE, TIFF_UNDEFINED},
                                 {TIFFTAG_IMAGESOURCEDATA, TIFF_UNDEFINED}},
                                uint64_t(256) << 20, filler)
               .writeWithHoles(out + "/knowntags.tif");
    if (!ok)
        std::fprintf(stderr, "unusedparts_bench: the files with holes could not be written\n");
    return ok ? 0 : 1;
}

// Runs the batch over file into out (abortedRun()).
std::optional<double> timedRun(const QString &file, const QString &out, int abortAfterMs)
{
    gb::Be job = gbbench::jpegJob(out, 90);
    return gbbench::abortedRun(job, file, out, abortAfterMs);
}

int abortTimes(const QStringList &args)
{
    int threads = 4;
    QStringList files;
    for (int a = 0; a < args.size(); ++a) {
        if (args[a] == "-t" && a + 1 < args.size())
            threads = args[++a].toInt();
        else
            files << args[a];
    }
    gbbench::QuietUi ui;
    gb::setUi(&ui);
    gb::initializeActions();
    gbbench::setOurThreads(threads);
    QTemporaryDir scratch(QDir::tempPath() + "/unusedparts-XXXXXX");
    std::printf("Abort during a batch run over one file, JPEG q90 at full size, %d threads "
                "(goal: Abort to the run's end <= 500 ms)\n",
                gb::workerThreads());
    std::printf("| file | run left whole ms | Abort at ms: to the end ms | longest ms |\n|---|---|---|---|\n");
    for (const QString &file : files) {
        const double whole = timedRun(file, scratch.path(), -1).value_or(0);
        std::vector<int> at{100};
        for (int k = 1; k <= 4; ++k)
            at.push_back(int(whole * k / 5));
        std::printf("| %s | %.0f |", qPrintable(QFileInfo(file).fileName()), whole);
        double longest = 0;
        for (const int ms : at) {
            const std::optional<double> toEnd = timedRun(file, scratch.path(), ms);
            if (toEnd)
                std::printf(" %d: %.0f", ms, *toEnd);
            else
                std::printf(" %d: -", ms);
            longest = std::max(longest, toEnd.value_or(0));
            std::fflush(stdout);
        }
        std::printf(" | %.0f |\n", longest);
    }
    gb::setUi(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == "make")
        return make(args.mid(1));
    if (args.size() >= 2 && args[0] == "abort")
        return abortTimes(args.mid(1));
    std::fprintf(stderr, "usage: unusedparts_bench make PNG JPEG OUT\n"
                         "       unusedparts_bench abort [-t THREADS] FILE...\n");
    return 2;
}
