// File -> Copy and Move as the user lives them: the files are written apart from the window,
// which answers meanwhile; the question comes between files; the program's close meanwhile
// ends the file in hand whole or not at all and keeps what was done before it. The copy is
// held in a chunk of its choosing by the copy's own hook, so that the test orders the threads
// by what they wait on.

#include "explorerfixture.h"
#include "explorertree.h"

#include "app/mainshellwindow.h"
#include "common/orderedwork.h"
#include "explorer/filecommands.h"
#include "common/safefile.h"
#include "explorer/fileops.h"
#include "support/bindfsfolder.h"
#include "support/heldcall.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/waitsignshown.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

using namespace gb;
using gbtest::readFile;
using gbtest::select;
using gbtest::snapshot;
using gbtest::writeFile;

namespace {

// A file of a few of the copy's chunks, no two of its kilobytes alike.
QByteArray largeFile()
{
    QByteArray bytes(3 * (4 << 20) + 1234, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + (i >> 10)) & 0xff);
    return bytes;
}

// The copy's hooks for as long as this lives, one at each chunk, one as a move's copy takes the
// target's name; moves that take the way across file systems; and, with keepingRefused, a
// target folder that can keep a file replaced in no way (as FAT).
struct CopyHook {
    CopyHook(std::function<void()> hook, bool crossDevice, std::function<void()> committed = {},
             bool keepingRefused = false)
    {
        setCopyChunkHookForTests(std::move(hook));
        setMovesCrossDeviceForTests(crossDevice);
        setMoveCommittedHookForTests(std::move(committed));
        setKeepingRefusedForTests(keepingRefused);
    }
    ~CopyHook()
    {
        setCopyChunkHookForTests({});
        setMovesCrossDeviceForTests(false);
        setMoveCommittedHookForTests({});
        setKeepingRefusedForTests(false);
    }
};

// The commands under test: Copy, and a Move across file systems, which copies too.
struct Command {
    const char *name;
    void (FileExplorer::*command)();
    bool move;
};
const Command kCommands[] = {{"Copy", &FileExplorer::copyFile, false},
                             {"Move across file systems", &FileExplorer::moveFile, true}};

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// While a large file is written, the window serves its events under the busy pointer, the
// part-copy is the only thing in the target folder, and another Copy or Move is refused before
// it asks anything; the file then arrives whole.
TEST(FileTransferWindow, ALargeFileIsWrittenWhileTheWindowAnswers)
{
    if (workerThreads() <= 1)
        GTEST_SKIP() << "no worker threads";
    const QByteArray bytes = largeFile();
    for (const Command &c : kCommands) {
        SCOPED_TRACE(c.name);
        const QString dir = gbtest::makeTempDir("large") + "/", to = gbtest::makeTempDir("largeto") + "/";
        ASSERT_TRUE(writeFile(dir + "large.png", bytes));
        gbtest::ScriptedUi ui;
        ui.folderAnswers = {to, to};
        auto e = gbtest::explorerOn(dir);
        select(*e, {"large.png"});
        gbtest::HeldCall held;
        const CopyHook hook([&held] { held(); }, c.move);
        ((*e).*c.command)();
        ASSERT_TRUE(held.awaitHeld()) << "the copy was not held apart from the window";
        const QStringList partly = namesIn(to);
        ASSERT_EQ(partly.size(), 1);
        EXPECT_TRUE(partly[0].startsWith(".gbcopy-")) << partly[0].toStdString();
        EXPECT_TRUE(gbtest::waitSignShown());
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        EXPECT_TRUE(gbtest::serveUntil([&fired] { return fired; }));
        EXPECT_TRUE(held.holding());
        ((*e).*c.command)();
        EXPECT_EQ(ui.dialogs.size(), 1u);
        EXPECT_EQ(ui.boxTexts(), QStringList{"Files are being copied or moved. Wait until that ends."});
        held.letGo();
        gbtest::awaitTransfer();
        EXPECT_EQ(namesIn(to), QStringList{"large.png"});
        EXPECT_TRUE(readFile(to + "large.png") == bytes);
        EXPECT_EQ(QFile::exists(dir + "large.png"), !c.move);
        EXPECT_FALSE(gbtest::waitSignShown());
        EXPECT_EQ(ui.boxes.size(), 1u);
    }
}

