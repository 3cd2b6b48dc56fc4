/*
 * Drives the explorer's file commands from start to end: the selection rules, copy, move, rename,
 * remove, Save As and the two clipboard copies. A scripted UI records every box and dialog and
 * hands out the answers queued in it. Each test writes pictures into a fresh temporary folder,
 * opens an explorer on it with explorerOn and selects files by caption. It then runs a command and
 * waits with awaitTransfer, awaitSaveAs or serveUntil before it checks box texts, folder snapshots
 * and the listing. The ScriptedUi is made before the command runs, so the command's boxes and
 * dialogs land in it.
 */
#include "explorerfixture.h"
#include "explorertree.h"

#include "explorer/fileops.h"
#include "image/clipboard.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagefile.h"
#include "image/imagethumbswin.h"
#include "image/imagetypes.h"
#include "image/jpgsaveoptionswin.h"
#include "common/orderedwork.h"
#include "support/eventgap.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/waitsignshown.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace gb;
using gbtest::explorerOn;
using gbtest::readFile;
using gbtest::select;
using gbtest::snapshot;
using gbtest::whenModal;
using gbtest::writeFile;

namespace {

// Returns the new folder with a trailing slash, ready to join with a file name.
QString makeImages(const QStringList &names)
{
    // Widths grow by 4 per file (20, 24, 28 and so on) at height 16, so each file's bytes differ
    // and a snapshot can tell the files apart.
    const QString dir = gbtest::makeTempDir("cmds") + "/";
    int i = 0;
    for (const QString &n : names)
        EXPECT_TRUE(gbtest::writePng(dir + n, 20 + 4 * i++, 16));
    return dir;
}

// The captions of the explorer's newest listing once it shows.
QStringList captions(FileExplorer &e)
{
    // Settles first, so the captions come from the newest listing and not from one still being
    // filled.
    gbtest::settle(e);
    QStringList out;
    for (const ThumbItem &item : e.oThumbs()->items())
        out << item.caption;
    return out;
}

// Each error box checked here reads as the message, this separator, then the system's reason
// ending in "\r\n".
const QString kSuffix = QStringLiteral("\r\nError: ");

} // namespace

// The rule every one-file and every-file command keeps: nothing selected tells the user to
// select; several selected warns (one-file commands) and goes on with the first.
TEST(ExplorerCommands, SelectionRules)
{
    // Two files, so the second call of each command has more than one file selected.
    const QString dir = makeImages({"a.png", "b.png"});
    // A command as a member pointer, with the box texts expected for no selection and for two
    // selected files.
    struct Rule {
        void (FileExplorer::*command)();
        const char *none;
        const char *several; // empty: no warning
    } rules[] = {
        {&FileExplorer::copyFile, "Select files to copy", ""},
        {&FileExplorer::moveFile, "Select files to move", ""},
        {&FileExplorer::removeFile, "Select files to remove",
         "Selected file(s) will be removed and they cannot be restored later."},
        {&FileExplorer::saveAsFile, "Select at least one file to save in a different format",
         "You select more than one image. Only the first one will be saved to a new file. You can use batch image "
         "editor to convert more than one images to a different format."},
        {&FileExplorer::copyImage2Clipboard, "Select an image file to copy to clipboard",
         "You select more than one images. Only the first one will be copied to the clipboard"},
        {&FileExplorer::copyThumbnail2Clipboard, "Select an image file to copy to clipboard",
         "You select more than one images. Only the first one thumbnail will be copied to the clipboard"},
    };
    // Each rule gets its own ScriptedUi and explorer, so the box counts start from zero for every
    // command.
    for (const Rule &r : rules) {
        gbtest::ScriptedUi ui;
        auto e = explorerOn(dir);
        (e.get()->*r.command)();
        // With nothing selected, exactly one Info box appears and the command goes no further.
        ASSERT_EQ(ui.boxes.size(), 1u) << r.none;
        EXPECT_EQ(ui.boxes[0].caption, "Info");
        EXPECT_EQ(ui.boxes[0].text, r.none);
        // The explorer starts with nothing selected and select toggles, so this selects both
        // files.
        select(*e, {"a.png", "b.png"});
        (e.get()->*r.command)();
        // A non-empty warning text means a second box is expected; an empty one means the second
        // call adds no box at all.
        if (*r.several) {
            ASSERT_GE(ui.boxes.size(), 2u);
            EXPECT_EQ(ui.boxes[1].text, r.several);
        } else {
            EXPECT_EQ(ui.boxes.size(), 1u) << r.none;
        }
        // Whatever the command did, both source files are still in the folder.
        EXPECT_EQ(snapshot(dir).size(), 2);
    }
    // The one-file commands that open a window go on with the first file after the warning.
    gbtest::ScriptedUi ui;
    auto e = explorerOn(dir);
    // Nothing is selected yet, so each of these three commands only asks for a selection.
    e->fileProperties();
    e->editImage();
    e->renameFile();
    EXPECT_EQ(ui.boxTexts(), QStringList({"Select the file to view properties", "Select an image to view",
                                          "Select a file to rename"}));
    // b.png is clicked first; the properties window still opens after the warning.
    select(*e, {"b.png", "a.png"});
    QString shown;
    // Records the title of the next modal dialog and rejects it, so fileProperties returns.
    whenModal([&](QDialog *d) {
        shown = d->windowTitle();
        d->reject();
    });
    e->fileProperties();
    EXPECT_EQ(shown, "File Properties");
    // The warning is the last box, after the three requests to select.
    EXPECT_EQ(ui.boxTexts().last(), "You select more than one images. You will view properties only for the first one.");
}

