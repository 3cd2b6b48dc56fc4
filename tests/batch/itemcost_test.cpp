// What ItemCost counts for a batch item against what making the item holds, over source
// formats, scripts and outputs.
#include "batch/batchaction.h"
#include "batch/batchcommand.h"
#include "batch/be.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/memoryadmission.h"

#include "platform/imagelib/codecs/libtiffencode.h"
#include "support/photolike.h"
#include "support/runui.h"
#include "support/sanitized.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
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
};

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

// Every source made into a JPEG and a PNG (the outputs whose bytes its file guides), and every
// script with every output from a JPEG.
std::vector<Row> rows()
{
    std::vector<Row> all;
    for (const SourceKind &source : kSources)
        for (const OutputKind *output : {&kOutputs[0], &kOutputs[2]})
            all.push_back({&source, &kScripts[0], output});
    for (const ScriptKind &script : kScripts)
        for (const OutputKind &output : kOutputs)
            if (&script != &kScripts[0] || (&output != &kOutputs[0] && &output != &kOutputs[2]))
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

} // namespace

TEST(ItemCost, EachCountIsWithinAFifthOfWhatTheItemHolds)
{
    // Each item is made as a batch run makes it, on a worker; what the process holds at its
    // most meanwhile, past what it held before, is what the item holds as a memory limit counts
    // it. An item counted short could exceed the limit it was let run under; one counted long
    // is refused where it would fit, and keeps others waiting.
    initializeActions();
    gbtest::RunUi ui;
    const gbtest::WorkerThreadsSetting threads(2);
    const int w = kSanitized ? 400 : 2400, h = kSanitized ? 300 : 1800;
    const QString dir = gbtest::makeTempDir();
    const RgbImage picture = gbtest::photoLike(w, h), small = gbtest::photoLike(160, 120);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << name.toStdString();
        return f.fileName();
    };
    for (const Row &row : rows()) {
        const std::string what =
            std::string(row.source->name) + ", " + row.script->name + ", " + row.output->name;
        const QString file = write("source", row.source->encode(picture));
        const QString out = dir + "/out";
        // The libraries' code and tables, the run's own objects: the same item on a small
        // picture first, so that only the item's own memory is new.
        const QString warm = write("warm", row.source->encode(small));
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ASSERT_EQ(jobFor(row, out, 160, 120).batchProcess({warm}, "Batch", true).size(), 1) << what;

        const Be job = jobFor(row, out, w, h);
        const size_t count = job.outputMemory(file);
        const size_t shortfalls = MemoryAdmission::instance().shortfalls();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const size_t largeBefore = largeBytesHeld();
        takeLargeBytesPeak();
        // The heaps give their free pages back first, so that what the item takes again counts.
        malloc_trim(0);
        takeResidentPeak();
        EXPECT_EQ(Be(job).batchProcess({file}, "Batch", true).size(), 1) << what;
        const size_t resident = takeResidentPeak();
        // The large blocks held at once are held whatever the resident size says: pages the
        // heap kept from before may serve the small ones.
        const size_t large = takeLargeBytesPeak() - largeBefore;
        EXPECT_FALSE(QDir(out).isEmpty()) << what;
        // The decodes never reserve past the item's room, wherever it is made.
        EXPECT_EQ(MemoryAdmission::instance().shortfalls(), shortfalls) << what;
        EXPECT_GE(count, large) << what;
        if (kSanitized || resident == 0)
            continue;
        const size_t held = std::max(resident, large);
        EXPECT_GE(count, held - held / 5) << what;
        EXPECT_LE(count, held + held / 5) << what;
    }
}