// The program's close (File -> Exit, or from outside, as a signal asks it) while the third of
// four files is written: kept until that file's part-copy is gone, then done. The two files
// before are whole at the target (and, moved, gone from the source); the third and fourth
// are untouched at the source and absent at the target. The explorer's own close lets it go
// on to its end instead.
TEST(FileTransferWindow, ACloseMeanwhileEndsTheFileInHandAndKeepsWhatWasDone)
{
    enum class Close { Exit, FromOutside, ExplorerOnly };
    if (workerThreads() <= 1)
        GTEST_SKIP() << "no worker threads";
    MainShellWindow::registerTool("BROWSEIMAGES", [](MainShellWindow *owner, const QStringList &) -> QWidget * {
        return new FileExplorer(owner);
    });
    const QByteArray large = largeFile();
    for (const Command &c : kCommands) {
        for (const Close close : {Close::Exit, Close::FromOutside, Close::ExplorerOnly}) {
            SCOPED_TRACE(std::string(c.name) + (close == Close::Exit        ? ", File -> Exit"
                                                : close == Close::FromOutside ? ", closed from outside"
                                                                              : ", the explorer closed"));
            const QString dir = gbtest::makeTempDir("closed") + "/", to = gbtest::makeTempDir("closedto") + "/";
            ASSERT_TRUE(gbtest::writePng(dir + "a.png"));
            ASSERT_TRUE(gbtest::writePng(dir + "b.png", 40, 30));
            ASSERT_TRUE(writeFile(dir + "c.png", large));
            ASSERT_TRUE(gbtest::writePng(dir + "d.png", 50, 20));
            const auto before = snapshot(dir);
            gbtest::ScriptedUi ui;
            ui.folderAnswers = {to};
            MainShellWindow main;
            main.show();
            main.browseImages();
            auto *e = main.findChild<FileExplorer *>();
            ASSERT_NE(e, nullptr);
            e->setCurrentDir(dir);
            e->newPathSelected(dir);
            gbtest::settle(*e);
            select(*e, {"a.png", "b.png", "c.png", "d.png"});
            // One chunk for each small file: the third call is the large file's first chunk.
            gbtest::HeldCall held;
            std::atomic<int> chunks{0};
            const CopyHook hook([&] {
                if (++chunks == 3)
                    held();
            }, c.move);
            ((*e).*c.command)();
            ASSERT_TRUE(held.awaitHeld());
            if (close == Close::ExplorerOnly) {
                const QPointer<FileExplorer> explorer(e);
                e->closeExplorer();
                held.letGo();
                gbtest::awaitTransfer();
                EXPECT_TRUE(main.isVisible());
                EXPECT_FALSE(explorer);
                EXPECT_TRUE(snapshot(to) == before);
                EXPECT_EQ(snapshot(dir).size(), c.move ? 0 : 4);
                ASSERT_TRUE(main.close());
            } else {
                if (close == Close::FromOutside)
                    main.closeFromOutside();
                else
                    main.exitApplication();
                EXPECT_TRUE(main.isVisible());
                EXPECT_TRUE(main.closeKept());
                held.letGo();
                ASSERT_TRUE(gbtest::serveUntil([&main] { return !main.isVisible(); }));
                EXPECT_EQ(namesIn(to), QStringList({"a.png", "b.png"}));
                EXPECT_TRUE(readFile(to + "a.png") == before["a.png"]);
                EXPECT_TRUE(readFile(to + "b.png") == before["b.png"]);
                auto kept = before;
                if (c.move)
                    kept.remove("a.png"), kept.remove("b.png");
                EXPECT_TRUE(snapshot(dir) == kept);
            }
            EXPECT_FALSE(fileTransferUnderWay());
            EXPECT_FALSE(gbtest::waitSignShown());
            EXPECT_TRUE(ui.boxes.empty()) << ui.boxTexts().join(" | ").toStdString();
        }
    }
    MainShellWindow::unregisterTool("BROWSEIMAGES");
}