TEST(ExplorerCommands, CopyAsksOnlyForExistingTargetsAndNoSkipsThatFile)
{
    const QString dir = makeImages({"one.png", "two.png", "three.png"});
    const QString to = gbtest::makeTempDir("copyto") + "/";
    // Only two.png already exists at the target, so exactly one replace question is expected.
    ASSERT_TRUE(writeFile(to + "two.png", "older"));
    const auto before = snapshot(dir);
    gbtest::ScriptedUi ui;
    ui.folderAnswers = {to};
    // The folder dialog answers the target folder; No to the single question skips two.png only.
    ui.boxAnswers = {UiSeam::ResultNo};
    auto e = explorerOn(dir);
    select(*e, {"one.png", "two.png", "three.png"});
    e->copyFile();
    // Serves events until the copy and its boxes have ended.
    gbtest::awaitTransfer();
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].caption, "Select folder to copy selected file(s)");
    EXPECT_EQ(ui.boxTexts(), QStringList{"File : " + to + "two.png exist and will be overwritten."});
    EXPECT_EQ(readFile(to + "one.png"), before["one.png"]);
    EXPECT_EQ(readFile(to + "three.png"), before["three.png"]);
    // The skipped target keeps its old bytes, and the sources are untouched.
    EXPECT_EQ(readFile(to + "two.png"), "older");
    EXPECT_EQ(snapshot(dir), before);
    // The listed folder did not change, so the selection stays.
    EXPECT_EQ(e->oThumbs()->selCount(), 3);
}

// Into the folder that holds them, each file is refused at once with the same-file reason:
// no question about replacing it comes first, whatever the user would answer.
TEST(ExplorerCommands, CopyOrMoveIntoTheirOwnFolderIsRefusedWithoutAQuestion)
{
    const QString dir = makeImages({"a.png", "b.png"});
    const auto before = snapshot(dir);
    // The reason that ends each refusal.
    const QString sameFile = kSuffix + "Source and target are the same file\r\n";
    // Copy names the target file, while move names only the target folder, as the expected texts
    // show.
    const struct {
        void (FileExplorer::*command)();
        QStringList boxes;
    } cases[] = {
        {&FileExplorer::copyFile,
         {"Unable to copy file " + dir + "a.png to " + dir + "a.png" + sameFile,
          "Unable to copy file " + dir + "b.png to " + dir + "b.png" + sameFile}},
        {&FileExplorer::moveFile,
         {"Unable to move file " + dir + "a.png to " + dir + sameFile,
          "Unable to move file " + dir + "b.png to " + dir + sameFile}},
    };
    for (const auto &c : cases) {
        gbtest::ScriptedUi ui;
        ui.folderAnswers = {dir};
        // Six Yes answers are queued so that any replace question would be answered; the expected
        // boxes show that none is asked.
        ui.boxAnswers = std::deque<int>(6, UiSeam::ResultYes);
        auto e = explorerOn(dir);
        select(*e, {"a.png", "b.png"});
        ((*e).*c.command)();
        gbtest::awaitTransfer();
        EXPECT_EQ(ui.boxTexts(), c.boxes);
        // Every refusal is shown with the stop icon.
        for (const auto &box : ui.boxes)
            EXPECT_EQ(box.type, UiSeam::IconStop);
        EXPECT_EQ(snapshot(dir), before);
        // Nothing changed, so both files stay selected.
        EXPECT_EQ(e->oThumbs()->selCount(), 2);
    }
}

