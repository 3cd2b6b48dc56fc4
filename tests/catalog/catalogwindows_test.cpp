/*
 * Google Test cases drive the catalog's explorer window, its search pages and its dialogs through
 * their public slots and accessors, then check the results in the widgets, in the message boxes
 * and in the stored records. A gbtest::ScriptedUi object in each test records every message box,
 * please-wait text and dialog. It also serves queued answers from boxAnswers, openAnswers and
 * saveAnswers, so no test waits on a person. The CatalogWindow fixture builds a fresh catalog of
 * four records and shows an ArchiveExplorer over it. Tests then choose a tree folder, select grid
 * cells and call commands. A whenModal callback has to be registered before the call that opens
 * the modal dialog it handles. Tests that give "/" a volume label set it back to an empty label
 * before they end.
 */
#include "catalog/addimageswin.h"
#include "catalog/archivebrowse.h"
#include "catalog/archivestruct.h"
#include "catalog/archiveexplorer.h"
#include "catalog/archivethumbswin.h"
#include "catalog/batchaddkeywordswin.h"
#include "catalog/enterlabelwin.h"
#include "catalog/findinarchivewin.h"
#include "catalog/findpages.h"
#include "catalog/openarchive.h"
#include "catalog/physicalinfowin.h"
#include "catalog/showerrorswin.h"
#include "catalog/thumbdatawin.h"
#include "catalog/voltree.h"
#include "common/collectdatawin.h"
#include "common/drives.h"
#include "common/globals.h"
#include "common/newkeywordwin.h"
#include "image/imagesave.h"
#include "image/wincaption.h"
#include "image/winsle.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "catalogfixture.h"
#include "support/enterkey.h"
#include "support/modal.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/windowlook.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace gb;

namespace {

using gbtest::whenModal;

// Encodes a solid w by h image with writeImage into bytes that the tests store as image data; the
// error code is not read. Its 60 by 40 size is what the tests later read back as thumbWidth 60 and
// as a 60 by 40 clipboard image.
QByteArray jpegOf(int w, int h)
{
    QByteArray out;
    int error = 0;
    writeImage(RgbImage::filled(w, h, 10, 200, 30), 3, out, error);
    return out;
}

// A catalog window over a catalog with two folders of one fixed volume and one CD.
class CatalogWindow : public ::testing::Test
{
protected:
    // Builds the catalog under a new stem for each test: a.jpg and b.jpg in /photos/ and c.jpg in
    // /other/ on media "1" label DISK, plus d.jpg at the root of CDVOL on media "3". Only a.jpg
    // gets a keyword and a CRLF comment, which later tests read back and extend.
    void SetUp() override
    {
        stem = gbtest::freshStem();
        auto server = createNewArchive(nullptr, stem);
        // A fatal assertion here ends SetUp early with window still null, which TearDown allows
        // for.
        ASSERT_TRUE(server);
        add(*server, "1", "DISK", "/photos/", "a.jpg", {Value("sea")}, "first\r\nsecond");
        add(*server, "1", "DISK", "/photos/", "b.jpg");
        add(*server, "1", "DISK", "/other/", "c.jpg");
        add(*server, "3", "CDVOL", "/", "d.jpg");
        // The server is moved into the explorer, so tests reach the catalog only through
        // window->server() from here on.
        window = new ArchiveExplorer(nullptr, std::move(server), stem);
        window->resize(800, 500);
        window->show();
    }
    void TearDown() override
    {
        // window is a QPointer, so it reads null if the explorer was destroyed or never made, and
        // close is then skipped.
        if (window)
            window->close();
    }
    // Static helper, so a failing ASSERT_TRUE inside it returns only from the helper and the
    // calling test goes on.
    static void add(ArchServer &s, const QString &media, const QString &label, const QString &folder,
                    const QString &file, ValueArray keys = {}, const QString &comments = {})
    {
        ASSERT_TRUE(gbtest::addImage(s, {media, label, folder, file, keys, comments, jpegOf(60, 40)}));
    }
    void openFolder(const QString &media, const QString &label, const QString &folder)
    {
        // Making a folder node current is what loads its thumbnails into the grid, as fileCount
        // and cellCount show afterwards.
        QTreeWidgetItem *item = window->tree()->findFolder(media, label, folder);
        ASSERT_NE(item, nullptr);
        window->tree()->setCurrentItem(item);
    }
    void clickCaption(int cell)
    {
        // Selects a cell the way a single click on its caption does, found by the caption text of
        // the given cell.
        window->grid()->mouseClickOnCaptionSingle(window->grid()->captionCell(cell)->captionText());
    }

    QString stem;
    QPointer<ArchiveExplorer> window;
    gbtest::ScriptedUi ui;
};

} // namespace