// The question about a target that exists comes on the window's thread once the files before
// it are whole at the target and before the files after it are begun; Yes replaces it, No
// keeps it and its source.
TEST(FileTransferWindow, TheQuestionComesBetweenFiles)
{
    for (const Command &c : kCommands) {
        SCOPED_TRACE(c.name);
        const QString dir = gbtest::makeTempDir("asked") + "/", to = gbtest::makeTempDir("askedto") + "/";
        for (const char *n : {"a.png", "b.png", "c.png", "d.png"})
            ASSERT_TRUE(writeFile(dir + n, QByteArray("new ") + n));
        ASSERT_TRUE(writeFile(to + "b.png", "older b"));
        ASSERT_TRUE(writeFile(to + "d.png", "older d"));
        struct AskingUi : gbtest::ScriptedUi {
            QString folder;
            std::vector<QMap<QString, QByteArray>> seen;
            bool onWindowThread = true;
            int textBox(QWidget *owner, const QString &caption, const QString &text, unsigned type) override
            {
                seen.push_back(snapshot(folder));
                onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
                return ScriptedUi::textBox(owner, caption, text, type);
            }
        } ui;
        ui.folder = to;
        ui.folderAnswers = {to};
        ui.boxAnswers = {UiSeam::ResultYes, UiSeam::ResultNo};
        auto e = gbtest::explorerOn(dir);
        select(*e, {"a.png", "b.png", "c.png", "d.png"});
        const CopyHook hook({}, c.move);
        ((*e).*c.command)();
        gbtest::awaitTransfer();
        EXPECT_EQ(ui.boxTexts(), QStringList({"File : " + to + "b.png exist and will be overwritten.",
                                              "File : " + to + "d.png exist and will be overwritten."}));
        EXPECT_TRUE(ui.onWindowThread);
        ASSERT_EQ(ui.seen.size(), 2u);
        const QMap<QString, QByteArray> atB{{"a.png", "new a.png"}, {"b.png", "older b"}, {"d.png", "older d"}};
        const QMap<QString, QByteArray> atD{
            {"a.png", "new a.png"}, {"b.png", "new b.png"}, {"c.png", "new c.png"}, {"d.png", "older d"}};
        EXPECT_TRUE(ui.seen[0] == atB);
        EXPECT_TRUE(ui.seen[1] == atD);
        EXPECT_TRUE(snapshot(to) == atD);
        EXPECT_EQ(snapshot(dir).keys(), c.move ? QStringList{"d.png"} : QStringList({"a.png", "b.png", "c.png", "d.png"}));
    }
}

// A source saved while a move copies it, held at the copy's first chunk, in each of the ways
// a file is saved: it stays as saved, and its copy goes. A new target is absent; one the user
// agreed to replace keeps what it held. The box says so, and the next file is moved.
TEST(FileTransferWindow, ASourceSavedWhileItIsMovedStaysAsSaved)
{
    const QByteArray before = largeFile();
    QByteArray saved = before;
    for (char &c : saved)
        c = char(~c);
    const struct {
        const char *how;
        std::function<bool(const QString &path)> save;
    } saves[] = {
        {"rewritten in place",
         [&saved](const QString &path) {
             QFile f(path);
             return f.open(QIODevice::ReadWrite) && f.write(saved) == saved.size();
         }},
        {"cut and written again", [&saved](const QString &path) { return writeFile(path, saved); }},
        {"a new file renamed over its name",
         [&saved](const QString &path) {
             return writeFile(path + ".new", saved)
                 && ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0;
         }},
    };
    for (const auto &s : saves) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(s.how) + (replacing ? ", replacing a file" : ", a new target"));
            const QString dir = gbtest::makeTempDir("saved") + "/", to = gbtest::makeTempDir("savedto") + "/";
            ASSERT_TRUE(writeFile(dir + "a.png", before));
            ASSERT_TRUE(writeFile(dir + "b.png", "next"));
            if (replacing) {
                ASSERT_TRUE(writeFile(to + "a.png", "older"));
            }
            gbtest::ScriptedUi ui;
            ui.folderAnswers = {to};
            ui.boxAnswers = {UiSeam::ResultYes};
            auto e = gbtest::explorerOn(dir);
            select(*e, {"a.png", "b.png"});
            std::atomic<bool> first{true};
            std::atomic<bool> savedOk{false};
            {
                const CopyHook hook([&] {
                    if (first.exchange(false))
                        savedOk = s.save(dir + "a.png");
                }, true);
                e->moveFile();
                gbtest::awaitTransfer();
            }
            ASSERT_TRUE(savedOk);
            EXPECT_TRUE(readFile(dir + "a.png") == saved);
            EXPECT_FALSE(QFile::exists(dir + "b.png"));
            QMap<QString, QByteArray> left{{"b.png", "next"}};
            if (replacing)
                left.insert("a.png", "older");
            EXPECT_TRUE(snapshot(to) == left) << namesIn(to).join(" ").toStdString();
            QStringList boxes{"Unable to move file " + dir + "a.png to " + to
                              + errorSuffix("The file changed while it was copied, and was kept")};
            if (replacing)
                boxes.prepend("File : " + to + "a.png exist and will be overwritten.");
            EXPECT_EQ(ui.boxTexts(), boxes);
        }
    }
}

