// How long each reader, script step and encoder goes without asking whether its work was
// called off (workCancelled()) on a 12000 x 9000 picture: the longest of the time from the
// call's start to its first ask, the times between two asks and the time from its last ask to
// its return. An Abort that comes during the call is heard no later than that.
//
//   askgaps_bench [-r ROUNDS] [-s WIDTH HEIGHT] [-o TEXT]... [--alone | --loaded]
//
// Each call runs ROUNDS times (3 unless given) on this thread with the image work on one
// thread, as a batch over many photos gives each photo, and the row gives the median of the
// rounds' longest gaps and where the longest fell (start: before the first ask; end: after the
// last one); first alone, then with the machine loaded by twice as many busy threads as it has
// cores. The median of the call's whole times (alone, when it ran alone) and its asks close
// the row. -o keeps the rows whose name holds TEXT. Goal: under 100 ms alone, under 500 ms loaded; a row past either is marked.
//
// The readers read files the program's own writers make of a picture with detail everywhere,
// but the interlaced PNG and the TIFFs, which libpng and libtiff write: one strip of LZW,
// Deflate or ZSTD, LZW strips of 256 rows, planes apart (one LZW strip each), LZW tiles of
// 256 x 256 or one tile for the whole picture, 16 bits a sample in LZW strips of 256 rows, and
// YCbCr JPEG strips of 256 rows; the 8-bit palette TIFF is the program's own. The steps run through the batch's dispatcher on a copy of
// the picture.

#include "benchpictures.h"

#include "actions/userfilter.h"
#include "batch/applyaction.h"
#include "batch/batchaction.h"
#include "image/imagesave.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include "platform/imagelib/codecs/libpngwrite.h" // the tests' own

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace gb;

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One call measured: its longest gap between asks, where it fell, how often it asked, and
// its whole time.
struct Gaps {
    double longestMs = 0;
    const char *where = "";
    int asks = 0;
    double wholeMs = 0;
    bool ok = false;
};

// Runs call as the work of a run that is never called off, noting the time of every ask.
Gaps measure(const std::function<bool()> &call)
{
    Gaps g;
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    Clock::time_point last;
    const WorkCancelProbe probe([&] {
        const Clock::time_point now = Clock::now();
        const double gap = msBetween(last, now);
        if (gap > g.longestMs) {
            g.longestMs = gap;
            g.where = g.asks == 0 ? "start" : "between";
        }
        ++g.asks;
        last = now;
    });
    const Clock::time_point started = Clock::now();
    last = started;
    g.ok = call();
    const Clock::time_point returned = Clock::now();
    const double tail = msBetween(last, returned);
    if (tail > g.longestMs) {
        g.longestMs = tail;
        g.where = g.asks == 0 ? "no ask" : "end";
    }
    g.wholeMs = msBetween(started, returned);
    return g;
}

// Twice as many threads as the machine has cores, each spinning until it goes.
class BusyMachine
{
public:
    BusyMachine()
    {
        const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            mThreads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!mStop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyMachine()
    {
        mStop = true;
        for (std::thread &t : mThreads)
            t.join();
    }
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

// The median of the rounds' longest gaps, with the place and asks of the round it came from,
// and the median of their whole times.
Gaps medianOf(std::vector<Gaps> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Gaps &a, const Gaps &b) { return a.wholeMs < b.wholeMs; });
    const double whole = rounds[rounds.size() / 2].wholeMs;
    std::sort(rounds.begin(), rounds.end(), [](const Gaps &a, const Gaps &b) { return a.longestMs < b.longestMs; });
    Gaps m = rounds[rounds.size() / 2];
    m.wholeMs = whole;
    for (const Gaps &r : rounds)
        m.ok = m.ok && r.ok;
    return m;
}

// --- The readers' files ---------------------------------------------------------------------