TEST_F(CatalogWindow, TreeFoldersListTheirStoredThumbnails)
{
    // Opening the catalog registers its stem in gaOpenArchives, and the window title is a fixed
    // prefix followed by the stem.
    EXPECT_TRUE(gaOpenArchives.contains(stem));
    EXPECT_EQ(window->windowTitle(), "Image Catalog: " + stem);
    QTreeWidgetItem *root = window->tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Images Archive");
    // The root has four media nodes: child 2 is the CD node, and child 1 has no folders in this
    // catalog.
    ASSERT_EQ(root->childCount(), 4);
    EXPECT_EQ(root->child(2)->text(0), "CD ROMs");
    EXPECT_EQ(root->child(1)->childCount(), 0);
    // Before any folder is chosen, the status bar counts zero files and zero selected.
    EXPECT_EQ(window->statusTexts(), QStringList({"Files: 0", "Selected: 0"}));

    openFolder("1", "DISK", "/photos/");
    EXPECT_EQ(window->fileCount(), 2);
    EXPECT_EQ(window->grid()->cellCount(), 2);
    EXPECT_TRUE(window->grid()->imageCell(0)->hasThumb());
    // thumbWidth 60 is the width of the jpegOf(60, 40) image stored by the fixture.
    EXPECT_EQ(window->grid()->items()[0].thumbWidth, 60);
    EXPECT_EQ(window->statusTexts(), QStringList({"Files: 2", "Selected: 0"}));

    // A volume node leaves the grid as it was.
    window->tree()->setCurrentItem(root->child(0)->child(0));
    EXPECT_EQ(window->fileCount(), 2);

    // Cell 1 holds b.jpg, so one click selects it. selectAll then brings the count to 2 and
    // invertSelection takes it back to 0.
    clickCaption(1);
    EXPECT_EQ(window->statusTexts(), QStringList({"Files: 2", "Selected: 1"}));
    EXPECT_EQ(window->grid()->getSelectedFiles(), QStringList{"/photos/b.jpg"});
    window->selectAll();
    EXPECT_EQ(window->selectedCount(), 2);
    window->invertSelection();
    EXPECT_EQ(window->selectedCount(), 0);
}

TEST_F(CatalogWindow, DamagedThumbnailGivesAnEmptyCell)
{
    // locateRec positions the server on b.jpg's record; fieldPut and commit then write damaged
    // bytes into that record's RGB field.
    ASSERT_TRUE(window->server().locateRec("1", "DISK", "/photos/b.jpg"));
    window->server().fieldPut("RGB", Value::bytes("\xFF\xD8\xFF broken"));
    window->server().commit();
    openFolder("1", "DISK", "/photos/");
    // Only the damaged cell loses its picture, and its caption still shows the file name.
    EXPECT_TRUE(window->grid()->imageCell(0)->hasThumb());
    EXPECT_FALSE(window->grid()->imageCell(1)->hasThumb());
    EXPECT_EQ(window->grid()->captionCell(1)->captionText(), "b.jpg");
}

