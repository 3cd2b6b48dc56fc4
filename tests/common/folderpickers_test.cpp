/*
 * Checks the folder pickers through their widgets: getName's text dialog, selectFolder over a
 * scripted folder dialog, DirTv's folder tree with its new and rename actions, and GetDirWin,
 * which wraps a DirTv. A callback given to gbtest::whenModal must be registered before the call
 * that opens a modal dialog, because that call blocks until the callback clicks a button.
 * gbtest::ScriptedUi supplies folder answers and records the dialogs and message boxes shown. Tree
 * tests make real folders under temporary directories and reach them with openPath, because a tree
 * level gets its children only when it is double-clicked.
 */
#include "common/dirtv.h"
#include "common/drives.h"
#include "common/getdirwin.h"
#include "common/getnamewin.h"
#include "common/selectfolder.h"

#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/modal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace gb;

namespace {

// Opens the tree down to a folder the way a user does: double-clicking each level.
QTreeWidgetItem *openPath(DirTv &tree, const QString &folder)
{
    // Double-clicking the drive fills it with its folders before the loop searches them.
    QTreeWidgetItem *item = tree.topLevelItem(0)->child(0); // the drive "/"
    tree.mouseDClick(item);
    // SkipEmptyParts drops the empty piece before a leading slash, so "/tmp/x" walks "tmp" and
    // then "x".
    for (const QString &part : folder.split('/', Qt::SkipEmptyParts)) {
        QTreeWidgetItem *next = nullptr;
        // The loop does not stop at a match, so with duplicate texts the last matching child wins.
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->text(0) == part)
                next = item->child(i);
        // A missing level gives null rather than a partial item, which is why callers ASSERT_NE on
        // the result.
        if (!next)
            return nullptr;
        item = next;
        // Each found level is double-clicked so that its children exist when the next part is
        // searched, and the item returned is already filled.
        tree.mouseDClick(item);
    }
    return item;
}

// Returns the display texts of the direct children in tree order, so a whole level can be compared
// with one QStringList.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

} // namespace

TEST(GetName, OkTrimsAndCancelKeepsTheName)
{
    QString name = "old";
    // Registered before getName, which does not return until this callback has clicked a button.
    gbtest::whenModal([](QDialog *d) {
        auto *win = qobject_cast<GetNameWin *>(d);
        EXPECT_EQ(win->windowTitle(), "Enter new folder name");
        // The dialog opens with the caller's current name already in the edit.
        EXPECT_EQ(win->nameEdit()->text(), "old");
        // The surrounding spaces let the next check show that the name is trimmed.
        win->nameEdit()->setText("  New Name  ");
        win->okButton()->click();
    });
    // On OK, getName returns true and writes the trimmed text back through the pointer.
    EXPECT_TRUE(getName(nullptr, "Enter new folder name", &name));
    EXPECT_EQ(name, "New Name");

    gbtest::whenModal([](QDialog *d) {
        qobject_cast<GetNameWin *>(d)->nameEdit()->setText("other");
        qobject_cast<GetNameWin *>(d)->cancelButton()->click();
    });
    // Cancel returns false and leaves name at the last accepted value, even though the edit was
    // changed to "other".
    EXPECT_FALSE(getName(nullptr, "Q", &name));
    EXPECT_EQ(name, "New Name");
}

TEST(SelectFolder, AddsOneSlashAndCancelEmpties)
{
    gbtest::ScriptedUi ui;
    const QString dir = gbtest::makeTempDir();
    // The five calls below use these answers in order: a folder without a slash, the root, a
    // folder already ending in a slash, an empty answer, and a folder that does not exist.
    ui.folderAnswers = {dir, "/", dir + "/", "", dir + "/missing"};
    QString folder = "x";
    EXPECT_TRUE(selectFolder(nullptr, "Select folder to be used as base folder", "/tmp/", 0, &folder));
    // A slash is appended once, so dir becomes dir + "/".
    EXPECT_EQ(folder, dir + "/");
    // The scripted UI records each dialog's caption and start folder as they were passed in.
    EXPECT_EQ(ui.dialogs[0].caption, "Select folder to be used as base folder");
    EXPECT_EQ(ui.dialogs[0].start, "/tmp/");
    EXPECT_TRUE(selectFolder(nullptr, "t", "", 0, &folder));
    // The root keeps its single slash and does not become "//".
    EXPECT_EQ(folder, "/");
    EXPECT_TRUE(selectFolder(nullptr, "t", "", 0, &folder));
    // An answer that already ends in a slash does not get a second one.
    EXPECT_EQ(folder, dir + "/");
    // An empty answer returns false and empties folder.
    EXPECT_FALSE(selectFolder(nullptr, "t", "", 0, &folder));
    EXPECT_EQ(folder, "");
    // A folder that does not exist also returns false.
    EXPECT_FALSE(selectFolder(nullptr, "t", "", 0, &folder));
}

