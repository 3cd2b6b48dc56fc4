/*
 * Drives the File Properties dialog on saved pictures and reads back what its two pages show.
 * setFileName starts the fill; the general page can be read at once, while the image page fills
 * later, so each test serves events or waits on the page's filled signal before reading it.
 * fileDecodesEnded, read before and after, counts the decodes a dialog caused. A cancel probe
 * holds or counts the decode's cancellation checks, to show that destroying the dialog stops the
 * decode.
 */
#include "explorer/filepropertieswin.h"
#include "explorer/generalpropertieswin.h"
#include "explorer/imagepropertieswin.h"

#include "common/orderedwork.h"
#include "image/imagefile.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/previewfit.h"
#include "image/previewft.h"
#include "platform/imagelib/operations/countcolors.h"
#include "platform/imagelib/memory/workcancel.h"
#include "support/eventgap.h"
#include "support/heldcall.h"
#include "support/photolike.h"
#include "explorerfixture.h"
#include "support/testutil.h"
#include "support/waitsignshown.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QTabWidget>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace gb;

namespace {

// Serves events until the image page is filled.
void awaitFilled(const FilePropertiesWin &dialog)
{
    // WaitForMoreEvents sleeps until an event comes instead of spinning; if the page never fills,
    // this loop never returns.
    while (!dialog.imagePage()->isFilled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

TEST(FilePropertiesWin, BothPagesAreFilled)
{
    const QString dir = gbtest::makeTempDir("propwin") + "/";
    ASSERT_TRUE(saveRgb2File(RgbImage::filled(640, 480, 90, 90, 200), dir + "photo.jpg", 3, 85, false, 0, 0));
    ASSERT_TRUE(saveRgb2File(RgbImage::filled(100, 100, 0, 0, 0), dir + "dot.gif", 2, 0, false, 0, 256));

    FilePropertiesWin dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "File Properties");
    EXPECT_EQ(dialog.tabs()->tabText(0), "General Properties");
    EXPECT_EQ(dialog.tabs()->tabText(1), "Image Properties");
    dialog.setFileName(dir + "photo.jpg");
    awaitFilled(dialog);
    const QStringList general = dialog.generalPage()->values();
    // The folder comes first with its trailing slash, then the bare name, then the size in bytes.
    EXPECT_EQ(general.mid(0, 2), QStringList({dir, "photo.jpg"}));
    EXPECT_EQ(general[2], QString::number(QFileInfo(dir + "photo.jpg").size()));
    EXPECT_FALSE(general[5].isEmpty());
    // All four attribute boxes are disabled, so the page shows the attributes but takes no change
    // to them.
    for (QCheckBox *box : {dialog.generalPage()->readOnlyBox(), dialog.generalPage()->archiveBox(),
                           dialog.generalPage()->hiddenBox(), dialog.generalPage()->systemBox()})
        EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(dialog.generalPage()->archiveBox()->isChecked());
    const QStringList image = dialog.imagePage()->values();
    EXPECT_EQ(image[0], "640");
    EXPECT_EQ(image[1], "480");
    EXPECT_EQ(image[3], "24");
    // 640 × 480 × 3 bytes is 921600, and 921600 over 1024 is 900; the same rule gives 17578 for
    // the 3000 × 2000 picture below.
    EXPECT_EQ(image[4], "900 kb");
    ASSERT_NE(dialog.imagePage()->preview()->image(), nullptr);
    EXPECT_LE(dialog.imagePage()->preview()->image()->width(), dialog.imagePage()->preview()->width());

    FilePropertiesWin gif(nullptr);
    gif.setFileName(dir + "dot.gif");
    awaitFilled(gif);
    EXPECT_EQ(gif.imagePage()->values(), QStringList({"100", "100", "1", "1", "10 kb"}));
    // Filling the image page does not switch tabs; the general tab stays current.
    EXPECT_EQ(gif.tabs()->currentIndex(), 0);
}

// The image page reads its file apart from the window and decodes the picture once for both
// its colours and its preview, the preview being the one the preview routine makes; the
// dialog shows a wait cursor until the page is filled, and its window answers meanwhile.
TEST(FilePropertiesWin, ALargePictureIsDecodedOnceApartFromTheWindow)
{
    const QString dir = gbtest::makeTempDir("propslarge") + "/";
    const RgbImage picture = gbtest::photoLike(3000, 2000);
    ASSERT_TRUE(saveRgb2File(picture, dir + "large.png", ImageTypePng, 0, false, 0, 0));
    // Read before the dialog exists, so the difference at the end counts only this dialog's
    // decodes.
    const size_t before = fileDecodesEnded();
    FilePropertiesWin dialog(nullptr);
    bool waitShown = false;
    const gbbench::WindowRun run = gbbench::timeWindowRun([&](const auto &finished) {
        // Connected before setFileName so the filled signal is not lost; if the page is already
        // filled once setFileName returns, finished is called directly as well.
        QObject::connect(dialog.imagePage(), &ImagePropertiesWin::filled, finished);
        dialog.setFileName(dir + "large.png");
        // Sampled right after setFileName, while the page is still reading on a worker thread, so
        // it shows whether the wait cursor went up.
        waitShown = gbtest::waitSignShown();
        if (dialog.imagePage()->isFilled())
            finished();
    });
    // One decode served both the colour count and the preview; this is checked before
    // fittedFromFile reads the file again below.
    EXPECT_EQ(fileDecodesEnded() - before, 1u);
    EXPECT_EQ(dialog.imagePage()->values(),
              QStringList({"3000", "2000", QString::number(isCountRgbColors(picture)), "24", "17578 kb"}));
    EXPECT_FALSE(gbtest::waitSignShown());
    const RgbImage *shown = dialog.imagePage()->preview()->image();
    ASSERT_NE(shown, nullptr);
    const RgbImage routine = fittedFromFile(dir + "large.png", previewBox(dialog.imagePage()->preview()));
    ASSERT_EQ(QSize(shown->width(), shown->height()), QSize(routine.width(), routine.height()));
    for (int y = 0; y < routine.height(); ++y)
        ASSERT_EQ(memcmp(shown->row(y), routine.row(y), size_t(routine.width()) * 3), 0) << "row " << y;
    // Only with more than one worker thread does the read leave the window's thread, so only then
    // are the wait cursor and a short busy time required.
    if (workerThreads() > 1) {
        EXPECT_TRUE(waitShown);
        EXPECT_LT(run.busyMs, 100) << "the window's thread worked " << run.busyMs << " ms at once";
    }
}

// A dialog closed while its image page reads stops the decode under way at the ask it is at, and
// nothing comes back to fill the page that is gone.
TEST(FilePropertiesWin, ClosedWhileItReadsStopsTheDecode)
{
    if (workerThreads() <= 1)
        GTEST_SKIP() << "no worker threads";
    const QString file = gbtest::makeTempDir("propsclosed") + "/large.png";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(1600, 1200), file, ImageTypePng, 0, false, 0, 0));
    gbtest::HeldCall held;
    std::atomic<bool> closed{false};
    std::atomic<int> asksAfterClose{0};
    // Called at each cancellation check of the decode: before the close it holds the worker there,
    // and after the close it counts any further checks.
    const WorkCancelProbeEverywhere probe([&] {
        if (closed)
            ++asksAfterClose;
        else
            held();
    });
    const size_t before = fileDecodesEnded();
    bool filled = false;
    auto dialog = std::make_unique<FilePropertiesWin>(nullptr);
    QObject::connect(dialog->imagePage(), &ImagePropertiesWin::filled, [&] { filled = true; });
    dialog->setFileName(file);
    ASSERT_TRUE(held.awaitHeld());
    // Destroying the dialog while its worker is held inside a check is the close under test.
    dialog.reset();
    // Set before letGo so that the released worker and any later check count as after the close
    // instead of blocking in held again.
    closed = true;
    held.letGo();
    // Waits for the decode to end, cancelled or not, before checking that no result arrived.
    while (fileDecodesEnded() == before)
        std::this_thread::yield();
    // Delivers any queued fill signal, so filled still being false means none was sent.
    QCoreApplication::processEvents();
    // The ask held hears it: the decode asks no more.
    EXPECT_EQ(asksAfterClose.load(), 0);
    EXPECT_FALSE(filled);
}