// A folder's thumbnails are listed by name ignoring case, as every listing of the program is,
// also in a catalog whose index was written when order 1 sorted names by letter case: its
// index is made again when it opens.
TEST(CatalogGrid, ListsNamesIgnoringCaseInNewAndOldCatalogs)
{
    gbtest::ScriptedUi ui;
    // listed is stored sorted ignoring case. For example "backgrounds_aitzgorri" comes before
    // "backgrounds_Wine" even though 'W' sorts before 'a' by code, and both come before "Bananeü"
    // because 'c' precedes 'n'.
    const QStringList stored = {"Bananeü.jpg", "backgrounds_Wine.jpg", "anim gif.gif", "Zeta.png",
                                "backgrounds_aitzgorri.jpg"};
    const QStringList listed = {"anim gif.gif", "backgrounds_aitzgorri.jpg", "backgrounds_Wine.jpg", "Bananeü.jpg",
                                "Zeta.png"};
    const auto addAll = [&stored](ArchServer &server) {
        for (const QString &name : stored)
            ASSERT_TRUE(gbtest::addImage(server, {"1", "DISK", "/mixed/", name, {}, "", jpegOf(30, 20)}));
    };
    // Each case makes a catalog under its own stem, then the same listing and lookup checks run on
    // it.
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
    } cases[] = {
        {"new catalog",
         [&](const QString &stem) {
             auto server = createNewArchive(nullptr, stem);
             ASSERT_TRUE(server);
             addAll(*server);
         }},
        {"catalog with the old order",
         [&](const QString &stem) {
             // This catalog is made without createNewArchive. Its index and two named orders are
             // written by hand, giving the three orders the later check expects.
             ASSERT_TRUE(DbServer::create(stem + ".dbf", gaArchiveStruct()));
             ArchServer server;
             ASSERT_TRUE(server.open(stem + ".dbf"));
             addAll(server);
             const QString cdx = stem + ".cdx";
             ASSERT_TRUE(server.createIndex(cdx, "MEDIA + VLABEL + PATH + FILENAME"));
             ASSERT_TRUE(server.createOrder("VOLUME", cdx, "VLABEL"));
             ASSERT_TRUE(server.createOrder("MEDIA", cdx, "MEDIA"));
         }},
    };
    for (const auto &c : cases) {
        const QString stem = gbtest::freshStem();
        c.make(stem);
        // The catalog is opened the way the program opens it, which is where the test's comment
        // says the old index is made again.
        auto server = openArchive(nullptr, stem);
        ASSERT_TRUE(server) << c.name;
        auto *window = new ArchiveExplorer(nullptr, std::move(server), stem);
        window->resize(800, 500);
        window->show();
        QTreeWidgetItem *folder = window->tree()->findFolder("1", "DISK", "/mixed/");
        ASSERT_NE(folder, nullptr) << c.name;
        window->tree()->setCurrentItem(folder);
        QStringList captions;
        for (int i = 0; i < window->grid()->cellCount(); ++i)
            captions << window->grid()->captionCell(i)->captionText();
        EXPECT_EQ(captions, listed) << c.name;
        // Records the window's look under a name built from the case, e.g.
        // "catalog-grid-new-catalog".
        gbtest::look(QStringLiteral("catalog-grid-") + QString::fromLatin1(c.name).replace(' ', '-'));
        // After opening, three orders remain and every stored name can still be located, so
        // lookups keep working through the index made again.
        EXPECT_EQ(window->server().orderCount(), 3) << c.name;
        for (const QString &name : stored)
            EXPECT_TRUE(window->server().locateRec("1", "DISK", "/mixed/" + name))
                << c.name << " " << name.toStdString();
        window->close();
    }
    // Neither case raised a message box, including while the index was being made again.
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CatalogWindow, CommandsWithNothingSelectedSaySo)
{
    openFolder("1", "DISK", "/photos/");
    // Pairs each command with the Info text it must show when a folder is open but no cell is
    // selected.
    const std::pair<void (ArchiveExplorer::*)(), const char *> cases[] = {
        {&ArchiveExplorer::editData, "Select image to view/edit info"},
        {&ArchiveExplorer::addKeywords, "Select image(s) to add keywords"},
        {&ArchiveExplorer::viewOriginalImage, "Select image to edit"},
        {&ArchiveExplorer::copy2Clipboard, "Select an image file to copy to clipboard"},
        {&ArchiveExplorer::copyThumbnail2Clipboard, "Select an image file to copy to clipboard"},
        {&ArchiveExplorer::removeThumbnails, "Select thumbnail(s) to remove"},
        {&ArchiveExplorer::previewThumbs, "Select at least one image for preview"},
        {&ArchiveExplorer::printThumbs, "Select at least one image for print"},
    };
    for (const auto &[command, text] : cases) {
        // Cleared for each case, so every command is checked to raise exactly one box of its own.
        ui.boxes.clear();
        (window->*command)();
        ASSERT_EQ(ui.boxes.size(), 1u) << text;
        EXPECT_EQ(ui.boxes[0].caption, "Info");
        EXPECT_EQ(ui.boxes[0].text, text);
    }
}

TEST_F(CatalogWindow, InformationEditsSurviveReopeningTheCatalog)
{
    openFolder("1", "DISK", "/photos/");
    // Both cells are selected, so editData shows a notice and opens the dialog for the first file
    // only, a.jpg.
    window->selectAll();
    // Registered before editData because the dialog is modal and the callback runs once it opens.
    whenModal([](QDialog *d) {
        auto *info = qobject_cast<ThumbDataWin *>(d);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->windowTitle(), "/photos/a.jpg");
        EXPECT_EQ(info->firstTab()->valueText("Volume"), "DISK");
        EXPECT_EQ(info->firstTab()->valueText("Media"), "Fixed Disk");
        // Size 123456 and width 640 are the values the record holds, not the 60 by 40 thumbnail's
        // size.
        EXPECT_EQ(info->firstTab()->valueText("Size"), "123456");
        EXPECT_EQ(info->firstTab()->valueText("Width"), "640");
        EXPECT_FALSE(info->firstTab()->previewImage().isNull());
        EXPECT_EQ(info->keywordsWin()->keywords(), QStringList{"sea"});
        // The keyword is put straight into the list box, the way a pick from the keyword prompt
        // would end up.
        info->keywordsWin()->keywordsLb()->addItem("beach");
        // The comment keeps its line breaks; a line is added to it.
        QPlainTextEdit *edit = info->commentsWin()->commentsEdit();
        // The edit adds a bare "\n", yet the stored text becomes "first\r\nsecond\r\nthird", so
        // saved line breaks are written as CRLF.
        edit->setPlainText(edit->toPlainText() + "\nthird");
        info->pbSave();
    });
    window->editData();
    EXPECT_EQ(ui.boxTexts(), QStringList{"More than one images selected. You will edit info only for the first one"});

    // Closing and reopening the catalog proves the edits reached the files, with keywords returned
    // as "beach", "sea".
    window->close();
    auto server = openArchive(nullptr, stem);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->locateRec("1", "DISK", "/photos/a.jpg"));
    EXPECT_EQ(keysOf(server->fieldGet("KEYS")), QStringList({"beach", "sea"}));
    EXPECT_EQ(server->fieldGet("COMMENTS").toString(), "first\r\nsecond\r\nthird");
}

