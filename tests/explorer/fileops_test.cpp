#include "explorer/fileops.h"

#include "explorer/filetransfer.h"

#include "common/leftovers.h"
#include "platform/imagelib/memory/workcancel.h"

#include "explorerfixture.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace gb;
using gbtest::readFile;
using gbtest::writeFile;

namespace {

struct Folders : ::testing::Test {
    QString a = gbtest::makeTempDir("from") + "/";
    QString b = gbtest::makeTempDir("to") + "/";
};

dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// A folder on another file system than the test's temporary folders, or empty.
QString otherFileSystemFolder(const QString &near)
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable() || deviceOf("/dev/shm") == deviceOf(near))
        return {};
    QDir shm(QStringLiteral("/dev/shm"));
    const QString name = QStringLiteral("gbtest-%1").arg(::getpid());
    shm.mkpath(name);
    return shm.filePath(name) + "/";
}

} // namespace

TEST_F(Folders, CopyKeepsTheSourceAndReplacesOnlyWhenAsked)
{
    ASSERT_TRUE(writeFile(a + "p.jpg", "photo"));
    ASSERT_TRUE(writeFile(b + "p.jpg", "older"));
    QString why;
    // Without leave to replace, an existing target stays as it was.
    EXPECT_FALSE(copyImageFile(a + "p.jpg", b + "p.jpg", false, &why));
    EXPECT_EQ(why, "File exists");
    EXPECT_EQ(readFile(b + "p.jpg"), "older");
    EXPECT_TRUE(copyImageFile(a + "p.jpg", b + "p.jpg", true, &why)) << why.toStdString();
    EXPECT_EQ(readFile(b + "p.jpg"), "photo");
    EXPECT_EQ(readFile(a + "p.jpg"), "photo");
    // No temporary file is left behind in either folder.
    EXPECT_EQ(QDir(b).entryList(QDir::Files | QDir::Hidden), QStringList{"p.jpg"});
}

TEST_F(Folders, CopyKeepsPermissionsAndTheLastWriteTime)
{
    ASSERT_TRUE(writeFile(a + "p.jpg", "photo"));
    ::chmod(QFile::encodeName(a + "p.jpg").constData(), 0640);
    const QDateTime stamp = QFileInfo(a + "p.jpg").lastModified();
    ASSERT_TRUE(copyImageFile(a + "p.jpg", b + "p.jpg", false, nullptr));
    EXPECT_EQ(QFileInfo(b + "p.jpg").permissions(), QFileInfo(a + "p.jpg").permissions());
    EXPECT_EQ(QFileInfo(b + "p.jpg").lastModified(), stamp);
}

TEST_F(Folders, NothingIsCopiedOrMovedOntoItself)
{
    ASSERT_TRUE(writeFile(a + "p.jpg", "photo"));
    ASSERT_EQ(::link(QFile::encodeName(a + "p.jpg").constData(), QFile::encodeName(b + "twin.jpg").constData()), 0);
    for (const QString &target : {a + "p.jpg", b + "twin.jpg"}) {
        QString why;
        EXPECT_FALSE(copyImageFile(a + "p.jpg", target, true, &why));
        EXPECT_EQ(why, "Source and target are the same file");
        EXPECT_EQ(moveImageFile(a + "p.jpg", target, &why), MoveOutcome::NotMoved);
        EXPECT_EQ(why, "Source and target are the same file");
    }
    EXPECT_EQ(readFile(a + "p.jpg"), "photo");
}