TEST(ExplorerCommands, CopyFailuresAreReportedPerFileAndChangeNothing)
{
    const QString dir = makeImages({"a.png", "b.png"});
    const auto before = snapshot(dir);
    {
        // A source that went away and a folder that cannot be written to.
        gbtest::ReadOnlyFolder locked({});
        // Without a folder that cannot be written to, the test cannot make the write failure.
        if (!locked.ok())
            GTEST_SKIP() << "no read-only folder on this machine";
        gbtest::ScriptedUi ui;
        ui.folderAnswers = {locked.path()};
        auto e = explorerOn(dir);
        select(*e, {"a.png", "b.png"});
        // b.png's bytes are kept so the file can be written back when the block ends.
        const QByteArray b = readFile(dir + "b.png");
        // Removed after it is selected, so the explorer still tries to copy it.
        QFile::remove(dir + "b.png");
        e->copyFile();
        gbtest::awaitTransfer();
        // One box per file. a.png fails on the locked folder with whatever reason the system
        // gives, so only its start is checked. b.png fails with the missing-source reason.
        ASSERT_EQ(ui.boxes.size(), 2u);
        EXPECT_TRUE(ui.boxes[0].text.startsWith("Unable to copy file " + dir + "a.png to " + locked.path() + "a.png" + kSuffix));
        EXPECT_EQ(ui.boxes[1].text, "Unable to copy file " + dir + "b.png to " + locked.path() + "b.png" + kSuffix
                                        + "No such file or directory\r\n");
        EXPECT_EQ(readFile(dir + "a.png"), before["a.png"]);
        // Neither file reached the locked folder.
        EXPECT_TRUE(QDir(locked.path()).isEmpty());
        writeFile(dir + "b.png", b);
    }
}

TEST(ExplorerCommands, MoveOverAnExistingFileAndAcrossFileSystems)
{
    const QString dir = makeImages({"a.png", "b.png", "c.png"});
    const auto before = snapshot(dir);
    const QString to = gbtest::makeTempDir("moveto") + "/";
    // b.png already exists at the target, so moving it raises one question.
    ASSERT_TRUE(writeFile(to + "b.png", "older"));
    gbtest::ScriptedUi ui;
    ui.folderAnswers = {to};
    // Yes to that question lets b.png replace the older file.
    ui.boxAnswers = {UiSeam::ResultYes};
    auto e = explorerOn(dir);
    select(*e, {"a.png", "b.png"});
    // Makes the move take its path for a target on another file system; it is reset right after,
    // so later tests move as usual.
    setMovesCrossDeviceForTests(true);
    e->moveFile();
    gbtest::awaitTransfer();
    setMovesCrossDeviceForTests(false);
    // Only the existing b.png raised a question.
    EXPECT_EQ(ui.boxTexts(), QStringList{"File : " + to + "b.png exist and will be overwritten."});
    EXPECT_EQ(readFile(to + "a.png"), before["a.png"]);
    EXPECT_EQ(readFile(to + "b.png"), before["b.png"]);
    // Both moved files left the source folder, and only c.png remains.
    EXPECT_EQ(snapshot(dir).keys(), QStringList{"c.png"});
    // Something moved: the folder is listed again.
    EXPECT_EQ(captions(*e), QStringList{"c.png"});
    // Relisting the folder dropped the selection.
    EXPECT_EQ(e->oThumbs()->selCount(), 0);
}

