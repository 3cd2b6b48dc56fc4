#include "common/contextmenus.h"
#include "common/registry.h"
#include "image/imagethumbswin.h"
#include "image/thumbnail.h"
#include "image/viewerwin.h"
#include "image/wincaption.h"
#include "image/winsle.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include "image/testimages.h"
#include "platform/imagelib/codecs/libtiffencode.h"
#include "support/freshchild.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/sanitized.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/vieweropen.h"
#include "support/workers.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>


#include <functional>
#include <memory>
#include <optional>

using namespace gb;

namespace {

// A folder of n small PNG images named img01.png ..., made once per test.
QStringList makeImages(int n, int w = 40, int h = 30)
{
    const QString dir = gbtest::makeTempDir("grid");
    QStringList paths;
    for (int i = 1; i <= n; ++i) {
        const QString path = dir + QString("/img%1.png").arg(i, 2, 10, QChar('0'));
        EXPECT_TRUE(gbtest::writeImage(path, w + i, h));
        paths << path;
    }
    return paths;
}

ThumbItems itemsFor(const QStringList &paths)
{
    ThumbItems items;
    for (const QString &p : paths)
        items.emplace_back(p, p.section('/', -1), false);
    return items;
}

// A grid of 3 columns and 2 rows at the normal size with spacing 5.
std::unique_ptr<ImageThumbsWin> makeGrid(QWidget *owner = nullptr)
{
    auto grid = std::make_unique<ImageThumbsWin>(owner, 5, 5);
    grid->resize(400, 300);
    grid->show();
    return grid;
}

// Returns once the grid's pass has filled its page.
void filled(ImageThumbsWin &grid)
{
    EXPECT_TRUE(gbtest::serveUntil([&grid] { return !grid.filling(); }));
}

// The captions shown once the page is filled.
QStringList visibleCaptions(ImageThumbsWin &grid)
{
    filled(grid);
    QStringList out;
    for (int i = 0; i < grid.cellCount(); ++i)
        if (!grid.captionCell(i)->isHidden())
            out << grid.captionCell(i)->captionText();
    return out;
}

int viewerCount()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ViewerWin *>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace

TEST(ThumbGrid, StartsEmptyAtTheNormalSize)
{
    auto grid = makeGrid();
    EXPECT_EQ(grid->sizeMode(), ImageThumbsWin::NormalSize);
    EXPECT_EQ(grid->boxWidth(), 100);
    EXPECT_EQ(grid->vSpacing(), 5);
    EXPECT_EQ(grid->hSpacing(), 5);
    EXPECT_EQ(grid->cellCount(), 0);
    EXPECT_EQ(grid->vScrollBar()->minimum(), 1);
    EXPECT_EQ(grid->vScrollBar()->maximum(), 1);
    // The normal size when already normal changes nothing; small then normal takes 10 / 10.
    grid->normalThumbnailSize();
    EXPECT_EQ(grid->hSpacing(), 5);
    grid->smallThumbnailSize();
    EXPECT_EQ(grid->boxWidth(), 50);
    EXPECT_EQ(grid->hSpacing(), 5);
    grid->normalThumbnailSize();
    EXPECT_EQ(grid->boxWidth(), 100);
    EXPECT_EQ(grid->vSpacing(), 10);
    EXPECT_EQ(grid->hSpacing(), 10);
}

TEST(ThumbGrid, LayoutScrollRangeAndPages)
{
    QWidget owner;
    QStatusBar status(&owner);
    auto grid = makeGrid(&owner);
    grid->setStatusBar(&status);
    grid->changeData(itemsFor(makeImages(10)));
    EXPECT_EQ(grid->curColumns(), 3);
    EXPECT_EQ(grid->curRows(), 2);
    EXPECT_EQ(grid->totalRows(), 4);
    EXPECT_EQ(grid->cellCount(), 6);
    EXPECT_EQ(grid->vScrollBar()->maximum(), 4);
    EXPECT_EQ(visibleCaptions(*grid), QStringList({"img01.png", "img02.png", "img03.png", "img04.png", "img05.png",
                                                   "img06.png"}));
    // Cell places: the second row's first image cell and the caption below the first cell.
    EXPECT_EQ(grid->imageCell(3)->geometry(), QRect(5, 5 + 126, 100, 100));
    EXPECT_EQ(grid->captionCell(0)->geometry(), QRect(5, 108, 100, 18));
    // The progress bar went away with the pass.
    EXPECT_TRUE(status.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() <= 2);

    // Position 4 shows item 10 alone in the first cell.
    grid->vScrollBar()->setValue(4);
    EXPECT_EQ(grid->firstItem(), 10);
    EXPECT_EQ(visibleCaptions(*grid), QStringList({"img10.png"}));

    // Previous page from 4 goes to 2; the next page is clamped to the scroll range.
    grid->thumbsUp();
    EXPECT_EQ(grid->vScrollBar()->value(), 2);
    EXPECT_EQ(visibleCaptions(*grid).first(), "img04.png");
    grid->thumbsUp();
    EXPECT_EQ(grid->vScrollBar()->value(), 1);
    EXPECT_EQ(grid->firstItem(), 1);
    grid->thumbsUp(); // first page: nothing changes
    EXPECT_EQ(grid->firstItem(), 1);
    grid->thumbsDown();
    grid->thumbsDown();
    EXPECT_EQ(grid->vScrollBar()->value(), 4);
    EXPECT_EQ(grid->firstItem(), 10);
    grid->thumbsDown(); // last page: nothing changes
    EXPECT_EQ(grid->firstItem(), 10);
    // Back by the scroll bar: every cell of the first page shows again.
    grid->vScrollBar()->setValue(1);
    EXPECT_EQ(visibleCaptions(*grid).size(), 6);

    // A new list starts on its first page with the scroll bar at the top.
    grid->vScrollBar()->setValue(3);
    grid->changeData(itemsFor(makeImages(9)));
    EXPECT_EQ(grid->firstItem(), 1);
    EXPECT_EQ(grid->vScrollBar()->value(), 1);
    EXPECT_EQ(visibleCaptions(*grid).first(), "img01.png");
}

TEST(ThumbGrid, OnePageListsAndNarrowWindows)
{
    auto grid = makeGrid();
    grid->changeData(itemsFor(makeImages(4)));
    EXPECT_EQ(grid->firstItem(), 1);
    EXPECT_EQ(grid->cellCount(), 4);
    EXPECT_EQ(grid->vScrollBar()->maximum(), 1);
    // Narrower than 2 spacings + box + spacing: no column, no cell.
    grid->resize(2 * 5 + 100 + 5 - 1, 300);
    EXPECT_EQ(grid->curColumns(), 0);
    EXPECT_EQ(grid->cellCount(), 0);
    grid->resize(400, 300);
    EXPECT_EQ(grid->cellCount(), 4);
}

TEST(ThumbGrid, TheLargestSpacingStillLeavesOneCell)
{
    auto grid = makeGrid();
    grid->changeData(itemsFor(makeImages(3)));
    for (const QSize size : {QSize(400, 300), QSize(150, 140), QSize(90, 60)}) {
        grid->resize(size);
        const QSize largest = grid->largestSpacing();
        grid->changeThumbsSpacing(largest.height(), largest.width());
        // A grid too small for any cell stays empty whatever the spacing; else one cell fits.
        const bool room = size.width() >= 100 + 3 && size.height() >= 100 + 1 + 18 + 3;
        EXPECT_EQ(grid->cellCount() > 0, room) << size.width() << "x" << size.height();
        grid->changeThumbsSpacing(largest.height(), largest.width() + 1);
        EXPECT_EQ(grid->cellCount(), 0);
        grid->changeThumbsSpacing(largest.height() + 1, largest.width());
        EXPECT_EQ(grid->cellCount(), 0);
    }
}

TEST(ThumbGrid, ThumbnailsFitTheBoxAndASizeChangeDecodesAgain)
{
    auto grid = makeGrid();
    const QStringList paths = makeImages(2, 300, 228);
    grid->changeData(itemsFor(paths));
    filled(*grid);
    const ThumbItem &first = grid->items()[0];
    EXPECT_EQ(first.imageWidth, 301);
    EXPECT_EQ(first.imageHeight, 228);
    EXPECT_EQ(first.thumbWidth, 100);
    EXPECT_EQ(first.thumbHeight, 76);
    // A 100 x 76 thumbnail stands 12 pixels from the top and 0 from the left.
    EXPECT_EQ(grid->imageCell(0)->offsetX(), 0);
    EXPECT_EQ(grid->imageCell(0)->offsetY(), 12);
    const int made = grid->thumbnailsMade();
    EXPECT_EQ(made, 2);

    grid->smallThumbnailSize();
    filled(*grid);
    EXPECT_EQ(grid->items()[0].thumbWidth, 50);
    EXPECT_EQ(grid->thumbnailsMade(), 4);
    // A pass at the same size reuses the kept thumbnails.
    grid->refreshDisplay();
    filled(*grid);
    EXPECT_EQ(grid->thumbnailsMade(), 4);
    grid->customThumbnailSize(11, 200);
    filled(*grid);
    EXPECT_EQ(grid->sizeMode(), ImageThumbsWin::CustomSize);
    EXPECT_EQ(grid->items()[0].thumbHeight, 11);

    int w = 0, h = 0;
    const RgbImage copy = grid->duplicateRgbThumbHandle(paths[0], w, h);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(QSize(w, h), QSize(grid->items()[0].thumbWidth, 11));
    w = -1;
    EXPECT_TRUE(grid->duplicateRgbThumbHandle("/nowhere.png", w, h).isNull());
    EXPECT_EQ(w, -1);
}

TEST(ThumbGrid, BrokenFilesShowAnEmptyCellAndAreTriedAgain)
{
    const QString dir = gbtest::makeTempDir("broken");
    gbtest::writeFile(dir + "/bad.jpg", "not an image at all");
    gbtest::writeFile(dir + "/cut.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    auto grid = makeGrid();
    grid->changeData(itemsFor({dir + "/bad.jpg", dir + "/cut.png", dir + "/gone.gif"}));
    filled(*grid);
    EXPECT_EQ(grid->cellCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(grid->imageCell(i)->hasThumb());
        EXPECT_FALSE(grid->captionCell(i)->isHidden());
    }
    EXPECT_EQ(visibleCaptions(*grid), QStringList({"bad.jpg", "cut.png", "gone.gif"}));
    grid->refreshDisplay();
    filled(*grid);
    EXPECT_EQ(grid->thumbnailsMade(), 6);
    // A file that appears later shows at the next pass.
    ASSERT_TRUE(gbtest::writeImage(dir + "/gone.gif", 20, 20, 2));
    grid->refreshDisplay();
    filled(*grid);
    EXPECT_TRUE(grid->imageCell(2)->hasThumb());
}

TEST(ThumbGrid, CaptionClicksFollowTheSelectionRules)
{
    auto grid = makeGrid();
    grid->changeData(itemsFor(makeImages(6)));
    filled(*grid);
    QSignalSpy reports(grid.get(), &ImageThumbsWin::selectedCountReported);
    auto click = [&](int cell, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(grid->captionCell(cell), Qt::LeftButton, mods, QPoint(5, 5));
    };
    click(0, Qt::ControlModifier);
    click(1, Qt::ControlModifier);
    click(2, Qt::ControlModifier);
    EXPECT_EQ(grid->selCount(), 3);
    EXPECT_TRUE(grid->captionCell(2)->showSelected());

    // A plain click on an unselected caption leaves only it selected; the owner hears 1, once.
    reports.clear();
    click(4);
    EXPECT_EQ(grid->getSelectedFiles().size(), 1);
    EXPECT_TRUE(grid->getSelectedFiles()[0].endsWith("img05.png"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0][0].toInt(), 1);
    EXPECT_FALSE(grid->captionCell(0)->showSelected());

    // A plain click on a selected caption clears only it.
    click(0, Qt::ControlModifier);
    click(1, Qt::ControlModifier);
    reports.clear();
    click(4);
    EXPECT_EQ(reports.last()[0].toInt(), 2);
    EXPECT_EQ(grid->selCount(), 2);
    // Control-click on a selected caption clears it; Shift acts as a plain click.
    click(0, Qt::ControlModifier);
    EXPECT_EQ(grid->selCount(), 1);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(grid->selCount(), 1);
    EXPECT_TRUE(grid->getSelectedFiles()[0].endsWith("img04.png"));

    // A caption no item has changes nothing.
    grid->mouseClickOnCaptionSingle("nothing.png");
    EXPECT_EQ(grid->selCount(), 1);

    grid->selectAll();
    EXPECT_EQ(grid->selCount(), 6);
    EXPECT_TRUE(grid->captionCell(5)->showSelected());
    grid->captionCell(1)->setSelected(false);
    grid->mouseClickOnCaption("img02.png");
    grid->invertSelection();
    EXPECT_EQ(grid->selCount(), 1);
    EXPECT_TRUE(grid->captionCell(1)->showSelected());
    reports.clear();
    grid->unselectAll(true);
    EXPECT_EQ(grid->selCount(), 0);
    EXPECT_TRUE(reports.isEmpty());
    grid->unselectAll();
    EXPECT_EQ(reports.size(), 1);
}

TEST(ThumbGrid, ImageClicksOpenAViewerEachAndKeepTheSelection)
{
    auto grid = makeGrid();
    grid->changeData(itemsFor(makeImages(2)));
    filled(*grid);
    const int before = viewerCount();
    QTest::mouseClick(grid->imageCell(1), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(grid->imageCell(1), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(gbtest::viewersOpened());
    EXPECT_EQ(viewerCount(), before + 2);
    EXPECT_EQ(grid->selCount(), 0);
    QTest::mouseClick(grid->imageCell(0), Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(grid->selCount(), 0);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ViewerWin *>(w))
            w->close();
}

// A click on a cell the page has not filled yet opens the file the cell is to show: never the
// one it still shows of the list or the page before, and never a viewer on nothing.
TEST(ThumbGrid, AClickOnACellNotFilledYetOpensTheFileItIsToShow)
{
    struct Row
    {
        const char *name;
        // Whether the first list of 12 is shown first; what the user then does while the next
        // pass waits for its first decode; the cell clicked (0-based) and the item (1-based)
        // of the first or the second list it is to show.
        bool filledFirst;
        std::function<void(ImageThumbsWin &, const QStringList &)> meanwhile;
        int cell;
        bool secondList;
        int item;
    };
    const QString dir = gbtest::makeTempDir("unfilled");
    QStringList first, second;
    for (int i = 1; i <= 12; ++i) {
        first << gbtest::writeGatedJpeg(dir + QString("/old%1.jpg").arg(i, 2, 10, QChar('0')), 40 + i, 30);
        second << gbtest::writeGatedJpeg(dir + QString("/new%1.jpg").arg(i, 2, 10, QChar('0')), 30, 40 + i);
    }
    const auto newList = [](ImageThumbsWin &g, const QStringList &next) { g.changeData(itemsFor(next)); };
    const Row rows[] = {
        {"a first list", false, newList, 2, true, 3},
        {"another folder's list", true, newList, 2, true, 3},
        // Items 4 to 6 have their thumbnails already: the cells after them wait.
        {"a scroll to the next rows", true, [](ImageThumbsWin &g, const QStringList &) { g.vScrollBar()->setValue(2); },
         3, false, 7},
    };
    const gbtest::WorkerThreadsSetting threads(4);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        gbtest::ScriptedUi ui;
        auto grid = makeGrid();
        grid->setDecodeInParallel(true);
        if (row.filledFirst) {
            grid->changeData(itemsFor(first));
            filled(*grid);
        }
        const QString expected = (row.secondList ? second : first)[row.item - 1];
        {
            gbtest::DecodeGate gate;
            row.meanwhile(*grid, second);
            gate.waitForADecoder();
            ASSERT_TRUE(grid->filling());
            WinSle *cell = grid->imageCell(row.cell);
            ASSERT_NE(cell->filePath(), expected) << "the cell was filled already";
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(50, 50));
        }
        EXPECT_TRUE(gbtest::viewersOpened());
        QStringList opened;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<ViewerWin *>(w)) {
                opened << v->file();
                EXPECT_TRUE(v->ready());
                v->close();
            }
        EXPECT_EQ(opened, QStringList{expected});
        EXPECT_TRUE(ui.boxTexts().isEmpty()) << ui.boxTexts().join('|').toStdString();
        filled(*grid);
        EXPECT_EQ(grid->imageCell(row.cell)->filePath(), expected);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the user does while a page fills: the pass decodes a cell at a time between events,
// or on the worker threads (held here at the decoders' gate); either way it serves no
// events itself, and a new list, a resize, a scroll or a close replaces or ends it.
TEST(ThumbGrid, WhatTheUserDoesWhileAPageFills)
{
    struct Row
    {
        const char *name;
        std::function<void(QPointer<ImageThumbsWin> &)> meanwhile;
        // The captions then shown (by their numbers), or -1 when the grid is gone.
        QList<int> shown;
        int columns;
    };
    const std::vector<Row> rows = {
        {"a new list",
         [](QPointer<ImageThumbsWin> &g) { g->changeData(itemsFor({g->items()[0].path, g->items()[1].path})); },
         {1, 2}, 3},
        {"a resize", [](QPointer<ImageThumbsWin> &g) { g->resize(200, 300); }, {1, 2}, 1},
        {"a scroll", [](QPointer<ImageThumbsWin> &g) { g->vScrollBar()->setValue(2); }, {4, 5, 6, 7, 8, 9}, 3},
        {"a close, then a scroll", [](QPointer<ImageThumbsWin> &g) {
             g->close();
             g->vScrollBar()->setValue(2);
         },
         {}, 3},
        {"the grid deleted", [](QPointer<ImageThumbsWin> &g) { delete g.data(); }, {-1}, 0},
    };
    const QString dir = gbtest::makeTempDir("filling");
    QStringList jpegs;
    for (int i = 1; i <= 12; ++i)
        jpegs << gbtest::writeGatedJpeg(dir + QString("/img%1.jpg").arg(i, 2, 10, QChar('0')), 40 + i, 30);
    for (const bool onWorkers : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (onWorkers ? " on the workers" : " between events"));
            gbtest::WorkerThreadsSetting threads(onWorkers ? 4 : 1);
            QPointer<ImageThumbsWin> grid = makeGrid().release();
            grid->setDecodeInParallel(onWorkers);
            {
                std::optional<gbtest::DecodeGate> gate;
                if (onWorkers)
                    gate.emplace();
                grid->changeData(itemsFor(jpegs));
                if (gate)
                    gate->waitForADecoder();
                EXPECT_TRUE(grid->filling());
                row.meanwhile(grid);
            }
            if (onWorkers)
                gbtest::DecodeGate::waitForTheDecodersToEnd();
            if (row.shown == QList<int>{-1}) {
                EXPECT_TRUE(grid.isNull());
                continue;
            }
            ASSERT_FALSE(grid.isNull());
            QStringList expected;
            for (int n : row.shown)
                expected << QString("img%1.jpg").arg(n, 2, 10, QChar('0'));
            EXPECT_EQ(visibleCaptions(*grid), expected);
            EXPECT_EQ(grid->curColumns(), row.columns);
            for (int i = 0; i < int(row.shown.size()); ++i)
                EXPECT_TRUE(grid->imageCell(i)->hasThumb()) << i;
            delete grid.data();
        }
    }
}

TEST(ThumbGrid, CellsShowTheProgramsFileMenuAndKeepTheSelection)
{
    QStringList asked;
    QMenu *made = nullptr;
    setContextMenuMaker([&](const QString &menuClass, QWidget *target) {
        asked << menuClass;
        made = new QMenu(target);
        return made;
    });
    auto grid = makeGrid();
    setContextMenuMaker(nullptr);
    EXPECT_EQ(asked, QStringList({"ExFilesCMenu"}));
    EXPECT_EQ(grid->contextMenu(), made);
    grid->changeData(itemsFor(makeImages(2)));
    filled(*grid);
    grid->mouseClickOnCaptionSingle("img01.png");
    QTest::mouseClick(grid->captionCell(1), Qt::RightButton, {}, QPoint(4, 4));
    EXPECT_TRUE(made->isVisible());
    made->hide();
    EXPECT_EQ(grid->selCount(), 1);
    EXPECT_TRUE(grid->captionCell(0)->showSelected());
}

// The explorer's grid decodes the visible cells on the worker threads: the same thumbnails
// as one after another, in the same cells, while events go on being served.
TEST(ThumbGrid, ParallelPassGivesTheSameThumbnailsAndServesEvents)
{
    const QStringList paths = makeImages(9, 420, 300);
    auto serial = makeGrid();
    serial->changeData(itemsFor(paths));
    filled(*serial);
    gbtest::WorkerThreadsSetting threads(4);
    auto parallel = makeGrid();
    parallel->setDecodeInParallel(true);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    parallel->changeData(itemsFor(paths));
    filled(*parallel);
    timer.stop();
    EXPECT_GT(ticks, 0);
    ASSERT_EQ(parallel->items().size(), serial->items().size());
    EXPECT_EQ(parallel->thumbnailsMade(), serial->thumbnailsMade());
    for (size_t i = 0; i < serial->items().size(); ++i) {
        const ThumbItem &a = serial->items()[i], &b = parallel->items()[i];
        EXPECT_EQ(QSize(b.imageWidth, b.imageHeight), QSize(a.imageWidth, a.imageHeight));
        ASSERT_EQ(a.thumb.isNull(), b.thumb.isNull()) << i;
        if (!a.thumb.isNull()) {
            EXPECT_TRUE(std::equal(a.thumb.data(), a.thumb.data() + a.thumb.byteCount(), b.thumb.data())) << i;
        }
    }
}

// The grid decodes a page's files on the workers all at once: each holds the room ItemCost
// counts for its picture while it decodes, and waits for it when the budget holds another.
TEST(ThumbGrid, APageOfLargePicturesDecodesWithinTheMemoryBudget)
{
    const QStringList paths = makeImages(4, 1200, 900);
    gbtest::WorkerThreadsSetting threads(4);
    auto grid = makeGrid();
    grid->setDecodeInParallel(true);
    MemoryAdmission &admission = MemoryAdmission::instance();
    const size_t room = fittedPictureCost(paths[0], grid->boxWidth(), grid->boxHeight()).bytes;
    ASSERT_GT(room, 3u * 1200 * 900);
    const size_t budget = admission.budget();
    // Room for one picture's decode at a time, not two.
    admission.setBudget(room + room / 2);
    admission.takePeak();
    grid->changeData(itemsFor(paths));
    filled(*grid);
    const size_t peak = admission.takePeak();
    admission.setBudget(budget);
    for (const ThumbItem &item : grid->items())
        EXPECT_FALSE(item.thumb.isNull()) << item.path.toStdString();
    // makeImages() widens each picture by a pixel more than the one before.
    EXPECT_GE(peak, room);
    EXPECT_LT(peak, 2 * room);
    EXPECT_EQ(admission.held(), 0u);
}

// Under a limit that leaves images too little for one of a page's pictures even alone, that
// picture is not decoded and its cell shows it cannot be shown, as a file that cannot be read
// does; the others are made, and no more is held than the limit leaves, whether the page is
// decoded on the workers or on the window's thread.
TEST(ThumbGrid, APictureThatCannotFitEvenAloneIsNotDecoded)
{
    QStringList paths = makeImages(4, 300, 200);
    const QString large = gbtest::makeTempDir("grid") + "/large.png";
    ASSERT_TRUE(gbtest::writeImage(large, 2400, 1800));
    paths.insert(1, large);
    gbtest::WorkerThreadsSetting threads(4);
    for (const bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "on the workers" : "on the window's thread");
        auto grid = makeGrid();
        grid->setDecodeInParallel(parallel);
        // What the program holds beside 24 MB: 8 MB for images, the margin kept apart.
        const gbtest::MemoryLimitFor limit(24 << 20);
        const size_t room = MemoryAdmission::instance().roomAlone();
        ASSERT_LT(fittedPictureCost(large, grid->boxWidth(), grid->boxHeight()).resident, room * 2);
        ASSERT_GT(fittedPictureCost(large, grid->boxWidth(), grid->boxHeight()).resident, room);
        takeLargeBytesPeak();
        MemoryAdmission::instance().takePeak();
        grid->changeData(itemsFor(paths));
        filled(*grid);
        EXPECT_LE(takeLargeBytesPeak(), room);
        EXPECT_LE(MemoryAdmission::instance().takePeak(), room);
        for (int i = 0; i < int(paths.size()); ++i) {
            const ThumbItem &item = grid->items()[size_t(i)];
            EXPECT_EQ(item.thumb.isNull(), i == 1) << i;
            EXPECT_FALSE(grid->imageCell(i)->isHidden()) << i;
        }
        // The refused cell is its bare box, where the others show their pictures.
        const QImage refused = grid->imageCell(1)->grab().toImage(), made = grid->imageCell(0)->grab().toImage();
        const QPoint centre = refused.rect().center();
        EXPECT_EQ(refused.pixel(centre), refused.pixel(3, 3));
        EXPECT_NE(made.pixel(made.rect().center()), made.pixel(3, 3));
    }
}

