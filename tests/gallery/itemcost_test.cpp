// The room a run over many files hands one item out with in the decode budget
// (OrderedWork::costsMemory), against what making the item holds and against what ItemCost
// counts for it: for a table of inputs and jobs, each item is made as its run makes it, on a
// worker, alone.
#include "batch/batchaction.h"
#include "batch/batchcommand.h"
#include "batch/be.h"
#include "common/orderedwork.h"
#include "gallery/hgallery.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include "support/photolike.h"
#include "support/runui.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace gb;

namespace {

constexpr size_t MB = size_t(1) << 20;

// A page of text as a scanner at 600 dpi gives it: black strokes in lines on white, which
// deflate packs far tighter than a JPEG can.
RgbImage textPage(int w, int h)
{
    RgbImage img = RgbImage::create(w, h);
    uint32_t state = 88172645u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            gbtest::nextGrain(state);
            // Lines of glyphs 20 pixels high every 40, strokes 3 pixels wide.
            const bool ink = y % 40 < 20 && ((x / 3 + y / 5) % 4 == 0 || (x + y) % 11 == 0) && (x / 60) % 7 != 6;
            uint8_t *p = img.pixel(x, y);
            p[0] = p[1] = p[2] = ink ? uint8_t(state & 31) : uint8_t(255);
        }
    return img;
}

// A job of the table: what one item of its run is.
struct Job
{
    const char *name;
    std::function<void(Be &)> batch; // a batch run over the file with this set
    bool gallery = false;            // a gallery's thumbnail and full-size image
    int fittedBox = 0;               // a contact sheet's or printout's picture, fitted into a square
    size_t slack = 2 * MB;           // small buffers the large blocks leave out (libjpeg's rows...)
};

// Makes one item of the job from file as its run does, on a worker; returns the room it was
// handed out with and sets held to the most its large blocks held at once.
size_t makeItem(const Job &job, const QString &file, size_t &held)
{
    const QString out = gbtest::makeTempDir();
    size_t room = 0;
    observeOrderedWork([&](const std::vector<OrderedWorkItem> &items) {
        for (const OrderedWorkItem &t : items)
            room = std::max(room, t.memory);
    });
    const size_t before = largeBytesHeld();
    takeLargeBytesPeak();
    if (job.batch) {
        Be be;
        be.setFinalFolder(out + "/");
        be.setFinalFormat(ImageTypeJpg);
        be.setJpgQuality(90);
        be.setJpgProg(false);
        be.setOverwrite(1);
        job.batch(be);
        EXPECT_EQ(be.batchProcess({file}, "Batch", true).size(), 1);
    } else if (job.gallery) {
        HGallery g;
        g.setBaseFolder(out + "/");
        g.setThWidth(120);
        g.setThHeight(120);
        g.setFsCommands({BatchCommand::make(ActionResize, {1, 800, 800, 0}).toValue()});
        g.setOverwrite(1);
        g.setLaunchHtml(false);
        EXPECT_TRUE(g.generate({file}, {}).completed());
    } else {
        RgbImage fitted;
        OrderedWork pool(1, workerThreads(), [&](int) {
            int w = 0, h = 0;
            QString error;
            fitted = createFittedRgbFromFile(file, job.fittedBox, job.fittedBox, w, h, error);
        });
        pool.costsMemory([&](int) { return fittedPictureCost(file, job.fittedBox, job.fittedBox); });
        EXPECT_TRUE(pool.take(0));
        EXPECT_FALSE(fitted.isNull());
    }
    held = takeLargeBytesPeak() - before;
    observeOrderedWork({});
    QDir(out).removeRecursively();
    return room;
}

} // namespace

