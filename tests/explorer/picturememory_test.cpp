// What the viewer, the full-screen view and the clipboard hold of a picture against the count
// each asks its memory for, and that none of them reads a picture the memory limits leave no
// room for.
#include "explorer/fullscreenshowwin.h"
#include "image/clipboard.h"
#include "image/imagesave.h"
#include "image/imageload.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "image/viewerwin.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include "support/heldpeak.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/sanitized.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

using namespace gb;

namespace {

struct Source
{
    const char *name;
    int type;
    bool progressive;
};

const Source kSources[] = {
    {"baseline JPEG", ImageTypeJpg, false},
    {"progressive JPEG", ImageTypeJpg, true},
    {"PNG", ImageTypePng, false},
};

QString written(const QString &name, const RgbImage &img, const Source &source)
{
    QByteArray bytes;
    EXPECT_TRUE(encodeRgb(img, QString(), source.type, 90, source.progressive, 256, bytes));
    const QString path = gbtest::makeTempDir("shown") + "/" + name;
    EXPECT_TRUE(gbtest::writeFile(path, bytes));
    return path;
}

// One way a picture is shown: what it counts for a file, the showing itself, which says
// whether the picture was had, and the decode it makes, alone, with its own count.
struct Shower
{
    const char *name;
    std::function<size_t(const QString &)> count;
    std::function<bool(const QString &)> show;
    std::function<RgbImage(const QString &)> decode;
    std::function<size_t(const QString &)> decodeCount;
};

// A main window whose MDI area (800 x 600 pixels unless told) the viewer opens in, made once
// by each test: its own memory is not the picture's.
QWidget *gMainWindow = nullptr;
QSize gArea;

struct MainWindow
{
    QWidget window;
    explicit MainWindow(QSize size = QSize(800, 600))
    {
        auto *area = new QMdiArea(&window);
        area->setGeometry(QRect(QPoint(0, 0), size));
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        gMainWindow = &window;
        gArea = size;
    }
    ~MainWindow() { gMainWindow = nullptr; }
};

// The viewer painted at 100% with the view at its far corner and at each smaller step, as a
// user zooms and scrolls.
bool inViewer(const QString &path)
{
    QPointer<ViewerWin> v = new ViewerWin(gMainWindow, path);
    if (!v)
        return false;
    const bool ready = v->ready();
    while (ready && v->step() > 1)
        v->zoomIn();
    for (int step = 1; ready && step <= 10; ++step) {
        v->repaint();
        for (QScrollBar *bar : {v->horizontalBar(), v->verticalBar()})
            if (bar)
                bar->setValue(bar->maximum());
        v->repaint();
        // What is painted is what the viewer holds beside the picture.
        if (step > 1 && v->renderedPart().isEmpty())
            ADD_FAILURE() << "step " << step << " was not painted";
        v->zoomOut();
    }
    if (v)
        delete v->subWindow();
    return ready;
}

// The room the viewer offers a picture in the main window's area, on a screen that may be
// larger.
QSize viewerRoom()
{
    return gArea.expandedTo(QGuiApplication::primaryScreen()->virtualSize());
}

// As the viewer counts it in the main window's area.
size_t viewerCount(const QString &path)
{
    return ViewerWin::memoryCost(path, viewerRoom()).resident;
}

bool inFullScreen(const QString &path)
{
    FullScreenShowWin window(nullptr, path);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.repaint();
    return window.ready();
}

size_t fullScreenCount(const QString &path)
{
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    return FullScreenShowWin::pictureCost(path, area.width(), area.height()).resident;
}

bool onClipboard(const QString &path)
{
    QClipboard *board = QGuiApplication::clipboard();
    board->clear();
    const bool copied = copyRgb2Clipboard(path);
    const bool held = board->mimeData() && board->mimeData()->hasFormat("image/png");
    if (copied != held)
        ADD_FAILURE() << "the clipboard holds " << (held ? "a picture" : "nothing");
    board->clear();
    return copied;
}

// The copy's decode and, beside its picture, the PNG it is packed into.
size_t clipboardCount(const QString &path)
{
    return clipboardCopyCost(path).resident;
}

RgbImage whole(const QString &path)
{
    int w = 0, h = 0;
    QString error;
    return createRgbFromFile(path, w, h, error);
}

size_t wholeCount(const QString &path)
{
    return fittedPictureCost(path, 0, 0).resident;
}

RgbImage screenSized(const QString &path)
{
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    int w = 0, h = 0;
    QString error;
    return createScreenRgbFromFile(path, area.width(), area.height(), w, h, error);
}

size_t screenSizedCount(const QString &path)
{
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    return fittedPictureCost(path, area.width(), area.height()).resident;
}

const Shower kShowers[] = {
    {"viewer", viewerCount, inViewer, whole, wholeCount},
    {"full screen", fullScreenCount, inFullScreen, screenSized, screenSizedCount},
    {"clipboard", clipboardCount, onClipboard, whole, wholeCount},
};

// What work holds at its most past what the process held before: the resident peak, or the
// large blocks held at once where pages the heap kept from before serve part of it. 0 in a
// sanitizer's build, where shadow memory is resident beside it.
size_t heldBy(const std::function<void()> &work)
{
    const auto [resident, large] = gbtest::heldPeakOf(work);
    return gbtest::kSanitized || resident == 0 ? 0 : std::max(resident, large);
}

constexpr int kW = 2400, kH = 1800;

} // namespace

