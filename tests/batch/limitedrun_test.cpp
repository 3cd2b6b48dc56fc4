// Batch runs over photos of 1.5 to 108 megapixels under every kind of memory limit (the
// memory a control group or the machine lets the process have, RLIMIT_AS, RLIMIT_DATA) at
// 1, 2 and 8 threads: every photo that fits alone is written, waiting for its turn where it
// must; the one that cannot is refused as "Out of memory" before it starts; nothing else
// fails, and no run has more photos in the making at once than its threads. The limits are
// forced (MemoryAdmission::setLimitForTests()) and, for the address space and the data, real:
// the run goes on in a child under RLIMIT_AS or RLIMIT_DATA.

#include "batch/batchaction.h"
#include "batch/be.h"
#include "common/orderedwork.h"
#include "image/imagesave.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include "support/freshchild.h"
#include "support/memorylimit.h"
#include "support/runui.h"
#include "support/sanitized.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace gb;

namespace {

using Kind = MemoryLimitKind;

// A photo of w x h, smooth gradients with a fine pattern, as a baseline JPEG of quality 90.
QString writePhoto(const QString &path, int w, int h)
{
    RgbImage img = RgbImage::create(w, h);
    EXPECT_FALSE(img.isNull());
    for (int y = 0; y < h; ++y) {
        uint8_t *p = img.row(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t((x ^ y) & 0x3F);
        }
    }
    EXPECT_TRUE(saveRgb2File(img, path, 3, 90, false, 0.0, 256));
    return path;
}

// A JPEG whose header claims 16384 x 16384 (805 MB of picture) over the data of a small one,
// padded to the size such a file could have: a photo that none of these limits leaves room
// for, refused from its header alone.
QString writeClaim(const QString &path)
{
    writePhoto(path, 64, 64);
    QByteArray bytes = gbtest::readFile(path);
    // The frame header is found by walking the segments: the tables before it may hold its
    // marker's bytes.
    qsizetype at = 2;
    while (at + 9 < bytes.size() && uchar(bytes[at]) == 0xFF && uchar(bytes[at + 1]) != 0xC0)
        at += 2 + (uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]));
    EXPECT_TRUE(at + 9 < bytes.size() && uchar(bytes[at + 1]) == 0xC0);
    for (const qsizetype side : {at + 5, at + 7}) {
        bytes[side] = char(0x40);
        bytes[side + 1] = char(0);
    }
    bytes.append(640 * 1024, '\0');
    EXPECT_TRUE(gbtest::writeFile(path, bytes));
    return path;
}

// The job: the photos at full size, JPEG of quality 90, progressive as the batch editor
// saves by default, into out.
Be fullSize(const QString &out)
{
    Be job;
    job.setFinalFolder(out + "/");
    job.setFinalFormat(3);
    job.setJpgQuality(90);
    job.setJpgProg(true);
    return job;
}

// The most items of one run that were in the making at once.
int mostInFlight(const std::vector<OrderedWorkItem> &items)
{
    std::vector<std::pair<double, int>> edges;
    for (const OrderedWorkItem &t : items)
        if (t.started >= 0 && t.finished >= 0) {
            edges.push_back({t.started, 1});
            edges.push_back({t.finished, -1});
        }
    std::sort(edges.begin(), edges.end()); // an end before a start at the same moment
    int now = 0, most = 0;
    for (const auto &[at, step] : edges)
        most = std::max(most, now += step);
    return most;
}

// One batch run over photos on `threads` threads: its log, and the most photos in the making
// at once.
struct Outcome
{
    QStringList log;
    int mostInFlight = 0;
};

Outcome runBatch(const QStringList &photos, int threads, const QString &out)
{
    const gbtest::WorkerThreadsSetting setting(threads);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    Outcome outcome;
    observeOrderedWork([&](const std::vector<OrderedWorkItem> &items) {
        if (int(items.size()) == photos.size())
            outcome.mostInFlight = std::max(outcome.mostInFlight, mostInFlight(items));
    });
    gbtest::RunUi ui;
    Be job = fullSize(out);
    job.batchProcess(photos, "Batch Processing", true);
    observeOrderedWork({});
    outcome.log = ui.log;
    return outcome;
}

