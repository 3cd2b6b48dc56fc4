/*
 * Exercises the Find Image File dialog: its opening state, the input checks that refuse a search,
 * the criteria that pick files, the commands on a selected match, and what the user can do while a
 * search runs. Each test fills the dialog's fields through its accessors and presses Find with
 * pbFind. find() then serves events until searching() turns false, since the search may run on a
 * worker thread. Files are written into fresh temporary folders, with setDay fixing their
 * modification day, and a ScriptedUi answers folder pickers and message boxes in order and records
 * what they showed.
 */
#include "explorer/findimagewin.h"

#include "explorer/dialogfields.h"
#include "explorerfixture.h"
#include "image/previewft.h"
#include "support/enterkey.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/workers.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <utime.h>

using namespace gb;
using gbtest::readFile;
using gbtest::writeFile;

namespace {

// Sets both access and modification time to noon of the given day in local time, which keeps the
// stamp hours away from midnight on either side.
void setDay(const QString &path, const QDate &day)
{
    struct utimbuf times;
    times.actime = times.modtime = QDateTime(day, QTime(12, 0)).toSecsSinceEpoch();
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Presses Find and returns once the search has ended.
void find(FindImageWin &w)
{
    w.pbFind();
    // With one worker thread the search has already ended when pbFind returns, so this returns at
    // once.
    EXPECT_TRUE(gbtest::serveUntil([&w] { return !w.searching(); }));
}

} // namespace

TEST(FindImageWin, OpensEmptyWithEveryTypeTicked)
{
    FindImageWin w(nullptr);
    EXPECT_EQ(w.windowTitle(), "Find Image File ...");
    EXPECT_TRUE(w.lookIn()->text().isEmpty());
    EXPECT_FALSE(w.searchSubfolders()->isChecked());
    for (const char *t : {"bmp", "emf", "gif", "jpg", "pcx", "png", "tga", "tif", "wmf", "psd"})
        EXPECT_TRUE(w.typeBox(t)->isChecked()) << t;
}

TEST(FindImageWin, EnterAfterTypingTheFolderSearchesIt)
{
    const QString dir = gbtest::makeTempDir("findenter") + "/";
    ASSERT_TRUE(writeFile(dir + "a.jpg", "x"));
    gbtest::ScriptedUi ui;
    FindImageWin w(nullptr);
    w.lookIn()->setText(dir);
    // Enter in the folder field presses Find and no other button, and the search opens no dialog.
    EXPECT_EQ(gbtest::buttonsPressedByEnter(w, w.lookIn()), QStringList{"Find"});
    EXPECT_TRUE(gbtest::serveUntil([&w] { return !w.searching(); }));
    EXPECT_EQ(w.results(), QStringList{dir + "a.jpg"});
    EXPECT_TRUE(ui.dialogs.empty());
}

TEST(FindImageWin, EveryFrameEndsInsideTheDialog)
{
    FindImageWin w(nullptr);
    for (const QGroupBox *frame : w.findChildren<QGroupBox *>()) {
        // A frame drawn on the last pixel column lies under the window's border.
        EXPECT_LT(frame->geometry().right(), w.width() - 2) << frame->title().toStdString();
        // Nor may a frame start on the first pixel column.
        EXPECT_GT(frame->geometry().left(), 0);
    }
}

TEST(FindImageWin, RefusedSearchesKeepThePreviousResults)
{
    const QString dir = gbtest::makeTempDir("findv") + "/";
    ASSERT_TRUE(writeFile(dir + "a.jpg", "x"));
    gbtest::ScriptedUi ui;
    FindImageWin w(nullptr);
    // Typed without its trailing slash; criteria() below shows the slash added.
    w.lookIn()->setText(dir.chopped(1));
    find(w);
    ASSERT_EQ(w.results(), QStringList{dir + "a.jpg"});
    EXPECT_EQ(w.criteria().lookInFolder, dir);

    struct Case {
        std::function<void()> set;
        const char *message;
    } cases[] = {
        {[&] { w.lookIn()->setText("  "); }, "Please define search starting folder"},
        {[&] { w.lookIn()->setText(dir + "none"); }, "Search starting folder does not exist"},
        {[&] {
             w.lookIn()->setText(dir);
             for (const char *t : {"bmp", "emf", "gif", "jpg", "pcx", "png", "tga", "tif", "wmf", "psd"})
                 w.typeBox(t)->setChecked(false);
         },
         "Please define at least one image type"},
        {[&] {
             w.typeBox("jpg")->setChecked(true);
             // A minimum with an empty maximum is refused with the same message as a minimum above
             // the maximum.
             w.sizeGreaterEdit()->setText("10");
         },
         "Min file size must be less than Max file size"},
        {[&] {
             w.sizeGreaterEdit()->setText("30");
             w.sizeLessEdit()->setText("20");
         },
         "Min file size must be less than Max file size"},
        {[&] {
             w.sizeGreaterEdit()->clear();
             w.sizeLessEdit()->clear();
             w.modAfterEdit()->setText(dateToField(QDate(2001, 6, 1)));
             w.modBeforeEdit()->setText(dateToField(QDate(2001, 5, 1)));
         },
         "'Modifier after' date must be less than 'Modified before' date"},
    };
    // The cases run in order on one window, and each keeps what the ones before it set: the type
    // case refills the folder, the first size case ticks jpg back, and the date case clears both
    // sizes.
    for (const Case &c : cases) {
        // Cleared so each case sees only its own box.
        ui.boxes.clear();
        c.set();
        find(w);
        EXPECT_EQ(ui.boxTexts(), QStringList{c.message});
        EXPECT_EQ(ui.boxes[0].caption, "Error");
        // The refused search left the first search's single match in the list.
        EXPECT_EQ(w.results(), QStringList{dir + "a.jpg"});
    }
}

TEST(FindImageWin, FindsByEveryCriterionAndListsTheMatchesSorted)
{
    const QString dir = gbtest::makeTempDir("findc") + "/";
    QDir(dir).mkpath("sub");
    const struct {
        const char *name;
        int bytes;
        QDate day;
    } files[] = {
        {"Holiday.jpg", 20480, {2001, 5, 31}}, {"holiday.jpg", 20480, {2001, 5, 20}},
        {"tmp1.jpg", 15000, {2001, 5, 20}},    {"big.JPG", 30000, {2001, 5, 20}},
        {"sub/Hols.jpg", 12000, {2001, 5, 2}}, {"sub/Holland.png", 12000, {2001, 5, 1}},
        {"movie.jpeg", 15000, {2001, 5, 20}},
    };
    for (const auto &f : files) {
        ASSERT_TRUE(writeFile(dir + f.name, QByteArray(f.bytes, 'x')));
        setDay(dir + f.name, f.day);
    }
    gbtest::ScriptedUi ui;
    FindImageWin w(nullptr);
    w.lookIn()->setText(dir);
    find(w);
    // Without subfolders only top-level .jpg names match, in either letter case, and movie.jpeg
    // does not. big.JPG sorts before Holiday.jpg, so the order does not follow raw character
    // codes.
    EXPECT_EQ(w.results(), QStringList({dir + "big.JPG", dir + "Holiday.jpg", dir + "holiday.jpg", dir + "tmp1.jpg"}));
    // . .. big.JPG Holiday.jpg holiday.jpg movie.jpeg sub tmp1.jpg
    EXPECT_EQ(w.searchedLabel()->text(), "8");
    EXPECT_EQ(w.foundLabel()->text(), "4");
    EXPECT_EQ(w.searchIn()->text(), "");

    // holiday.jpg drops out though it matches Holiday.jpg in size and falls in the day range, so
    // Hol is matched with its case, and land drops Holland.png. Holiday.jpg, at 20480 bytes (20 ×
    // 1024) and dated 31 May, is kept, so the test expects both upper bounds to admit their end
    // values.
    w.searchSubfolders()->setChecked(true);
    w.includeEdit()->setText("Hol");
    w.excludeEdit()->setText("land");
    w.sizeGreaterEdit()->setText("10");
    w.sizeLessEdit()->setText("20");
    w.modAfterEdit()->setText(dateToField(QDate(2001, 5, 1)));
    w.modBeforeEdit()->setText(dateToField(QDate(2001, 5, 31)));
    find(w);
    EXPECT_EQ(w.results(), QStringList({dir + "Holiday.jpg", dir + "sub/Hols.jpg"}));
    // and in sub: . .. Holland.png Hols.jpg
    EXPECT_EQ(w.searchedLabel()->text(), "12");
    // All ten types are still ticked, and the minimum is kept as the number typed.
    EXPECT_EQ(w.criteria().imageTypes.size(), 10);
    EXPECT_EQ(w.criteria().minFileSize, 10);

    w.includeEdit()->setText("nothing like it");
    find(w);
    EXPECT_TRUE(w.results().isEmpty());
    // With no match the found count is blank, not 0.
    EXPECT_EQ(w.foundLabel()->text(), "");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(FindImageWin, ContextCommandsActOnTheSelectedMatch)
{
    const QString dir = gbtest::makeTempDir("findm") + "/";
    const QString to = gbtest::makeTempDir("findto") + "/";
    ASSERT_TRUE(gbtest::writePng(dir + "a.png"));
    ASSERT_TRUE(gbtest::writePng(dir + "b.png", 40, 30));
    ASSERT_TRUE(writeFile(dir + "c.png", "c"));
    ASSERT_TRUE(writeFile(to + "b.png", "older"));
    const auto before = gbtest::snapshot(dir);
    gbtest::ScriptedUi ui;
    FindImageWin w(nullptr);
    w.lookIn()->setText(dir);
    find(w);
    ASSERT_EQ(w.results().size(), 3);

    // Nothing selected: nothing happens.
    w.copyFile();
    w.removeFile();
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_TRUE(ui.boxes.empty());

    w.selectResult(0);
    // Selecting a match loads it into the preview.
    EXPECT_NE(w.preview()->image(), nullptr);
    ui.folderAnswers = {to};
    w.copyFile();
    gbtest::awaitTransfer();
    EXPECT_EQ(ui.dialogs.back().caption, "Select folder to copy selected file");
    EXPECT_EQ(readFile(to + "a.png"), before["a.png"]);
    // A copy leaves the match list as it was.
    EXPECT_EQ(w.results().size(), 3);

    // Moving onto an existing file asks; No keeps everything, Yes copies then deletes.
    w.selectResult(1);
    // Each of the two moves asks for a folder; the first overwrite question gets No and the second
    // gets Yes.
    ui.folderAnswers = {to, to};
    ui.boxAnswers = {UiSeam::ResultNo, UiSeam::ResultYes};
    w.moveFile();
    gbtest::awaitTransfer();
    EXPECT_EQ(ui.boxTexts(), QStringList{"File : " + to + "b.png exist and will be overwritten."});
    EXPECT_EQ(w.results().size(), 3);
    w.moveFile();
    gbtest::awaitTransfer();
    EXPECT_EQ(readFile(to + "b.png"), before["b.png"]);
    EXPECT_FALSE(QFile::exists(dir + "b.png"));
    // The moved file leaves the list, and the other entries keep their order.
    EXPECT_EQ(w.results(), QStringList({dir + "a.png", dir + "c.png"}));

    // Remove asks; a failure keeps the entry.
    w.selectResult(1);
    ui.boxes.clear();
    // In order: Yes to the removal, Ok to its error box, Yes to the next removal.
    ui.boxAnswers = {UiSeam::ResultYes, UiSeam::ResultOk, UiSeam::ResultYes};
    // Deleted behind the dialog so the removal fails; value(1) below is the error box that follows
    // the question.
    QFile::remove(dir + "c.png");
    w.removeFile();
    EXPECT_EQ(ui.boxTexts().value(1), "Unable to delete file " + dir + "c.png\r\nError: No such file or directory\r\n");
    EXPECT_EQ(w.results().size(), 2);
    w.selectResult(0);
    w.removeFile();
    EXPECT_EQ(w.results(), QStringList{dir + "c.png"});
    EXPECT_FALSE(QFile::exists(dir + "a.png"));

    // Properties open on the selected match.
    w.selectResult(0);
    QString title;
    // Rejects the properties dialog as soon as it shows modally, so fileProperties returns.
    gbtest::whenModal([&](QDialog *d) {
        title = d->windowTitle();
        d->reject();
    });
    w.fileProperties();
    EXPECT_EQ(title, "File Properties");
}

// The search runs on a worker while the window goes on: Close, the window's close and Escape
// stop it and close the window once it has ended, Find waits meanwhile, and a window
// destroyed meanwhile drops its search.
TEST(FindImageWin, WhatTheUserDoesDuringASearch)
{
    // Four worker threads keep the search off the window's thread, so each row's action runs
    // during it.
    gbtest::WorkerThreadsSetting threads(4);
    const QString dir = gbtest::makeTempDir("findstop") + "/";
    // 40 folders of 100 empty .jpg files give 4000 matches, enough that the search is still under
    // way when the action runs.
    for (int d = 0; d < 40; ++d) {
        QDir(dir).mkpath(QString("f%1").arg(d));
        for (int i = 0; i < 100; ++i)
            writeFile(dir + QString("f%1/%2.jpg").arg(d).arg(i), "");
    }
    struct Row
    {
        const char *name;
        std::function<void(QPointer<FindImageWin> &)> meanwhile;
        bool closes; // else it searches to the end
    };
    const std::vector<Row> rows = {
        {"Close", [](QPointer<FindImageWin> &w) { w->closeButton()->click(); }, true},
        {"the window's close", [](QPointer<FindImageWin> &w) { w->close(); }, true},
        {"Escape", [](QPointer<FindImageWin> &w) { QTest::keyClick(w.data(), Qt::Key_Escape); }, true},
        {"Find again", [](QPointer<FindImageWin> &w) {
             // Find is disabled while searching; after the press that follows, the final count is
             // still 4000, not more.
             EXPECT_FALSE(w->findButton()->isEnabled());
             w->pbFind();
         },
         false},
        {"the window destroyed", [](QPointer<FindImageWin> &w) { delete w.data(); }, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Held by a QPointer so that, in the row that deletes the window, the pointer reads null
        // and the checks are skipped.
        QPointer<FindImageWin> w = new FindImageWin(nullptr);
        w->show();
        w->lookIn()->setText(dir);
        w->searchSubfolders()->setChecked(true);
        w->pbFind();
        EXPECT_TRUE(w->searching());
        row.meanwhile(w);
        if (w.isNull())
            continue;
        EXPECT_TRUE(gbtest::serveUntil([&w] { return !w->searching(); }));
        EXPECT_EQ(w->isVisible(), !row.closes);
        if (row.closes)
            EXPECT_EQ(w->result(), -1);
        else
            EXPECT_EQ(w->results().size(), 4000);
        // After every row Find is enabled again.
        EXPECT_TRUE(w->findButton()->isEnabled());
        delete w.data();
    }
}

// With one worker thread in all the search runs to its end under Find.
TEST(FindImageWin, OneWorkerThreadSearchesAtOnce)
{
    gbtest::WorkerThreadsSetting threads(1);
    const QString dir = gbtest::makeTempDir("findone") + "/";
    ASSERT_TRUE(writeFile(dir + "a.jpg", "x"));
    FindImageWin w(nullptr);
    w.lookIn()->setText(dir);
    w.pbFind();
    // With one thread the search ends within pbFind, so no events need serving.
    EXPECT_FALSE(w.searching());
    EXPECT_EQ(w.results(), QStringList{dir + "a.jpg"});
    EXPECT_EQ(w.foundLabel()->text(), "1");
}