// Each way of showing a picture is measured as the batch items are (ItemCost): what the
// process holds at its most while the picture is shown stays within the count it asked its
// memory for, a fifth allowed. And beside its decode it holds no more than it counts beside
// it (a rendered part, the picture on screen; the clipboard's PNG), a fifth of the
// picture allowed: a bitmap or a copy of the whole picture would be that much again.
TEST(PictureMemory, WhatIsShownHoldsNoMoreThanItsCount)
{
    // Made on the window's thread, where the count is asked.
    const gbtest::WorkerThreadsSetting threads(1);
    gbtest::ScriptedUi ui;
    const MainWindow main;
    const RgbImage picture = gbtest::photoLike(kW, kH), small = gbtest::photoLike(160, 120);
    const size_t slack = pictureFootprint(kW, kH) / 5;
    for (const Source &source : kSources) {
        const QString file = written("photo", picture, source), warm = written("warm", small, source);
        for (const Shower &shower : kShowers) {
            const std::string what = std::string(shower.name) + ", " + source.name;
            // The window's own first objects (fonts, styles): the same on a small picture first.
            ASSERT_TRUE(shower.show(warm)) << what;
            const size_t count = shower.count(file), beside = count - shower.decodeCount(file);
            const size_t decoded = heldBy([&] { EXPECT_FALSE(shower.decode(file).isNull()) << what; });
            bool shown = false;
            const size_t held = heldBy([&] { shown = shower.show(file); });
            ASSERT_TRUE(shown) << what;
            if (held == 0)
                continue;
            EXPECT_LE(held, count + count / 5) << what << ": " << held / 1024 << " KB held, " << count / 1024
                                               << " KB counted";
            EXPECT_LE(held, decoded + beside + slack)
                << what << ": " << held / 1024 << " KB held, " << decoded / 1024 << " KB by its decode alone, "
                << beside / 1024 << " KB counted beside it";
        }
    }
    EXPECT_TRUE(ui.boxTexts().isEmpty()) << ui.boxTexts().join('|').toStdString();
}

// At the edge of the limit: with room for its count a picture is shown; with a little less it
// is not read at all (nothing of its size is ever held), and the viewer says it is too large.
TEST(PictureMemory, APictureTheLimitsLeaveNoRoomForIsNotRead)
{
    const gbtest::WorkerThreadsSetting threads(1);
    const MainWindow main;
    const QString file = written("photo.jpg", gbtest::photoLike(kW, kH), kSources[0]);
    for (const Shower &shower : kShowers) {
        const size_t count = shower.count(file);
        for (const bool fits : {true, false}) {
            const std::string what = std::string(shower.name) + (fits ? ", room for its count" : ", room short of it");
            gbtest::ScriptedUi ui;
            const size_t margin = count / 8;
            // The window the picture opens in takes a few megabytes of its own (its layout, the
            // surface it is drawn on), which no picture's count holds; a sanitizer also keeps
            // the blocks freed before resident a while, which the hard limit sees as held.
            const size_t window = size_t(gbtest::kSanitized ? 96 : 4) << 20;
            const gbtest::MemoryLimitFor limit((size_t(16) << 20) + (fits ? count + margin + window : count - margin));
            const size_t room = MemoryAdmission::instance().roomAlone();
            ASSERT_EQ(room >= count, fits) << what << ": room " << room << ", count " << count;
            const size_t largeBefore = largeBytesHeld();
            takeLargeBytesPeak();
            EXPECT_EQ(shower.show(file), fits) << what;
            const size_t large = takeLargeBytesPeak() - largeBefore;
            if (fits) {
                EXPECT_TRUE(ui.boxTexts().isEmpty()) << what;
                EXPECT_GT(large, 0u) << what;
                continue;
            }
            // Not even the file's bytes.
            EXPECT_EQ(large, 0u) << what;
            if (std::string(shower.name) == "viewer")
                EXPECT_EQ(ui.boxTexts(), QStringList{"[" + file + "] Out of memory"});
            else
                EXPECT_TRUE(ui.boxTexts().isEmpty()) << what;
        }
    }
}

