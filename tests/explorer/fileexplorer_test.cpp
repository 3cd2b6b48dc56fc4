/*
 * Drives FileExplorer and DirTree through real Qt widgets under GoogleTest, over temporary folders
 * of generated images whose widths and modification days differ. Each test shows an explorer, acts
 * through its public slots, tree clicks, keys or mouse clicks, and then reads the title, status
 * texts, menu marks and the thumbnail grid. Dialogs are answered by whenModal callbacks registered
 * before the call that opens them, and ScriptedUi gathers the message boxes shown meanwhile. The
 * worker tests hold a folder listing (HeldScan) or a thumbnail read (a cancel probe) part-way.
 * They then check what the explorer does with whatever the user does meanwhile.
 */
#include "explorer/customimagedimwin.h"
#include "explorer/fileexplorer.h"
#include "explorer/spacingwin.h"
#include "explorer/thumbsfilterwin.h"

#include "common/globals.h"
#include "common/registry.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/memory/workcancel.h"
#include "image/imagesave.h"
#include "image/imagethumbswin.h"
#include "image/thumbnail.h"
#include "image/wincaption.h"
#include "image/winsle.h"
#include "explorer/explorertree.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/vieweropen.h"
#include "support/modal.h"
#include "support/photolike.h"
#include "support/pngchunks.h"
#include "support/workers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <utime.h>

using namespace gb;

namespace {

// Builds a w by h image of one colour and saves it to path; callers check the returned success.
bool writePng(const QString &path, int w = 32, int h = 24)
{
    return saveRgb2File(RgbImage::filled(w, h, 200, 40, 40), path, 4, 90, false, 0, 0);
}

// Sets both the access and the modification time of path to noon of day, in local time, so the
// date filter and the date sort see that day.
void setDay(const QString &path, const QDate &day)
{
    struct utimbuf times;
    times.actime = times.modtime = QDateTime(day, QTime(12, 0)).toSecsSinceEpoch();
    ::utime(QFile::encodeName(path).constData(), &times);
}

// A folder with images of different names, types, sizes and days; ends with "/".
QString makeFolder(const QStringList &names)
{
    // The folder name always ends in "/", so callers build file paths by plain concatenation.
    const QString dir = gbtest::makeTempDir("explore") + "/";
    int i = 0;
    for (const QString &n : names) {
        // EXPECT rather than ASSERT because GoogleTest's ASSERT macros only work in functions
        // returning void. The i-th file is 20 + 10*i pixels wide: for {"beach.JPG", "apple.gif",
        // "Cat.png"} the widths are 20, 30 and 40.
        EXPECT_TRUE(writePng(dir + n, 20 + 10 * i, 20));
        // The i-th file gets day 1 + i of March 2002, so listing order by date is the order of
        // names: beach on the 1st, apple on the 2nd, Cat on the 3rd.
        setDay(dir + n, QDate(2002, 3, 1 + i));
        ++i;
    }
    return dir;
}

// The captions of the newest listing once it shows.
QStringList shown(FileExplorer &e)
{
    // The listing may still be running on a worker, so settle first; the captions come out in grid
    // order.
    gbtest::settle(e);
    QStringList out;
    for (const ThumbItem &item : e.oThumbs()->items())
        out << item.caption;
    return out;
}

using gbtest::selectFolder;
using gbtest::settle;
using gbtest::HeldScan;
using gbtest::clickItem;

// The caller owns the explorer through the unique_ptr, and it is shown at 900 by 600 so that the
// grid has cells to lay out.
std::unique_ptr<FileExplorer> makeExplorer()
{
    auto e = std::make_unique<FileExplorer>(nullptr);
    // A close must not delete a widget the unique_ptr still owns; otherwise it would be deleted
    // twice.
    e->setAttribute(Qt::WA_DeleteOnClose, false);
    e->resize(900, 600);
    e->show();
    return e;
}

} // namespace