QByteArray written(const RgbImage &img, int type, const WriteOptions &options = {})
{
    QByteArray out;
    int error = ImgOk;
    if (!writeImage(img, type, out, error, options))
        std::fprintf(stderr, "cannot write type %d: error %d\n", type, error);
    return out;
}

// How libtiff stores the picture: compression, strips of rowsPerStrip rows (0: one strip) or
// square tiles of tile pixels (0: strips), planes apart, 16-bit samples, YCbCr.
struct TiffLayout {
    uint16_t compression = COMPRESSION_LZW;
    uint32_t rowsPerStrip = 0;
    uint32_t tile = 0;
    bool planesApart = false;
    bool sixteen = false;
    bool ycbcr = false;
};

QByteArray libtiffFile(const RgbImage &img, const TiffLayout &l, const QString &folder)
{
    const QString path = folder + "/fixture.tif";
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return {};
    const uint32_t w = uint32_t(img.width()), h = uint32_t(img.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.sixteen ? 16 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planesApart ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if (l.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    if (l.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (l.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip ? l.rowsPerStrip : h);
    }
    bool ok = true;
    if (l.tile) {
        std::vector<uint8_t> buf(size_t(TIFFTileSize(tif)));
        for (uint32_t ty = 0; ok && ty < h; ty += l.tile)
            for (uint32_t tx = 0; ok && tx < w; tx += l.tile) {
                std::fill(buf.begin(), buf.end(), 0);
                for (uint32_t y = ty; y < std::min(ty + l.tile, h); ++y)
                    memcpy(buf.data() + size_t(y - ty) * l.tile * 3, img.pixel(int(tx), int(y)),
                           size_t(std::min(l.tile, w - tx)) * 3);
                ok = TIFFWriteTile(tif, buf.data(), tx, ty, 0, 0) >= 0;
            }
    } else if (l.planesApart) {
        std::vector<uint8_t> plane(w);
        for (uint16_t s = 0; ok && s < 3; ++s)
            for (uint32_t y = 0; ok && y < h; ++y) {
                const uint8_t *p = img.row(int(y)) + s;
                for (uint32_t x = 0; x < w; ++x)
                    plane[x] = p[size_t(x) * 3];
                ok = TIFFWriteScanline(tif, plane.data(), y, s) >= 0;
            }
    } else if (l.sixteen) {
        std::vector<uint16_t> row(size_t(w) * 3);
        for (uint32_t y = 0; ok && y < h; ++y) {
            const uint8_t *p = img.row(int(y));
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint16_t(p[i] * 257);
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
    } else {
        for (uint32_t y = 0; ok && y < h; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uint8_t *>(img.row(int(y))), y, 0) >= 0;
    }
    TIFFClose(tif);
    QFile file(path);
    QByteArray bytes = ok && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.remove();
    return bytes;
}

struct Reader {
    const char *name;
    int type;
    std::function<QByteArray(const RgbImage &, const QString &)> make;
};

std::vector<Reader> readers()
{
    const auto ours = [](int type, WriteOptions o = {}) {
        return [type, o](const RgbImage &img, const QString &) { return written(img, type, o); };
    };
    const auto tiff = [](TiffLayout l) {
        return [l](const RgbImage &img, const QString &folder) { return libtiffFile(img, l, folder); };
    };
    WriteOptions baseline, progressive;
    baseline.jpegQuality = progressive.jpegQuality = 90;
    progressive.progressive = true;
    WriteOptions palette;
    palette.colors = 256;
    TiffLayout lzw, deflate, zstd, strips, planes, tiles, oneTile, sixteen, ycbcr;
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    zstd.compression = COMPRESSION_ZSTD;
    strips.rowsPerStrip = 256;
    planes.planesApart = true;
    tiles.tile = 256;
    oneTile.tile = 0; // set from the picture's size below
    sixteen.sixteen = true;
    sixteen.rowsPerStrip = 256;
    ycbcr.compression = COMPRESSION_JPEG;
    ycbcr.ycbcr = true;
    ycbcr.rowsPerStrip = 256;
    return {
        {"read JPEG baseline", ImgTypeJpg, ours(ImgTypeJpg, baseline)},
        {"read JPEG progressive", ImgTypeJpg, ours(ImgTypeJpg, progressive)},
        {"read PNG", ImgTypePng, ours(ImgTypePng)},
        {"read PNG interlaced", ImgTypePng,
         [](const RgbImage &img, const QString &) { return gbtest::libpngInterlaced(img, 1); }},
        {"read GIF", ImgTypeGif, ours(ImgTypeGif)},
        {"read BMP", ImgTypeBmp, ours(ImgTypeBmp)},
        {"read PCX", ImgTypePcx, ours(ImgTypePcx)},
        {"read Targa", ImgTypeTga, ours(ImgTypeTga)},
        {"read WMF", ImgTypeWmf, ours(ImgTypeWmf)},
        {"read EMF", ImgTypeEmf, ours(ImgTypeEmf)},
        {"read TIFF one-strip LZW", ImgTypeTiff, tiff(lzw)},
        {"read TIFF one-strip Deflate", ImgTypeTiff, tiff(deflate)},
        {"read TIFF one-strip ZSTD", ImgTypeTiff, tiff(zstd)},
        {"read TIFF strips of 256 rows", ImgTypeTiff, tiff(strips)},
        {"read TIFF planes apart", ImgTypeTiff, tiff(planes)},
        {"read TIFF tiles 256x256", ImgTypeTiff, tiff(tiles)},
        {"read TIFF one large tile", ImgTypeTiff,
         [oneTile](const RgbImage &img, const QString &folder) mutable {
             // A tile's sides are multiples of 16: the one tile covers the whole picture.
             oneTile.tile = uint32_t((std::max(img.width(), img.height()) + 15) / 16 * 16);
             return libtiffFile(img, oneTile, folder);
         }},
        {"read TIFF 16-bit", ImgTypeTiff, tiff(sixteen)},
        {"read TIFF 8-bit palette", ImgTypeTiff, ours(ImgTypeTiff, palette)},
        {"read TIFF YCbCr JPEG", ImgTypeTiff, tiff(ycbcr)},
    };
}

// --- The steps ------------------------------------------------------------------------------

struct Step {
    const char *name;
    BatchCommand command;
};

std::vector<Step> steps(const QString &overlay)
{
    UserFilter sharpening;
    sharpening.coefficients = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    UserFilter feedback;
    feedback.coefficients = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    feedback.factor = 9;
    feedback.feedback = true;
    UserFilter noChannel = sharpening;
    noChannel.red = noChannel.green = noChannel.blue = false;
    UserConvFilter box;
    box.coefficients.fill(1.0);
    box.level = 49;
    return {
        {"Overlay Text", BatchCommand::make(ActionOverlayText, {"XX", "Liberation Sans", 200, true, false, false, 255,
                                                               5, 0, 0, 0, 0, false, 255, 255, 255})},
        {"Overlay Image", BatchCommand::make(ActionOverlayImage, {overlay, 1, 0, 0, 0, 0, false, 0, 0.5})},
        {"Rotate 0", BatchCommand::make(ActionRotate, {0.0, 0})},
        {"Rotate 90", BatchCommand::make(ActionRotate, {90.0, 0})},
        {"Rotate 180", BatchCommand::make(ActionRotate, {180.0, 0})},
        {"Rotate 30", BatchCommand::make(ActionRotate, {30.0, 0})},
        {"Flip", BatchCommand::make(ActionFlip)},
        {"Mirror", BatchCommand::make(ActionMirror)},
        {"Resize up 16000x12000", BatchCommand::make(ActionResize, {4, 16000, 12000, 0, true})},
        {"Resize up area", BatchCommand::make(ActionResize, {4, 16000, 12000, 0, false})},
        {"Resize down 3000x2250", BatchCommand::make(ActionResize, {4, 3000, 2250, 0, false})},
        {"Resize down bilinear", BatchCommand::make(ActionResize, {4, 3000, 2250, 0, true})},
        {"Resize 50 percent", BatchCommand::make(ActionResize, {5, 0, 0, 50, true})},
        {"Add Border", BatchCommand::make(ActionAddBorder, {40, 40, 40, 40, 255, 0, 0})},
        {"Buttonize", BatchCommand::make(ActionButtonize, {3, 0, 0, 0})},
        {"Glass Frame", BatchCommand::make(ActionGlassFrame, {3})},
        {"Blur 50", BatchCommand::make(ActionBlur, {50})},
        {"Blur 0", BatchCommand::make(ActionBlur, {0})},
        {"Sharpen 50", BatchCommand::make(ActionSharpen, {50})},
        {"Sharpen 0", BatchCommand::make(ActionSharpen, {0})},
        {"Apply Filter 3x3", BatchCommand::make(ActionApplyFilter, {sharpening.toValue()})},
        {"Apply Filter feedback", BatchCommand::make(ActionApplyFilter, {feedback.toValue()})},
        {"Apply Filter no channel", BatchCommand::make(ActionApplyFilter, {noChannel.toValue()})},
        {"Convolution 7x7", BatchCommand::make(ActionApplyConvolutionFilter, {box.toValue()})},
        {"Brightness/Contrast", BatchCommand::make(ActionBrightnessContrast, {0.2, 0.3})},
        {"Gray Scale", BatchCommand::make(ActionGrayScale)},
        {"Invert Colors", BatchCommand::make(ActionInvertColors)},
        {"Invert Red", BatchCommand::make(ActionInvertRed)},
        {"Invert Green", BatchCommand::make(ActionInvertGreen)},
        {"Invert Blue", BatchCommand::make(ActionInvertBlue)},
        {"Replace Color", BatchCommand::make(ActionReplaceColor, {0, 0, 64, 255, 30})},
        {"Histogram Equalize", BatchCommand::make(ActionHistogramEqualize, {10, 240, true, true, true})},
        {"Median Cut", BatchCommand::make(ActionMedianCut)},
        {"Change Color Depth 2", BatchCommand::make(ActionChangeColorDepth, {1, 2})},
        {"Change Color Depth 16", BatchCommand::make(ActionChangeColorDepth, {2, 16})},
        {"Change Color Depth 256", BatchCommand::make(ActionChangeColorDepth, {4, 256})},
    };
}

// --- The encoders ---------------------------------------------------------------------------

struct Encoder {
    const char *name;
    int type;
    WriteOptions options;
};

std::vector<Encoder> encoders()
{
    WriteOptions baseline, progressive, tiff24, tiff8;
    baseline.jpegQuality = progressive.jpegQuality = 90;
    progressive.progressive = true;
    tiff24.colors = 0;
    tiff8.colors = 256;
    return {
        {"write JPEG baseline", ImgTypeJpg, baseline},
        {"write JPEG progressive", ImgTypeJpg, progressive},
        {"write PNG", ImgTypePng, {}},
        {"write GIF", ImgTypeGif, {}},
        {"write TIFF 24-bit", ImgTypeTiff, tiff24},
        {"write TIFF 8-bit", ImgTypeTiff, tiff8},
        {"write BMP", ImgTypeBmp, {}},
        {"write PCX", ImgTypePcx, {}},
        {"write Targa", ImgTypeTga, {}},
        {"write WMF", ImgTypeWmf, {}},
        {"write EMF", ImgTypeEmf, {}},
    };
}

// --- The table ------------------------------------------------------------------------------

struct Options {
    int rounds = 3;
    bool alone = true, loaded = true;
    std::vector<std::string> only;
};

bool wanted(const Options &o, const char *name)
{
    if (o.only.empty())
        return true;
    return std::any_of(o.only.begin(), o.only.end(), [&](const std::string &t) { return strstr(name, t.c_str()); });
}

int gPast = 0;

void printGaps(const Gaps &g, double goalMs)
{
    const bool past = g.longestMs >= goalMs;
    gPast += past;
    std::printf(" %8.1f %-7s%s", g.longestMs, g.where, past ? "!" : " ");
}

// Measures call alone and loaded, ROUNDS times each, with prepare() run before each round
// outside the time.
void row(const Options &o, const char *name, const std::function<void()> &prepare, const std::function<bool()> &call)
{
    if (!wanted(o, name))
        return;
    std::printf("%-30s", name);
    std::fflush(stdout);
    Gaps shown;
    for (const bool load : {false, true}) {
        if ((load && !o.loaded) || (!load && !o.alone)) {
            std::printf(" %8s %-8s", "-", "");
            continue;
        }
        std::vector<Gaps> rounds;
        {
            std::unique_ptr<BusyMachine> busy;
            if (load)
                busy = std::make_unique<BusyMachine>();
            for (int r = 0; r < o.rounds; ++r) {
                prepare();
                rounds.push_back(measure(call));
            }
        }
        const Gaps g = medianOf(rounds);
        printGaps(g, load ? 500 : 100);
        if (!load || !o.alone)
            shown = g;
        std::fflush(stdout);
    }
    std::printf(" %9.0f %7d%s\n", shown.wholeMs, shown.asks, shown.ok ? "" : "  (failed)");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Options o;
    int w = 12000, h = 9000;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "-r" && a + 1 < argc)
            o.rounds = std::max(1, std::atoi(argv[++a]));
        else if (arg == "-s" && a + 2 < argc) {
            w = std::atoi(argv[++a]);
            h = std::atoi(argv[++a]);
        } else if (arg == "-o" && a + 1 < argc)
            o.only.push_back(argv[++a]);
        else if (arg == "--alone")
            o.loaded = false;
        else if (arg == "--loaded")
            o.alone = false;
        else {
            std::fprintf(stderr, "usage: askgaps_bench [-r ROUNDS] [-s WIDTH HEIGHT] [-o TEXT]... [--alone | --loaded]\n");
            return 2;
        }
    }
    setImageOpThreads(1);
    QTemporaryDir scratch(QDir::tempPath() + "/askgaps-XXXXXX");
    const RgbImage picture = gbbench::generated(w, h, 7);
    const QString overlay = scratch.path() + "/overlay.jpg";
    saveRgb2File(picture, overlay, 3, 90, false, 0.0, 256);

    std::printf("Longest time without an ask, %d x %d, median of %d rounds, ms (! past the goal: 100 alone, "
                "500 loaded by %u busy threads)\n",
                w, h, o.rounds, 2 * std::max(1u, std::thread::hardware_concurrency()));
    std::printf("%-30s %8s %-8s %8s %-8s %9s %7s\n", "call", "alone", "where", "loaded", "where", "whole ms", "asks");

    for (const Reader &r : readers()) {
        if (!wanted(o, r.name))
            continue;
        const QByteArray file = r.make(picture, scratch.path());
        if (file.isEmpty()) {
            std::printf("%-30s could not be made\n", r.name);
            continue;
        }
        // What a call makes is let go outside its time, as the run that takes it does.
        RgbImage read;
        row(o, r.name, [&] { read = RgbImage(); }, [&] {
            int error = ImgOk;
            read = readImage(byteSpan(file), r.type, error);
            return !read.isNull();
        });
    }
    for (const Step &s : steps(overlay)) {
        RgbImage image;
        ActionResult made;
        row(o, s.name, [&] { made = ActionResult(); image = picture.clone(); }, [&] {
            int colours = 256;
            made = applyAction(image, colours, s.command);
            return !made.failed;
        });
    }
    for (const Encoder &e : encoders()) {
        QByteArray out;
        row(o, e.name, [&] { out = QByteArray(); }, [&] {
            int error = ImgOk;
            return writeImage(picture, e.type, out, error, e.options);
        });
    }
    std::printf("%d measures past their goal\n", gPast);
    return 0;
}
