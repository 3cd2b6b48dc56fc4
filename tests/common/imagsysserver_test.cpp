/*
 * Checks ImagSysServer, which keeps saved settings in three files in a given folder. Each record
 * has a six-digit key, a trimmed description, a one-digit category and a ValueArray of settings.
 * New keys come from a counter held in the system record under "XXXXXX". The tests cover first
 * creation, restarts, lost or foreign files, the key limit and a missing counter. They also cover
 * several processes that create or append at once: each forks and opens its own instance on the
 * same folder, and the parent checks the result afterwards.
 */
#include "common/imagsysserver.h"
#include "platform/table/rawfile.h"
#include "support/freshchild.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using gb::ImagSysServer;
using gb::Value;
using gb::ValueArray;

TEST(ImagSysServer, FirstStartCreatesTheFilesWithTheSystemRecord)
{
    const QString dir = gbtest::makeTempDir();
    // The constructor creates the database when the folder has none.
    ImagSysServer db(dir);
    ASSERT_TRUE(db.isValid()) << db.lastErrorMessage().toStdString();
    EXPECT_TRUE(db.lastErrorMessage().isEmpty());
    for (const char *name : {"Glbox111.dbf", "Glbox111.cdx", "Glbox111.fpt"})
        EXPECT_TRUE(QFileInfo::exists(dir + "/" + name)) << name;
    EXPECT_EQ(db.getDesc("XXXXXX"), "System Record");
    // The system record's info holds a single 0, which is the counter before any append.
    EXPECT_EQ(db.getInfo("XXXXXX"), ValueArray{0});
    for (int c = 1; c <= 9; ++c)
        EXPECT_TRUE(db.getAllDescOfCategory(QString::number(c)).empty()) << c;
    QString key;
    ASSERT_TRUE(db.appendNewBatchEdit("first", {1}, key));
    // The first key issued is 1, padded with zeros to six digits.
    EXPECT_EQ(key, "000001");
}

TEST(ImagSysServer, TheDefaultInstanceLivesInTheProgramFolder)
{
    ASSERT_TRUE(gb::goSysServer().isValid());
    // The default instance keeps its table in gbtest::homeDir().
    EXPECT_EQ(gb::goSysServer().tablePath(), gbtest::homeDir() + "/Glbox111.dbf");
    ImagSysServer other(gbtest::makeTempDir());
    // setGoSysServer swaps in another instance, and passing nullptr brings back the default one.
    gb::setGoSysServer(&other);
    EXPECT_EQ(&gb::goSysServer(), &other);
    gb::setGoSysServer(nullptr);
    EXPECT_NE(&gb::goSysServer(), &other);
}

TEST(ImagSysServer, KeysOnlyGrowAndRemovedKeysAreNotIssuedAgain)
{
    const QString dir = gbtest::makeTempDir();
    QString k1, k2, k3;
    {
        // This instance is destroyed at the end of the block, so the one below opens the files
        // anew.
        ImagSysServer db(dir);
        ASSERT_TRUE(db.appendNewHtml("one", {}, k1));
        ASSERT_TRUE(db.appendNewHtml("two", {}, k2));
        ASSERT_TRUE(db.removeRecord(k2));
        // Removing a key that is already gone fails.
        EXPECT_FALSE(db.removeRecord(k2));
    }
    ImagSysServer db(dir); // the counter survives a restart
    ASSERT_TRUE(db.appendNewHtml("three", {}, k3));
    // k2 was removed, yet k3 is 000003 and not 000002, so keys are not reused.
    EXPECT_EQ(QStringList({k1, k2, k3}), QStringList({"000001", "000002", "000003"}));
    // After the restart, the counter equals the highest key issued, 3.
    EXPECT_EQ(db.getInfo("XXXXXX"), ValueArray{3});
    // A removed key gives an empty info and an empty description.
    EXPECT_EQ(db.getInfo(k2), ValueArray{});
    EXPECT_EQ(db.getDesc(k2), "");
    // createNewKey alone issues the next key, 000004, with no record appended.
    EXPECT_EQ(db.createNewKey(), "000004");
}

