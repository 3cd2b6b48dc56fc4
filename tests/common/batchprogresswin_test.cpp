// The batch progress window driven the way a run drives it, through its handle.

#include "common/batchprogresswin.h"

#include "platform/imagelib/memory/largememory.h"
#include "support/scriptedui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using gb::BatchProgressWin;

namespace {

struct Progress {
    QPointer<BatchProgressWin> win;
    // win is declared before handle, so it is already constructed when this initializer passes its
    // address to the factory; the QPointer turns null once the window is deleted, while the handle
    // lives on in the test.
    std::unique_ptr<gb::BatchProgress> handle = gb::createBatchProgressWin(nullptr, &win);
};

// Reads the items top to bottom as the list holds them, so tests check the order the window keeps
// rather than the order lines were sent.
QStringList logLines(const BatchProgressWin &win)
{
    QStringList lines;
    for (int i = 0; i < win.log()->count(); ++i)
        lines << win.log()->item(i)->text();
    return lines;
}

} // namespace

TEST(BatchProgressWin, ShowsCounterMemoryFileAndAction)
{
    Progress p;
    // These are the window's own texts before the run sets anything; setCaption below replaces the
    // title and noOfFiles the "x".
    EXPECT_EQ(p.win->windowTitle(), "Batch Editing in Progress ...");
    EXPECT_EQ(p.win->fileNo()->text(), "x");
    EXPECT_EQ(p.win->theButton()->text(), "Abort");
    p.handle->setCaption("Batch Processing");
    p.handle->show();
    p.handle->noOfFiles(1, 1);
    EXPECT_EQ(p.win->fileNo()->text(), "File 1 of 1");
    p.handle->noOfFiles(3, 12);
    EXPECT_EQ(p.win->fileNo()->text(), "File 3 of 12");
    // The memory figure is an integer followed by " kb"; chopped(3) drops that suffix so
    // toLongLong can report whether the rest is a number.
    EXPECT_TRUE(p.win->memoryUsed()->text().endsWith(" kb"));
    bool numeric = false;
    p.win->memoryUsed()->text().chopped(3).toLongLong(&numeric);
    EXPECT_TRUE(numeric);
    p.handle->setFile("/pics/a.jpg");
    p.handle->setCurrentAction("Saving ...");
    EXPECT_EQ(p.win->windowTitle(), "Batch Processing");
    EXPECT_EQ(p.win->currentFile()->text(), "/pics/a.jpg");
    EXPECT_EQ(p.win->currentActionLabel()->text(), "Saving ...");
    p.handle->endDialog(1);
}

TEST(BatchProgressWin, TheMemoryFigureCountsThePicturesLargeBuffers)
{
    // A picture of 256 MB, as a run over large photos holds several: the figure grows by it.
    const auto figure = [] {
        // Each call makes its own window and lets it go, so the second reading is taken after the
        // buffer exists rather than from the first window.
        Progress p;
        p.handle->noOfFiles(1, 2);
        return p.win->memoryUsed()->text().chopped(3).toLongLong();
    };
    const qint64 before = figure();
    gb::LargeBuffer picture(size_t(256) << 20);
    ASSERT_TRUE(picture);
    // 256 MB is 262144 kb; asking for at least 240 * 1024 = 245760 kb of growth leaves slack for
    // memory released elsewhere between the two readings.
    EXPECT_GE(figure() - before, 240 * 1024) << "kb";
}