// Beside the picture the viewer counts the part of a smaller step it may render: no larger
// than its 90% step, nor than twice the room each way. A 640 x 480 photo in a window of
// 1920 x 1040 is counted near its own size (twice the room was 24 MB), a large picture as
// before.
TEST(PictureMemory, TheViewerCountsNoLargerAPartThanThePictureCanGive)
{
    const struct
    {
        int w, h;
        QSize room, part;
    } cases[] = {
        {640, 480, {1920, 1040}, {576, 432}},
        {640, 480, {3840, 2120}, {576, 432}},
        {2400, 1800, {800, 600}, {1600, 1200}},
        {4000, 300, {1920, 1040}, {3600, 270}},
        {1001, 999, {450, 500}, {900, 899}},
    };
    for (const auto &c : cases) {
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + " in "
                                 + std::to_string(c.room.width()) + " x " + std::to_string(c.room.height());
        const QString file = written("photo.png", RgbImage::filled(c.w, c.h, 90, 120, 150), kSources[2]);
        const MemoryCost picture = fittedPictureCost(file, 0, 0), count = ViewerWin::memoryCost(file, c.room);
        const size_t part = pictureFootprint(c.part.width(), c.part.height());
        ASSERT_GT(picture.resident, 0u) << what;
        EXPECT_EQ(count.resident, picture.resident + part) << what;
        EXPECT_EQ(count.bytes, picture.bytes + part) << what;
        EXPECT_TRUE(count.counted.sameFile(picture.counted)) << what;
    }
}

// A small photo in a large window opens under a limit that leaves a little more than the
// picture, where its count of before (24 MB) was refused; what the viewer holds of it at its
// most stays within its count and the window's own few megabytes.
TEST(PictureMemory, ASmallPhotoInALargeWindowOpensUnderALimitJustAboveIt)
{
    const gbtest::WorkerThreadsSetting threads(1);
    gbtest::ScriptedUi ui;
    const MainWindow main(QSize(1920, 1040));
    const QString file = written("small.png", gbtest::photoLike(640, 480), kSources[2]);
    // The window's own first objects at this size (fonts, styles, what its paints keep): the
    // same on another photo of the size first.
    ASSERT_TRUE(inViewer(written("warm.png", gbtest::photoLike(640, 480), kSources[2])));
    const size_t picture = wholeCount(file), count = viewerCount(file);
    const QSize room = viewerRoom();
    EXPECT_LT(count, 2 * picture);
    const size_t window = size_t(gbtest::kSanitized ? 96 : 4) << 20;
    const gbtest::MemoryLimitFor limit((size_t(16) << 20) + 2 * picture + window);
    const size_t roomAlone = MemoryAdmission::instance().roomAlone();
    ASSERT_GE(roomAlone, count);
    // The part counted as twice the room each way would not have fitted.
    if (!gbtest::kSanitized) {
        ASSERT_LT(roomAlone, picture + pictureFootprint(2 * room.width(), 2 * room.height()));
    }
    // Shown twice, the less held of the two stands: what the process's other threads take on a
    // busy machine in the moment of one showing (a window-sized buffer of 8 MB, once in CI) is
    // not the viewer's, and a viewer that holds too much holds it each time.
    size_t held = SIZE_MAX;
    for (int time = 0; time < 2; ++time) {
        bool shown = false;
        held = std::min(held, heldBy([&] { shown = inViewer(file); }));
        EXPECT_TRUE(shown);
    }
    EXPECT_TRUE(ui.boxTexts().isEmpty()) << ui.boxTexts().join('|').toStdString();
    // The window's own objects beside the picture (a paint's buffers) are the few megabytes
    // the limit leaves it, as on any photo.
    if (held != 0) {
        EXPECT_LE(held, count + window) << held / 1024 << " KB held, " << count / 1024 << " KB counted";
    }
}