TEST_F(CatalogWindow, UnchangedCommentComesBackExactly)
{
    // Save keeps the comment unchanged, drops the empty keyword and sorts the rest ignoring case:
    // {"z", "", "Beach", "a"} becomes {"a", "Beach", "z"}, and the result is 1.
    ThumbDataWin dialog;
    dialog.commentsWin()->setComments("a\r\nb\r\n");
    dialog.keywordsWin()->setKeywords({"z", "", "Beach", "a"});
    dialog.pbSave();
    EXPECT_EQ(dialog.comments(), "a\r\nb\r\n");
    EXPECT_EQ(dialog.keywords(), QStringList({"a", "Beach", "z"}));
    EXPECT_EQ(dialog.result(), 1);
    // Close gives result -1 and an empty comment, even though text had been set.
    ThumbDataWin cancelled;
    cancelled.commentsWin()->setComments("x");
    cancelled.pbClose();
    EXPECT_EQ(cancelled.comments(), "");
    EXPECT_EQ(cancelled.result(), -1);
}

TEST_F(CatalogWindow, KeywordsForManyImages)
{
    openFolder("1", "DISK", "/photos/");
    window->selectAll();
    whenModal([](QDialog *d) {
        auto *dialog = qobject_cast<BatchAddKeywordsWin *>(d);
        ASSERT_NE(dialog, nullptr);
        // Save with an empty list does nothing.
        dialog->pbSave();
        EXPECT_TRUE(dialog->isVisible());
        // The inner callback must be registered before pbNewKeyword, which opens the NewKeywordWin
        // prompt modally.
        whenModal([](QDialog *prompt) {
            auto *p = qobject_cast<NewKeywordWin *>(prompt);
            ASSERT_NE(p, nullptr);
            // The surrounding blanks are trimmed, so the list gets "holiday".
            p->keyEdit()->setText("  holiday ");
            p->pbOk();
        });
        dialog->pbNewKeyword();
        dialog->keywordsLb()->addItem("sea");
        dialog->pbSave();
    });
    window->addKeywords();
    ASSERT_TRUE(window->server().locateRec("1", "DISK", "/photos/a.jpg"));
    // a.jpg already had "sea", so it keeps that keyword first and gains "holiday" without a second
    // "sea". b.jpg had no keywords and gets both in list order.
    EXPECT_EQ(keysOf(window->server().fieldGet("KEYS")), QStringList({"sea", "holiday"}));
    ASSERT_TRUE(window->server().locateRec("1", "DISK", "/photos/b.jpg"));
    EXPECT_EQ(keysOf(window->server().fieldGet("KEYS")), QStringList({"holiday", "sea"}));
}

TEST_F(CatalogWindow, RemovingAFoldersImagesTakesItFromTheTree)
{
    openFolder("1", "DISK", "/other/");
    window->selectAll();
    // The queued No answers the confirmation box, so nothing is removed and the folder stays in
    // the tree.
    ui.boxAnswers = {UiSeam::ResultNo};
    window->removeThumbnails();
    EXPECT_EQ(ui.boxes.back().text, "Selected thumbnail(s) will be removed from the archive.");
    EXPECT_NE(window->tree()->findFolder("1", "DISK", "/other/"), nullptr);

    ui.boxAnswers = {UiSeam::ResultYes};
    // With Yes, the only record of /other/ is deleted and the tree is built again. The folder
    // disappears, the grid empties and no folder is current.
    window->removeThumbnails();
    EXPECT_EQ(window->tree()->findFolder("1", "DISK", "/other/"), nullptr);
    EXPECT_NE(window->tree()->findFolder("1", "DISK", "/photos/"), nullptr);
    EXPECT_EQ(window->fileCount(), 0);
    EXPECT_EQ(window->currentFolder(), "");
    EXPECT_EQ(ui.pleaseWaitTexts.last(), "Rebuilding Archive Tree");
    EXPECT_FALSE(window->server().locateRec("1", "DISK", "/other/c.jpg"));
}

TEST_F(CatalogWindow, OriginalsNeedTheirVolumeAndThumbnailsDoNot)
{
    // The CDVOL volume is not mounted. Cancel on the "Volume not present" box ends the command
    // with a second box.
    openFolder("3", "CDVOL", "/");
    window->selectAll();
    ui.boxAnswers = {UiSeam::ResultCancel};
    window->viewOriginalImage();
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].caption, "Volume not present");
    EXPECT_EQ(ui.boxes[1].text, "Procedure aborted");

    // The volume is found but the file is not on it.
    setVolumeLabel("/", "CDVOL");
    ui.boxes.clear();
    // Labelling "/" as CDVOL makes the volume present, but d.jpg is not in the root directory, so
    // the copy reports the missing file.
    window->copy2Clipboard();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "File :/d.jpg does not exist at volume: CDVOL");
    // The label is reset here so later checks do not find the volume.
    setVolumeLabel("/", QString());

    QApplication::clipboard()->clear();
    // Copying a thumbnail needs no volume: it puts the stored 60 by 40 image on the clipboard.
    window->copyThumbnail2Clipboard();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(60, 40));
}