TEST(ExplorerCommands, MoveThatMovesNothingKeepsFilesAndSelection)
{
    const QString dir = makeImages({"a.png", "b.png"});
    const auto before = snapshot(dir);
    // The locked folder already holds a b.png, which must survive.
    gbtest::ReadOnlyFolder locked({{"b.png", "kept"}});
    if (!locked.ok())
        GTEST_SKIP() << "no read-only folder on this machine";
    gbtest::ScriptedUi ui;
    // The first move goes to the locked folder; the second goes onto the files' own folder.
    ui.folderAnswers = {locked.path(), dir};
    // More answers are queued than boxes appear; only the boxes actually shown are checked.
    ui.boxAnswers = {UiSeam::ResultOk, UiSeam::ResultYes, UiSeam::ResultOk, UiSeam::ResultYes,
                     UiSeam::ResultOk, UiSeam::ResultYes, UiSeam::ResultOk};
    auto e = explorerOn(dir);
    select(*e, {"a.png", "b.png"});
    e->moveFile();
    gbtest::awaitTransfer();
    // a.png: the move is refused, and the message names the folder; b.png: replacing it fails.
    ASSERT_EQ(ui.boxes.size(), 3u);
    // The move of a.png is refused, and the message names only the locked folder.
    EXPECT_TRUE(ui.boxes[0].text.startsWith("Unable to move file " + dir + "a.png to " + locked.path() + kSuffix));
    EXPECT_EQ(ui.boxes[1].text, "File : " + locked.path() + "b.png exist and will be overwritten.");
    // After Yes to replacing it, b.png fails at the copy step.
    EXPECT_TRUE(ui.boxes[2].text.startsWith("Unable to copy file " + dir + "b.png to " + locked.path() + "b.png" + kSuffix));
    EXPECT_EQ(readFile(locked.path() + "b.png"), "kept");
    // Onto themselves: the move is refused without a question, the sources stay.
    e->moveFile();
    gbtest::awaitTransfer();
    // The second move adds exactly two boxes, one same-file refusal per file and no question.
    ASSERT_EQ(ui.boxes.size(), 5u);
    EXPECT_TRUE(ui.boxes[3].text.endsWith("Source and target are the same file\r\n"));
    EXPECT_TRUE(ui.boxes[4].text.endsWith("Source and target are the same file\r\n"));
    EXPECT_EQ(snapshot(dir), before);
    // No file moved, so both files and the selection stay.
    EXPECT_EQ(e->oThumbs()->selCount(), 2);
}

TEST(ExplorerCommands, MoveWhoseSourceCannotBeDeletedKeepsBoth)
{
    // The source sits in a folder it cannot be deleted from.
    gbtest::ReadOnlyFolder locked({{"a.png", "photo"}});
    if (!locked.ok())
        GTEST_SKIP() << "no read-only folder on this machine";
    const QString to = gbtest::makeTempDir("moveto") + "/";
    ASSERT_TRUE(writeFile(to + "a.png", "older"));
    gbtest::ScriptedUi ui;
    ui.folderAnswers = {to};
    ui.boxAnswers = {UiSeam::ResultYes};
    // Built directly rather than with explorerOn, then pointed at the locked folder and settled
    // before selecting.
    FileExplorer e(nullptr);
    e.newPathSelected(locked.path());
    gbtest::settle(e);
    // The grid lists images it can decode; select by path through the grid's items.
    e.oThumbs()->selectAll();
    e.moveFile();
    gbtest::awaitTransfer();
    // The first box is the replace question, answered Yes; the second reports that the source
    // could not be deleted.
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(ui.boxes[1].text.startsWith("Unable to delete file " + locked.path() + "a.png from original location " + kSuffix));
    // The target was replaced with the source's bytes, and the source is still there.
    EXPECT_EQ(readFile(to + "a.png"), "photo");
    EXPECT_EQ(readFile(locked.path() + "a.png"), "photo");
}

