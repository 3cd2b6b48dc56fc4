#include "image/viewerwin.h"

#include "image/imagetypes.h"
#include "image/testimages.h"
#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/operations/decimate.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "support/changedatcount.h"
#include "support/eventgap.h"
#include "support/sanitized.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/vieweropen.h"
#include "support/workers.h"
#include "support/waitsignshown.h"

#include <QApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace gb;

namespace {

// A main window whose MDI area offers exactly w x h pixels.
struct Shell {
    QWidget window;
    QMdiArea *area;
    Shell(int w, int h)
    {
        area = new QMdiArea(&window);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setGeometry(0, 0, w, h);
        window.resize(w, h);
        window.show();
    }
    int frame() const { return area->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth); }
    int caption() const { return area->style()->pixelMetric(QStyle::PM_TitleBarHeight); }
};

// The text a frame's title bar shows: the frame measures the label part of its title bar
// inside a border of 4 pixels and cuts at the right what does not fit; the style (Fusion)
// cuts it again to 14 pixels less, in bold, as it draws it.
QString titleBarText(const QMdiSubWindow *sub)
{
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = sub->windowState();
    option.subControls = QStyle::SC_All;
    const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub);
    option.rect = QRect(4, 4, sub->width() - 8, height - 4);
    const int room = sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, sub).width();
    const QFont plain = QApplication::font("QMdiSubWindowTitleBar");
    QFont bold = plain;
    bold.setBold(true);
    const QString framed = QFontMetrics(plain).elidedText(sub->windowTitle(), Qt::ElideRight, room);
    return QFontMetrics(bold).elidedText(framed, Qt::ElideRight, room - 14);
}

QString image(int w, int h)
{
    const QString path = gbtest::makeTempDir("viewer") + QString("/photo%1x%2.png").arg(w).arg(h);
    EXPECT_TRUE(gbtest::writeImage(path, w, h));
    return path;
}

} // namespace

TEST(ViewerWin, ZoomStepTable)
{
    const struct { double factor; int step; } cases[] = {
        {0.05, 10}, {0.19, 10}, {0.2, 9}, {0.35, 8}, {0.49, 7}, {0.5, 6}, {0.59, 6}, {0.9, 2}, {0.99, 2}, {1.0, 1}, {3.0, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewerWin::findZoomStep(c.factor), c.step) << c.factor;
    EXPECT_EQ(ViewerWin::zoomCaption(6), "50%");
    EXPECT_EQ(ViewerWin::zoomCaption(1), "100%");
}

TEST(ViewerWin, SmallImageOpensAtFullSizeWithoutBars)
{
    Shell shell(800, 600);
    const QString path = image(200, 100);
    QPointer<ViewerWin> v = gbtest::openedViewer(&shell.window, path);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->getOwnerClientSize(), QSize(800, 600));
    EXPECT_TRUE(v->ready());
    EXPECT_EQ(v->step(), 1);
    EXPECT_EQ(v->windowTitle(), path + " 100% (200 x 100)");
    EXPECT_EQ(v->horizontalBar(), nullptr);
    EXPECT_EQ(v->verticalBar(), nullptr);
    EXPECT_EQ(v->windowSize(), QSize(200 + 2 * shell.frame(), 100 + shell.caption() + 2 * shell.frame()));
    EXPECT_EQ(shell.area->subWindowList().size(), 1);
    // 100% is painted from the picture itself.
    v->grab();
    EXPECT_TRUE(v->renderedPart().isEmpty());

    // A left click at 100% does nothing; right clicks go down to 10% and stop there.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(v->step(), 1);
    for (int i = 0; i < 12; ++i)
        v->zoomOut();
    EXPECT_EQ(v->step(), 10);
    EXPECT_EQ(v->windowTitle(), path + " 10% (200 x 100)");
    EXPECT_EQ(v->viewWidth(), 20);
    // A window too narrow for its caption's step and size is widened to show them.
    EXPECT_GT(v->windowSize().width(), 40);
    EXPECT_EQ(v->subWindow()->width(), v->windowSize().width());
    EXPECT_TRUE(titleBarText(v->subWindow()).endsWith(" 10% (200 x 100)")) << titleBarText(v->subWindow()).toStdString();
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(v->step(), 9);
    // A step smaller than the view is rendered whole.
    v->grab();
    EXPECT_EQ(v->renderedPart(), QRect(QPoint(0, 0), v->zoomedSize(9)));
}