TEST(DirTv, RootAndDrivesThenOneLevelPerFirstDoubleClick)
{
    const QString dir = gbtest::makeTempDir("tree");
    QDir(dir).mkpath("b/inner");
    // The folders are made in the order b, A, c, so the expected list A, b, c shows that the tree
    // sorts what it reads.
    QDir(dir).mkdir("A");
    QDir(dir).mkdir("c");
    DirTv tree;
    // initTree builds only the root and its drives; nothing below a drive is read yet.
    tree.initTree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), "My Computer");
    // The root has an empty path and counts as filled from the start, while the "/" drive stays
    // unfilled until it is opened.
    EXPECT_EQ(DirTv::itemPath(root), "");
    EXPECT_TRUE(DirTv::itemFilled(root));
    ASSERT_GE(root->childCount(), 1);
    EXPECT_TRUE(root->child(0)->text(0).startsWith("Drive / ["));
    EXPECT_EQ(DirTv::itemPath(root->child(0)), "/");
    EXPECT_FALSE(DirTv::itemFilled(root->child(0)));

    tree.mouseDClick(root); // the root is filled from the start
    // The count still equals the drives that collectValidDrives finds in the mount table, so no
    // drive was added twice.
    EXPECT_EQ(root->childCount(), tree.collectValidDrives(readMountTable()).size());

    QTreeWidgetItem *item = openPath(tree, dir);
    ASSERT_NE(item, nullptr);
    // Only the three folders made here appear and "inner" does not, so each double-click fills one
    // level.
    EXPECT_EQ(childTexts(item), QStringList({"A", "b", "c"}));
    // Paths end with a slash, and child 1 is "b" in sorted order.
    EXPECT_EQ(DirTv::itemPath(item->child(1)), dir + "/b/");
    // A second double-click on an item that is already filled leaves its three children as they
    // are.
    tree.mouseDClick(item);
    EXPECT_EQ(item->childCount(), 3);
}

