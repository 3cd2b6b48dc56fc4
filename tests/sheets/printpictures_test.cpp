// The pictures of a printout made on the workers, taken in the order of the pages.

#include "sheets/printpictures.h"

#include "common/orderedwork.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "sheets/printfixture.h"
#include "support/memorylimit.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace gb;

TEST(PrintPictures, APictureTooLargeForTheMemoryLimitIsTakenAsAFileThatCannotBeRead)
{
    // Under a process limit that leaves about 40 MB for one item, a 6000 x 4000 PNG (72 MB as
    // a picture) cannot be made even alone: it comes without a picture, as a file that cannot
    // be read does, with its information lines; the pictures around it are made.
    const QString dir = gbtest::makeTempDir("print");
    const QStringList files = {gbtest::writeImage(dir + "/a.png", 60, 40, 0xFF0000),
                               gbtest::writeImage(dir + "/large.png", 6000, 4000, 0xFF0000),
                               gbtest::writeImage(dir + "/b.png", 60, 40, 0xFF0000)};
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const gbtest::WorkerThreadsSetting setting(threads);
        const gbtest::SmallMemoryLimit limit;
        ASSERT_LT(MemoryAdmission::instance().roomAlone(), size_t(64) << 20);
        std::vector<PrintPicture> taken;
        {
            PrintPictures pictures(files, 100, 100, {1});
            for (int i = 0; i < files.size(); ++i)
                taken.push_back(pictures.take(i));
        }
        EXPECT_FALSE(taken[0].image.isNull());
        EXPECT_TRUE(taken[1].image.isNull());
        EXPECT_FALSE(taken[2].image.isNull());
        EXPECT_EQ(taken[1].lines, QStringList{"large"});
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
    }
}

// The room each picture is made in on the workers is what ItemCost counts for a picture fitted
// into the box: a count of the printout's own would let through pictures a memory limit
// cannot hold, or refuse ones it can.
TEST(PrintPictures, EachPictureIsGivenTheRoomItsCostCounts)
{
    const QString dir = gbtest::makeTempDir("print");
    const QStringList files = {gbtest::writeImage(dir + "/a.png", 1200, 900, 0xFF0000),
                               gbtest::writeImage(dir + "/b.png", 600, 800, 0x00FF00)};
    const gbtest::WorkerThreadsSetting setting(2);
    std::vector<size_t> rooms;
    observeOrderedWork([&](const std::vector<OrderedWorkItem> &items) {
        for (const OrderedWorkItem &t : items)
            rooms.push_back(t.memory);
    });
    {
        PrintPictures pictures(files, 150, 100, {1});
        for (int i = 0; i < files.size(); ++i)
            EXPECT_FALSE(pictures.take(i).image.isNull());
    }
    observeOrderedWork({});
    ASSERT_EQ(rooms.size(), size_t(files.size()));
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(rooms[size_t(i)], ItemCost(describeImageSource(QFile::encodeName(files[i]).constData(), 150, 100))
                                        .fitted(150, 100));
}
