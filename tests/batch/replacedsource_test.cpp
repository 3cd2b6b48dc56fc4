// A photo's file changed after its run counted the item and before the item's decode opens it
// (touched, rewritten with the same bytes, replaced by another photo): the item is counted
// again as the file is now and made under that count, or refused "Out of memory" when that
// count could not be made even alone; nothing is taken past the item's room, and the run goes
// on with the others. In the process under a forced limit, and in a child under a real
// RLIMIT_AS, which lives.

#include "batch/batchaction.h"
#include "batch/be.h"
#include "image/imagesave.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include "support/changedatcount.h"
#include "support/freshchild.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/runui.h"
#include "support/sanitized.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

using namespace gb;

namespace {

constexpr size_t kMb = size_t(1) << 20;

QString writePhoto(const QString &path, int w, int h)
{
    EXPECT_TRUE(saveRgb2File(gbtest::photoLike(w, h), path, 3, 90, false, 0.0, 256));
    return path;
}

// Six small photos, the third of which changes at its count; a 1600 x 1200 photo that fits
// beside the program under the test's limit, and a 6000 x 4000 one (72 MB of picture) that
// does not, to be renamed over it.
struct Set
{
    QString dir = gbtest::makeTempDir();
    QString out = dir + "/out";
    QStringList photos;
    QString target, larger, tooLarge;
};

Set makeSet()
{
    initializeActions();
    Set set;
    for (int i = 0; i < 6; ++i)
        set.photos << writePhoto(set.dir + QStringLiteral("/p%1.jpg").arg(i), 800, 600);
    set.target = set.photos[2];
    set.larger = writePhoto(set.dir + "/larger.jpg", 1600, 1200);
    set.tooLarge = writePhoto(set.dir + "/large.jpg", 6000, 4000);
    return set;
}

// The batch run at full size on `threads` threads, the target changed by change at its count:
// its log.
QStringList runBatch(const Set &set, const gbtest::ChangedAtCount::Change &change, int threads = 4)
{
    const gbtest::WorkerThreadsSetting setting(threads);
    QDir(set.out).removeRecursively();
    QDir().mkpath(set.out);
    const gbtest::ChangedAtCount changed(set.target, change);
    gbtest::RunUi ui;
    Be job;
    job.setFinalFolder(set.out + "/");
    job.setFinalFormat(3);
    job.setJpgQuality(90);
    job.batchProcess(set.photos, "Batch Processing", true);
    EXPECT_TRUE(gbtest::ChangedAtCount::changed());
    return ui.log;
}

// Every photo finished but the target, which ends as `target` says ("" for finished too).
void expectLog(const QStringList &log, const Set &set, const QString &target)
{
    for (const QString &photo : set.photos)
        EXPECT_TRUE(log.contains(photo + (photo == set.target && !target.isEmpty() ? " - " + target : " - Finished")))
            << photo.toStdString() << "\n" << log.join('\n').toStdString();
    if (target.isEmpty())
        EXPECT_FALSE(log.join('\n').contains("Not processed")) << log.join('\n').toStdString();
    else
        EXPECT_EQ(log.value(log.size() - 1), QStringLiteral("Not processed: 1 of 6 files"));
    EXPECT_EQ(QDir(set.out).entryList(QDir::Files).size(), target.isEmpty() ? 6 : 5);
}

// The width of the image written for the target.
int writtenWidth(const Set &set)
{
    int width = 0, height = 0, bits = 0, error = 0;
    const QByteArray bytes = gbtest::readFile(set.out + "/" + QFileInfo(set.target).fileName());
    readImageDims(ByteSpan{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())}, ImgTypeJpg,
                  width, height, bits, error);
    return width;
}

} // namespace

TEST(ReplacedSource, AFileChangedAfterItsCountIsCountedAgainAndMadeOrRefused)
{
    const Set set = makeSet();
    using Changed = gbtest::ChangedAtCount;
    struct Case
    {
        const char *what;
        Changed::Change change;
        QString target; // its line in the log, "" when finished
        int width; // of the image written for it
    };
    const QByteArray tooLarge = gbtest::readFile(set.tooLarge), larger = gbtest::readFile(set.larger);
    const QByteArray original = gbtest::readFile(set.target);
    const Case cases[] = {
        {"touched", Changed::touch, "", 800},
        {"rewritten with the same bytes", Changed::rewriteSame, "", 800},
        {"replaced by a larger photo that fits", Changed::renameOver(set.larger), "", 1600},
        {"replaced by one too large even alone", Changed::renameOver(set.tooLarge), "Out of memory", 0},
    };
    // Room for the small photos and the larger one at four threads at once, not for the one
    // too large (a 150 MB count). What the room leaves an item shrinks while four are in the
    // making (their codecs' own memory counts as the program's), so it is not cut to one
    // item's measure.
    const gbtest::MemoryLimitFor limit(size_t(120) << 20);
    MemoryAdmission &admission = MemoryAdmission::instance();
    const size_t room = admission.roomAlone();
    // Under the sanitizers the heap's freed blocks stay resident in quarantine, which four
    // items at once make into tens of megabytes that no count sees: there one thread is tried.
    const std::vector<int> threadCounts = gbtest::kSanitized ? std::vector<int>{1} : std::vector<int>{1, 4};
    for (const int threads : threadCounts) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
            ASSERT_TRUE(gbtest::writeFile(set.target, original));
            ASSERT_TRUE(gbtest::writeFile(set.larger, larger));
            ASSERT_TRUE(gbtest::writeFile(set.tooLarge, tooLarge));
            const size_t shortfalls = admission.shortfalls();
            admission.takePeak();
            expectLog(runBatch(set, c.change, threads), set, c.target);
            EXPECT_EQ(writtenWidth(set), c.width);
            EXPECT_EQ(admission.shortfalls(), shortfalls) << "a draw went past its item's room";
            EXPECT_LE(admission.takePeak(), room);
            EXPECT_EQ(admission.held(), 0u);
        }
    }
}

TEST(ReplacedSource, AFileReplacedByOneTooLargeAfterItsCountIsRefusedUnderARealAddressSpaceLimit)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's own mappings fill any address-space limit";
#endif
    // The run's workers are the child's own: it is this program started afresh, which makes
    // its own set and holds its own log to what it should be.
    const Set set = makeSet();
    const int code = gbtest::exitCodeInFreshChild([&set] {
        // What the program maps, the stacks of the workers still to start, and 60 MB.
        if (gbtest::limitThisProcess(MemoryLimitKind::AddressSpace, 60 * kMb, 4) == 0)
            return 2;
        expectLog(runBatch(set, gbtest::ChangedAtCount::renameOver(set.tooLarge)), set, "Out of memory");
        return testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(code, 0) << "1: its log was not as it should be (above), 2: no limit, -1: the child was killed";
}