// A move that replaces a file in a folder that cannot trade two names in one step (a FUSE
// folder: bindfs refuses RENAME_EXCHANGE, as NFS, SMB and exFAT do), its source saved the
// moment its copy has taken the target's name: the file the copy replaced takes the name back,
// byte for byte, and the box says the source was kept. Where the folder could not keep that
// file in any way either (FAT, most SMB shares, which have no hard links), the copy stays in its
// place rather than leave nothing, and the box says so. Not saved, the move stands. No private
// name is left in the folder in any case.
TEST(FileTransferWindow, AReplacingMoveOntoAFolderThatCannotTradeNamesLosesNoFile)
{
    gbtest::BindfsFolder served;
    if (!served.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    const QByteArray before = largeFile().left(2 << 20);
    QByteArray saved = before, older = before.left(1 << 20);
    for (char &c : saved)
        c = char(~c);
    std::reverse(older.begin(), older.end());
    const QString kept = "The file changed while it was copied, and was kept";
    const struct {
        const char *what;
        bool save;
        bool keepingRefused;
        const QByteArray &atTarget;
        QString why; // in the box after the question; none: moved
    } rows[] = {
        {"saved as its copy takes the name", true, false, older, kept},
        {"saved so, where the folder can keep the file replaced in no way", true, true, before,
         kept + "; its copy stays in place of the file it replaced"},
        {"left alone", false, false, before, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString dir = gbtest::makeTempDir("replacing") + "/", to = served.freshFolder() + "/";
        ASSERT_TRUE(writeFile(dir + "a.png", before));
        ASSERT_TRUE(writeFile(to + "a.png", older));
        gbtest::ScriptedUi ui;
        ui.folderAnswers = {to};
        ui.boxAnswers = {UiSeam::ResultYes};
        auto e = gbtest::explorerOn(dir);
        select(*e, {"a.png"});
        std::atomic<bool> savedOk{!row.save};
        {
            const CopyHook hook({}, false, [&] {
                if (row.save)
                    savedOk = writeFile(dir + "a.new", saved)
                           && ::rename(QFile::encodeName(dir + "a.new").constData(),
                                       QFile::encodeName(dir + "a.png").constData()) == 0;
            }, row.keepingRefused);
            e->moveFile();
            gbtest::awaitTransfer();
        }
        ASSERT_TRUE(savedOk);
        EXPECT_EQ(gbtest::BindfsFolder::namesIn(to), QStringList{"a.png"});
        EXPECT_TRUE(readFile(to + "a.png") == row.atTarget);
        EXPECT_EQ(QFile::exists(dir + "a.png"), row.save);
        if (row.save) {
            EXPECT_TRUE(readFile(dir + "a.png") == saved);
        }
        QStringList boxes{"File : " + to + "a.png exist and will be overwritten."};
        if (!row.why.isEmpty())
            boxes << "Unable to move file " + dir + "a.png to " + to + errorSuffix(row.why);
        EXPECT_EQ(ui.boxTexts(), boxes);
    }
}