TEST(FileExplorer, NewWindowIsEmptyWithItsDefaults)
{
    auto e = makeExplorer();
    EXPECT_EQ(e->windowTitle(), "Image Browser");
    EXPECT_EQ(e->statusTexts(), QStringList({"Files: 0", "Selected: 0", "Filter: No"}));
    // These ids start checked; smallThumbnails and arrangeByExtension later clear 15189 and 15194
    // respectively.
    for (int id : {15189, 15194, 15199})
        EXPECT_TRUE(e->menuItemChecked(id)) << id;
    for (int id : {15188, 15190, 15191, 15195, 15196, 15197, 15200})
        EXPECT_FALSE(e->menuItemChecked(id)) << id;
    EXPECT_EQ(e->oThumbs()->itemCounter(), 0);
    EXPECT_EQ(e->oThumbs()->vSpacing(), 5);
    // A menu following the marks gets the current ones, then the changes.
    QMap<int, bool> marks;
    // The callback is called at once with every current mark and again on each change, so marks is
    // filled before any action.
    e->connectMenuChecks([&](int id, bool on) { marks[id] = on; });
    EXPECT_TRUE(marks.value(15189));
    // Default true: the check passes only if the callback really reported 15188 as unchecked.
    EXPECT_FALSE(marks.value(15188, true));
    e->smallThumbnails();
    EXPECT_TRUE(marks.value(15188));
    EXPECT_FALSE(marks.value(15189));
    EXPECT_EQ(e->oDirTree()->topLevelItem(0)->text(0), "My Computer");
    // Refresh before any folder was chosen does nothing.
    e->refreshThumbnails();
    EXPECT_EQ(e->oThumbs()->itemCounter(), 0);
}

TEST(FileExplorer, SelectingAFolderListsItsImagesSortedByName)
{
    // Sorting ignores case: apple, beach, Cat, where a plain byte order would put "Cat" first.
    const QString dir = makeFolder({"beach.JPG", "apple.gif", "Cat.png"});
    // A text file and a folder with an image-like name are both left out of the listing.
    gbtest::writeFile(dir + "notes.txt", "x");
    QDir(dir).mkdir("sub.jpg");
    auto e = makeExplorer();
    selectFolder(*e, dir);
    // The title is "Image Browser", two spaces and the folder in brackets.
    EXPECT_EQ(e->windowTitle(), "Image Browser  [" + dir + "]");
    EXPECT_EQ(e->currentDir(), dir);
    EXPECT_EQ(shown(*e), QStringList({"apple.gif", "beach.JPG", "Cat.png"}));
    EXPECT_EQ(e->oThumbs()->items()[0].path, dir + "apple.gif");
    EXPECT_EQ(e->statusTexts(), QStringList({"Files: 3", "Selected: 0", "Filter: No"}));
    EXPECT_TRUE(e->oThumbs()->imageCell(0)->isVisible());

    // By extension the order is gif, JPG, png, again ignoring case, so the list happens to be
    // unchanged; only the marks move.
    e->arrangeByExtension();
    EXPECT_EQ(shown(*e), QStringList({"apple.gif", "beach.JPG", "Cat.png"}));
    EXPECT_TRUE(e->menuItemChecked(15195));
    EXPECT_FALSE(e->menuItemChecked(15194));
    e->descendingOrder();
    EXPECT_EQ(shown(*e), QStringList({"Cat.png", "beach.JPG", "apple.gif"}));
    EXPECT_TRUE(e->menuItemChecked(15200));
    // Changing the key keeps the descending direction, so the name order comes back reversed.
    e->arrangeByName();
    EXPECT_EQ(shown(*e), QStringList({"Cat.png", "beach.JPG", "apple.gif"}));
    e->arrangeBySize(); // sizes grow with the image width: apple, beach, Cat
    e->ascendingOrder();
    // Only the final order is checked: ascending by date gives beach (day 1), apple (day 2), Cat
    // (day 3).
    e->arrangeByDate();
    EXPECT_EQ(shown(*e), QStringList({"beach.JPG", "apple.gif", "Cat.png"}));
}