TEST(ImagSysServer, ListingsGiveOneCategoryInKeyOrder)
{
    ImagSysServer db(gbtest::makeTempDir());
    QString key;
    // Together these descriptions show trimming, key order rather than text order (zz before aa),
    // an empty description and a 35-character one.
    db.appendNewBatchEdit("  padded job ", {}, key);
    db.appendNewHtml("gallery", {}, key);
    db.appendNewBatchEdit("zz job", {}, key);
    db.appendNewRenamer("rename", {}, key);
    db.appendNewBatchEdit("aa job", {}, key);
    db.appendNewHtml("", {}, key);
    db.appendNewBatchEdit(QString(35, 'd'), {}, key);
    const gb::DescKeyPairs batch = db.getAllBatchDesc();
    // The four batch records have keys 1, 3, 5 and 7; the html and rename records are not listed.
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0], std::make_pair(QString("padded job"), QString("000001")));
    EXPECT_EQ(batch[1], std::make_pair(QString("zz job"), QString("000003")));
    EXPECT_EQ(batch[2], std::make_pair(QString("aa job"), QString("000005")));
    // The 35-character description comes back as its first 30 characters.
    EXPECT_EQ(batch[3].first, QString(30, 'd'));
    const gb::DescKeyPairs html = db.getAllHtmlDesc();
    ASSERT_EQ(html.size(), 2u);
    // The empty description is kept and listed under key 000006.
    EXPECT_EQ(html[1], std::make_pair(QString(""), QString("000006")));
    EXPECT_EQ(db.getAllRenameDesc().size(), 1u);
    EXPECT_TRUE(db.getAllCompDesc().empty());

    // Member-function pointers pair each remaining append with the category it should be listed
    // under. The category text is also used as the description, so the listing shows which record
    // came back.
    const struct { bool (ImagSysServer::*append)(const QString &, const ValueArray &, QString &); const char *category; } appends[] = {
        {&ImagSysServer::appendNewLut, "1"}, {&ImagSysServer::appendNewFilter, "2"},
        {&ImagSysServer::appendNewCFilter, "3"}, {&ImagSysServer::appendNewComp, "7"},
        {&ImagSysServer::appendNewPrin, "9"},
    };
    for (const auto &a : appends) {
        // .* calls the member through its pointer on db.
        ASSERT_TRUE((db.*a.append)(a.category, {}, key));
        const auto listed = db.getAllDescOfCategory(a.category);
        ASSERT_EQ(listed.size(), 1u) << a.category;
        EXPECT_EQ(listed[0].first, a.category);
    }
    EXPECT_EQ(ImagSysServer::categoryOfKind("HTML"), "5");
    EXPECT_EQ(ImagSysServer::categoryOfKind("COMP"), "7");
    EXPECT_EQ(ImagSysServer::categoryOfKind("RENAME"), "8");
    EXPECT_EQ(ImagSysServer::categoryOfKind("PRIN"), "9");
    EXPECT_EQ(ImagSysServer::categoryOfKind("BE"), "4");
    // Matching is case-sensitive: lower-case "html" gives the same "4" as "BE".
    EXPECT_EQ(ImagSysServer::categoryOfKind("html"), "4");
}

TEST(ImagSysServer, SettingsComeBackWholeAndUpdatesChangeWhatTheySay)
{
    ImagSysServer db(gbtest::makeTempDir());
    // Strings, ints, bools, nested arrays, a double and a null Value, to show the whole structure
    // comes back equal.
    const ValueArray settings{"out", 3, true, false, ValueArray{ValueArray{1, "Resize", 640, 480}, ValueArray{}},
                              ValueArray{"Arial", 12, true, false, false, 255}, 2.5, Value()};
    QString key;
    ASSERT_TRUE(db.appendNewComp("sheet", settings, key));
    EXPECT_EQ(db.getInfo(key), settings);
    // updateData replaces the whole info and leaves the description alone.
    ASSERT_TRUE(db.updateData(key, {"changed"}));
    EXPECT_EQ(db.getInfo(key), ValueArray{"changed"});
    EXPECT_EQ(db.getDesc(key), "sheet");
    ASSERT_TRUE(db.updateDataAndDesc(key, "renamed", {1, 2}));
    EXPECT_EQ(db.getInfo(key), (ValueArray{1, 2}));
    EXPECT_EQ(db.getDesc(key), "renamed");
    // Updates on a key that has no record fail, and the empty description below shows they created
    // nothing.
    EXPECT_FALSE(db.updateData("000099", {}));
    EXPECT_FALSE(db.updateDataAndDesc("000099", "x", {}));
    EXPECT_EQ(db.getDesc("000099"), "");
}