TEST(ExplorerCommands, RenameOneFileByPrompt)
{
    const QString dir = makeImages({"a.png", "b.png"});
    const auto before = snapshot(dir);
    gbtest::ScriptedUi ui;
    auto e = explorerOn(dir);
    // Selects only a.png afresh, answers the rename prompt with the given name by clicking its Ok
    // button, and checks that the prompt offered the current name.
    auto renameTo = [&](const QString &name) {
        e->oThumbs()->unselectAll();
        select(*e, {"a.png"});
        QString question, offered;
        whenModal([&](QDialog *d) {
            question = d->windowTitle();
            auto *edit = d->findChild<QLineEdit *>();
            offered = edit->text();
            edit->setText(name);
            // The button is found by its text.
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == "Ok")
                    b->click();
        });
        e->renameFile();
        EXPECT_EQ(question, "Enter new file name ...");
        EXPECT_EQ(offered, "a.png");
    };
    renameTo("b.png");
    // A name that is already taken is refused with its own reason.
    EXPECT_EQ(ui.boxTexts(), QStringList{"Unable to rename file " + dir + "a.png" + kSuffix + "a file of that name exists.\r\n"});
    renameTo("");
    // An empty name is refused too; only the start of its box is checked.
    EXPECT_TRUE(ui.boxTexts().last().startsWith("Unable to rename file " + dir + "a.png" + kSuffix));
    EXPECT_EQ(snapshot(dir), before);
    // The spaces around the name are dropped, so a.png becomes c.png.
    renameTo("  c.png ");
    EXPECT_EQ(readFile(dir + "c.png"), before["a.png"]);
    // The listing was renewed and shows the new name beside b.png.
    EXPECT_EQ(captions(*e), QStringList({"b.png", "c.png"}));
}

TEST(ExplorerCommands, SaveAsPreselectsTheTypeAndTakesTheFormatFromTheName)
{
    const QString dir = gbtest::makeTempDir("saveas") + "/";
    // An upper-case .PCX name; the Save As filter must still preselect the pcx entry.
    ASSERT_TRUE(saveRgb2File(RgbImage::filled(30, 20, 0, 0, 255), dir + "photo.PCX", 5, 0, false, 0, 0));
    // A .psd that is no real picture.
    ASSERT_TRUE(writeFile(dir + "layers.psd", "not really"));
    ASSERT_TRUE(gbtest::writePng(dir + "z.png"));
    const auto before = snapshot(dir);
    gbtest::ScriptedUi ui;
    // Three runs answer in turn: an empty name, which writes nothing and shows no box, then a .psd
    // name, then an unknown extension.
    ui.saveAnswers = {"", dir + "x.psd", dir + "x.xyz"};
    auto e = explorerOn(dir);
    select(*e, {"photo.PCX"});
    for (int i = 0; i < 3; ++i) {
        e->saveAsFile();
        gbtest::awaitSaveAs(*e);
    }
    ASSERT_EQ(ui.dialogs.size(), 3u);
    // The third filter entry is preselected for the .PCX source.
    EXPECT_EQ(ui.dialogs[0].filterIndex, 2);
    EXPECT_EQ(ui.dialogs[0].filters[2], "pcx: Zsoft Paintbrush (*.pcx)");
    // Only the second and third runs showed a box.
    EXPECT_EQ(ui.boxTexts(), QStringList({"An error occured - file not saved",
                                          "File extension is not assosiated with a supported graphics format"}));
    // None of the three runs wrote a file.
    EXPECT_EQ(snapshot(dir), before);
    // All three files are still listed.
    EXPECT_EQ(captions(*e).size(), 3);
}

