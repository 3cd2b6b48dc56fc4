// An aborted run ends when its work in flight has ended, on real windows, for every kind of
// run: a worker is held in its step past the Abort. The run's progress window stays up until
// the worker lets go, and the Do It the user presses meanwhile is not lost: it starts the
// next run once the aborted one is over.

#include "app/onerunfixture.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"
#include "support/workers.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace gb;
using namespace gbtest;

namespace {

// Holds the first worker that asks whether its work was called off, at that ask, until
// letGo(): the work of the run is then still in the making, whatever an Abort does.
class HeldWorker
{
public:
    HeldWorker()
        : mProbe([this] {
              if (!isPoolThread() || mHeldOnce.exchange(true))
                  return;
              std::unique_lock<std::mutex> lock(mMutex);
              mReached = true;
              mChanged.wait(lock, [this] { return mLetGo; });
              mLeft = true;
          })
    {
    }
    bool reached()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mReached;
    }
    // Whether the held worker has gone on from its ask.
    bool left()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mLeft;
    }
    void letGo()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mLetGo = true;
        }
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mReached = false, mLetGo = false, mLeft = false;
    std::atomic<bool> mHeldOnce{false};
    WorkCancelProbeEverywhere mProbe;
};

class AbortEnd : public OneRunTest, public ::testing::WithParamInterface<RunKind>
{
};

TEST_P(AbortEnd, TheWindowStaysUntilTheWorkEndsAndADoItPressedMeanwhileStartsAfter)
{
    const RunKind run = GetParam();
    const WorkerThreadsSetting threads(2);
    // Counts the runs that show a progress window.
    struct CountingUi : gbtest::ProgressWinUi {
        int shown = 0;
        std::unique_ptr<BatchProgress> batchProgress(QWidget *owner) override
        {
            ++shown;
            return ProgressWinUi::batchProgress(owner);
        }
    } ui;
    Starter starter = make(run);
    auto *wizard = qobject_cast<WizardWin *>(starter.window.get());
    HeldWorker worker;
    TenSecondGuard guard([&worker] { worker.letGo(); });

    // Once a worker is held in its step: Abort, Yes, and Do It at once, as a user does who
    // takes the run for over; then the worker goes on.
    QPointer<QWidget> progress;
    bool stayedAfterAbort = false, stayedAfterDoIt = false, workLeftBeforeDoIt = true;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QPushButton *abort = worker.reached() ? abortButtonOfTheRun() : nullptr;
        if (!abort)
            return;
        user.stop();
        progress = abort->window();
        ui.boxAnswers = {UiSeam::ResultYes};
        abort->click();
        stayedAfterAbort = progress && progress->isVisible() && RunToken::busy();
        if (wizard)
            QTest::mouseClick(wizard->doItButton(), Qt::LeftButton);
        stayedAfterDoIt = progress && progress->isVisible();
        workLeftBeforeDoIt = worker.left();
        worker.letGo();
    });
    user.start(0);
    starter.start();
    ASSERT_TRUE(guard.over()) << "no worker of the run was held";
    ASSERT_TRUE(worker.reached());

    EXPECT_TRUE(stayedAfterAbort) << "the progress window went before the run's work ended";
    EXPECT_TRUE(stayedAfterDoIt);
    EXPECT_FALSE(workLeftBeforeDoIt);
    EXPECT_FALSE(progress && progress->isVisible()) << "the progress window outlived the run";
    EXPECT_FALSE(RunToken::busy());
    EXPECT_FALSE(starter.whole());
    const QStringList boxes = ui.boxTexts();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.first(), "Abort procedure ?");
    EXPECT_FALSE(boxes.contains(kBusy));

    if (!wizard)
        return;
    // The Do It pressed meanwhile starts its run from the main loop, once the aborted one is
    // over, and that run goes to its end.
    EXPECT_FALSE(starter.running());
    const int shownBefore = ui.shown;
    QCoreApplication::processEvents();
    EXPECT_GT(ui.shown, shownBefore) << "the Do It pressed after the Abort was lost";
    // A printout counts the aborted run's request too: the last one is the new run's.
    EXPECT_TRUE(run == RunKind::Print ? !mPrint.requests.empty() && mPrint.requests.back().ran : starter.whole());
    EXPECT_FALSE(RunToken::busy());
}

// The splitter's dialog is modal, so its Ok takes a click while the dialog's own run goes on:
// the click is answered with the run's message, never dropped in silence.
TEST_F(OneRunTest, TheSplittersOkDuringItsRunIsAnsweredWithTheRunsMessage)
{
    gbtest::ProgressWinUi ui;
    Starter splitter = make(RunKind::Splitter);
    auto *win = static_cast<ImageSplitWin *>(splitter.window.get());
    // Shown as the program shows it.
    win->hide();
    win->setModal(true);
    win->show();
    bool pressed = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!splitter.running())
            return;
        user.stop();
        QTest::mouseClick(win->okButton(), Qt::LeftButton);
        pressed = true;
    });
    user.start(0);
    splitter.start();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(ui.boxTexts().count(kBusy), 1);
    EXPECT_TRUE(splitter.whole());
}

INSTANTIATE_TEST_SUITE_P(EveryRun, AbortEnd,
                         ::testing::Values(RunKind::Batch, RunKind::Gallery, RunKind::Sheets, RunKind::Print,
                                           RunKind::Catalog),
                         [](const auto &info) { return name(info.param); });

} // namespace
