// Copy Image to Clipboard: what another program's paste gets, that the copy is made off the
// window's thread and one at a time, and what it does under a memory limit.
#include "image/clipboard.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/eventgap.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/workers.h"
#include "support/waitsignshown.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace gb;

namespace {

const QString kPng = QStringLiteral("image/png");

QString written(const QString &path, const RgbImage &img, int type)
{
    EXPECT_TRUE(saveRgb2File(img, path, type, 90, false, 0, 0)) << path.toStdString();
    return path;
}

RgbImage decoded(const QString &path)
{
    int w = 0, h = 0;
    QString error;
    return createRgbFromFile(path, w, h, error);
}

// What another program's paste gets now: the clipboard's PNG, as the platform hands it on.
QByteArray pasted()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(kPng) : QByteArray();
}

// Whether png decodes, by a reader of the other program's kind (Qt's), to the picture itself.
::testing::AssertionResult pastesAs(const QByteArray &png, const RgbImage &picture)
{
    // Read pixel by pixel, as decoded: a conversion of the whole image would run on Qt's own
    // threads, which the thread checker cannot follow.
    const QImage image = QImage::fromData(png, "PNG");
    if (image.width() != picture.width() || image.height() != picture.height())
        return ::testing::AssertionFailure() << "pasted " << image.width() << " x " << image.height() << ", copied "
                                             << picture.width() << " x " << picture.height();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const uint8_t *p = picture.pixel(x, y);
            if (image.pixel(x, y) != qRgb(p[0], p[1], p[2]))
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " differs";
        }
    return ::testing::AssertionSuccess();
}

// Ends the test's copies and the wait they showed.
bool copiesEnded()
{
    return gbtest::serveUntil([] { return !clipboardCopyUnderWay(); });
}

} // namespace

// A paste gets the picture of the file copied, whatever its format, as PNG and nothing
// else; a file that cannot be read leaves the clipboard as it was.
TEST(Clipboard, APasteGetsTheCopiedPictureAndAFailedCopyKeepsTheClipboard)
{
    const QString dir = gbtest::makeTempDir("clipboard") + "/";
    const RgbImage picture = gbtest::photoLike(300, 200);
    const struct
    {
        QString file;
        bool copied;
    } cases[] = {
        {written(dir + "photo.png", picture, ImageTypePng), true},
        {written(dir + "photo.jpg", picture, ImageTypeJpg), true},
        {written(dir + "photo.bmp", picture, ImageTypeBmp), true},
        {dir + "missing.png", false},
        {[&] {
             EXPECT_TRUE(gbtest::writeFile(dir + "broken.png", QByteArray("\x89PNG\r\n\x1a\nbroken", 14)));
             return dir + "broken.png";
         }(),
         false},
    };
    QClipboard *board = QGuiApplication::clipboard();
    for (const auto &c : cases) {
        const std::string what = c.file.toStdString();
        board->setText("before");
        EXPECT_EQ(copyRgb2Clipboard(c.file), c.copied) << what;
        if (!c.copied) {
            EXPECT_EQ(board->text(), "before") << what;
            continue;
        }
        EXPECT_EQ(board->mimeData()->formats(), QStringList{kPng}) << what;
        EXPECT_TRUE(pastesAs(pasted(), decoded(c.file))) << what;
    }
}

// The copy is decoded and encoded on a worker: the window's thread works no more than a
// moment at a time from the click until the paste is served, and the paste finds its bytes
// made (asking for them is all the window does). The wait cursor shows until the copy ends.
TEST(Clipboard, ACopyAndItsPasteLeaveTheWindowAnswering)
{
    const gbtest::WorkerThreadsSetting threads(4);
    gbtest::ScriptedUi ui;
    QWidget owner;
    const RgbImage picture = gbtest::photoLike(2400, 1800);
    const QString file = written(gbtest::makeTempDir("clipboard") + "/large.png", picture, ImageTypePng);
    QByteArray png;
    bool waitShown = false;
    QTimer poll;
    poll.setInterval(5);
    const gbbench::WindowRun run = gbbench::timeWindowRun([&](const auto &finished) {
        copyImageToClipboard(&owner, file);
        waitShown = gbtest::waitSignShown();
        QObject::connect(&poll, &QTimer::timeout, [&, finished] {
            if (clipboardCopyUnderWay())
                return;
            poll.stop();
            png = pasted();
            finished();
        });
        poll.start();
    });
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(gbtest::waitSignShown());
    EXPECT_LT(run.busyMs, 100.0) << "the window's thread worked " << run.busyMs << " ms at a stretch";
    EXPECT_TRUE(pastesAs(png, picture));
    EXPECT_TRUE(ui.boxTexts().isEmpty()) << ui.boxTexts().join('|').toStdString();
}