TEST(ExplorerCommands, SaveAsJpegAsksItsOptionsAndRelistsTheSameFolder)
{
    const QString dir = gbtest::makeTempDir("saveasjpg") + "/";
    ASSERT_TRUE(gbtest::writePng(dir + "a.png", 40, 30));
    ASSERT_TRUE(writeFile(dir + "b.psd", "x"));
    gbtest::ScriptedUi ui;
    // The first run takes b.bmp for the unloadable b.psd; the next two both take a.jpg.
    ui.saveAnswers = {dir + "b.bmp", dir + "a.jpg", dir + "a.jpg"};
    auto e = explorerOn(dir);
    select(*e, {"b.psd"});
    e->saveAsFile();
    gbtest::awaitSaveAs(*e);
    EXPECT_EQ(ui.dialogs[0].filterIndex, 6); // "jpg: JPEG Compressed"
    // A file that cannot be loaded: the loader's own words.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Error");
    // The failed load wrote nothing.
    EXPECT_FALSE(QFile::exists(dir + "b.bmp"));
    e->oThumbs()->unselectAll();
    select(*e, {"a.png"});
    // Cancelled options save nothing; accepted ones save and list the new file.
    whenModal([](QDialog *d) { d->reject(); });
    e->saveAsFile();
    gbtest::awaitSaveAs(*e);
    // The rejected options dialog wrote no file.
    EXPECT_FALSE(QFile::exists(dir + "a.jpg"));
    whenModal([](QDialog *d) {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == "Ok")
                b->click();
    });
    e->saveAsFile();
    gbtest::awaitSaveAs(*e);
    int w = 0, h = 0;
    QString error;
    // The new JPEG decodes at the source's width of 40.
    EXPECT_FALSE(createRgbFromFile(dir + "a.jpg", w, h, error).isNull());
    EXPECT_EQ(w, 40);
    EXPECT_TRUE(captions(*e).contains("a.jpg"));
    // Folders are compared ignoring case, not by prefix, and names without a folder count as not
    // in the same folder.
    EXPECT_TRUE(FileExplorer::inSameDir("/a/b/x.jpg", "/A/B/y.png"));
    EXPECT_FALSE(FileExplorer::inSameDir("/a/b/x.jpg", "/a/bc/y.png"));
    EXPECT_FALSE(FileExplorer::inSameDir("x.jpg", "y.png"));
}

// Save As loads the picture first: a file that cannot be loaded ends in the loader's words
// with no options asked; the options come once it is loaded, before anything is written;
// an encoder that no longer fits names the file it could not write.
TEST(ExplorerCommands, SaveAsLoadsThenAsksThenWritesAndNamesWhatItCouldNotWrite)
{
    const QString dir = gbtest::makeTempDir("saveorder") + "/";
    ASSERT_TRUE(gbtest::writePng(dir + "a.png", 40, 30));
    // A .png whose bytes are not a picture.
    ASSERT_TRUE(writeFile(dir + "broken.png", "not a picture"));
    gbtest::ScriptedUi ui;
    auto e = explorerOn(dir);
    const auto clickOk = [](QDialog *d) {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == "Ok")
                b->click();
    };

    // Counts every modal dialog that shows while the broken file is saved.
    int asked = 0;
    QTimer watch;
    watch.setInterval(1);
    // Every millisecond, any modal dialog on screen is counted and rejected, so an options dialog
    // could not block the run.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ++asked;
            d->reject();
        }
    });
    watch.start();
    e->save2NewFile(dir + "broken.png", dir + "b.jpg");
    gbtest::awaitSaveAs(*e);
    watch.stop();
    int w = 0, h = 0;
    QString loaderText;
    // The loader's own text for the file, which must be the single box.
    ASSERT_TRUE(createRgbFromFile(dir + "broken.png", w, h, loaderText).isNull());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ui.boxTexts(), QStringList{loaderText});
    EXPECT_FALSE(QFile::exists(dir + "b.jpg"));

    // The count of finished decodes before this save starts.
    const size_t before = fileDecodesEnded();
    size_t decodedWhenAsked = 0;
    bool writtenWhenAsked = true;
    // When the options dialog shows, exactly one decode has finished and nothing is written yet.
    whenModal([&](QDialog *d) {
        decodedWhenAsked = fileDecodesEnded() - before;
        writtenWhenAsked = QFile::exists(dir + "a.jpg");
        clickOk(d);
    });
    e->save2NewFile(dir + "a.png", dir + "a.jpg");
    gbtest::awaitSaveAs(*e);
    EXPECT_EQ(decodedWhenAsked, 1u);
    EXPECT_FALSE(writtenWhenAsked);
    EXPECT_TRUE(QFile::exists(dir + "a.jpg"));
    // No box was added beyond the one from the broken file.
    EXPECT_EQ(ui.boxes.size(), 1u);

    // The memory goes while the options are asked: the encoder is refused, nothing written.
    std::optional<gbtest::MemoryLimitFor> limit;
    // The zero limit is set from inside the dialog, so the decode before it has already succeeded
    // and only the encoder after it meets the limit.
    whenModal([&](QDialog *d) {
        limit.emplace(0);
        clickOk(d);
    });
    e->save2NewFile(dir + "a.png", dir + "c.jpg");
    gbtest::awaitSaveAs(*e);
    // Lifts the limit before the checks.
    limit.reset();
    EXPECT_EQ(ui.boxTexts().last(), "[" + dir + "c.jpg] Out of memory");
    EXPECT_FALSE(QFile::exists(dir + "c.jpg"));
    // Only a.jpg was added to the folder.
    EXPECT_EQ(snapshot(dir).keys(), QStringList({"a.jpg", "a.png", "broken.png"}));
}