TEST(ItemCost, TheRoomAnItemIsGivenIsWithinAFifthOfWhatItHolds)
{
    // What an item holds is counted as the program counts it: the most its large blocks
    // (the file's bytes, the pictures, a progressive JPEG's coefficients, a TIFF's raster,
    // the encoder's output) held at once. Its room is within a fifth of that, besides the
    // small buffers that are no large blocks, and its decodes never reserve past it.
    initializeActions();
    gbtest::RunUi ui;
    const gbtest::WorkerThreadsSetting threads(2);
    const QString dir = gbtest::makeTempDir();
    const RgbImage picture = gbtest::photoLike(1600, 1200);
    struct Input
    {
        const char *name;
        int type;
        bool progressive;
        bool text = false;
    };
    const Input inputs[] = {{"baseline.jpg", ImageTypeJpg, false},
                            {"progressive.jpg", ImageTypeJpg, true},
                            {"photo.png", ImageTypePng, false},
                            {"photo.tif", ImageTypeTif, false},
                            // Its JPEG takes a third of its file, where a photo's takes a
                            // sixth: counted a little short.
                            {"text.png", ImageTypePng, false, true}};
    const RgbImage page = textPage(1600, 1200);
    const Job jobs[] = {
        {"full size", [](Be &) {}},
        {"full size, progressive", [](Be &be) { be.setJpgProg(true); }},
        {"fit 320", [](Be &be) { be.setCommands({BatchCommand::make(ActionResize, {1, 320, 320, 0, true})}); }},
        {"sharpen", [](Be &be) { be.setCommands({BatchCommand::make(ActionSharpen, {30})}); }},
        {"rotate 30", [](Be &be) { be.setCommands({BatchCommand::make(ActionRotate, {30.0, 0})}); }},
        {"PNG", [](Be &be) { be.setFinalFormat(ImageTypePng); }},
        // The quantiser's histogram and cells are no large blocks.
        {"TIFF", [](Be &be) { be.setFinalFormat(ImageTypeTif); }, false, 0, 16 * MB},
        {"gallery", {}, true},
        {"fitted 100", {}, false, 100},
    };
    for (const Input &input : inputs) {
        const QString file = dir + "/" + input.name;
        ASSERT_TRUE(saveRgb2File(input.text ? page : picture, file, input.type, 90, input.progressive, 0, 0))
            << input.name;
        for (const Job &job : jobs) {
            const std::string what = std::string(input.name) + ", " + job.name;
            const size_t shortfalls = MemoryAdmission::instance().shortfalls();
            size_t held = 0;
            const size_t room = makeItem(job, file, held);
            EXPECT_GT(held, 0u) << what;
            EXPECT_GE(room, held - held / 5) << what;
            EXPECT_LE(room, held + held / 5 + job.slack) << what;
            EXPECT_EQ(MemoryAdmission::instance().shortfalls(), shortfalls) << what;
        }
    }
}

TEST(ItemCost, TheBatchAndTheGalleryGiveEachItemTheRoomTheOwnerCounts)
{
    // The room a run hands an item out with is what ItemCost counts for the same source,
    // steps and output, described here from the jobs' settings: a run that counted by a rule
    // of its own, or described its script wrongly, would give another.
    initializeActions();
    gbtest::RunUi ui;
    const gbtest::WorkerThreadsSetting threads(2);
    const QString dir = gbtest::makeTempDir();
    const QString file = dir + "/photo.jpg";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(1600, 1200), file, ImageTypeJpg, 90, false, 0, 0));
    const QByteArray name = QFile::encodeName(file);
    using Step = ItemCost::Step;
    using Format = ItemCost::Format;
    size_t room = 0;
    observeOrderedWork([&](const std::vector<OrderedWorkItem> &items) {
        for (const OrderedWorkItem &t : items)
            room = std::max(room, t.memory);
    });
    const auto roomOf = [&](const std::function<void()> &run) {
        room = 0;
        run();
        return room;
    };

    // The whole picture encoded again; then shrunk to 400 x 300 from a decode at half its size.
    Be be;
    be.setFinalFolder(gbtest::makeTempDir() + "/");
    be.setOverwrite(1);
    be.setFinalFormat(ImageTypeJpg);
    be.setJpgQuality(80);
    be.setJpgProg(false);
    EXPECT_EQ(roomOf([&] { be.batchProcess({file}, "Batch", true); }),
              ItemCost(describeImageSource(name, 0, 0)).made({{}, {Format::Jpeg, 80, false, true}}).peak);
    be.setFinalFormat(ImageTypePng);
    be.setCommands({BatchCommand::make(ActionResize, {1, 400, 400, 0, true})});
    EXPECT_EQ(roomOf([&] { be.batchProcess({file}, "Batch", true); }),
              ItemCost(describeImageSource(name, 400, 300)).made({{Step{400, 300, true, false, {}}}, {Format::Png}}).peak);

    // One decode at the scale the full-size image needs; the thumbnail shrunk from it in place
    // and kept while the full-size image is made from it.
    HGallery g;
    g.setBaseFolder(gbtest::makeTempDir() + "/");
    g.setThWidth(120);
    g.setThHeight(120);
    g.setThResize(1);
    g.setThFormat(ImageTypeJpg);
    g.setThImQuality(75);
    g.setThImProgressive(false);
    g.setFsImFormat(ImageTypeJpg);
    g.setFsImQuality(85);
    g.setFsImProgressive(true);
    g.setFsCommands({BatchCommand::make(ActionResize, {1, 800, 800, 0}).toValue()});
    g.setShowThumbs(false);
    g.setOverwrite(1);
    g.setLaunchHtml(false);
    const ItemCost shared(describeImageSource(name, 800, 600));
    EXPECT_EQ(roomOf([&] { EXPECT_TRUE(g.generate({file}, {}).completed()); }),
              shared.madeTwice({{Step{120, 90, true, false, {}}}, {Format::Jpeg, 75, false, true}}, true,
                               {{Step{800, 600, true, false, {}}}, {Format::Jpeg, 85, true, true}}));
    observeOrderedWork({});
}
