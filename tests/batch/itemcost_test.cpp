// What ItemCost counts for a batch item against what making the item holds, over source
// formats, scripts and outputs.
#include "batch/batchaction.h"
#include "batch/batchcommand.h"
#include "batch/be.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/thumbnail.h"
#include "image/imagetypes.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include "platform/imagelib/codecs/libtiffencode.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/oldjpegtiff.h"
#include "support/heldpeak.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/photoshopfile.h"
#include "support/runui.h"
#include "support/sanitized.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace gb;

namespace {

#ifdef GB_TEST_SANITIZED
// A sanitizer's shadow memory and the freed blocks it holds back are resident beside the
// item's: what the process holds says nothing of the item there, and the pictures stay small.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct SourceKind
{
    const char *name;
    std::function<QByteArray(const RgbImage &)> encode;
    const char *suffix = ""; // for a type its content does not tell
};

QByteArray encoded(const RgbImage &img, int type, bool progressive = false)
{
    QByteArray bytes;
    EXPECT_TRUE(encodeRgb(img, QString(), type, 90, progressive, 256, bytes));
    return bytes;
}

QByteArray tiff(const RgbImage &img, uint16_t compression, uint32_t rowsPerStrip)
{
    return gbtest::libtiffEncode(img, [&](TIFF *tif) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : uint32_t(img.height()));
    });
}

const SourceKind kSources[] = {
    {"JPEG", [](const RgbImage &img) { return encoded(img, ImageTypeJpg); }},
    {"progressive JPEG", [](const RgbImage &img) { return encoded(img, ImageTypeJpg, true); }},
    {"PNG", [](const RgbImage &img) { return encoded(img, ImageTypePng); }},
    {"TIFF LZW", [](const RgbImage &img) { return tiff(img, COMPRESSION_LZW, 64); }},
    {"TIFF", [](const RgbImage &img) { return tiff(img, COMPRESSION_NONE, 64); }},
    {"TIFF in one strip", [](const RgbImage &img) { return tiff(img, COMPRESSION_NONE, 0); }},
    {"GIF", [](const RgbImage &img) { return encoded(img, ImageTypeGif); }},
    {"BMP", [](const RgbImage &img) { return encoded(img, ImageTypeBmp); }},
    {"WMF", [](const RgbImage &img) { return encoded(img, ImageTypeWmf); }},
    {"EMF", [](const RgbImage &img) { return encoded(img, ImageTypeEmf); }},
    {"Photoshop", gbtest::photoshopFile, ".psd"},
};

// The picture an Overlay Image step reads from a file of its own: larger than the item's
// picture, so that what it holds is mostly the overlay's.
QString gOverlay;

struct ScriptKind
{
    const char *name;
    std::function<std::vector<BatchCommand>(int w, int h)> commands;
};

const ScriptKind kScripts[] = {
    {"no script", [](int, int) { return std::vector<BatchCommand>{}; }},
    {"resize to a third",
     [](int w, int h) { return std::vector<BatchCommand>{BatchCommand::make(ActionResize, {1, w / 3, h / 3, 0, true})}; }},
    {"rotate 17", [](int, int) { return std::vector<BatchCommand>{BatchCommand::make(ActionRotate, {17.0, 0})}; }},
    {"border", [](int, int) {
         return std::vector<BatchCommand>{BatchCommand::make(ActionAddBorder, {60, 40, 40, 60, 255, 0, 0})};
     }},
    {"overlay of a larger picture", [](int, int) {
         return std::vector<BatchCommand>{
             BatchCommand::make(ActionOverlayImage, {gOverlay, 1, 0, 0, 0, 0, false, 0, 0.5})};
     }},
};

struct OutputKind
{
    const char *name;
    int type;
    bool progressive = false;
    int quality = 90;
};

// The progressive JPEG is the editor's default output.
const OutputKind kOutputs[] = {
    {"JPEG", ImageTypeJpg}, {"progressive JPEG of quality 100", ImageTypeJpg, true, 100},
    {"PNG", ImageTypePng},  {"TIFF", ImageTypeTif},
    {"GIF", ImageTypeGif},  {"BMP", ImageTypeBmp},
};