TEST(ImagSysServer, AForeignTableIsRefusedAndLeftAlone)
{
    const QString dir = gbtest::makeTempDir();
    // A table with this file name, made directly through DbServer::create with these four fields,
    // is refused by the constructor.
    ASSERT_TRUE(gb::DbServer::create(dir + "/Glbox111.dbf", {{"KEYID", 'C', 6, 0}, {"DESC", 'C', 30, 0},
                                                                {"CATEGORY", 'C', 1, 0}, {"INFO", 'M', 0, 0}}));
    const QByteArray before = gbtest::readFile(dir + "/Glbox111.dbf");
    ImagSysServer db(dir);
    EXPECT_FALSE(db.isValid());
    EXPECT_EQ(db.lastErrorMessage(), "Unrecognized system database format");
    // The table is unchanged byte for byte, and no index file was made beside it.
    EXPECT_EQ(gbtest::readFile(dir + "/Glbox111.dbf"), before);
    EXPECT_FALSE(QFileInfo::exists(dir + "/Glbox111.cdx"));
    // Not valid: every operation gives its not-found result.
    QString key = "kept";
    EXPECT_FALSE(db.appendNewBatchEdit("x", {}, key));
    // The failed append also clears the caller's key, which was set to "kept" beforehand.
    EXPECT_EQ(key, "");
    EXPECT_TRUE(db.getAllBatchDesc().empty());
    EXPECT_EQ(db.getInfo("000001"), ValueArray{});
    EXPECT_FALSE(db.removeRecord("000001"));

    const QString notTable = gbtest::makeTempDir();
    // A file that is not a table at all is refused as well, with some error text.
    gbtest::writeFile(notTable + "/Glbox111.dbf", "garbage");
    ImagSysServer garbage(notTable);
    EXPECT_FALSE(garbage.isValid());
    EXPECT_FALSE(garbage.lastErrorMessage().isEmpty());

}

// A database that cannot be made says which step failed and why, after the program's own text.
TEST(ImagSysServer, AFailedCreationNamesItsReason)
{
    const QString file = gbtest::makeTempDir() + "/file";
    // A regular file used as the folder gives the "Not a directory" reason.
    ASSERT_TRUE(gbtest::writeFile(file, "x"));
    const struct {
        QString folder;
        const char *reason;
    } rows[] = {
        {"/proc/no-such-folder", "No such file or directory"},
        {file, "Not a directory"},
    };
    for (const auto &row : rows) {
        ImagSysServer db(row.folder);
        EXPECT_FALSE(db.isValid());
        const QString text = db.lastErrorMessage();
        EXPECT_TRUE(text.startsWith("Fail to create system database: ")) << text.toStdString();
        EXPECT_TRUE(text.contains(row.folder) && text.contains(row.reason)) << text.toStdString();
    }
}

TEST(ImagSysServer, ALostIndexFileIsMadeAgain)
{
    const QString dir = gbtest::makeTempDir();
    QString key;
    {
        ImagSysServer db(dir);
        db.appendNewPrin("layout", {7}, key);
    }
    // Only the index file is deleted; the table and the memo stay.
    ASSERT_TRUE(QFile::remove(dir + "/Glbox111.cdx"));
    ImagSysServer db(dir);
    ASSERT_TRUE(db.isValid());
    // The record is still found through the index made again.
    EXPECT_EQ(db.getInfo(key), ValueArray{7});
    ASSERT_TRUE(db.appendNewPrin("next", {}, key));
    // The next key follows the counter in the system record, which survived with the table.
    EXPECT_EQ(key, "000002");
}

// A table the user removed leaves its memo and index behind: the new table takes them as they
// are (a memo that only grows, an index made again from the new table's records), and none of
// the old records comes back.
TEST(ImagSysServer, ARemovedTableStartsAfreshBesideItsOldMemoAndIndex)
{
    const QString dir = gbtest::makeTempDir();
    {
        ImagSysServer db(dir);
        QString key;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(db.appendNewComp(QString("old %1").arg(i), {QString(300, 'x'), i}, key));
    }
    ASSERT_TRUE(QFile::remove(dir + "/Glbox111.dbf"));
    ImagSysServer db(dir);
    ASSERT_TRUE(db.isValid()) << db.lastErrorMessage().toStdString();
    EXPECT_TRUE(db.getAllCompDesc().empty());
    // The new table gets its own system record, with the counter at 0.
    EXPECT_EQ(db.getInfo("XXXXXX"), ValueArray{0});
    QString key;
    ASSERT_TRUE(db.appendNewComp("new", {"kept"}, key));
    // Keys start again at 000001 because the counter was in the removed table.
    EXPECT_EQ(key, "000001");
    EXPECT_EQ(db.getAllCompDesc(), (gb::DescKeyPairs{{"new", "000001"}}));
    EXPECT_EQ(db.getInfo(key), ValueArray{"kept"});
    // No old record shows through under a later key.
    EXPECT_EQ(db.getInfo("000002"), ValueArray{});
}