TEST(FileExplorer, SelectionIsCountedAndOnlyANewSortClearsIt)
{
    const QString dir = makeFolder({"a.png", "b.png", "c.png"});
    auto e = makeExplorer();
    selectFolder(*e, dir);
    // A plain click on a caption selects the first item, and a Ctrl click adds the third, giving
    // two selected.
    QTest::mouseClick(e->oThumbs()->captionCell(0), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(e->oThumbs()->captionCell(2), Qt::LeftButton, Qt::ControlModifier, QPoint(4, 4));
    EXPECT_EQ(e->statusTexts()[1], "Selected: 2");
    e->arrangeByName(); // already the key: nothing happens, the selection survives
    EXPECT_EQ(e->oThumbs()->selCount(), 2);
    // Inverting {first, third} out of three leaves only the second.
    e->invertSelection();
    EXPECT_EQ(e->statusTexts()[1], "Selected: 1");
    e->selectAll();
    EXPECT_EQ(e->statusTexts()[1], "Selected: 3");
    e->arrangeBySize();
    // The new key re-sorts, so settle first; the re-sort drops the whole selection.
    settle(*e);
    EXPECT_EQ(e->statusTexts()[1], "Selected: 0");
    EXPECT_EQ(e->oThumbs()->selCount(), 0);
}

TEST(FileExplorer, FilterAppliesRemovesAndRemembers)
{
    // Days run 1 to 4 in this order, so IMG_02.gif alone carries March 2nd.
    const QString dir = makeFolder({"img_01.JPG", "IMG_02.gif", "photo.jpg", "clip.avi"});
    auto e = makeExplorer();
    selectFolder(*e, dir);
    EXPECT_TRUE(shown(*e).contains("clip.avi"));

    // Registered before thumbnailsFilter opens the modal dialog, and run inside its event loop.
    gbtest::whenModal([](QDialog *d) {
        auto *f = qobject_cast<ThumbsFilterWin *>(d);
        f->box("jpg")->setChecked(true);
        f->inFiles()->setText("IMG");
        f->applyButton()->click();
    });
    e->thumbnailsFilter();
    // The type box and the name text must both match, ignoring case: IMG_02.gif fails the type and
    // photo.jpg fails the name.
    EXPECT_EQ(shown(*e), QStringList({"img_01.JPG"}));
    EXPECT_EQ(e->statusTexts(), QStringList({"Files: 1", "Selected: 0", "Filter: Yes"}));
    // aFiles keeps the full listing of four; the filter narrows only what the grid shows.
    EXPECT_EQ(e->aFiles().size(), 4u);

    // Remove shows every file; the dialog offers the old values again.
    gbtest::whenModal([](QDialog *d) { qobject_cast<ThumbsFilterWin *>(d)->removeButton()->click(); });
    e->thumbnailsFilter();
    EXPECT_EQ(shown(*e).size(), 4);
    EXPECT_EQ(e->statusTexts()[2], "Filter: No");
    bool offered = false;
    gbtest::whenModal([&](QDialog *d) {
        auto *f = qobject_cast<ThumbsFilterWin *>(d);
        offered = f->box("jpg")->isChecked() && f->inFiles()->text() == "IMG";
        f->cancelButton()->click();
    });
    e->thumbnailsFilter();
    EXPECT_TRUE(offered);
    EXPECT_EQ(shown(*e).size(), 4);

    // One day for both dates shows exactly the files of that day; the filter stays on across folders.
    gbtest::whenModal([](QDialog *d) {
        auto *f = qobject_cast<ThumbsFilterWin *>(d);
        f->box("jpg")->setChecked(false);
        f->inFiles()->clear();
        f->setModifiedAfter(QDate(2002, 3, 2));
        f->setModifiedBefore(QDate(2002, 3, 2));
        f->applyButton()->click();
    });
    e->thumbnailsFilter();
    EXPECT_EQ(shown(*e), QStringList({"IMG_02.gif"}));
    // A refresh lists the folder again, and the date filter is applied to the new listing.
    e->refreshThumbnails();
    EXPECT_EQ(shown(*e), QStringList({"IMG_02.gif"}));
}

TEST(FileExplorer, SizeAndSpacingDialogsApplyOnlySensibleValues)
{
    // Collects the message boxes raised while the dialogs are answered.
    gbtest::ScriptedUi ui;
    const QString dir = makeFolder({"a.png"});
    auto e = makeExplorer();
    selectFolder(*e, dir);
    auto answer = [](const char *w, const char *h) {
        gbtest::whenModal([w, h](QDialog *d) {
            auto *c = qobject_cast<CustomImageDimWin *>(d);
            c->widthEdit()->setText(w);
            c->heightEdit()->setText(h);
            c->okButton()->click();
        });
    };
    // 10 by 200 is not taken: the grid stays in NormalSize and the user-defined mark stays off.
    answer("10", "200");
    e->userDefinedThumbnails();
    EXPECT_EQ(e->oThumbs()->sizeMode(), ImageThumbsWin::NormalSize);
    EXPECT_FALSE(e->menuItemChecked(15191));
    answer("11", "11");
    e->userDefinedThumbnails();
    // 11 by 11 is taken as the box width, and the user-defined mark replaces 15189.
    EXPECT_EQ(e->oThumbs()->boxWidth(), 11);
    EXPECT_TRUE(e->menuItemChecked(15191));
    EXPECT_FALSE(e->menuItemChecked(15189));

    e->largeThumbnails();
    EXPECT_EQ(e->oThumbs()->boxWidth(), 150);
    EXPECT_TRUE(e->menuItemChecked(15190));
    EXPECT_FALSE(e->menuItemChecked(15191));

    // With only the vertical field changed, the value 20 is not applied: vSpacing reads 10
    // afterwards.
    gbtest::whenModal([](QDialog *d) {
        auto *s = qobject_cast<SpacingWin *>(d);
        s->ver()->setText("20");
        s->okButton()->click();
    });
    e->thumbnailsSpacing();
    EXPECT_EQ(e->oThumbs()->vSpacing(), 10);
    gbtest::whenModal([](QDialog *d) {
        auto *s = qobject_cast<SpacingWin *>(d);
        s->ver()->setText("20");
        s->hor()->setText("7");
        s->okButton()->click();
    });
    e->thumbnailsSpacing();
    EXPECT_EQ(e->oThumbs()->vSpacing(), 20);
    EXPECT_EQ(e->oThumbs()->hSpacing(), 7);
    // Size and spacing keep the list and the selection.
    EXPECT_EQ(shown(*e), QStringList({"a.png"}));
    // None of the accepted or refused values so far raised a message box.
    EXPECT_TRUE(ui.boxes.empty());

    // A spacing that leaves no room for a thumbnail is refused and the dialog stays open.
    bool stayedOpen = false;
    // okButton is clicked inside the modal loop: a refused value shows one box and leaves the
    // dialog visible, and Cancel then closes it.
    gbtest::whenModal([&](QDialog *d) {
        auto *s = qobject_cast<SpacingWin *>(d);
        s->ver()->setText("999");
        s->hor()->setText("999");
        s->okButton()->click();
        stayedOpen = s->isVisible();
        s->cancelButton()->click();
    });
    e->thumbnailsSpacing();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.startsWith("Spacing must not exceed "));
    EXPECT_EQ(e->oThumbs()->hSpacing(), 7);
    EXPECT_EQ(shown(*e), QStringList({"a.png"}));
}