struct Row
{
    const SourceKind *source;
    const ScriptKind *script;
    const OutputKind *output;
};

// Every source made into a JPEG and a PNG (the outputs whose bytes its file guides), every
// script that makes its picture with every output from a JPEG, and the overlay, which changes
// no output, into a JPEG and a PNG.
std::vector<Row> rows()
{
    const ScriptKind *overlay = &kScripts[std::size(kScripts) - 1];
    std::vector<Row> all;
    for (const SourceKind &source : kSources)
        for (const OutputKind *output : {&kOutputs[0], &kOutputs[2]})
            all.push_back({&source, &kScripts[0], output});
    for (const ScriptKind &script : kScripts)
        for (const OutputKind &output : kOutputs)
            if (&script == overlay ? &output == &kOutputs[0] || &output == &kOutputs[2]
                                   : &script != &kScripts[0] || (&output != &kOutputs[0] && &output != &kOutputs[2]))
                all.push_back({&kSources[0], &script, &output});
    return all;
}

// The job of a row, writing into folder.
Be jobFor(const Row &row, const QString &folder, int w, int h)
{
    Be be;
    be.setFinalFolder(folder + "/");
    be.setFinalFormat(row.output->type);
    be.setJpgQuality(row.output->quality);
    be.setJpgProg(row.output->progressive);
    be.setOverwrite(1);
    be.setCommands(row.script->commands(w, h));
    return be;
}

using Held = gbtest::HeldPeak;
constexpr auto heldBy = gbtest::heldPeakOf;

// An item counted short could exceed the limit it was let run under; one counted long is
// refused where it would fit, and keeps others waiting.
void expectCountWithinAFifth(size_t count, const Held &held, const std::string &what)
{
    // The large blocks held at once are held whatever the resident size says: pages the heap
    // kept from before may serve the small ones.
    EXPECT_GE(count, held.large) << what;
    if (kSanitized || held.resident == 0)
        return;
    const size_t most = std::max(held.resident, held.large);
    EXPECT_GE(count, most - most / 5) << what;
    EXPECT_LE(count, most + most / 5) << what;
}

// What a table of items is made with: batch runs on two workers, a fresh folder, the picture
// the items are made of and a small one that loads the libraries first.
struct Items
{
    Items() { initializeActions(); }
    // Writes bytes as the folder's file name; its path.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << name.toStdString();
        return f.fileName();
    }

    gbtest::RunUi ui;
    const gbtest::WorkerThreadsSetting threads{2};
    const int w = kSanitized ? 400 : 2400, h = kSanitized ? 300 : 1800;
    const QString dir = gbtest::makeTempDir();
    const RgbImage picture = gbtest::photoLike(w, h), small = gbtest::photoLike(160, 120);
};

} // namespace

TEST(ItemCost, EachCountIsWithinAFifthOfWhatTheItemHolds)
{
    // Each item is made as a batch run makes it, on a worker; what the process holds at its
    // most meanwhile, past what it held before, is what the item holds as a memory limit counts
    // it. An item counted short could exceed the limit it was let run under; one counted long
    // is refused where it would fit, and keeps others waiting.
    Items items;
    const int w = items.w, h = items.h;
    const QString &dir = items.dir;
    const RgbImage &picture = items.picture, &small = items.small;
    const auto write = [&](const QString &name, const QByteArray &bytes) { return items.write(name, bytes); };
    // The overlay: half as large again on each side, a PNG read whole.
    gOverlay = write("overlay.png", encoded(gbtest::photoLike(w * 3 / 2, h * 3 / 2), ImageTypePng));
    for (const Row &row : rows()) {
        const std::string what =
            std::string(row.source->name) + ", " + row.script->name + ", " + row.output->name;
        const QString file = write(QString("source") + row.source->suffix, row.source->encode(picture));
        const QString out = dir + "/out";
        // The libraries' code and tables, the run's own objects: the same item on a small
        // picture first, so that only the item's own memory is new.
        const QString warm = write(QString("warm") + row.source->suffix, row.source->encode(small));
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ASSERT_EQ(jobFor(row, out, 160, 120).batchProcess({warm}, "Batch", true).size(), 1) << what;

        const Be job = jobFor(row, out, w, h);
        const size_t count = job.outputMemory(file).bytes;
        const size_t shortfalls = MemoryAdmission::instance().shortfalls();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const Held held = heldBy([&] { EXPECT_EQ(Be(job).batchProcess({file}, "Batch", true).size(), 1) << what; });
        EXPECT_FALSE(QDir(out).isEmpty()) << what;
        // The decodes never reserve past the item's room, wherever it is made.
        EXPECT_EQ(MemoryAdmission::instance().shortfalls(), shortfalls) << what;
        expectCountWithinAFifth(count, held, what);
    }
}

