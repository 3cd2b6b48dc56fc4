// A photo's file replaced (renamed over) after its run counted the item and before the item's
// decode opens it: the decode refuses the file as one that changed while it was read, nothing
// is taken past the item's room, and the run goes on with the others. In the process under a
// forced limit, and in a forked child under a real RLIMIT_AS, which lives.

#include "batch/batchaction.h"
#include "batch/be.h"
#include "image/imagesave.h"
#include "platform/imagelib/memory/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"

#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/replacedatcount.h"
#include "support/runui.h"
#include "support/sanitized.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


using namespace gb;

namespace {

constexpr size_t kMb = size_t(1) << 20;

QString writePhoto(const QString &path, int w, int h)
{
    EXPECT_TRUE(saveRgb2File(gbtest::photoLike(w, h), path, 3, 90, false, 0.0, 256));
    return path;
}

// Six small photos, the third of which a 6000 x 4000 one (72 MB of picture) replaces at its
// count.
struct Set
{
    QString dir = gbtest::makeTempDir();
    QString out = dir + "/out";
    QStringList photos;
    QString target, replacement;
};

Set makeSet()
{
    initializeActions();
    Set set;
    for (int i = 0; i < 6; ++i)
        set.photos << writePhoto(set.dir + QStringLiteral("/p%1.jpg").arg(i), 800, 600);
    set.target = set.photos[2];
    set.replacement = writePhoto(set.dir + "/large.jpg", 6000, 4000);
    return set;
}

// The batch run at full size on 4 threads: its log.
QStringList runBatch(const Set &set)
{
    const gbtest::WorkerThreadsSetting setting(4);
    QDir(set.out).removeRecursively();
    QDir().mkpath(set.out);
    const gbtest::ReplacedAtCount replaced(set.target, set.replacement);
    gbtest::RunUi ui;
    Be job;
    job.setFinalFolder(set.out + "/");
    job.setFinalFormat(3);
    job.setJpgQuality(90);
    job.batchProcess(set.photos, "Batch Processing", true);
    EXPECT_TRUE(gbtest::ReplacedAtCount::replaced());
    return ui.log;
}

void expectReplacedRefused(const QStringList &log, const Set &set)
{
    for (const QString &photo : set.photos)
        EXPECT_TRUE(log.contains(photo + (photo == set.target ? " - Error on file read" : " - Finished")))
            << photo.toStdString() << "\n" << log.join('\n').toStdString();
    EXPECT_EQ(log.value(log.size() - 1), QStringLiteral("Not processed: 1 of 6 files"));
    EXPECT_EQ(QDir(set.out).entryList(QDir::Files).size(), 5);
}

} // namespace

TEST(ReplacedSource, AFileReplacedAfterItsCountIsRefusedAndTheRunGoesOn)
{
    const Set set = makeSet();
    // Room for the small photos, not for the one that replaces one of them.
    const gbtest::SmallMemoryLimit limit;
    MemoryAdmission &admission = MemoryAdmission::instance();
    const size_t room = admission.roomAlone(), shortfalls = admission.shortfalls();
    admission.takePeak();
    expectReplacedRefused(runBatch(set), set);
    EXPECT_EQ(admission.shortfalls(), shortfalls) << "a draw went past its item's room";
    EXPECT_LE(admission.takePeak(), room);
    EXPECT_EQ(admission.held(), 0u);
}

TEST(ReplacedSource, AFileReplacedAfterItsCountIsRefusedUnderARealAddressSpaceLimit)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's own mappings fill any address-space limit";
#endif
    const Set set = makeSet();
    const QString logFile = set.dir + "/run.log";
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120); // a child that hangs fails the test rather than the whole test program
        limitArenas(MemoryLimitKind::AddressSpace);
        setImageOpThreads(4);
        // What the program maps, the stacks of the workers still to start, and 60 MB.
        const size_t program = programMemory(MemoryLimitKind::AddressSpace), far = size_t(1) << 40;
        const size_t stacks = far - program - usableMemory(far, program, MemoryLimitKind::AddressSpace);
        const rlimit limit{program + stacks + 60 * kMb, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        const QStringList log = runBatch(set);
        gbtest::writeFile(logFile, log.join('\n').toUtf8());
        ::_exit(0);
    }
    int status = 0;
    const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(ended) << "the child was killed or failed";
    expectReplacedRefused(QString::fromUtf8(gbtest::readFile(logFile)).split('\n'), set);
}