TEST(FileExplorer, RootSelectionKeepsTheGridAndVanishedFoldersEmptyIt)
{
    const QString dir = makeFolder({"a.png", "b.png"});
    auto e = makeExplorer();
    selectFolder(*e, dir);
    // Choosing the root item clears the current folder and empties the title's brackets, but the
    // grid keeps the last listing.
    e->oDirTree()->setCurrentItem(e->oDirTree()->topLevelItem(0));
    EXPECT_EQ(e->windowTitle(), "Image Browser  []");
    EXPECT_EQ(e->currentDir(), "");
    EXPECT_EQ(shown(*e).size(), 2);
    // With no current folder, a refresh changes nothing, as on a new window.
    e->refreshThumbnails();
    EXPECT_EQ(shown(*e).size(), 2);

    // A file deleted while shown: its viewer says so and closes.
    {
        gbtest::ScriptedUi ui;
        // The file goes after it was listed, so its cell is still there to click.
        QFile::remove(dir + "a.png");
        QTest::mouseClick(e->oThumbs()->imageCell(0), Qt::LeftButton, {}, QPoint(40, 40));
        EXPECT_TRUE(gbtest::viewersOpened());
        EXPECT_EQ(ui.boxTexts(), QStringList({"[" + dir + "a.png] Error on file open"}));
        // Listing the same folder again reflects the removal.
        e->newPathSelected(dir);
        EXPECT_EQ(shown(*e), QStringList({"b.png"}));
    }

    // A folder that no longer exists lists as empty rather than keeping the old grid.
    QDir(dir).removeRecursively();
    e->newPathSelected(dir);
    settle(*e);
    EXPECT_EQ(e->oThumbs()->itemCounter(), 0);
    EXPECT_EQ(e->statusTexts()[0], "Files: 0");
}

TEST(FileExplorer, BigFoldersDecodeOnlyTheVisiblePage)
{
    const QString dir = gbtest::makeTempDir("big") + "/";
    ASSERT_TRUE(writePng(dir + "model.png"));
    const QByteArray bytes = gbtest::readFile(dir + "model.png");
    // Each copy is named p plus five zero-padded digits, for example p00042.png; together with
    // model.png that makes 10001 files.
    for (int i = 0; i < 10000; ++i)
        gbtest::writeFile(dir + QString("p%1.png").arg(i, 5, 10, QChar('0')), bytes);
    auto e = makeExplorer();
    e->newPathSelected(dir);
    settle(*e);
    EXPECT_EQ(e->statusTexts()[0], "Files: 10001");
    // Only the first page is decoded: one thumbnail per cell.
    EXPECT_EQ(e->oThumbs()->thumbnailsMade(), e->oThumbs()->cellCount());
    e->nextPage();
    settle(*e);
    // firstItem counts from 1, so the second page starts at rows * columns + 1.
    EXPECT_EQ(e->oThumbs()->firstItem(), e->oThumbs()->curRows() * e->oThumbs()->curColumns() + 1);
    EXPECT_EQ(e->oThumbs()->thumbnailsMade(), 2 * e->oThumbs()->cellCount());
    e->previousPage();
    EXPECT_EQ(e->oThumbs()->firstItem(), 1);
}