namespace {

// A TIFF whose strips or tiles libtiff's codec decodes only whole, into buffers of its own
// beside ours (LERC, WebP, JBIG, old-style JPEG), or a codec it decodes a row at a time
// from one long strip (ZSTD, Deflate, LZW).
struct TiffCodecKind
{
    const char *name;
    uint16_t compression;
    std::function<QByteArray(const RgbImage &)> encode;
};

QByteArray tiffTiled(const RgbImage &img, uint16_t compression, int tile)
{
    return gbtest::libtiffEncode(img, [&](TIFF *tif) { TIFFSetField(tif, TIFFTAG_COMPRESSION, compression); }, tile);
}

QByteArray webpTiff(const RgbImage &img, bool lossless)
{
    return gbtest::libtiffEncode(img, [&](TIFF *tif) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_WEBP);
        TIFFSetField(tif, lossless ? TIFFTAG_WEBP_LOSSLESS : TIFFTAG_WEBP_LEVEL, lossless ? 1 : 90);
    });
}

// A page in black and white: the picture's green against a dither.
QByteArray jbigTiff(const RgbImage &img)
{
    return gbtest::writeWithLibtiff(img.width(), img.height(), {"JBIG", COMPRESSION_JBIG, PHOTOMETRIC_MINISWHITE, 1, 1},
                                    {"one strip", 0, 0},
                                    [&](int x, int y, int) { return uint8_t(img.pixel(x, y)[1] > ((x * 7 + y * 13) & 255)); });
}

const TiffCodecKind kTiffCodecs[] = {
    {"LERC in one strip", COMPRESSION_LERC, [](const RgbImage &img) { return tiff(img, COMPRESSION_LERC, 0); }},
    {"LERC in strips of 512 rows", COMPRESSION_LERC, [](const RgbImage &img) { return tiff(img, COMPRESSION_LERC, 512); }},
    {"LERC in tiles of 1024", COMPRESSION_LERC, [](const RgbImage &img) { return tiffTiled(img, COMPRESSION_LERC, 1024); }},
    {"WebP in one strip", COMPRESSION_WEBP, [](const RgbImage &img) { return webpTiff(img, false); }},
    {"lossless WebP in one strip", COMPRESSION_WEBP, [](const RgbImage &img) { return webpTiff(img, true); }},
    {"JBIG in one strip", COMPRESSION_JBIG, jbigTiff},
    {"old-style JPEG", COMPRESSION_OJPEG,
     [](const RgbImage &img) {
         return gbtest::oldStyleJpegTiff(encoded(img, ImageTypeJpg), uint32_t(img.width()), uint32_t(img.height()));
     }},
    {"ZSTD in one strip", COMPRESSION_ZSTD, [](const RgbImage &img) { return tiff(img, COMPRESSION_ZSTD, 0); }},
    {"Deflate in one strip", COMPRESSION_ADOBE_DEFLATE,
     [](const RgbImage &img) { return tiff(img, COMPRESSION_ADOBE_DEFLATE, 0); }},
    {"LZW in one strip", COMPRESSION_LZW, [](const RgbImage &img) { return tiff(img, COMPRESSION_LZW, 0); }},
};