// A large picture is loaded and written apart from the window, which answers meanwhile and
// shows that it works; the file is the one the same picture saved at once gives, and a
// second Save As meanwhile starts nothing.
TEST(ExplorerCommands, SaveAsOfALargePictureKeepsTheWindowAnsweringAndWritesTheSameFile)
{
    // The test needs worker threads for the load and write to run apart from the window.
    if (workerThreads() <= 1)
        GTEST_SKIP() << "no worker threads";
    const QString dir = gbtest::makeTempDir("saveaslarge") + "/";
    // A 3000 by 2000 picture, large enough to be saved apart from the window.
    const RgbImage picture = gbtest::photoLike(3000, 2000);
    ASSERT_TRUE(saveRgb2File(picture, dir + "large.png", ImageTypePng, 0, false, 0, 0));
    gbtest::ScriptedUi ui;
    auto e = explorerOn(dir);
    struct Target
    {
        const char *name;
        int type;
    } targets[] = {{"copy.png", ImageTypePng}, {"copy.jpg", ImageTypeJpg}};
    // Each target is saved to a file in a fresh folder of its own.
    for (const Target &t : targets) {
        const QString copy = gbtest::makeTempDir("saveascopy") + "/" + t.name;
        bool busyShown = false, secondStarted = false;
        // Runs the body while events are served until finished is called; the run's busyMs is
        // checked below.
        const gbbench::WindowRun run = gbbench::timeWindowRun([&](const auto &finished) {
            // Only the JPEG target opens an options dialog; it is answered with quality 85, not
            // progressive, to match the reference file saved below.
            if (t.type == ImageTypeJpg)
                whenModal([](QDialog *d) {
                    auto *options = qobject_cast<JpgSaveOptionsWin *>(d);
                    ASSERT_NE(options, nullptr);
                    options->setQuality(85);
                    options->setProgressive(0);
                    for (QPushButton *b : d->findChildren<QPushButton *>())
                        if (b->text() == "Ok")
                            b->click();
                });
            e->save2NewFile(dir + "large.png", copy);
            // The wait sign must show while the save is under way.
            busyShown = gbtest::waitSignShown();
            // A second Save As while the first is under way must open no dialog and show no box.
            e->save2NewFile(dir + "large.png", copy + ".bmp");
            secondStarted = ui.dialogs.size() + ui.boxes.size() > 0;
            // Polls every 5 ms and ends the run once Save As is over; it is parented to the
            // explorer and deletes itself.
            auto *poll = new QTimer(e.get());
            QObject::connect(poll, &QTimer::timeout, [&e, poll, finished] {
                if (!e->savingAs()) {
                    poll->deleteLater();
                    finished();
                }
            });
            poll->start(5);
        });
        EXPECT_TRUE(busyShown) << t.name;
        EXPECT_FALSE(secondStarted) << t.name;
        // The wait sign is gone once the save has ended.
        EXPECT_FALSE(gbtest::waitSignShown()) << t.name;
        EXPECT_LT(run.busyMs, 100) << t.name << ": the window's thread worked " << run.busyMs << " ms at once";
        EXPECT_TRUE(ui.boxes.empty()) << t.name;
        EXPECT_FALSE(QFile::exists(copy + ".bmp"));
        const QString expected = gbtest::makeTempDir("saveasexpected") + "/" + t.name;
        // The reference is saved at once with the same quality; the copy must match it byte for
        // byte.
        ASSERT_TRUE(saveRgb2File(picture, expected, t.type, 85, false, 0, 256));
        EXPECT_TRUE(readFile(copy) == readFile(expected)) << t.name;
    }
}