namespace {

// The tree's highlighted folder, the title, the current folder, the grid and the count
// name the same folder, whose files the grid lists in order.
void expectOneFolderShown(FileExplorer &e, const QStringList &files)
{
    // The tree's highlighted item gives the folder path that every other view is compared with.
    QTreeWidgetItem *current = e.oDirTree()->currentItem();
    ASSERT_NE(current, nullptr);
    const QString folder = DirTv::itemPath(current);
    EXPECT_EQ(e.currentDir(), folder);
    EXPECT_EQ(e.windowTitle(), "Image Browser  [" + folder + "]");
    EXPECT_EQ(shown(e), files);
    // Each item's path is the folder followed by its caption, so the folder path ends in "/".
    for (const ThumbItem &item : e.oThumbs()->items())
        EXPECT_EQ(item.path, folder + item.caption);
    EXPECT_EQ(e.statusTexts()[0], QString("Files: %1").arg(files.size()));
}

} // namespace

// A folder whose listing is under way on a worker while the user goes on: the listing never
// serves events under the tree's click, a newer request replaces it, and a closed explorer
// drops it. In every case the tree's highlighted folder is the folder listed.
TEST(FileExplorer, WhatTheUserDoesWhileAFolderIsListed)
{
    // Four workers let the listing run off the window's thread, where HeldScan can stop it.
    gbtest::WorkerThreadsSetting threads(4);
    const QString parent = gbtest::makeTempDir("listing") + "/";
    // QMap keeps the keys in order, so a is the parent's first child and b and c follow.
    const QMap<QString, QStringList> files = {
        {"a", {"a1.png", "a2.png", "a3.png"}}, {"b", {"b1.png"}}, {"c", {"c1.png", "c2.png"}}};
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QDir(parent).mkdir(it.key());
        for (const QString &name : it.value())
            ASSERT_TRUE(writePng(parent + it.key() + "/" + name));
    }
    struct Row
    {
        const char *name;
        // What the user does while folder a is listed.
        std::function<void(FileExplorer &, HeldScan &)> meanwhile;
        bool closes;
        // The listings started in all, the first of a included, and the folder then shown
        // with its files.
        int listings;
        QString folder;
        QStringList files;
    };
    const auto down = [](FileExplorer &e, Qt::Key key) {
        QTest::keyClick(e.oDirTree(), key);
    };
    // Each row counts the held listing of a in listings; folder is relative to parent and is empty
    // for no folder.
    const std::vector<Row> rows = {
        {"close the explorer",
         [](FileExplorer &e, HeldScan &) {
             e.closeExplorer();
             // Running posted DeferredDelete events carries out any deleteLater the close queued,
             // so the QPointer can turn null.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         true, 1, QString(), {}},
        {"keys Down, Down and Up in the tree",
         [&](FileExplorer &e, HeldScan &) {
             // From a: Down to b, Down to c, Up back to b, three listings after a's, with b's
             // last.
             for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
                 down(e, key);
             settle(e);
         },
         false, 4, "b", files["b"]},
        {"Down to b, then a clicked again",
         [&](FileExplorer &e, HeldScan &held) {
             down(e, Qt::Key_Down);
             settle(e);
             clickItem(e.oDirTree(), e.oDirTree()->currentItem()->parent()->child(0));
             // Waits until a second listing of a reaches the hold, so both listings of a are under
             // way before the release.
             held.waitForScans(2);
         },
         false, 3, "a", files["a"]},
        {"the same folder clicked again and refreshed",
         [](FileExplorer &e, HeldScan &held) {
             // The click on the current item and the refresh together start one more listing: two
             // in all.
             clickItem(e.oDirTree(), e.oDirTree()->currentItem());
             e.refreshThumbnails();
             held.waitForScans(2);
         },
         false, 2, "a", files["a"]},
        {"Home: My Computer lists nothing", [&](FileExplorer &e, HeldScan &) { down(e, Qt::Key_Home); }, false, 1,
         "", {}},
        {"a new order", [](FileExplorer &e, HeldScan &) { e.descendingOrder(); }, false, 2, "a",
         {"a3.png", "a2.png", "a1.png"}},
        {"a command on the selection",
         [](FileExplorer &e, HeldScan &) {
             // While a is pending the grid is empty, so selecting all selects nothing, and copy
             // asks for a selection.
             gbtest::ScriptedUi ui;
             e.selectAll();
             e.copyFile();
             EXPECT_EQ(ui.boxTexts(), QStringList({"Select files to copy"}));
         },
         false, 1, "a", files["a"]},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // QPointer turns null if the explorer is deleted, which the closing row relies on.
        QPointer<FileExplorer> e = new FileExplorer(nullptr);
        e->resize(900, 600);
        e->show();
        selectFolder(*e, parent + "b/");
        // From b's item, its parent's first child is a, as the assertion below confirms.
        QTreeWidgetItem *a = e->oDirTree()->currentItem()->parent()->child(0);
        ASSERT_EQ(DirTv::itemPath(a), parent + "a/");
        // The count before a's click is the baseline for the listings each row expects.
        const int returned = e->listingsReturned();
        {
            // Holds every listing of a/ when it reaches the hold, until release.
            HeldScan held(parent + "a/");
            clickItem(e->oDirTree(), a);
            // Waits until the worker reading a is held, so the click has surely returned first.
            held.waitForScans(1);
            // The click has returned: the title names a, and the grid shows nothing of b.
            EXPECT_TRUE(e->listingPending());
            EXPECT_EQ(e->windowTitle(), "Image Browser  [" + parent + "a/]");
            EXPECT_EQ(e->oThumbs()->itemCounter(), 0);
            EXPECT_EQ(e->statusTexts()[0], "Files: 0");
            row.meanwhile(*e, held);
            held.release();
        }
        if (row.closes) {
            EXPECT_TRUE(e.isNull());
            continue;
        }
        ASSERT_FALSE(e.isNull());
        // Every listing has come back, those replaced dropped.
        EXPECT_TRUE(gbtest::serveUntil([&] { return e->listingsReturned() == returned + row.listings; }));
        expectOneFolderShown(*e, row.files);
        // A row with no folder expects an empty QString as the current folder.
        EXPECT_EQ(e->currentDir(), row.folder.isEmpty() ? QString() : parent + row.folder + "/");
        // No parent owns this explorer, so the row deletes it.
        delete e.data();
    }
}

// With one worker thread in all the folder is read and sorted at once, under the call,
// and nothing else runs meanwhile.
// The thumbnail of a large PNG whose 128 private chunks of 8 MB are holes but their first
// 4 KB: made as that of the same PNG with three such chunks of real zeros, and, while it is
// read on a worker (held at its first ask whether it was called off), called off by leaving
// the folder or closing the window, which ends the read at that ask.
TEST(FileExplorer, AThumbnailBeingReadEndsWhenItsFolderIsLeftOrItsWindowCloses)
{
    // Four workers make the thumbnail read happen off the window's thread.
    gbtest::WorkerThreadsSetting threads(4);
    const QString dir = gbtest::makeTempDir("holey") + "/", away = gbtest::makeTempDir("away") + "/";
    QByteArray png;
    int error = 0;
    ASSERT_TRUE(gb::writePng(gbtest::photoLike(1600, 1200), png, error));
    gbtest::BlocksFile file = gbtest::pngWithChunks(png, "prVt", QByteArray(4096, 'd'), uint32_t(8) << 20, 128);
    // If the file system stores the holes as data, the test cannot build its large file and skips.
    if (!file.writeWithHoles(dir + "holey.png"))
        GTEST_SKIP() << "the file system here keeps no holes";
    // The same chunks, three of them, written out fully, make the reference file in another
    // folder.
    file.count = 3;
    ASSERT_TRUE(gbtest::writeFile(away + "zeros.png", file.bytes()));

    struct Row
    {
        const char *name;
        std::function<void(FileExplorer &)> callOff; // none: the read goes on
    };
    const Row rows[] = {
        {"the folder left", [&](FileExplorer &e) { e.newPathSelected(away); }},
        {"the window closed", [](FileExplorer &e) { e.close(); }},
        {"neither", {}},
    };
    // The probe ignores asks from the window's thread, so only worker reads are held.
    const std::thread::id window = std::this_thread::get_id();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto e = makeExplorer();
        std::mutex m;
        std::condition_variable changed;
        std::optional<std::thread::id> reader;
        bool letGo = false;
        int askedAfter = 0;
        {
            // Called at every ask whether work is called off. The first worker to ask becomes the
            // reader, wakes the waiting test, and blocks until letGo. Later asks from that reader
            // are counted in askedAfter.
            const WorkCancelProbeEverywhere probe([&] {
                if (std::this_thread::get_id() == window)
                    return;
                std::unique_lock lock(m);
                if (reader) {
                    askedAfter += std::this_thread::get_id() == *reader;
                    return;
                }
                reader = std::this_thread::get_id();
                changed.notify_all();
                changed.wait(lock, [&] { return letGo; });
            });
            e->newPathSelected(dir);
            // Events are served while waiting, and the reader is now blocked inside its first ask.
            ASSERT_TRUE(gbtest::serveUntil([&] {
                const std::lock_guard lock(m);
                return reader.has_value();
            }));
            // The call-off happens while the reader is still blocked at its first ask.
            if (row.callOff)
                row.callOff(*e);
            {
                const std::lock_guard lock(m);
                letGo = true;
                changed.notify_all();
            }
            // The probe's lambda refers to this loop's locals, so every decoder must end before
            // the probe and the locals go.
            gbtest::DecodeGate::waitForTheDecodersToEnd();
        }
        if (row.callOff) {
            // After a call-off the reader asks no more: the read ended at that first ask.
            EXPECT_EQ(askedAfter, 0);
            continue;
        }
        // Without a call-off the read goes on and asks again.
        EXPECT_GT(askedAfter, 0);
        settle(*e);
        const ImageThumbsWin &grid = *e->oThumbs();
        ASSERT_EQ(grid.items().size(), 1u);
        int width = 0, height = 0;
        QString text;
        // The reference is decoded at the grid's box size, so its pixels must equal the
        // thumbnail's byte for byte.
        const RgbImage fromZeros = createFittedRgbFromFile(away + "zeros.png", grid.boxWidth(), grid.boxHeight(), width,
                                                           height, text);
        const RgbImage &thumb = grid.items()[0].thumb;
        ASSERT_FALSE(thumb.isNull());
        EXPECT_EQ(thumb.width(), fromZeros.width());
        EXPECT_EQ(thumb.height(), fromZeros.height());
        EXPECT_EQ(memcmp(thumb.data(), fromZeros.data(), thumb.byteCount()), 0);
    }
}