// A thumbnail as the explorer's page makes it on a worker: no run calls it off, so a strip
// that libtiff decodes whole is decoded in place. Null when it was not made.
RgbImage explorerThumbnail(const QString &file, QString &error)
{
    const std::atomic<bool> calledOff{false};
    int width = 0, height = 0;
    return decodeWithinMemory(fittedPictureCost(file, 100, 100), [&] {
        return createFittedRgbFromFile(file, 100, 100, width, height, error);
    }, error, &calledOff);
}

} // namespace

TEST(ItemCost, ATiffDecodedWholeByItsCodecIsCountedAtWhatItHolds)
{
    // Each TIFF made into the explorer's thumbnail (decoded in place) and into a batch item
    // (a large strip decoded on a thread of its own): what the process holds at its most stays
    // within a fifth of the count. Under a limit that leaves a fifth less than the count,
    // nothing of the picture is decoded; a limit that leaves the count makes it.
    const Items items;
    // As a large picture's are, every block of a megabyte or more is mapped apart and given
    // back when freed, whatever the heap has served before: what is held is the item's own.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const Row batchRow{&kSources[0], &kScripts[0], &kOutputs[0]};
    for (const TiffCodecKind &kind : kTiffCodecs) {
        if (!TIFFIsCODECConfigured(kind.compression))
            continue;
        const QString file = items.write("source.tif", kind.encode(items.picture)),
                      warm = items.write("warm.tif", kind.encode(items.small));
        const QString out = items.dir + "/out";
        QString error;
        // The libraries' code and tables first, so that only the item's own memory is new.
        ASSERT_FALSE(explorerThumbnail(warm, error).isNull()) << kind.name;
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ASSERT_EQ(jobFor(batchRow, out, 160, 120).batchProcess({warm}, "Batch", true).size(), 1) << kind.name;

        const size_t thumbCount = fittedPictureCost(file, 100, 100).resident;
        RgbImage thumb;
        const Held thumbHeld = heldBy([&] { thumb = explorerThumbnail(file, error); });
        EXPECT_FALSE(thumb.isNull()) << kind.name;
        expectCountWithinAFifth(thumbCount, thumbHeld, std::string(kind.name) + ", the explorer's thumbnail");

        const Be job = jobFor(batchRow, out, items.w, items.h);
        const size_t runCount = job.outputMemory(file).bytes;
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const Held runHeld = heldBy([&] { EXPECT_EQ(Be(job).batchProcess({file}, "Batch", true).size(), 1) << kind.name; });
        EXPECT_FALSE(QDir(out).isEmpty()) << kind.name;
        expectCountWithinAFifth(runCount, runHeld, std::string(kind.name) + ", a batch item");

        {
            const gbtest::MemoryLimitFor limit(thumbCount - thumbCount / 5);
            const Held refused = heldBy([&] { thumb = explorerThumbnail(file, error); });
            EXPECT_TRUE(thumb.isNull()) << kind.name;
            EXPECT_EQ(error, getErrorMsg(ImgOutOfMemory)) << kind.name;
            EXPECT_LT(refused.large, size_t(1) << 20) << kind.name << ": nothing of the picture is decoded";
        }
        {
            const gbtest::MemoryLimitFor limit(runCount - runCount / 5);
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            const Held refused = heldBy([&] { Be(job).batchProcess({file}, "Batch", true); });
            EXPECT_TRUE(QDir(out).isEmpty()) << kind.name;
            EXPECT_LT(refused.large, size_t(1) << 20) << kind.name << ": nothing of the batch item is decoded";
        }
        {
            const gbtest::MemoryLimitFor limit(thumbCount + (size_t(32) << 20));
            EXPECT_FALSE(explorerThumbnail(file, error).isNull()) << kind.name << ": made where its count fits";
        }
    }
}
