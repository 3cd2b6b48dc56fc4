// The splitter's load is an item of the memory budget: counted at what it holds, refused
// under a limit too small for it, and its room held while a decode the Abort let go runs on.
#include "image/imagesplit.h"

#include "common/batchprogress.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "support/decodememory.h"
#include "support/heldletgo.h"
#include "support/workers.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace gb;

namespace {

// Splits file into 8 x 8 BMP tiles in a folder of its own on two threads: tiles so small beside
// the picture that the load is what the run holds. The result, and whether every tile was written.
SplitResult splitInto64(const QString &file, bool &whole)
{
    const QString out = gbtest::makeTempDir("tiles");
    SplitRequest request;
    request.sourcePath = file;
    request.columns = request.rows = 8;
    request.format = ImageTypeBmp;
    request.base = splitTileBase(file, out + "/", ImageTypeBmp);
    request.threads = 2;
    SilentBatchProgress progress;
    const SplitResult result = splitImage(request, progress);
    whole = result.obtained && result.tilesWritten == 64;
    QDir(out).removeRecursively();
    return result;
}

} // namespace

TEST(SplitMemory, TheLoadHoldsWithinItsCountAndIsRefusedWhenItCannotHaveIt)
{
    const gbtest::WorkerThreadsSetting threads(2);
    SplitResult last;
    gbtest::expectCountedAsItHolds({{"split",
                                     [&](const QString &file) {
                                         bool whole = false;
                                         last = splitInto64(file, whole);
                                         return whole;
                                     },
                                     true,
                                     // Not obtained, not aborted: the window says the memory lacked.
                                     [&](const std::string &what) {
                                         EXPECT_FALSE(last.obtained) << what;
                                         EXPECT_FALSE(last.aborted) << what;
                                         EXPECT_EQ(last.tilesWritten, 0) << what;
                                     }}},
                                   gbtest::makeTempDir("splitsources"));
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}

// A split whose source sits in a decode that hears no Abort (a TIFF strip that libtiff decodes
// only whole): the Abort ends the split at once; the call keeps the load's room until it
// returns, and a split started meanwhile goes to its end.
TEST(SplitMemory, AnAbortedLoadKeepsItsRoomWhileTheCallLetGoRuns)
{
    if (!TIFFIsCODECConfigured(COMPRESSION_LERC))
        GTEST_SKIP() << "libtiff here lacks LERC";
    const gbtest::WorkerThreadsSetting threads(2);
    const QString dir = gbtest::makeTempDir("heldsplit");
    const QString held = dir + "/held.tif", other = dir + "/other.png";
    ASSERT_TRUE(gbtest::HeldLetGo::writeLercPhoto(held));
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(320, 240), other, ImageTypePng, 0, false, 0, 0));

    gbtest::HeldLetGo call;
    bool whole = false;
    const SplitResult first = splitInto64(held, whole);
    EXPECT_TRUE(first.aborted);
    EXPECT_FALSE(first.obtained);
    call.expectLetGo();
    splitInto64(other, whole);
    EXPECT_TRUE(whole);
    call.expectRoomBackOnReturn();
}