// The first start killed after any write of the creation: the next start finds either no
// database and makes it, or a whole one; saving works either way.
TEST(ImagSysServer, ACreationCutShortIsMadeAgainAtTheNextStart)
{
    // The cut comes after 1, 2, 3 and more writes until one child finishes whole; the check at the
    // end of the loop stops it at 100 tries.
    for (int writes = 1;; ++writes) {
        const QString dir = gbtest::makeTempDir();
        // Each try runs in a forked child, so ending the creation early ends only that child.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gb::tabletesting::exitAfterWrites(writes);
            ImagSysServer db(dir);
            _exit(db.isValid() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << writes;
        const bool finished = WEXITSTATUS(status) == 0;
        // A child must either finish with 0 or stop with 77; any other code, such as 1 from an
        // invalid database, fails the test.
        ASSERT_TRUE(finished || WEXITSTATUS(status) == 77) << "writes " << writes;

        // The parent opens the same folder, so it must either build the database or accept the one
        // it finds, wherever the cut fell.
        ImagSysServer db(dir);
        ASSERT_TRUE(db.isValid()) << "writes " << writes << ": " << db.lastErrorMessage().toStdString();
        QString key;
        ASSERT_TRUE(db.appendNewBatchEdit("saved", {1}, key)) << "writes " << writes;
        // The first key is 000001 in every case, so a cut creation leaves behind no records and no
        // advanced counter.
        EXPECT_EQ(key, "000001") << "writes " << writes;
        EXPECT_EQ(db.getInfo(key), ValueArray{1});
        // The cut start's build folder is gone with it.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({"Glbox111.cdx", "Glbox111.dbf", "Glbox111.fpt"}))
            << "writes " << writes;
        // Once a child finishes, the creation takes no more writes to cut, so the loop ends.
        if (finished)
            break;
        ASSERT_LT(writes, 100);
    }
}

// A table an older creation left without its system record gets it back, holding the
// highest key in use, so that saving works and no key is issued twice.
TEST(ImagSysServer, AMissingSystemRecordIsMadeAgainAtTheNextStart)
{
    const QString dir = gbtest::makeTempDir();
    {
        ImagSysServer db(dir);
        QString key;
        ASSERT_TRUE(db.appendNewComp("a", {}, key));
        ASSERT_TRUE(db.appendNewComp("b", {}, key));
        // After two appends the table holds keys 1 and 2 but no counter.
        ASSERT_TRUE(db.removeRecord("XXXXXX"));
    }
    ImagSysServer db(dir);
    ASSERT_TRUE(db.isValid());
    QString key;
    ASSERT_TRUE(db.appendNewComp("c", {}, key));
    // The remade counter starts from the highest key in use, 2, so the next key is 000003.
    EXPECT_EQ(key, "000003");
}

TEST(ImagSysServer, KeysStopAtSixDigits)
{
    ImagSysServer db(gbtest::makeTempDir());
    // Setting the counter to 999998 makes the next key the last one that has six digits.
    ASSERT_TRUE(db.updateData("XXXXXX", {999998}));
    EXPECT_EQ(db.createNewKey(), "999999");
    // A seventh digit does not fit the key field: no key rather than an old one again.
    EXPECT_EQ(db.createNewKey(), "");
    QString key = "x";
    EXPECT_FALSE(db.appendNewComp("late", {}, key));
    // The append fails and clears the caller's key.
    EXPECT_EQ(key, "");
}

TEST(ImagSysServer, TheSystemRecordMissingStopsAppends)
{
    ImagSysServer db(gbtest::makeTempDir());
    // Within the same run the system record is not made again, so no key can be issued.
    ASSERT_TRUE(db.removeRecord("XXXXXX"));
    EXPECT_EQ(db.createNewKey(), "");
    QString key = "x";
    EXPECT_FALSE(db.appendNewHtml("h", {}, key));
    EXPECT_EQ(key, "");
    // The failed append stored nothing.
    EXPECT_TRUE(db.getAllHtmlDesc().empty());
}

// Several running copies of the program append at the same time: every record gets its own key.
TEST(ImagSysServer, ConcurrentProgramsNeverShareAKey)
{
    const QString dir = gbtest::makeTempDir();
    { ImagSysServer db(dir); }
    constexpr int kChildren = 4;
    constexpr int kEach = 60;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ImagSysServer db(dir);
            QString key;
            for (int i = 0; i < kEach; ++i) {
                // A child exits with 2 at its first failed append and with 0 after all 60 succeed.
                if (!db.appendNewBatchEdit(QString("c%1 %2").arg(c).arg(i), {c, i}, key))
                    _exit(2);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ImagSysServer db(dir);
    const gb::DescKeyPairs all = db.getAllBatchDesc();
    // 4 children times 60 appends gives 240 records.
    ASSERT_EQ(all.size(), size_t(kChildren * kEach));
    std::set<QString> keys;
    for (const auto &[desc, key] : all) {
        keys.insert(key);
        const ValueArray info = db.getInfo(key);
        ASSERT_EQ(info.size(), 2u);
        // Each description matches its own info, so no description and data came from different
        // appends.
        EXPECT_EQ(desc, QString("c%1 %2").arg(info[0].toInt()).arg(info[1].toInt()));
    }
    EXPECT_EQ(keys.size(), size_t(kChildren * kEach));
    // With 240 unique keys and 000240 as the highest, the keys are exactly 1 to 240 with no gaps.
    EXPECT_EQ(*keys.rbegin(), QString::number(kChildren * kEach).rightJustified(6, '0'));
}

// Four first starts at once on a new home, each a process of its own: every one opens the
// settings and saves into them, and what they saved is one whole database, with one system
// record, a key each and no build folder left. Several homes at once, for the starts' moments
// to fall differently in each. (Before, each start built in one fixed folder that it removed
// first, so it removed another's half-built database: 2 to 22 of the starts of each run had
// no settings.)
TEST(ImagSysServer, FirstStartsAtOnceShareOneDatabase)
{
    // 6 homes times 4 starts gives 24 children, which are all started at once.
    constexpr int kStarts = 4, kHomes = 6;
    std::vector<QString> homes;
    std::vector<gbtest::FreshChild> starts;
    for (int h = 0; h < kHomes; ++h) {
        homes.push_back(gbtest::makeTempDir());
        for (int i = 0; i < kStarts; ++i)
            starts.push_back({{{"HOME", homes.back()}}});
    }
    const std::vector<int> codes = gbtest::exitCodesInFreshChildrenAtOnce(starts, [] {
        ImagSysServer db(gbtest::toldChild("HOME"));
        if (!db.isValid()) {
            // Printed into the child's output; exit code 1 marks a database that did not open, and
            // 2 a failed save.
            std::printf("not opened: %s\n", qPrintable(db.lastErrorMessage()));
            return 1;
        }
        QString key;
        return db.appendNewBatchEdit(QString::number(::getpid()), {::getpid()}, key) ? 0 : 2;
    });
    EXPECT_EQ(codes, std::vector<int>(starts.size(), 0));
    for (const QString &home : homes) {
        SCOPED_TRACE(home.toStdString());
        ImagSysServer db(home);
        ASSERT_TRUE(db.isValid()) << db.lastErrorMessage().toStdString();
        const gb::DescKeyPairs saved = db.getAllBatchDesc();
        ASSERT_EQ(saved.size(), size_t(kStarts));
        for (int i = 0; i < kStarts; ++i) {
            // The keys in each home are 000001 to 000004, one for each start.
            EXPECT_EQ(saved[size_t(i)].second, QString::number(i + 1).rightJustified(6, '0'));
            // Each record's info holds the process id written in its description.
            EXPECT_EQ(db.getInfo(saved[size_t(i)].second), ValueArray{saved[size_t(i)].first.toInt()});
        }
        // The counter ends at 4, the number of starts.
        EXPECT_EQ(db.getInfo("XXXXXX"), ValueArray{kStarts});
        EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({"Glbox111.cdx", "Glbox111.dbf", "Glbox111.fpt"}));
    }
}