// A page of 20 photos with a large picture stored as one LERC strip, whose codec decodes it
// into a buffer of its own beside the reader's, as the explorer fills it on 8 workers, in a
// child under a real address-space limit that leaves the page's own room and the LERC
// picture's count with a little to spare: every thumbnail is made and the child lives. The
// child paints and runs workers, so it is this program started afresh, under a limit of its
// address space from its start as a program run so is.
TEST(ThumbGrid, APageWithALargeLercTiffFillsUnderARealAddressSpaceLimit)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's own mappings fill any address-space limit";
#endif
    if (!TIFFIsCODECConfigured(COMPRESSION_LERC))
        GTEST_SKIP() << "libtiff reads no LERC here";
    const QString dir = gbtest::makeTempDir("grid");
    QStringList paths;
    for (int i = 1; i <= 20; ++i) {
        paths << dir + QString("/photo%1.jpg").arg(i, 2, 10, QChar('0'));
        ASSERT_TRUE(gbtest::writeImage(paths.back(), 1600 + i, 1200, ImageTypeJpg));
    }
    const QString lerc = dir + "/photo10b.tif";
    {
        QFile f(lerc);
        const QByteArray bytes = gbtest::libtiffEncode(gbtest::photoLike(4000, 3000), [](TIFF *tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LERC);
        });
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    paths.insert(10, lerc);
    const gbtest::WorkerThreadsSetting threads(8);
    const int code = gbtest::exitCodeInFreshChild([&] {
        auto grid = std::make_unique<ImageThumbsWin>(nullptr, 5, 5);
        grid->resize(1200, 900);
        grid->show();
        grid->setDecodeInParallel(true);
        startWorkerThreads(workerThreads());
        QCoreApplication::processEvents();
        // The page's own memory and the LERC picture's count, 48 MB beside.
        const size_t count = fittedPictureCost(lerc, grid->boxWidth(), grid->boxHeight()).bytes;
        const size_t limit = gbtest::limitThisProcess(MemoryLimitKind::AddressSpace, count + (size_t(48) << 20));
        if (limit == 0)
            return 4;
        MemoryAdmission::instance().setLimitForTests(limit, MemoryLimitKind::AddressSpace);
        grid->changeData(itemsFor(paths));
        if (!gbtest::serveUntil([&grid] { return !grid->filling(); }))
            return 8;
        int made = 0;
        for (const ThumbItem &item : grid->items())
            made += item.thumb.isNull() ? 0 : 1;
        return (made == int(paths.size()) ? 0 : 1) | (grid->cellCount() >= int(paths.size()) ? 0 : 2);
    }, {.startsUnder = MemoryLimitKind::AddressSpace});
    EXPECT_EQ(code, 0) << "-1: the child was killed; 1: a thumbnail was not made; 2: the page shows fewer cells; "
                          "4: no limit; 8: the page did not fill";
}
