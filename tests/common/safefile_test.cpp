// Whole-file writes, and the clearing of what killed writers leave behind.

#include "common/safefile.h"
#include "image/imagefile.h"

#include "support/bindfsfolder.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gb;
using gbtest::BindfsFolder;
using gbtest::readFile;
using gbtest::writeFile;

namespace {

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Commits that find both ways of keeping a file replaced refused, where on is set, for as long
// as this lives.
struct KeepingRefused {
    explicit KeepingRefused(bool on) { setKeepingRefusedForTests(on); }
    ~KeepingRefused() { setKeepingRefusedForTests(false); }
};

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// A writer killed in the middle of a file leaves the name as it was (absent, or the old
// file) and one temporary file that names it; the next sweep of the folder removes that.
TEST(SafeFile, AKilledWriteLeavesNoFileCutShortUnderItsName)
{
    const std::function<bool(const QString &, const QByteArray &)> image = [](const QString &p, const QByteArray &b) {
        QString why;
        return writeImageFile(p, b, why);
    };
    const std::function<bool(const QString &, const QByteArray &)> whole = [](const QString &p, const QByteArray &b) {
        return writeFileAtomically(p, b);
    };
    const struct {
        const char *writer;
        std::function<bool(const QString &, const QByteArray &)> write;
        bool existing;
        QString name;
    } rows[] = {{"image", image, false, "out.bmp"},
                {"image", image, true, "out.bmp"},
                // A name near the system's limit still gets a temporary name, and one the sweep knows.
                {"page", whole, false, QString(250, 'p') + ".htm"},
                {"page", whole, true, QString(250, 'p') + ".htm"}};
    const QByteArray bytes(2 << 20, 'x');
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.writer) + (row.existing ? ", replacing" : ", new"));
        const QString dir = gbtest::makeTempDir();
        const QString target = dir + "/" + row.name;
        if (row.existing) {
            ASSERT_TRUE(writeFile(target, "old"));
        }
        const pid_t writer = gbtest::killedAtFileSize(1 << 20, [&] { row.write(target, bytes); });
        ASSERT_NE(writer, 0) << "the write was not cut short";

        EXPECT_EQ(QFileInfo::exists(target), row.existing);
        if (row.existing) {
            EXPECT_EQ(readFile(target), "old");
        }
        QStringList litter = entriesOf(dir);
        litter.removeAll(row.name);
        ASSERT_EQ(litter.size(), 1);
        EXPECT_TRUE(litter[0].startsWith("." + row.name.left(100))) << litter[0].toStdString();
        EXPECT_TRUE(litter[0].contains(QString::number(writer))) << litter[0].toStdString();

        EXPECT_EQ(removeDeadLeftovers(dir, Leftover::Write), 1);
        EXPECT_EQ(entriesOf(dir), row.existing ? QStringList{row.name} : QStringList{});
        // The writer of this process, alive, still writes whole files here.
        ASSERT_TRUE(row.write(target, "new"));
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(entriesOf(dir), QStringList{row.name});
    }
}

// The move into place: a file that existed may be replaced (and hands on its permissions);
// a new one never replaces a file that appeared while it was written.
TEST(SafeFile, ANewFileNeverReplacesOneThatAppearedMeanwhile)
{
    using Replace = PendingFile::Replace;
    const struct {
        const char *what;
        bool existed;
        bool appears;
        Replace replace;
        bool moved;
    } rows[] = {
        {"new", false, false, Replace::IfFound, true},
        {"new, another appears", false, true, Replace::IfFound, false},
        {"new, another appears, never replace", false, true, Replace::Never, false},
        {"new, another appears, replace", false, true, Replace::Always, true},
        {"existing", true, false, Replace::IfFound, true},
        {"existing, never replace", true, false, Replace::Never, false},
    };
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString dir = gbtest::makeTempDir();
        const QString target = dir + "/out.jpg";
        if (row.existed) {
            ASSERT_TRUE(writeFile(target, "theirs"));
            ::chmod(QFile::encodeName(target).constData(), 0640);
        }
        PendingFile file(target);
        ASSERT_TRUE(file.isOpen()) << file.errorString().toStdString();
        ASSERT_TRUE(file.write(QByteArray("ours")));
        if (row.appears) {
            ASSERT_TRUE(writeFile(target, "theirs"));
            ::chmod(QFile::encodeName(target).constData(), 0640);
        }
        EXPECT_EQ(file.commit(row.replace, false), row.moved);
        EXPECT_EQ(readFile(target), row.moved ? "ours" : "theirs");
        if (!row.moved) {
            EXPECT_EQ(file.errorString().toStdString(), "File exists");
        }
        if (row.moved) {
            // The file replaced hands on its permissions, found before the write or after it.
            EXPECT_EQ(modeOf(target), row.existed || row.appears ? mode_t(0640) : mode_t(0666 & ~mask));
        }
        EXPECT_EQ(entriesOf(dir), QStringList{"out.jpg"});
    }
}