TEST_F(CatalogWindow, ViewingOpensTheFileOfTheMountedVolume)
{
    // v.png exists on disk, while gone.png is recorded below without a file, so only the second
    // can fail.
    const QString dir = gbtest::makeTempDir("orig");
    ASSERT_TRUE(saveRgb2File(RgbImage::filled(30, 20, 1, 2, 3), dir + "/v.png", 4, 90, false, 0, 0));
    setVolumeLabel("/", "ROOTVOL");
    add(window->server(), "1", "ROOTVOL", dir + "/", "v.png");
    add(window->server(), "1", "ROOTVOL", dir + "/", "gone.png");
    // newPathSelected loads the folder directly from label, path and media, without a tree click.
    window->newPathSelected("ROOTVOL", dir + "/", "1");
    window->selectAll();
    window->viewOriginalImage();
    // Only gone.png raises a box; v.png is opened without one.
    EXPECT_EQ(ui.boxTexts(), QStringList{"File :" + dir + "/gone.png does not exist at volume: ROOTVOL"});
    setVolumeLabel("/", QString());
}

TEST_F(CatalogWindow, SearchListsAndPreviews)
{
    FindInArchiveWin find(window, window->server());
    EXPECT_EQ(find.findTab()->tabText(0), "General");
    // "SEA" matches the stored "sea" because keyword matching is not case sensitive by default.
    find.keywordsPage()->keywordsLb->addItem("SEA");
    find.pbFind();
    ASSERT_EQ(find.previewLv()->topLevelItemCount(), 1);
    EXPECT_EQ(find.row(0).fullPath, "/photos/a.jpg");
    // Found counts matches: one of the four records examined.
    EXPECT_EQ(find.foundFt()->text(), "1");
    // Searched keeps the number of records examined beside the number found.
    EXPECT_EQ(find.searchedFt()->text(), "4");
    find.previewLv()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(find.previewShown());

    find.keywordsPage()->keywordsLb->clear();
    // With CD unchecked only the three media "1" records are examined, and with no keyword every
    // one of them is listed.
    find.generalPage()->cd->setChecked(false);
    find.pbFind();
    EXPECT_EQ(find.previewLv()->topLevelItemCount(), 3);
    EXPECT_EQ(find.searchedFt()->text(), "3");

    // A search that stops leaves the list as it was; one that finds nothing leaves Found empty.
    for (QCheckBox *b : {find.generalPage()->fixedDisks, find.generalPage()->networkDisks,
                         find.generalPage()->removableDisks})
        b->setChecked(false);
    // With no media type checked the search stops with a message, and the three rows stay listed.
    find.pbFind();
    EXPECT_EQ(ui.boxes.back().text, "Define at least one media type");
    EXPECT_EQ(find.previewLv()->topLevelItemCount(), 3);
    find.generalPage()->cd->setChecked(true);
    // Only the CD is checked again, so one record is searched. Nothing matches "zzz", and Found is
    // left empty rather than "0".
    find.generalPage()->incInFile->setText("  zzz ");
    find.pbFind();
    EXPECT_EQ(find.previewLv()->topLevelItemCount(), 0);
    EXPECT_EQ(find.foundFt()->text(), "");
    EXPECT_EQ(find.searchedFt()->text(), "1");
}