// At every step, scrolled to any corner, the viewer shows the very pixels of the whole picture
// averaged down to that step, while it renders no more than twice its view each way.
TEST(ViewerWin, EachStepShowsThePixelsOfTheWholeStep)
{
    Shell shell(420, 330);
    const QString path = gbtest::makeTempDir("viewer") + "/photo.png";
    const RgbImage picture = gbtest::photoLike(1500, 1100);
    ASSERT_TRUE(saveRgb2File(picture, path, ImageTypePng, 90, false, 0, 0));
    QPointer<ViewerWin> v = gbtest::openedViewer(&shell.window, path);
    ASSERT_TRUE(v && v->ready());
    while (v->step() > 1)
        v->zoomIn();
    for (int step = 1; step <= 10; ++step, v->zoomOut()) {
        const QSize z = v->zoomedSize(step);
        RgbImage whole = RgbImage::create(z.width(), z.height());
        ASSERT_TRUE(isDecimateRgb(picture, whole));
        const QPoint corners[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}};
        for (const QPoint &corner : corners) {
            QScrollBar *across = v->horizontalBar(), *down = v->verticalBar();
            if (across)
                across->setValue(corner.x() ? across->maximum() : across->minimum());
            if (down)
                down->setValue(corner.y() ? down->maximum() : down->minimum());
            const QImage shown = v->grab(QRect(0, 0, v->viewWidth(), v->viewHeight())).toImage();
            const QRect part = v->renderedPart();
            EXPECT_LE(part.width(), 2 * v->viewWidth());
            EXPECT_LE(part.height(), 2 * v->viewHeight());
            int wrong = 0;
            for (int y = 0; y < v->viewHeight(); y += 7)
                for (int x = 0; x < v->viewWidth(); x += 5) {
                    const uint8_t *p = whole.pixel(v->offsetX() - 1 + x, v->offsetY() - 1 + y);
                    wrong += shown.pixel(x, y) != qRgb(p[0], p[1], p[2]);
                }
            EXPECT_EQ(wrong, 0) << "step " << step << " at " << v->offsetX() << "," << v->offsetY();
        }
    }
    delete v->subWindow();
}