TEST_F(Folders, FailuresLeaveEveryFileAsItWas)
{
    ASSERT_TRUE(writeFile(a + "p.jpg", "photo"));
    ASSERT_TRUE(writeFile(b + "p.jpg", "older"));
    QString why;
    // A missing source, a missing folder, a target that exists, a folder as source.
    EXPECT_FALSE(copyImageFile(a + "gone.jpg", b + "gone.jpg", true, &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(copyImageFile(a + "p.jpg", b + "none/p.jpg", true, &why));
    EXPECT_EQ(moveImageFile(a + "p.jpg", b + "p.jpg", &why), MoveOutcome::NotMoved);
    EXPECT_EQ(why, "File exists");
    EXPECT_FALSE(copyImageFile(b, a + "x.jpg", true, &why));
    EXPECT_EQ(why, "Not a regular file");
    EXPECT_FALSE(removeImageFile(b, &why));
    EXPECT_FALSE(removeImageFile(a + "gone.jpg", &why));
    EXPECT_EQ(readFile(a + "p.jpg"), "photo");
    EXPECT_EQ(readFile(b + "p.jpg"), "older");
}

TEST_F(Folders, RenameNeverReplacesAnotherFile)
{
    ASSERT_TRUE(writeFile(a + "one.jpg", "1"));
    ASSERT_TRUE(writeFile(a + "two.jpg", "2"));
    QString why;
    EXPECT_FALSE(renameImageFile(a + "one.jpg", a + "two.jpg", &why));
    EXPECT_EQ(why, "a file of that name exists.");
    EXPECT_FALSE(renameImageFile(a + "one.jpg", a, &why));
    EXPECT_EQ(readFile(a + "one.jpg"), "1");
    EXPECT_EQ(readFile(a + "two.jpg"), "2");
    EXPECT_TRUE(renameImageFile(a + "one.jpg", a + "three.jpg", &why));
    EXPECT_EQ(readFile(a + "three.jpg"), "1");
}

TEST_F(Folders, MoveWithinOneFileSystemIsARename)
{
    ASSERT_TRUE(writeFile(a + "p.jpg", "photo"));
    struct stat before;
    ::stat(QFile::encodeName(a + "p.jpg").constData(), &before);
    EXPECT_EQ(moveImageFile(a + "p.jpg", b + "p.jpg", nullptr), MoveOutcome::Moved);
    struct stat after;
    ::stat(QFile::encodeName(b + "p.jpg").constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(QFile::exists(a + "p.jpg"));
}

// Across file systems: a real second file system when the machine has one, and the same
// path forced on one file system otherwise.
TEST_F(Folders, MoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    const QString other = otherFileSystemFolder(b);
    const QString to = other.isEmpty() ? b : other;
    setMovesCrossDeviceForTests(other.isEmpty());
    ASSERT_TRUE(writeFile(a + "p.jpg", QByteArray(300000, 'x') + "end"));
    EXPECT_EQ(moveImageFile(a + "p.jpg", to + "p.jpg", nullptr), MoveOutcome::Moved);
    EXPECT_EQ(readFile(to + "p.jpg"), QByteArray(300000, 'x') + "end");
    EXPECT_FALSE(QFile::exists(a + "p.jpg"));

    // A target that appeared meanwhile is never replaced, and the source stays.
    ASSERT_TRUE(writeFile(a + "q.jpg", "new"));
    ASSERT_TRUE(writeFile(to + "q.jpg", "kept"));
    QString why;
    EXPECT_EQ(moveImageFile(a + "q.jpg", to + "q.jpg", &why), MoveOutcome::NotMoved);
    EXPECT_EQ(readFile(to + "q.jpg"), "kept");
    EXPECT_EQ(readFile(a + "q.jpg"), "new");

    // A link to a photo: its copy holds the photo, and the link goes, not the photo.
    ASSERT_TRUE(writeFile(a + "r.jpg", "linked"));
    ASSERT_EQ(::symlink("r.jpg", QFile::encodeName(a + "link.jpg").constData()), 0);
    EXPECT_EQ(moveImageFile(a + "link.jpg", to + "link.jpg", &why), MoveOutcome::Moved) << why.toStdString();
    EXPECT_EQ(readFile(to + "link.jpg"), "linked");
    EXPECT_FALSE(QFileInfo(a + "link.jpg").isSymLink());
    EXPECT_EQ(readFile(a + "r.jpg"), "linked");
    setMovesCrossDeviceForTests(false);
    if (!other.isEmpty())
        QDir(other).removeRecursively();
}

// A move across file systems killed halfway through its copy leaves the source and a part-copy
// that names its writer; the next move into that folder removes it and finishes the move.
TEST_F(Folders, AMoveKilledWhileCopyingIsClearedByTheNextMove)
{
    setMovesCrossDeviceForTests(true);
    const QByteArray photo = QByteArray(2 << 20, 'x') + "end";
    ASSERT_TRUE(writeFile(a + "p.jpg", photo));
    const pid_t killed = gbtest::killedAtFileSize(1 << 20, [&] { moveImageFile(a + "p.jpg", b + "p.jpg", nullptr); });
    ASSERT_NE(killed, 0) << "the copy was not cut short";
    EXPECT_EQ(readFile(a + "p.jpg"), photo);
    const QStringList left = QDir(b).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << "nothing under the target's name";
    const QString prefix = ".gbcopy-" + QString::fromLatin1(gb::leftoverHost()) + "-" + QString::number(killed) + "-";
    EXPECT_TRUE(left[0].startsWith(prefix)) << left[0].toStdString();

    FileTransfer move(FileTransfer::Kind::Move, {a + "p.jpg"}, b);
    EXPECT_EQ(move.step(), FileTransfer::Stop::Ended);
    EXPECT_EQ(move.done(), 1);
    EXPECT_EQ(readFile(b + "p.jpg"), photo);
    EXPECT_EQ(QDir(b).entryList(QDir::Files | QDir::Hidden), QStringList{"p.jpg"});
    setMovesCrossDeviceForTests(false);
}

// What a copy finds may change under it, or not be a file at all; it ends either way, and
// nothing half-written stays. A copy called off ends in the chunk it writes, its part-copy
// removed; so does a move's, which then keeps its source.
TEST_F(Folders, ACopyEndsWhateverTheSourceDoesAndWhenCalledOff)
{
    const QByteArray photo(9 << 20, 'p');
    std::atomic<bool> calledOff{false};
    const struct {
        const char *name;
        std::function<void(const QString &source)> meanwhile; // at the first chunk
        bool move;
        bool copied;
    } rows[] = {
        {"grows", [](const QString &s) { QFile f(s); f.open(QIODevice::Append); f.write(QByteArray(5 << 20, 'g')); }, false,
         true},
        {"shrinks", [](const QString &s) { QFile::resize(s, 1000); }, false, true},
        {"copy called off", [&](const QString &) { calledOff = true; }, false, false},
        {"move called off", [&](const QString &) { calledOff = true; }, true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString source = a + row.name, target = b + row.name;
        ASSERT_TRUE(writeFile(source, photo));
        calledOff = false;
        bool first = true;
        setCopyChunkHookForTests([&] {
            if (std::exchange(first, false))
                row.meanwhile(source);
        });
        setMovesCrossDeviceForTests(true);
        const WorkCancelScope scope(&calledOff);
        QString why;
        const bool done = row.move ? moveImageFile(source, target, &why) == MoveOutcome::Moved
                                   : copyImageFile(source, target, false, &why);
        setCopyChunkHookForTests({});
        setMovesCrossDeviceForTests(false);
        EXPECT_EQ(done, row.copied) << why.toStdString();
        EXPECT_EQ(QFile::exists(target), row.copied);
        EXPECT_TRUE(QFile::exists(source));
        if (!row.copied) {
            EXPECT_TRUE(readFile(source) == photo);
        }
        EXPECT_EQ(QDir(b).entryList(QDir::Files | QDir::Hidden).filter(".gbcopy-"), QStringList());
    }
    EXPECT_TRUE(readFile(b + "grows") == photo + QByteArray(5 << 20, 'g'));
    EXPECT_TRUE(readFile(b + "shrinks").size() <= photo.size());
}

// A named pipe under an image's name is refused at once, without waiting for a writer, by a
// copy and by a move across file systems alike.
TEST_F(Folders, APipeIsNotCopied)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(a + "p.jpg").constData(), 0600), 0);
    QString why;
    EXPECT_FALSE(copyImageFile(a + "p.jpg", b + "p.jpg", false, &why));
    EXPECT_EQ(why, "Not a regular file");
    setMovesCrossDeviceForTests(true);
    EXPECT_EQ(moveImageFile(a + "p.jpg", b + "p.jpg", &why), MoveOutcome::NotMoved);
    setMovesCrossDeviceForTests(false);
    EXPECT_EQ(why, "Not a regular file");
    EXPECT_TRUE(QFileInfo(a + "p.jpg").exists());
    EXPECT_TRUE(QDir(b).isEmpty());
}

TEST(FileOps, MessagesEndWithTheSystemsReasonOnItsOwnLine)
{
    EXPECT_EQ(errorSuffix("File exists"), "\r\nError: File exists\r\n");
    EXPECT_EQ(targetInFolder("/photos/beach.JPG", "/tiles/"), "/tiles/beach.JPG");
}