TEST(SearchPages, DefaultsAndReading)
{
    // A fresh page offers all four media types, a size limit of 0 and no date.
    GeneralFindWin general;
    EXPECT_EQ(general.aMediaTypes(), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(general.sizeGreater(), 0);
    EXPECT_FALSE(general.modifiedAfter().isValid());
    general.excFromFile->setText("   ");
    EXPECT_EQ(general.excludeFromFile(), "");
    // Text that is not a date reads as an invalid date, just as an empty field does.
    general.modAfter->setText("not a date");
    EXPECT_FALSE(general.modifiedAfter().isValid());
    FindImageFormatWin formats;
    // Ten formats start checked; unchecking box 3 removes "JPG" from the list.
    EXPECT_EQ(formats.imageTypes().size(), 10);
    formats.boxes[3]->setChecked(false);
    EXPECT_FALSE(formats.imageTypes().contains("JPG"));
    FindKeywordsWin keys;
    EXPECT_FALSE(keys.all());
    EXPECT_FALSE(keys.exactMatch());
    EXPECT_FALSE(keys.caseSensitive());
    // keywords() returns the entries sorted with duplicates kept, as a copy, so changing it leaves
    // the page unchanged.
    keys.keywordsLb->addItems({"b", "a", "b"});
    QStringList read = keys.keywords();
    EXPECT_EQ(read, QStringList({"a", "b", "b"}));
    read[0] = "changed";
    EXPECT_EQ(keys.keywords().first(), "a");
    gbtest::ScriptedUi ui;
    // With no keyword selected, removal only shows a message.
    keys.pbRemoveKeyword();
    EXPECT_EQ(ui.boxTexts(), QStringList{"Select at least one keyword to remove from the list"});
    FindCommentsWin comments;
    EXPECT_EQ(comments.includeInComments(), "");
    EXPECT_FALSE(comments.caseSensitive());
}

TEST(CatalogDialogs, LabelIsCutTrimmedAndKept)
{
    gbtest::ScriptedUi ui;
    EnterLabelWin dialog(nullptr, "/");
    // A label of blanks counts as no label and gets a message.
    dialog.labelEdit()->setText("    ");
    dialog.pbOk();
    EXPECT_EQ(ui.boxTexts(), QStringList{"Please enter a label"});
    // Leading blanks are trimmed and the label is cut to eight characters: "ABCDEFGHIJKL" becomes
    // "ABCDEFGH", which is written to "/" as the check on getVolumeLabel shows.
    dialog.labelEdit()->setText("   ABCDEFGHIJKL");
    dialog.pbOk();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.newLabel(), "ABCDEFGH");
    EXPECT_EQ(getVolumeLabel("/"), "ABCDEFGH");
    setVolumeLabel("/", QString());

    // On a drive that does not exist, setting the label fails: the box text starts with CRLF and
    // "Error: ", and newLabel stays empty.
    EnterLabelWin refused(nullptr, "/no/such/drive/");
    refused.labelEdit()->setText("X");
    refused.pbOk();
    EXPECT_TRUE(ui.boxes.back().text.startsWith("\r\nError: "));
    EXPECT_EQ(refused.newLabel(), "");

    // Errors are listed sorted ignoring case, giving "a error", "b error", "C error".
    ShowErrorsWin errors(nullptr, {"b error", "C error", "a error"});
    EXPECT_EQ(errors.errorsLb()->item(0)->text(), "a error");
    EXPECT_EQ(errors.errorsLb()->item(2)->text(), "C error");
}

TEST(CatalogDialogs, AddImagesDialogGathersFilesOnce)
{
    gbtest::ScriptedUi ui;
    // Four files sit in the top folder, including note.txt and c.jpeg, plus one in sub and one in
    // sub/deep.
    const QString dir = gbtest::makeTempDir("pick") + "/";
    QDir().mkpath(dir + "sub/deep");
    QDir().mkpath(dir + "empty");
    for (const char *f : {"a.jpg", "B.PNG", "note.txt", "c.jpeg", "sub/d.gif", "sub/deep/e.psd"})
        ASSERT_TRUE(gbtest::writeFile(dir + QString::fromUtf8(f), "x"));
    // A link back up the tree would loop a walk that followed it.
    ASSERT_TRUE(QFile::link(dir, dir + "sub/loop"));

    AddImagesWin dialog;
    dialog.setCurrentPath(dir);
    // Of the four top-level files, only two appear in the available list.
    ASSERT_EQ(dialog.availableLb()->count(), 2);
    // The list sorts as every listing does, ignoring case.
    EXPECT_EQ(dialog.availableLb()->item(0)->text(), "a.jpg");
    // With nothing selected in the available list, adding some files only shows a message.
    dialog.pbSelectSome();
    EXPECT_EQ(ui.boxTexts(), QStringList{"Select at least one file on available files list"});
    dialog.availableLb()->item(1)->setSelected(true);
    dialog.pbSelectSome();
    EXPECT_EQ(dialog.selectedFiles(), QStringList{dir + "B.PNG"});

    // Selecting the path walks dir and its subfolders. B.PNG is not added a second time, and the
    // loop link is walked without hanging or adding anything.
    dialog.pbSelectPath();
    EXPECT_EQ(dialog.selectedFiles(),
              QStringList({dir + "B.PNG", dir + "a.jpg", dir + "sub/d.gif", dir + "sub/deep/e.psd"}));
    EXPECT_EQ(dialog.selFt()->text(), "4");
    EXPECT_EQ(dialog.curPathFt()->text(), dir);
    // The selected list box shows a.jpg first, while selectedFiles keeps the order in which files
    // were taken.
    EXPECT_EQ(dialog.selectedLb()->item(0)->text(), dir + "a.jpg");

    // An empty path empties the available list. Select all then adds nothing, so the selection
    // stays at four.
    dialog.setCurrentPath(QString());
    EXPECT_EQ(dialog.availableLb()->count(), 0);
    dialog.pbSelectAll();
    EXPECT_EQ(dialog.selectedFiles().size(), 4);

    // After deselecting all, Add refuses with a message. A loaded file with overwrite checked is
    // then accepted with result 1.
    dialog.pbDeselectAll();
    EXPECT_EQ(dialog.selFt()->text(), "0");
    dialog.pbAdd();
    EXPECT_EQ(ui.boxTexts().last(), "Select at least one image file");
    dialog.loadFiles({dir + "a.jpg"});
    dialog.overwriteCb()->setChecked(true);
    dialog.pbAdd();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(dialog.overwrite());
}