// What making one photo alone holds at its most, as the image layer counts its blocks.
size_t measuredPeak(const QString &photo, const QString &out)
{
    takeLargeBytesPeak();
    runBatch({photo}, 8, out);
    return takeLargeBytesPeak();
}

// The same run in a child whose address space (kind AddressSpace: RLIMIT_AS) or data
// (Data: RLIMIT_DATA) is limited to what it maps of that kind before the run, the stacks of
// the worker threads it will start, and `beside`; its log, and whether it ended by itself.
// The run's workers are the child's own: it is this program started afresh, to run
// LimitedRunChild.ARunUnderARealLimit.
Outcome runUnderRealLimit(Kind kind, const QStringList &photos, int threads, const QString &out, size_t beside)
{
    const QString logFile = out + ".log";
    QFile::remove(logFile);
    const int code = gbtest::exitCodeOfChildTest("LimitedRunChild.ARunUnderARealLimit",
                                                 {.told = {{"kind", QString::number(int(kind))},
                                                           {"photos", photos.join('\n')},
                                                           {"threads", QString::number(threads)},
                                                           {"out", out},
                                                           {"beside", QString::number(beside)},
                                                           {"log", logFile}}});
    EXPECT_EQ(code, 0) << "the child was killed or failed";
    QStringList lines = QString::fromUtf8(gbtest::readFile(logFile)).split('\n');
    Outcome outcome;
    outcome.mostInFlight = lines.isEmpty() ? 0 : lines.takeFirst().toInt();
    outcome.log = lines;
    return outcome;
}

// Every photo logged as written but `refused`, logged "Out of memory", and the run's count.
void expectOnlyRefused(const Outcome &outcome, const QStringList &photos, const QString &refused, int threads,
                       const QString &out)
{
    for (const QString &photo : photos)
        EXPECT_TRUE(outcome.log.contains(photo + (photo == refused ? " - Out of memory" : " - Finished")))
            << photo.toStdString() << "\n" << outcome.log.join('\n').toStdString();
    EXPECT_EQ(outcome.log.value(outcome.log.size() - 1), QStringLiteral("Not processed: 1 of %1 files").arg(photos.size()));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), photos.size() - 1);
    EXPECT_GE(outcome.mostInFlight, 1);
    EXPECT_LE(outcome.mostInFlight, threads);
}

// The photos of a table, made in a folder of their own: the one that fits with a quarter to
// spare, what it holds at its most when made alone, and the one refused.
struct PhotoSet
{
    QString dir = gbtest::makeTempDir();
    QString out = dir + "/out";
    QStringList photos;
    QString refused;
    size_t peak = 0;
};

// A photo of w x h, at `at` in the list, beside the refused one and photos of 1.5, 6 and 8
// megapixels.
PhotoSet photoSet(int w, int h, int at)
{
    initializeActions();
    PhotoSet set;
    const QString large = writePhoto(set.dir + QStringLiteral("/large%1x%2.jpg").arg(w).arg(h), w, h);
    set.peak = measuredPeak(large, set.out);
    EXPECT_GT(set.peak, pictureFootprint(w, h));
    set.refused = writeClaim(set.dir + "/claim.jpg");
    set.photos = {writePhoto(set.dir + "/p6.jpg", 3000, 2000), set.refused, writePhoto(set.dir + "/p1.jpg", 1500, 1000),
                  writePhoto(set.dir + "/p8.jpg", 3464, 2309)};
    set.photos.insert(at, large);
    return set;
}

// The set under each kind of limit, forced, at each thread count: what the program holds and
// a quarter more than the photo that fits needs alone.
void underForcedLimits(const PhotoSet &set, const std::vector<int> &threadCounts)
{
    for (const Kind kind : {Kind::Resident, Kind::AddressSpace, Kind::Data})
        for (const int threads : threadCounts) {
            SCOPED_TRACE(testing::Message() << "forced limit of kind " << int(kind) << ", " << threads << " threads");
            const gbtest::MemoryLimitFor limit(set.peak * 5 / 4, kind);
            expectOnlyRefused(runBatch(set.photos, threads, set.out), set.photos, set.refused, threads, set.out);
            EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
        }
}