// A click while a copy is under way starts no second copy: it calls the first off and is
// copied once the first has ended, and a third click replaces the second's file. The wait
// cursor stays until the last has ended.
TEST(Clipboard, TheLaterClickWinsAndNoTwoCopiesRunAtOnce)
{
    const gbtest::WorkerThreadsSetting threads(4);
    gbtest::ScriptedUi ui;
    QWidget owner;
    const QString dir = gbtest::makeTempDir("clipboard") + "/";
    const RgbImage a = gbtest::photoLike(320, 240), b = gbtest::photoLike(200, 100), c = gbtest::photoLike(64, 48);
    const QString fileA = written(dir + "a.png", a, ImageTypePng), fileB = written(dir + "b.png", b, ImageTypePng),
                  fileC = written(dir + "c.png", c, ImageTypePng);

    // The first copy is held at its decode's first ask for a call-off until let go.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, letGo = false;
    gbtest::TenSecondGuard guard([&] {
        std::lock_guard<std::mutex> lock(mutex);
        letGo = true;
        changed.notify_all();
    });
    {
        const WorkCancelProbeEverywhere probe([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (held)
                return;
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return letGo; });
        });
        copyImageToClipboard(&owner, fileA);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        const size_t posted = workerTasksPosted();
        copyImageToClipboard(&owner, fileB);
        copyImageToClipboard(&owner, fileC);
        EXPECT_EQ(workerTasksPosted(), posted) << "a second copy started beside the first";
        EXPECT_TRUE(clipboardCopyUnderWay());
        EXPECT_TRUE(gbtest::waitSignShown());
        {
            std::lock_guard<std::mutex> lock(mutex);
            letGo = true;
            changed.notify_all();
        }
        ASSERT_TRUE(copiesEnded());
    }
    EXPECT_TRUE(guard.over());
    EXPECT_FALSE(gbtest::waitSignShown());
    EXPECT_TRUE(pastesAs(pasted(), c));
    EXPECT_TRUE(ui.boxTexts().isEmpty()) << ui.boxTexts().join('|').toStdString();
}

// The copy is counted with its encoding: under each kind of limit, and under several at
// once, a limit with room for the decode and the encoding lets it be made; one with room for
// the decode but not the encoding refuses it before anything is read, says so in the
// program's form for a failed file, and leaves the clipboard as it was.
TEST(Clipboard, ACopyTheLimitsLeaveNoRoomForItsEncodingIsRefused)
{
    const gbtest::WorkerThreadsSetting threads(4);
    const QString file =
        written(gbtest::makeTempDir("clipboard") + "/photo.jpg", gbtest::photoLike(2400, 1800), ImageTypeJpg);
    const MemoryCost count = clipboardCopyCost(file), decode = fittedPictureCost(file, 0, 0);
    ASSERT_GT(count.resident, decode.resident + (size_t(1) << 20)) << "the encoding is not counted";
    constexpr size_t kMargin = size_t(16) << 20;
    QClipboard *board = QGuiApplication::clipboard();
    using Kind = MemoryLimitKind;
    const struct
    {
        const char *name;
        std::vector<Kind> kinds;
    } limits[] = {
        {"control group", {Kind::Resident}},
        {"data", {Kind::Data}},
        {"control group and data", {Kind::Resident, Kind::Data}},
    };
    for (const bool fits : {true, false}) {
        for (const auto &limit : limits) {
            const std::string what = std::string(limit.name) + (fits ? ", room for it" : ", room for its decode only");
            gbtest::ScriptedUi ui;
            QWidget owner;
            // The copy before goes first: the limit leaves its room beside what the program
            // holds without it.
            board->setText("before");
            // Room a little past the decode with its encoding; or between the two.
            MemoryLimits set;
            for (const Kind kind : limit.kinds)
                set.of(kind) = programMemory(kind) + kMargin
                    + (fits ? count.under(kind) + count.under(kind) / 8 : (decode.under(kind) + count.under(kind)) / 2);
            const size_t largeBefore = largeAllocationCount();
            {
                const gbtest::MemoryLimitFor forced(set);
                copyImageToClipboard(&owner, file);
                ASSERT_TRUE(copiesEnded()) << what;
            }
            if (fits) {
                EXPECT_TRUE(board->mimeData()->hasFormat(kPng)) << what;
                EXPECT_TRUE(ui.boxTexts().isEmpty()) << what << ": " << ui.boxTexts().join('|').toStdString();
                continue;
            }
            EXPECT_EQ(largeAllocationCount(), largeBefore) << what << ": read though refused";
            EXPECT_EQ(board->text(), "before") << what;
            EXPECT_EQ(ui.boxTexts(), QStringList{"[" + file + "] Out of memory"}) << what;
        }
    }
}