// A narrow picture in a deep folder: the frame shows the step and the size whole, with the
// path shortened in its folders; the viewer's caption keeps the whole text.
TEST(ViewerWin, ANarrowPictureKeepsTheStepAndSizeOfItsCaptionInSight)
{
    Shell shell(1000, 700);
    const QString dir = gbtest::makeTempDir("viewer") + "/a folder with a rather long name/and another one below it";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/narrow.png";
    ASSERT_TRUE(gbtest::writeImage(path, 300, 600));
    QPointer<ViewerWin> v = gbtest::openedViewer(&shell.window, path);
    ASSERT_TRUE(v && v->ready());
    EXPECT_EQ(v->step(), 1);
    EXPECT_EQ(v->viewWidth(), 300);
    EXPECT_EQ(v->windowTitle(), path + " 100% (300 x 600)");
    const QString shown = titleBarText(v->subWindow());
    EXPECT_TRUE(shown.endsWith("/narrow.png 100% (300 x 600)")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(path.left(2))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();

    // Smaller steps narrow the picture, never the caption's step and size.
    for (int step = 2; step <= 10; ++step) {
        v->zoomOut();
        const QString tail = " " + ViewerWin::zoomCaption(step) + " (300 x 600)";
        EXPECT_EQ(v->windowTitle(), path + tail);
        EXPECT_TRUE(titleBarText(v->subWindow()).endsWith(tail)) << titleBarText(v->subWindow()).toStdString();
    }
    EXPECT_EQ(v->viewWidth(), 30);
}

TEST(ViewerWin, FirstStepFromTheSmallerQuotient)
{
    const QString path = image(1600, 1200);
    {
        // Exactly half the width fits: "50%".
        Shell probe(10, 10);
        Shell shell(800 + 2 * probe.frame(), 1200 + probe.caption() + 2 * probe.frame());
        QPointer<ViewerWin> v = gbtest::openedViewer(&shell.window, path);
        EXPECT_EQ(v->step(), 6);
        EXPECT_EQ(v->windowTitle(), path + " 50% (1600 x 1200)");
        // The layout keeps 5 more pixels of margin, so the image that just fits scrolls across.
        ASSERT_NE(v->horizontalBar(), nullptr);
        EXPECT_EQ(v->horizontalBar()->maximum(), 800 - v->viewWidth() + 1);
        delete v->subWindow();
    }
    {
        Shell probe(10, 10);
        Shell shell(799 + 2 * probe.frame(), 1200 + probe.caption() + 2 * probe.frame());
        QPointer<ViewerWin> v = gbtest::openedViewer(&shell.window, path);
        EXPECT_EQ(v->step(), 7);
        delete v->subWindow();
    }
}

TEST(ViewerWin, LargeImageScrollsAndStepChangesStartAtTheCorner)
{
    Shell shell(150, 150);
    const QString path = image(2000, 1800);
    QPointer<ViewerWin> v = gbtest::openedViewer(&shell.window, path);
    EXPECT_EQ(v->step(), 10);
    ASSERT_NE(v->horizontalBar(), nullptr);
    ASSERT_NE(v->verticalBar(), nullptr);
    // The last position of each bar shows the last column and row.
    EXPECT_EQ(v->horizontalBar()->maximum() + v->viewWidth() - 1, 200);
    EXPECT_EQ(v->verticalBar()->maximum() + v->viewHeight() - 1, 180);
    v->horizontalBar()->setValue(v->horizontalBar()->maximum());
    EXPECT_EQ(v->offsetX(), v->horizontalBar()->maximum());
    v->zoomIn();
    EXPECT_EQ(v->offsetX(), 1);
    EXPECT_EQ(v->horizontalBar()->value(), 1);
    EXPECT_EQ(v->zoomedSize(9), QSize(400, 360));
}

namespace {

// The second open of a source file (the decode's, after the count's) finds it cut to 4 KB,
// as when another program rewrites the photo while the viewer reads it.
int gOpens = 0;
void cutAtTheDecode(const char *path)
{
    if (++gOpens < 2)
        return;
    setSourceFileOpenedHook(nullptr);
    ASSERT_EQ(::truncate(path, 4096), 0);
}

} // namespace

// A file that cannot be shown tells why with the reader's own text where it could not be
// opened, read or had in memory, and as a bad file only where its content is unreadable; the
// window then ends, never shown. The same whether the file is read on a worker or on the
// window's thread.
TEST(ViewerWin, AFileThatCannotBeShownSaysWhyAndEnds)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads == 1 ? "on the window's thread" : "on a worker");
        const gbtest::WorkerThreadsSetting setting(threads);
        const QString dir = gbtest::makeTempDir();
        const QByteArray photo = gbtest::readFile(image(2400, 1800));
        struct Case {
            const char *name;
            std::function<void(const QString &)> make;
            std::function<void()> around; // set up just before the viewer opens
            QString text;
        };
        std::unique_ptr<gbtest::MemoryLimitFor> limit;
        const Case cases[] = {
            {"garbage", [](const QString &p) { gbtest::writeFile(p, "garbage"); }, [] {},
             "Unsupported format or corrupted file."},
            {"a PNG cut while it is read", [&](const QString &p) { gbtest::writeFile(p, photo); },
             [] {
                 gOpens = 0;
                 setSourceFileOpenedHook(cutAtTheDecode);
             },
             "Error on file read"},
            {"a named pipe", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
             [] {}, "Error on file open"},
            {"a file gone", [](const QString &) {}, [] {}, "Error on file open"},
            {"too large for the memory limit", [&](const QString &p) { gbtest::writeFile(p, photo); },
             [&] { limit = std::make_unique<gbtest::MemoryLimitFor>(size_t(18) << 20); }, "Out of memory"},
        };
        int n = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            gbtest::ScriptedUi ui;
            Shell shell(400, 300);
            const QString path = dir + QString("/photo%1.png").arg(++n);
            c.make(path);
            c.around();
            QPointer<ViewerWin> v = gbtest::openedViewer(&shell.window, path);
            setSourceFileOpenedHook(nullptr);
            limit.reset();
            EXPECT_EQ(ui.boxTexts(), QStringList({"[" + path + "] " + c.text}));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(v.isNull());
            EXPECT_TRUE(shell.area->subWindowList().isEmpty());
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        }
    }
}

// A photo changed between the viewer's count and its read, as another program could change it,
// is counted again and shown as it now is, on the window's thread and on a worker alike.
TEST(ViewerWin, APhotoChangedAfterItsCountIsShownAsItNowIs)
{
    const QString dir = gbtest::makeTempDir();
    const QString path = dir + "/photo.jpg";
    const auto photo = [&](int w, int h) {
        const QString p = dir + QStringLiteral("/%1x%2.jpg").arg(w).arg(h);
        EXPECT_TRUE(saveRgb2File(gbtest::photoLike(w, h), p, ImageTypeJpg, 90, false, 0.0, 256));
        return gbtest::readFile(p);
    };
    const QByteArray original = photo(800, 600), larger = photo(1600, 1200);
    using Changed = gbtest::ChangedAtCount;
    struct Case
    {
        const char *what;
        Changed::Change change;
        const char *size; // as the caption gives it
    };
    const Case cases[] = {
        {"touched", Changed::touch, "(800 x 600)"},
        {"rewritten with the same bytes", Changed::rewriteSame, "(800 x 600)"},
        {"replaced by a larger photo", [&](const char *p) {
             ASSERT_TRUE(gbtest::writeFile(dir + "/new.jpg", larger));
             Changed::renameOver(dir + "/new.jpg")(p);
         }, "(1600 x 1200)"},
    };
    for (const int threads : {1, 4}) {
        const gbtest::WorkerThreadsSetting setting(threads);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << threads << " threads");
            gbtest::ScriptedUi ui;
            Shell shell(800, 600);
            ASSERT_TRUE(gbtest::writeFile(path, original));
            QPointer<ViewerWin> v;
            {
                const Changed atCount(path, c.change);
                v = gbtest::openedViewer(&shell.window, path);
                EXPECT_TRUE(Changed::changed());
            }
            EXPECT_TRUE(ui.boxTexts().isEmpty()) << ui.boxTexts().join('\n').toStdString();
            EXPECT_TRUE(v);
            if (!v)
                continue;
            EXPECT_TRUE(v->ready());
            EXPECT_TRUE(v->windowTitle().endsWith(QLatin1String(c.size))) << v->windowTitle().toStdString();
            delete v->subWindow();
        }
    }
}