TEST(FileExplorer, OneWorkerThreadListsAtOnce)
{
    // With one worker in all, the listing runs under the call.
    gbtest::WorkerThreadsSetting threads(1);
    const QString dir = makeFolder({"b.png", "a.png"});
    auto e = makeExplorer();
    bool served = false;
    // served stays false unless some call runs the event loop.
    QTimer::singleShot(0, [&] { served = true; });
    e->newPathSelected(dir);
    EXPECT_FALSE(e->listingPending());
    EXPECT_EQ(e->oThumbs()->itemCounter(), 2);
    e->descendingOrder();
    EXPECT_FALSE(e->listingPending());
    // Checked before any settle: the re-sort is already in the grid.
    EXPECT_EQ(e->oThumbs()->items()[0].caption, "b.png");
    EXPECT_FALSE(served);
    EXPECT_EQ(shown(*e), QStringList({"b.png", "a.png"}));
}

TEST(FileExplorer, ClosingStoresThePlacement)
{
    QWidget shell;
    auto *area = new QMdiArea(&shell);
    area->resize(1000, 800);
    shell.resize(1000, 800);
    shell.show();
    {
        // Added to the MDI area at once, so it lives in a subwindow of the shell.
        auto *e = new FileExplorer(&shell);
        QMdiSubWindow *sub = area->addSubWindow(e);
        sub->showMaximized();
        sub->close();
        // The values stored for a maximized window that is then closed.
        EXPECT_EQ(kvtQueryRtRegInt("Window", "ExplorerZoomed"), 2);
        EXPECT_EQ(kvtQueryRtRegInt("Window", "ExplorerIconic"), 1);
    }
    {
        auto *e = new FileExplorer(&shell);
        QMdiSubWindow *sub = area->addSubWindow(e);
        sub->setGeometry(-40, 30, 500, 400);
        sub->show();
        e->closeExplorer();
        // The negative x is stored as 0; y, width and height are stored as set.
        EXPECT_EQ(kvtQueryRtRegInt("Window", "ExplorerX"), 0);
        EXPECT_EQ(kvtQueryRtRegInt("Window", "ExplorerY"), 30);
        EXPECT_EQ(kvtQueryRtRegInt("Window", "ExplorerW"), 500);
        EXPECT_EQ(kvtQueryRtRegInt("Window", "ExplorerH"), 400);
        EXPECT_EQ(kvtQueryRtRegInt("Window", "ExplorerZoomed"), 1);
    }
}