// Both lists of the dialog sort names as the explorer does: "backgrounds_aitzgorri" before
// "backgrounds_Bridge", whatever the letter case.
TEST(CatalogDialogs, AddImagesListsSortIgnoringCase)
{
    gbtest::ScriptedUi ui;
    const QString dir = gbtest::makeTempDir("case") + "/";
    const QStringList sorted = {"alpha.gif", "backgrounds_aitzgorri.jpg", "backgrounds_Bridge.jpg", "Zeta.png"};
    for (const char *f : {"Zeta.png", "backgrounds_Bridge.jpg", "alpha.gif", "backgrounds_aitzgorri.jpg"})
        ASSERT_TRUE(gbtest::writeFile(dir + QString::fromUtf8(f), "x"));
    AddImagesWin dialog;
    dialog.setCurrentPath(dir);
    QStringList available, selected;
    for (int i = 0; i < dialog.availableLb()->count(); ++i)
        available << dialog.availableLb()->item(i)->text();
    EXPECT_EQ(available, sorted);

    // Zeta.png is loaded first, yet after select all the selected list still shows names sorted
    // ignoring case; mid strips the dir prefix before comparing.
    dialog.loadFiles({dir + "Zeta.png"});
    dialog.pbSelectAll();
    for (int i = 0; i < dialog.selectedLb()->count(); ++i)
        selected << dialog.selectedLb()->item(i)->text().mid(dir.size());
    EXPECT_EQ(selected, sorted);
}

TEST(CatalogCommands, OpenIsRefusedWhileOpenAndNewCannotReplaceIt)
{
    gbtest::ScriptedUi ui;
    const QString stem = gbtest::freshStem("Twice");
    ASSERT_TRUE(createNewArchive(nullptr, stem));
    // Two queued open answers name the same file, so the second open finds the catalog already
    // opened and returns null.
    ui.openAnswers = {{stem + ".dbf"}, {stem + ".dbf"}};
    QPointer<ArchiveExplorer> first = openArchiveCommand(nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(openArchiveCommand(nullptr), nullptr);
    EXPECT_EQ(ui.boxTexts(), QStringList{"This catalog is already opened"});

    // Creating a new catalog over the open one's file fails with a message.
    ui.saveAnswers = {stem + ".dbf"};
    EXPECT_EQ(newArchiveCommand(nullptr), nullptr);
    EXPECT_EQ(ui.boxTexts().last(), "Failed to create new image catalog");

    first->close();
    // processEvents lets the close finish, which removes the stem from gaOpenArchives, so opening
    // it again succeeds.
    QApplication::processEvents();
    EXPECT_FALSE(gaOpenArchives.contains(stem));
    ui.openAnswers = {{stem + ".dbf"}};
    QPointer<ArchiveExplorer> again = openArchiveCommand(nullptr);
    ASSERT_TRUE(again);
    again->close();
}

TEST_F(CatalogWindow, AddingReportsAndRebuildsTheTree)
{
    const QString dir = gbtest::makeTempDir("adding") + "/";
    // new.png is a real 300 by 200 image, while bad.jpg holds text, so only the first can be
    // added.
    ASSERT_TRUE(saveRgb2File(RgbImage::filled(300, 200, 9, 9, 9), dir + "new.png", 4, 90, false, 0, 0));
    ASSERT_TRUE(gbtest::writeFile(dir + "bad.jpg", "nothing"));
    setVolumeLabel("/", "ADDVOL");
    openFolder("1", "DISK", "/photos/");
    QStringList shownErrors;
    // Answers the errors dialog: keeps its first line and closes it with result 1.
    whenModal([&](QDialog *d) {
        auto *errors = qobject_cast<ShowErrorsWin *>(d);
        ASSERT_NE(errors, nullptr);
        shownErrors << errors->errorsLb()->item(0)->text();
        d->done(1);
    });
    window->setAddThreads(2);
    // false means adding rather than refreshing. One file is added, one Info box reports the
    // count, and bad.jpg's failure goes to the errors dialog.
    const AddImagesResult r = window->addImages({dir + "new.png", dir + "bad.jpg"}, false);
    EXPECT_EQ(r.added, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Info");
    EXPECT_EQ(ui.boxes[0].text, "1 file(s) added\n\r");
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_TRUE(shownErrors[0].startsWith("File: " + dir + "bad.jpg Error: "));
    // The tree was built again: the new folder is there and nothing is listed.
    EXPECT_NE(window->tree()->findFolder("1", "ADDVOL", dir), nullptr);
    // Building the tree again leaves no folder open, so the grid is empty.
    EXPECT_EQ(window->fileCount(), 0);
    EXPECT_EQ(window->statusTexts(), QStringList({"Files: 0", "Selected: 0"}));

    // Refreshing only leaves the tree and the grid as they were.
    openFolder("1", "ADDVOL", dir);
    ui.boxes.clear();
    // With true the file already in the catalog is refreshed. The box says so and the open folder
    // still lists its one file.
    window->addImages({dir + "new.png"}, true);
    EXPECT_EQ(ui.boxes.at(0).text, "1 file(s) refreshed\n\r");
    EXPECT_EQ(window->fileCount(), 1);
    setVolumeLabel("/", QString());
}

// Abort on the adding run's progress window, pressed as the run first serves events: the
// run stops before the next file, says so, and the tree shows what was added. Meanwhile
// the catalog window takes no click and does not close.
TEST_F(CatalogWindow, AbortOnTheAddingProgressWindowStopsTheRun)
{
    const QString dir = gbtest::makeTempDir("aborting") + "/";
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << dir + QString("p%1.png").arg(i);
        ASSERT_TRUE(saveRgb2File(RgbImage::filled(30 + i, 20, 9, 9, 9), files.last(), 4, 90, false, 0, 0));
    }
    setVolumeLabel("/", "ADDVOL");
    window->setAddThreads(2);
    // Yes answers the "Abort procedure ?" box that pressing Abort raises.
    ui.boxAnswers = {UiSeam::ResultYes};
    QTreeWidget *tree = window->tree();
    // No item is current at the start, so a current item after the click would show that the tree
    // took it.
    ASSERT_EQ(tree->currentItem(), nullptr);
    bool clicked = false;
    // A zero-delay timer runs once addImages first serves events, while the run is under way.
    QTimer::singleShot(0, [&] {
        const QRect fixedDisks = tree->visualItemRect(tree->topLevelItem(0)->child(0));
        ASSERT_TRUE(fixedDisks.isValid());
        // The click on the fixed-disk node must leave no current item, and the close request must
        // leave the window open, as checked after the run.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixedDisks.center());
        EXPECT_EQ(tree->currentItem(), nullptr);
        window->close();
        CollectDataWin *progress = nullptr;
        // The progress window is found as the visible CollectDataWin among the top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<CollectDataWin *>(w); p && p->isVisible())
                progress = p;
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->windowTitle(), "Creating thumbnails ...");
        ASSERT_NE(progress->abortButton(), nullptr);
        QTest::mouseClick(progress->abortButton(), Qt::LeftButton);
        clicked = true;
    });
    const AddImagesResult r = window->addImages(files, false);
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(r.aborted);
    // The file under way when Abort was pressed, if any, is written; no later one is.
    EXPECT_LE(r.added, 1);
    // Abort raises the question and then the stop notice; the count box follows only if a file was
    // written.
    QStringList expected = {"Abort procedure ?", "Procedure has been stoped by the user"};
    if (r.added == 1)
        expected << "1 file(s) added\n\r";
    EXPECT_EQ(ui.boxTexts(), expected);
    EXPECT_EQ(window->tree()->findFolder("1", "ADDVOL", dir) != nullptr, r.added == 1);
    // The fixture's four records plus any file written before the stop.
    EXPECT_EQ(window->server().recCount(), 4u + uint32_t(r.added));
    EXPECT_EQ(window->fileCount(), 0);
    setVolumeLabel("/", QString());
}