// The same under a real RLIMIT_AS, in a child.
void underAddressLimits(const PhotoSet &set, const std::vector<int> &threadCounts)
{
    for (const int threads : threadCounts) {
        SCOPED_TRACE(testing::Message() << "RLIMIT_AS in a child, " << threads << " threads");
        expectOnlyRefused(runUnderRealLimit(Kind::AddressSpace, set.photos, threads, set.out, set.peak * 5 / 4), set.photos,
                          set.refused, threads, set.out);
    }
}

// The sanitizers map terabytes of their own (shadow memory, their allocators' reserves), so
// that no address-space limit leaves room for the program alone.
#ifdef GB_TEST_SANITIZED
#define GB_SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "a sanitizer's own mappings fill any address-space limit"
#else
#define GB_SKIP_UNDER_SANITIZERS()
#endif

} // namespace

// Run by runUnderRealLimit() in a process of its own: the run it is told, under its limit,
// its outcome written to the file it is told.
TEST(LimitedRunChild, ARunUnderARealLimit)
{
    if (!gbtest::isFreshChild())
        GTEST_SKIP() << "run by the LimitedRun tests under a real limit";
    initializeActions();
    const int threads = gbtest::toldChild("threads").toInt();
    const Kind kind = Kind(gbtest::toldChild("kind").toInt());
    ASSERT_NE(gbtest::limitThisProcess(kind, gbtest::toldChild("beside").toULongLong(), threads), 0u);
    const Outcome outcome = runBatch(gbtest::toldChild("photos").split('\n'), threads, gbtest::toldChild("out"));
    ASSERT_TRUE(gbtest::writeFile(gbtest::toldChild("log"),
                                  (QString::number(outcome.mostInFlight) + '\n' + outcome.log.join('\n')).toUtf8()));
}

// The 24-megapixel photo is written as the others are, waiting for its turn while they run
// where it must; the claim of 805 MB is not.
TEST(LimitedRun, PhotosUpTo24MegapixelsUnderEveryKindOfForcedLimit)
{
    underForcedLimits(photoSet(6000, 4000, 0), {1, 2, 8});
}

TEST(LimitedRun, PhotosUpTo24MegapixelsUnderARealAddressSpaceLimit)
{
    GB_SKIP_UNDER_SANITIZERS();
    underAddressLimits(photoSet(6000, 4000, 0), {1, 2, 8});
}

// The 108-megapixel photo is written among smaller ones on 8 threads, whatever ran beside it
// and whatever the results made after it keep.
TEST(LimitedRun, A12000x9000PhotoWithAQuarterToSpareUnderEveryKindOfForcedLimit)
{
    underForcedLimits(photoSet(12000, 9000, 1), {8});
}

TEST(LimitedRun, A12000x9000PhotoWithAQuarterToSpareUnderARealAddressSpaceLimit)
{
    GB_SKIP_UNDER_SANITIZERS();
    underAddressLimits(photoSet(12000, 9000, 1), {8});
}

// Listed after many smaller photos, the 24-megapixel one is written under a real data limit
// that leaves it a quarter to spare, as it is when listed first: what the heaps kept of the
// photos before it, and what those photos held beside their pictures while they were made, is
// not taken from its room.
TEST(LimitedRun, A24MegapixelPhotoAfterManySmallerOnesUnderARealDataLimit)
{
    GB_SKIP_UNDER_SANITIZERS();
    const PhotoSet set = photoSet(6000, 4000, 4);
    QStringList photos;
    for (int copy = 0; copy < 8; ++copy)
        for (const QString &small : {set.photos[0], set.photos[2], set.photos[3]}) {
            const QString name = set.dir + QStringLiteral("/copy%1_").arg(copy) + QFileInfo(small).fileName();
            ASSERT_TRUE(QFile::link(small, name));
            photos << name;
        }
    photos << set.refused << set.photos[4];
    for (const Kind kind : {Kind::Data, Kind::AddressSpace}) {
        SCOPED_TRACE(testing::Message() << "real limit of kind " << int(kind));
        expectOnlyRefused(runUnderRealLimit(kind, photos, 8, set.out, set.peak * 5 / 4), photos, set.refused, 8, set.out);
    }
}
