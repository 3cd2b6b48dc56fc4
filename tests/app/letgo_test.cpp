// A run whose item sits in a library call that hears no Abort (a TIFF strip that libtiff
// decodes only whole) ends at the Abort all the same, on real windows: the call is let go,
// keeps its item's room until it returns, and a run started meanwhile goes to its end.

#include "app/onerunfixture.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "support/heldcall.h"
#include "support/workers.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

class LetGo : public OneRunTest, public ::testing::WithParamInterface<RunKind>
{
};

} // namespace

TEST_P(LetGo, AbortEndsTheRunAtOnceAndTheCallKeepsItsRoomUntilItReturns)
{
    if (!TIFFIsCODECConfigured(COMPRESSION_LERC))
        GTEST_SKIP() << "libtiff here lacks LERC";
    const RunKind run = GetParam();
    const WorkerThreadsSetting threads(2);
    ProgressWinUi ui;
    // The first photo becomes a TIFF whose strip only libtiff's LERC decoder reads.
    const QString tiff = mSource + "/photo0.tif";
    {
        QFile f(tiff);
        const QByteArray bytes = lercPhoto();
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    mPhotos[0] = tiff;
    MemoryAdmission &admission = MemoryAdmission::instance();
    const size_t heldBefore = admission.held();
    // The first decode is held ten seconds at most; those after it go at once.
    HeldCall call;
    const TiffApartDecodeSeam seam([&call] { call(); });

    Starter first = make(run);
    QElapsedTimer clock;
    bool aborted = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QPushButton *abort = call.holding() ? abortButtonOfTheRun() : nullptr;
        if (!abort)
            return;
        user.stop();
        ui.boxAnswers = {UiSeam::ResultYes};
        clock.start();
        aborted = true;
        abort->click();
    });
    user.start(0);
    first.start();
    const qint64 abortToEnd = clock.isValid() ? clock.elapsed() : -1;
    ASSERT_TRUE(aborted) << "no decode of the run was held";
    EXPECT_TRUE(call.holding()) << "the run waited for the call";
    EXPECT_LT(abortToEnd, 500);
    EXPECT_FALSE(first.running());
    EXPECT_FALSE(RunToken::busy());
    EXPECT_FALSE(first.whole());
    EXPECT_EQ(callsApart(), 1);
    const size_t heldWhileLetGo = admission.held();
    EXPECT_GT(heldWhileLetGo, heldBefore) << "the item's room went back while its call runs";

    // A run started meanwhile begins at once and writes everything.
    Starter second = make(run);
    second.start();
    EXPECT_TRUE(second.whole());
    EXPECT_TRUE(call.holding());
    EXPECT_EQ(admission.held(), heldWhileLetGo);

    call.letGo();
    ASSERT_TRUE(awaitCallsApart(10000));
    EXPECT_EQ(admission.held(), heldBefore);
}

INSTANTIATE_TEST_SUITE_P(EveryRun, LetGo, ::testing::Values(RunKind::Batch, RunKind::Gallery, RunKind::Sheets),
                         [](const auto &info) { return name(info.param); });