TEST_F(CatalogWindow, FoundImageOpensItsFolderSelected)
{
    // findImage opens the search dialog modally. Double-clicking the found row opens b.jpg's
    // folder with that file selected, and Cancel then closes the dialog.
    whenModal([](QDialog *d) {
        auto *find = qobject_cast<FindInArchiveWin *>(d);
        ASSERT_NE(find, nullptr);
        find->generalPage()->incInFile->setText("b");
        find->pbFind();
        ASSERT_EQ(find->previewLv()->topLevelItemCount(), 1);
        emit find->previewLv()->itemDoubleClicked(find->previewLv()->topLevelItem(0), 0);
        find->pbCancel();
    });
    window->findImage();
    EXPECT_EQ(window->currentFolder(), "/photos/");
    EXPECT_EQ(window->grid()->getSelectedFiles(), QStringList{"/photos/b.jpg"});
}

TEST_F(CatalogWindow, PrintingImagesWithoutRecordsDoesNothing)
{
    openFolder("1", "DISK", "/other/");
    window->selectAll();
    // The records go away behind the grid's back.
    removeRecords(window->server(), "1", "DISK", {"/other/c.jpg"});
    // The selected cells now have no records, so printing and previewing return without any
    // message.
    window->printThumbs();
    window->previewThumbs();
    EXPECT_TRUE(ui.boxes.empty());
}

// Enter presses each catalog dialog's own action, never a keyword or folder button.
TEST(CatalogDialogs, EnterPressesTheDefaultButton)
{
    gbtest::ScriptedUi ui;
    AddImagesWin add;
    // buttonsPressedByEnter names the buttons that Enter presses in each dialog. Each dialog must
    // name only its own action.
    EXPECT_EQ(gbtest::buttonsPressedByEnter(add), QStringList{"Add"});
    ThumbDataWin data;
    EXPECT_EQ(gbtest::buttonsPressedByEnter(data), QStringList{"Save"});
    BatchAddKeywordsWin keywords;
    EXPECT_EQ(gbtest::buttonsPressedByEnter(keywords), QStringList{"Save"});
    // Building the dialogs and pressing Enter opened no further dialog.
    EXPECT_TRUE(ui.dialogs.empty());
}
