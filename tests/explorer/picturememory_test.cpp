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
#include "platform/imagelib/memory/memoryadmission.h"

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

// A main window whose MDI area of 800 x 600 pixels the viewer opens in, made once by each
// test: its own memory is not the picture's.
QWidget *gMainWindow = nullptr;

struct MainWindow
{
    QWidget window;
    MainWindow()
    {
        auto *area = new QMdiArea(&window);
        area->setGeometry(0, 0, 800, 600);
        window.resize(800, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        gMainWindow = &window;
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

// As the viewer counts it in an area of 800 x 600 pixels, on a screen that may be larger.
size_t viewerCount(const QString &path)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return ViewerWin::memoryCost(path, QSize(800, 600).expandedTo(screen->virtualSize())).resident;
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