TEST(DirTv, NewAndRenameFolders)
{
    gbtest::ScriptedUi ui;
    const QString dir = gbtest::makeTempDir("edit");
    QDir(dir).mkpath("Pics/Old/kid");
    DirTv tree;
    tree.initTree();
    QTreeWidgetItem *pics = openPath(tree, dir + "/Pics");
    ASSERT_NE(pics, nullptr);
    // Pics holds only Old, so child 0 is Old.
    QTreeWidgetItem *oldItem = pics->child(0);
    // Kept so the rename check can show that the identifier does not change while the text and
    // path do.
    const QString oldName = DirTv::itemName(oldItem);

    // Nothing happens on the root or on a drive.
    tree.setCurrentItem(tree.topLevelItem(0));
    tree.newFolder();
    tree.renameFolder();
    tree.setCurrentItem(tree.topLevelItem(0)->child(0));
    tree.renameFolder();
    // No whenModal callback was registered, so an active modal widget would mean one of the three
    // calls opened a dialog.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A new folder under an item never opened: it is filled with all its folders and expanded.
    tree.setCurrentItem(oldItem);
    gbtest::whenModal([](QDialog *d) {
        // The spaces are trimmed, so the folder created is "fresh".
        qobject_cast<GetNameWin *>(d)->nameEdit()->setText(" fresh ");
        qobject_cast<GetNameWin *>(d)->okButton()->click();
    });
    tree.newFolder();
    EXPECT_TRUE(QDir(dir + "/Pics/Old/fresh").exists());
    EXPECT_EQ(childTexts(oldItem), QStringList({"fresh", "kid"}));
    EXPECT_TRUE(DirTv::itemFilled(oldItem));
    EXPECT_TRUE(oldItem->isExpanded());

    // Rename keeps the identifier, changes text and path and reads the children again.
    gbtest::whenModal([](QDialog *d) {
        // The rename dialog opens with the folder's current text.
        EXPECT_EQ(qobject_cast<GetNameWin *>(d)->nameEdit()->text(), "Old");
        qobject_cast<GetNameWin *>(d)->nameEdit()->setText("New");
        qobject_cast<GetNameWin *>(d)->okButton()->click();
    });
    tree.renameFolder();
    EXPECT_EQ(oldItem->text(0), "New");
    EXPECT_EQ(DirTv::itemPath(oldItem), dir + "/Pics/New/");
    EXPECT_EQ(DirTv::itemName(oldItem), oldName);
    // The child's path is rebuilt under the parent's new path.
    EXPECT_EQ(DirTv::itemPath(oldItem->child(0)), dir + "/Pics/New/fresh/");
    // The new folder and the rename showed no message box.
    EXPECT_TRUE(ui.boxes.empty());

    // Failures: an existing name is never replaced, an empty name creates nothing.
    QDir(dir).mkpath("Pics/Taken");
    gbtest::whenModal([](QDialog *d) {
        qobject_cast<GetNameWin *>(d)->nameEdit()->setText("Taken");
        qobject_cast<GetNameWin *>(d)->okButton()->click();
    });
    tree.renameFolder();
    // OK is clicked without typing, so the path tried is only the parent's path, as the second
    // expected message shows.
    gbtest::whenModal([](QDialog *d) { qobject_cast<GetNameWin *>(d)->okButton()->click(); });
    tree.newFolder();
    // A name holding "/" would move the folder elsewhere or create one below another.
    gbtest::whenModal([](QDialog *d) {
        qobject_cast<GetNameWin *>(d)->nameEdit()->setText("../Moved");
        qobject_cast<GetNameWin *>(d)->okButton()->click();
    });
    tree.renameFolder();
    gbtest::whenModal([](QDialog *d) {
        qobject_cast<GetNameWin *>(d)->nameEdit()->setText("fresh/deeper");
        qobject_cast<GetNameWin *>(d)->okButton()->click();
    });
    tree.newFolder();
    // The messages come in call order, and each names the full path that was tried.
    EXPECT_EQ(ui.boxTexts(), QStringList({"Unable to rename folder: " + dir + "/Pics/Taken",
                                          "Unable to create folder " + dir + "/Pics/New/",
                                          "Unable to rename folder: " + dir + "/Pics/../Moved",
                                          "Unable to create folder " + dir + "/Pics/New/fresh/deeper"}));
    EXPECT_TRUE(QDir(dir + "/Pics/New").exists());
    EXPECT_FALSE(QDir(dir + "/Moved").exists());
    EXPECT_FALSE(QDir(dir + "/Pics/New/fresh/deeper").exists());
    // After the four failures, the renamed folder and its text are unchanged.
    EXPECT_EQ(oldItem->text(0), "New");
}

TEST(GetDirWin, OkOnlyForAFolder)
{
    const QString dir = gbtest::makeTempDir("pick");
    GetDirWin win;
    EXPECT_EQ(win.windowTitle(), "Select Directory");
    // OK starts disabled while nothing is selected.
    EXPECT_FALSE(win.okButton()->isEnabled());
    DirTv *tree = win.dirTv();
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_FALSE(win.okButton()->isEnabled());
    // The root does not enable OK, and its empty path leaves the label empty.
    EXPECT_EQ(win.curPath()->text(), "");
    QTreeWidgetItem *item = openPath(*tree, dir);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    EXPECT_TRUE(win.okButton()->isEnabled());
    // Selecting a folder enables OK and shows its path ending in a slash.
    EXPECT_EQ(win.curPath()->text(), dir + "/");
    win.pbRefresh();
    // After pbRefresh, OK is disabled again, so the folder is reached anew with openPath before OK
    // is clicked.
    EXPECT_FALSE(win.okButton()->isEnabled());
    tree->setCurrentItem(openPath(*tree, dir));
    win.okButton()->click();
    // Clicking OK accepts the dialog (QDialog::Accepted is 1), and selectedDir returns the chosen
    // path.
    EXPECT_EQ(win.result(), 1);
    EXPECT_EQ(win.selectedDir(), dir + "/");
}