TEST(ExplorerCommands, RemoveAsksOnceAndReportsEachFailure)
{
    const QString dir = makeImages({"a.png", "b.png", "c.png"});
    const auto before = snapshot(dir);
    gbtest::ScriptedUi ui;
    // No to the first removal keeps both files; Yes to the second goes ahead.
    ui.boxAnswers = {UiSeam::ResultNo, UiSeam::ResultYes};
    auto e = explorerOn(dir);
    select(*e, {"a.png", "b.png"});
    e->removeFile();
    // The first removal was declined and changed nothing.
    EXPECT_EQ(snapshot(dir), before);
    // b.png goes away behind the explorer's back: the other is deleted, b.png is reported.
    QFile::remove(dir + "b.png");
    e->removeFile();
    // Two questions, then one failure for the missing b.png.
    EXPECT_EQ(ui.boxTexts(), QStringList({"Selected file(s) will be removed and they cannot be restored later.",
                                          "Selected file(s) will be removed and they cannot be restored later.",
                                          "Unable to delete file " + dir + "b.png" + kSuffix + "No such file or directory\r\n"}));
    EXPECT_EQ(snapshot(dir).keys(), QStringList{"c.png"});
    // The listing was renewed and shows only c.png.
    EXPECT_EQ(captions(*e), QStringList{"c.png"});
}

TEST(ExplorerCommands, ImageAndThumbnailToTheClipboard)
{
    const QString dir = gbtest::makeTempDir("clip") + "/";
    RgbImage img = RgbImage::filled(60, 40, 10, 20, 30);
    // One corner pixel differs, so the paste's orientation can be checked.
    img.pixel(59, 39)[0] = 250;
    ASSERT_TRUE(saveRgb2File(img, dir + "a.png", 4, 0, false, 0, 0));
    // A b.png that cannot be decoded.
    ASSERT_TRUE(writeFile(dir + "b.png", "broken"));
    QClipboard *board = QGuiApplication::clipboard();
    // A marker text, so it shows whether a copy replaced the clipboard.
    board->setText("before");
    gbtest::ScriptedUi ui;
    auto e = explorerOn(dir);
    select(*e, {"b.png"});
    e->copyImage2Clipboard();
    // Serves events until the clipboard copy under way has ended.
    ASSERT_TRUE(gbtest::serveUntil([] { return !clipboardCopyUnderWay(); }));
    // The broken file left the clipboard as it was.
    EXPECT_EQ(board->text(), "before");
    e->oThumbs()->unselectAll();
    select(*e, {"a.png"});
    e->copyImage2Clipboard();
    ASSERT_TRUE(gbtest::serveUntil([] { return !clipboardCopyUnderWay(); }));
    // What another program's paste gets.
    QImage pasted = QImage::fromData(board->mimeData()->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(pasted.size(), QSize(60, 40));
    // Both corners keep their colours through the paste.
    EXPECT_EQ(pasted.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(pasted.pixel(59, 39), qRgb(250, 20, 30));
    e->copyThumbnail2Clipboard();
    int w = 0, h = 0;
    RgbImage thumb = e->oThumbs()->duplicateRgbThumbHandle(dir + "a.png", w, h);
    ASSERT_FALSE(thumb.isNull());
    // The clipboard image has the size of the grid's thumbnail for a.png.
    EXPECT_EQ(board->image().size(), QSize(w, h));
    // Neither copy showed a box, not even the one of the broken file.
    EXPECT_TRUE(ui.boxes.empty());
}