// The picture is read on a worker: the viewer returns at once, hidden, under the busy
// pointer, and shows itself with its caption in the done call once the picture has come.
TEST(ViewerWin, ReadsItsPictureOnAWorkerAndShowsItselfWhenItComes)
{
    const gbtest::WorkerThreadsSetting threads(4);
    gbtest::ScriptedUi ui;
    Shell shell(800, 600);
    const QString path = image(640, 480);
    QPointer<ViewerWin> v;
    {
        // The budget held: the read waits for its room on the worker.
        gbtest::DecodeGate gate;
        v = new ViewerWin(&shell.window, path);
        gate.waitForADecoder();
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->opening());
        EXPECT_FALSE(v->ready());
        EXPECT_FALSE(v->subWindow()->isVisible());
        EXPECT_TRUE(gbtest::waitSignShown());
    }
    EXPECT_TRUE(gbtest::viewersOpened());
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->opening());
    EXPECT_TRUE(v->ready());
    EXPECT_TRUE(v->subWindow()->isVisible());
    EXPECT_EQ(v->windowTitle(), path + " 100% (640 x 480)");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ui.boxTexts().isEmpty());
    delete v->subWindow();
}

// A viewer closed while its picture is being read calls the read off (its wait for room ends
// though the budget is still held), and nothing of it comes back: no window, no box, and the
// pointer as it was.
TEST(ViewerWin, AViewerClosedBeforeItsPictureComesDropsIt)
{
    const gbtest::WorkerThreadsSetting threads(4);
    gbtest::ScriptedUi ui;
    Shell shell(800, 600);
    const QString path = image(640, 480);
    {
        gbtest::DecodeGate gate;
        QPointer<ViewerWin> v = new ViewerWin(&shell.window, path);
        gate.waitForADecoder();
        v->subWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(ViewerWin::openings(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        gbtest::RoomGuard guard;
        while (MemoryAdmission::instance().waiting() != 0)
            std::this_thread::yield();
        EXPECT_TRUE(guard.over()) << "the read still waited for room";
    }
    // Whatever the worker did comes to nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.area->subWindowList().isEmpty());
    EXPECT_TRUE(ui.boxTexts().isEmpty());
}

// Opening a large picture leaves the window answering: what the window's thread works between
// two ticks of the event-gap probe stays within 100 ms, far below the read it does when it
// has no worker.
TEST(ViewerWin, OpeningALargePictureKeepsTheWindowAnswering)
{
    Shell shell(800, 600);
    const QString path = gbtest::makeTempDir("viewer") + "/large.png";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(4000, 3000), path, ImageTypePng, 90, false, 0, 0));
    const auto opening = [&](int threads) {
        const gbtest::WorkerThreadsSetting setting(threads);
        QPointer<ViewerWin> v;
        QTimer poll;
        const gbbench::WindowRun run = gbbench::timeWindowRun([&](auto finished) {
            QObject::connect(&poll, &QTimer::timeout, [&, finished] {
                if (ViewerWin::openings() == 0)
                    finished();
            });
            poll.start(5);
            v = new ViewerWin(&shell.window, path);
        });
        EXPECT_TRUE(v && v->ready()) << threads << " threads";
        if (v)
            delete v->subWindow();
        return run;
    };
    const gbbench::WindowRun here = opening(1), onWorker = opening(4);
    EXPECT_LT(onWorker.busyMs, here.busyMs / 2) << "window's thread " << onWorker.busyMs << " ms at most between ticks, "
                                                << here.busyMs << " ms with the read on it";
    if (!gbtest::kSanitized) {
        EXPECT_LT(onWorker.busyMs, 100.0);
    }
}