TEST(BatchProgressWin, TheMemoryFigureFollowsOnePhotoThatTakesLong)
{
    // One large photo takes seconds while no other file starts: the figure follows what it
    // holds from the events the run serves meanwhile, not only when the next file starts.
    Progress p;
    p.handle->show();
    p.handle->noOfFiles(1, 1);
    const auto figure = [&] { return p.win->memoryUsed()->text().chopped(3).toLongLong(); };
    const qint64 before = figure();
    gb::LargeBuffer picture(size_t(256) << 20);
    ASSERT_TRUE(picture);
    QElapsedTimer served;
    served.start();
    // Serves events in slices of up to 50 ms until the figure has grown by the buffer or ten
    // seconds have passed, with no further noOfFiles call to refresh it.
    while (figure() - before < 240 * 1024 && served.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(figure() - before, 240 * 1024) << "kb";
    p.handle->endDialog(1);
}

TEST(BatchProgressWin, LogIsSortedIgnoringCaseAndScrolledToTheEnd)
{
    Progress p;
    p.handle->show();
    p.handle->updateLog("/p/b.jpg - Finished");
    p.handle->updateLog("/p/a.jpg - Finished");
    p.handle->updateLog("/p/B.jpg - Finished");
    p.handle->updateLog("/p/C.jpg - Finished");
    // "b.jpg" and "B.jpg" compare equal when case is ignored, and the expected list keeps them in
    // the order they arrived.
    EXPECT_EQ(logLines(*p.win),
              QStringList({"/p/a.jpg - Finished", "/p/b.jpg - Finished", "/p/B.jpg - Finished",
                           "/p/C.jpg - Finished"}));
    for (int i = 0; i < 40; ++i)
        p.handle->updateLog(QString("/p/z%1.jpg").arg(i, 2, 10, QChar('0')));
    QApplication::processEvents();
    QListWidget *log = p.win->log();
    // The row drawn at the bottom edge of the viewport is the last row only if the list was
    // scrolled to its end after the lines arrived.
    EXPECT_EQ(log->indexAt(QPoint(2, log->viewport()->height() - 2)).row(), log->count() - 1);
    p.handle->endDialog(1);
}

// Every line of the log is laid out as wide as the widest: a long line that is not the
// last one can still be scrolled to its end.
TEST(BatchProgressWin, LogScrollsToTheEndOfItsLongestLine)
{
    Progress p;
    p.handle->show();
    const QString longLine = "/p/" + QString(300, 'a') + ".jpg - Finished";
    p.handle->updateLog(longLine);
    p.handle->updateLog("/p/b.jpg - Finished");
    QApplication::processEvents();
    QListWidget *log = p.win->log();
    ASSERT_EQ(log->item(1)->text(), "/p/b.jpg - Finished");
    const int textWidth = log->fontMetrics().horizontalAdvance(longLine);
    EXPECT_GT(textWidth, log->viewport()->width());
    // The scroll range plus the visible width must cover the long line's full width, even though
    // the short line is the last one added.
    EXPECT_GE(log->horizontalScrollBar()->maximum() + log->viewport()->width(), textWidth);
    p.handle->endDialog(1);
}

TEST(BatchProgressWin, AbortAsksAndOnlyYesSetsTheFlagAndEndsTheWindow)
{
    gbtest::ScriptedUi ui;
    Progress p;
    p.handle->show();
    // glAbortBatch is a global shared by every test, so it is cleared before the clicks and again
    // at the end.
    gb::glAbortBatch = false;

    // ScriptedUi answers the confirmation box from this queue and records it; answering No must
    // leave the flag false and the window open.
    ui.boxAnswers = {gb::UiSeam::ResultNo};
    p.win->theButton()->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Warning!");
    EXPECT_EQ(ui.boxes[0].text, "Abort procedure ?");
    EXPECT_FALSE(gb::glAbortBatch);
    EXPECT_TRUE(p.win->isVisible());

    ui.boxAnswers = {gb::UiSeam::ResultYes};
    p.win->theButton()->click();
    EXPECT_TRUE(gb::glAbortBatch);
    // The window's deletion is deferred, so pending deferred deletes are flushed before checking
    // that the QPointer went null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.win.isNull());
    // The run's handle outlives the window.
    p.handle->updateLog("after");
    p.handle->setPosition(3);
    // With the window gone the handle still takes calls, but position reads 0 instead of the 3
    // just set.
    EXPECT_EQ(p.handle->position(), 0);
    p.handle->endDialog(1);
    gb::glAbortBatch = false;
}

TEST(BatchProgressWin, IdleButtonClosesWithoutAQuestion)
{
    gbtest::ScriptedUi ui;
    Progress p;
    p.handle->show();
    p.handle->setCurrentAction("Idle");
    p.handle->setFile("");
    p.handle->setButtonCaption("Close");
    // In idle mode the button closes the window without asking and leaves the abort flag
    // untouched.
    p.handle->setIdle(true);
    EXPECT_EQ(p.win->theButton()->text(), "Close");
    p.win->theButton()->click();
    EXPECT_TRUE(ui.boxes.empty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.win.isNull());
    EXPECT_FALSE(gb::glAbortBatch);
}

TEST(BatchProgressWin, PreviewIsKeptUntilReplacedAndReleasedOnClose)
{
    Progress p;
    p.handle->show();
    // The box size is available before any preview has been given.
    const QSize box = p.handle->previewBox();
    EXPECT_GT(box.width(), 10);
    EXPECT_GT(box.height(), 10);
    p.handle->showPreview(gb::RgbImage::filled(10, 8, 255, 0, 0));
    EXPECT_EQ(p.win->previewImage().width(), 10);
    const QImage shot = p.win->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // An empty image clears the kept preview instead of being shown as one.
    p.handle->showPreview(gb::RgbImage());
    EXPECT_TRUE(p.win->previewImage().isNull());
    p.handle->showPreview(gb::RgbImage::filled(4, 4, 0, 0, 255));
    p.handle->endDialog(1);
    // Ended windows let their preview go at once, before they are deleted.
    if (p.win) {
        EXPECT_TRUE(p.win->previewImage().isNull());
    }
}

TEST(BatchProgressWin, ProgressPositionReadsBackWhatTheRunSet)
{
    Progress p;
    p.handle->setRange(1, 10);
    p.handle->setPosition(0);
    // 0 lies below the range 1 to 10, which a QProgressBar leaves unchanged, yet position returns
    // 0, so the handle reports the value the run set.
    EXPECT_EQ(p.handle->position(), 0);
    p.handle->setPosition(p.handle->position() + 1);
    EXPECT_EQ(p.handle->position(), 1);
    // Once the position is within range, the bar shows the same value the handle reports.
    EXPECT_EQ(p.win->pb()->value(), 1);
    p.handle->endDialog(1);
}