namespace {
// A tree whose only drive is a test folder.
class FolderTree : public DirTree
{
public:
    // Lists only the given folder as a drive, whatever mount entries it is offered.
    FolderTree(DirTreeOwner *owner, QString drive)
        : DirTree(nullptr, owner), mDrive(std::move(drive))
    {
    }
    QStringList collectValidDrives(const std::vector<MountEntry> &) const override { return {mDrive}; }
    QString mDrive;
};

// Records each owner call in the order received, for comparison as text.
struct Owner : DirTreeOwner {
    QStringList calls;
    void setCaption(const QString &c) override { calls << "caption " + c; }
    void newPathSelected(const QString &p) override { calls << "scan " + p; }
    void setCurrentDir(const QString &p) override { calls << "dir " + p; }
};
} // namespace

TEST(DirTree, WholeTreeWhenTheFoldersOptionIsOff)
{
    gbtest::ScriptedUi ui;
    const QString dir = gbtest::makeTempDir("whole") + "/";
    QDir(dir).mkpath("a/deep/er");
    QDir(dir).mkpath("b");
    // b/loop links back to a, making a cycle for a full build.
    QFile::link(dir + "a", dir + "b/loop");
    Owner owner;
    FolderTree tree(&owner, dir);
    // Boxes from before are dropped, so only those of the build are counted.
    ui.boxes.clear();
    // Off, the build reads every level at once; it is set back to true at once because the flag is
    // global and other tests depend on it.
    glFoldersOption = false;
    tree.buildInitialTree();
    glFoldersOption = true;
    QTreeWidgetItem *drive = tree.topLevelItem(0)->child(0);
    // The test folder is no mount point: its label cannot be read, it shows empty brackets.
    EXPECT_EQ(drive->text(0), "Drive " + dir + " []");
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(DirTv::itemFilled(drive));
    ASSERT_EQ(drive->childCount(), 2);
    // child(0) is a and its child(0) is deep, so deep->child(0) is er.
    QTreeWidgetItem *deep = drive->child(0)->child(0);
    EXPECT_EQ(DirTv::itemPath(deep->child(0)), dir + "a/deep/er/");
    EXPECT_TRUE(DirTv::itemFilled(deep->child(0)));
    EXPECT_EQ(drive->child(1)->childCount(), 0); // the link is not followed
    EXPECT_TRUE(owner.calls.isEmpty());

    // Selecting an item calls the owner three times, in this order: caption, scan, current folder.
    tree.setCurrentItem(deep);
    EXPECT_EQ(owner.calls, QStringList({"caption Image Browser  [" + dir + "a/deep/]", "scan " + dir + "a/deep/",
                                        "dir " + dir + "a/deep/"}));
    owner.calls.clear();
    tree.setCurrentItem(tree.topLevelItem(0));
    EXPECT_EQ(owner.calls, QStringList({"caption Image Browser  []", "scan ", "dir "}));

    // Lazily: a double click on the drive reads one level, the second adds nothing.
    FolderTree lazy(&owner, dir);
    lazy.buildInitialTree();
    QTreeWidgetItem *d = lazy.topLevelItem(0)->child(0);
    EXPECT_EQ(d->childCount(), 0);
    lazy.mouseDClick(d);
    lazy.mouseDClick(d);
    // The second double click adds nothing, and only one level is read: a has no children yet.
    EXPECT_EQ(d->childCount(), 2);
    EXPECT_EQ(d->child(0)->childCount(), 0);
}

// A named pipe named like a photo, among photos: the explorer lists it, and its page fills at
// once with that cell left empty; no worker waits for a writer that never comes.
TEST(FileExplorer, APipeNamedLikeAPhotoCostsNoWait)
{
    const QString dir = makeFolder({"a.png", "c.png"});
    // A FIFO named b.jpg sits between a.png and c.png in name order.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "b.jpg").constData(), 0600), 0);
    auto e = makeExplorer();
    // A worker that waited for a writer would wait for ever, and the page would not fill.
    selectFolder(*e, dir);
    ImageThumbsWin *grid = e->oThumbs();
    ASSERT_EQ(shown(*e), QStringList({"a.png", "b.jpg", "c.png"}));
    EXPECT_TRUE(grid->imageCell(0)->hasThumb());
    // The pipe's cell has no thumbnail, while its neighbours on either side do.
    EXPECT_FALSE(grid->imageCell(1)->hasThumb());
    EXPECT_TRUE(grid->imageCell(2)->hasThumb());
}