// A write that cannot finish leaves nothing: no file under the name, no temporary file.
TEST(SafeFile, AFailedWriteRemovesItsTemporaryFile)
{
    const QString dir = gbtest::makeTempDir();
    {
        PendingFile file(dir + "/out.jpg");
        ASSERT_TRUE(file.write(QByteArray("half")));
        EXPECT_EQ(entriesOf(dir).size(), 1);
    }
    EXPECT_TRUE(entriesOf(dir).isEmpty());
    QString error;
    EXPECT_FALSE(writeFileAtomically(dir + "/missing/out.htm", "page", &error));
    EXPECT_TRUE(error.startsWith("Cannot create " + dir + "/missing/out.htm: ")) << error.toStdString();
    EXPECT_TRUE(entriesOf(dir).isEmpty());
}

// A commit taken back: a new file leaves the name empty again, and one that replaced a file
// kept aside gives the name back to that file. Not taken back, the file kept aside goes with
// the object. A name that leads elsewhere since (a file put there after the commit) is left
// alone, and a folder at the name is never traded away.
TEST(SafeFile, AWithdrawnCommitLeavesTheNameAsItWas)
{
    using Replace = PendingFile::Replace;
    const struct {
        const char *what;
        const char *existed; // the file at the name before, if any
        Replace replace;
        bool withdraws;
        const char *putAfter; // a file put at the name after the commit, if any: no withdraw
        const char *left;     // at the name in the end; null: nothing
    } rows[] = {
        {"new", nullptr, Replace::Never, true, nullptr, nullptr},
        {"replacing", "theirs", Replace::KeepReplaced, true, nullptr, "theirs"},
        {"replacing, kept", "theirs", Replace::KeepReplaced, false, nullptr, "ours"},
        {"new, another put there since", nullptr, Replace::Never, true, "later", "later"},
        {"replacing, another put there since", "theirs", Replace::KeepReplaced, true, "later", "later"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString dir = gbtest::makeTempDir();
        const QString target = dir + "/out.jpg";
        if (row.existed) {
            ASSERT_TRUE(writeFile(target, row.existed));
            ::chmod(QFile::encodeName(target).constData(), 0640);
        }
        {
            PendingFile file(target);
            ASSERT_TRUE(file.write(QByteArray("ours")));
            ASSERT_TRUE(file.commit(row.replace, true)) << file.errorString().toStdString();
            EXPECT_EQ(readFile(target), "ours");
            if (row.putAfter) {
                ASSERT_TRUE(writeFileAtomically(target, row.putAfter));
            }
            if (row.withdraws) {
                EXPECT_EQ(file.withdraw(), !row.putAfter);
                EXPECT_FALSE(file.withdraw());
            }
        }
        EXPECT_EQ(entriesOf(dir), row.left ? QStringList{"out.jpg"} : QStringList{});
        if (row.left) {
            EXPECT_EQ(readFile(target), row.left);
        }
        if (row.withdraws && !row.putAfter && row.existed) {
            EXPECT_EQ(modeOf(target), mode_t(0640));
        }
    }
    const QString dir = gbtest::makeTempDir();
    ASSERT_TRUE(QDir(dir).mkdir("out.jpg"));
    PendingFile file(dir + "/out.jpg");
    ASSERT_TRUE(file.write(QByteArray("ours")));
    EXPECT_FALSE(file.commit(Replace::KeepReplaced, false));
    EXPECT_EQ(entriesOf(dir), QStringList{"out.jpg"});
    EXPECT_TRUE(QFileInfo(dir + "/out.jpg").isDir());
}

// A file replaced and kept for a withdraw (as a move keeps the file its copy replaces), where
// the folder trades names in one step, where it cannot (a FUSE folder: bindfs refuses
// RENAME_EXCHANGE, as NFS does) and where it cannot keep the file in any way (as exFAT and most
// SMB shares, which have no hard links either). Kept, it waits under a private
// name that the folder's sweep, in this very process too, leaves alone; withdrawn, it is back,
// and else the private name goes with the object. Where nothing could keep it, a withdraw
// leaves the new file rather than nothing. Nothing of either is left under a private name.
TEST(SafeFile, AFileReplacedIsKeptUntilTheCommitStandsWhereverItCanBe)
{
    using Replace = PendingFile::Replace;
    BindfsFolder served;
    if (!served.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    const struct {
        const char *where;
        bool fuse;
        bool keepingRefused;
    } folders[] = {{"a folder that trades names", false, false},
                   {"a FUSE folder, which cannot", true, false},
                   {"a folder that can keep it in no way", true, true}};
    // The old file, of many blocks, none two alike.
    QByteArray theirs(300 << 10, Qt::Uninitialized);
    for (qsizetype i = 0; i < theirs.size(); ++i)
        theirs[i] = char((i * 13 + (i >> 9)) & 0xff);
    for (const auto &f : folders) {
        for (const bool withdraws : {true, false}) {
            SCOPED_TRACE(std::string(f.where) + (withdraws ? ", withdrawn" : ", the commit standing"));
            const QString dir = f.fuse ? served.freshFolder() : gbtest::makeTempDir();
            const QString target = dir + "/out.jpg";
            ASSERT_TRUE(writeFile(target, theirs));
            ::chmod(QFile::encodeName(target).constData(), 0640);
            {
                const KeepingRefused refused(f.keepingRefused);
                PendingFile file(target, Leftover::Copy);
                ASSERT_TRUE(file.write(QByteArray("ours")));
                ASSERT_TRUE(file.commit(Replace::KeepReplaced, true)) << file.errorString().toStdString();
                EXPECT_EQ(readFile(target), "ours");
                EXPECT_EQ(file.replacedForGood(), f.keepingRefused);
                const QStringList names = BindfsFolder::namesIn(dir);
                EXPECT_EQ(names.size(), f.keepingRefused ? 1 : 2) << names.join(' ').toStdString();
                EXPECT_EQ(removeDeadLeftovers(dir, Leftover::Copy), 0);
                if (withdraws) {
                    EXPECT_EQ(file.withdraw(), !f.keepingRefused);
                }
            }
            const bool back = withdraws && !f.keepingRefused;
            EXPECT_EQ(BindfsFolder::namesIn(dir), QStringList{"out.jpg"});
            EXPECT_TRUE(readFile(target) == (back ? theirs : QByteArray("ours")));
            if (back) {
                EXPECT_EQ(modeOf(target), mode_t(0640));
            }
        }
    }
}

// A process killed while it keeps a file its commit replaced (a crash before the move was
// done) leaves that file under its private name, which the next sweep of the folder removes,
// the replace having been agreed; the new file keeps the name. Killed by a forked child of no
// threads that ends without a word of cleanup.
TEST(SafeFile, AFileKeptByAKilledProcessGoesAtTheNextSweep)
{
    BindfsFolder served;
    if (!served.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    for (const bool fuse : {false, true}) {
        SCOPED_TRACE(fuse ? "a FUSE folder" : "a folder that trades names");
        const QString dir = fuse ? served.freshFolder() : gbtest::makeTempDir();
        const QString target = dir + "/out.jpg";
        ASSERT_TRUE(writeFile(target, "theirs"));
        const pid_t child = ::fork();
        if (child == 0) {
            PendingFile file(target, Leftover::Copy);
            ::_exit(file.write(QByteArray("ours")) && file.commit(PendingFile::Replace::KeepReplaced, false) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QStringList left = BindfsFolder::namesIn(dir);
        left.removeAll("out.jpg");
        ASSERT_EQ(left.size(), 1);
        EXPECT_TRUE(left[0].contains("-" + QString::number(child) + "-")) << left[0].toStdString();
        EXPECT_EQ(readFile(dir + "/" + left[0]), "theirs");
        EXPECT_EQ(removeDeadLeftovers(dir, Leftover::Copy), 1);
        EXPECT_EQ(BindfsFolder::namesIn(dir), QStringList{"out.jpg"});
        EXPECT_EQ(readFile(target), "ours");
    }
}
