/*
 * Tests the path helpers against real temporary folders and files. They cover splitting and moving
 * file names, choosing a temporary folder from TMPDIR, error text built from errno, telling
 * folders from files, creating nested folders, and file sizes in bytes and rounded-up kilobytes.
 */
#include "common/filepaths.h"

#include "support/testutil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace gb;

TEST(FilePaths, NamesAndFolders)
{
    EXPECT_EQ(extractFileName("/x/logo.gif"), "logo.gif");
    EXPECT_EQ(extractFileName("logo.gif"), "logo.gif");
    EXPECT_EQ(changeFilePath("/x/logo.gif", "/web"), "/web/logo.gif");
    EXPECT_EQ(changeFilePath("/x/logo.gif", "/web/"), "/web/logo.gif");
    // An empty folder gives the bare file name with no leading slash.
    EXPECT_EQ(changeFilePath("/x/logo.gif", ""), "logo.gif");
    EXPECT_EQ(convertTo83("/no/such/file.jpeg"), "/no/such/file.jpeg");
    EXPECT_TRUE(getTemporaryDir().endsWith('/'));
    EXPECT_TRUE(dirExist(getTemporaryDir()));
}

// A TMPDIR that names a folder that is not there gives an existing folder in its place,
// never the root folder; one that is there is taken as it is.
TEST(FilePaths, TemporaryFolderAlwaysExists)
{
    // The canonical path lets the expected values match even if the temporary folder lies under a
    // symlink.
    const QString dir = QDir(gbtest::makeTempDir()).canonicalPath();
    const struct {
        QString tmpdir;
        QString expected; // empty: any existing folder but the root
    } rows[] = {{dir + "/gone", {}}, {dir, dir + "/"}, {dir + "/", dir + "/"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tmpdir.toStdString());
        // TMPDIR is set for this row only and restored when the row ends.
        const gbtest::ScopedEnv tmp("TMPDIR", QFile::encodeName(row.tmpdir));
        const QString temp = getTemporaryDir();
        EXPECT_TRUE(dirExist(temp)) << temp.toStdString();
        EXPECT_NE(temp, "/");
        EXPECT_TRUE(temp.endsWith('/'));
        // An empty expected value means the row checks only that the folder exists, is not the
        // root and ends in a slash.
        if (!row.expected.isEmpty()) {
            EXPECT_EQ(temp, row.expected);
        }
    }
}

TEST(FilePaths, ErrorTextNamesTheSystemReason)
{
    // The error text is built from errno, so it is set just before the call.
    errno = ENOENT;
    const QString text = sdkErrString();
    EXPECT_TRUE(text.startsWith("\r\nError: "));
    EXPECT_TRUE(text.contains("No such file"));
}

TEST(FilePaths, DirExistAndFolderExist)
{
    const QString dir = gbtest::makeTempDir();
    gbtest::writeFile(dir + "/file.txt", "x");
    EXPECT_TRUE(dirExist(dir));
    // folderExist needs the trailing slash; dirExist accepts the folder without one.
    EXPECT_FALSE(folderExist(dir));
    EXPECT_TRUE(folderExist(dir + "/"));
    EXPECT_FALSE(dirExist(dir + "/file.txt"));
    EXPECT_FALSE(dirExist(dir + "/missing"));
    EXPECT_FALSE(dirExist(""));
    const QString before = QDir::currentPath();
    folderExist(dir + "/");
    // Checking a folder must leave the process's working directory as it was.
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(FilePaths, CreateNestedDirs)
{
    const QString dir = gbtest::makeTempDir();
    EXPECT_TRUE(createNestedDirs(dir));
    EXPECT_TRUE(createNestedDirs(dir + "/a/b/c"));
    EXPECT_TRUE(dirExist(dir + "/a/b/c"));
    EXPECT_TRUE(createNestedDirs(dir + "/x/y/"));
    EXPECT_TRUE(dirExist(dir + "/x/y"));
    // The doubled slash is an empty level that the walk passes over.
    EXPECT_TRUE(createNestedDirs(dir + "/d//e"));
    EXPECT_TRUE(dirExist(dir + "/d/e"));
    // A file in the way stops the walk; the outer levels stay.
    QDir(dir).mkdir("p");
    gbtest::writeFile(dir + "/p/q", "file");
    EXPECT_FALSE(createNestedDirs(dir + "/p/q/r"));
    EXPECT_TRUE(dirExist(dir + "/p"));
    EXPECT_FALSE(createNestedDirs("/proc/glimmerbox-none/x"));
}

TEST(FilePaths, SizesInBytesAndKilobytes)
{
    const QString dir = gbtest::makeTempDir();
    // Kilobytes round up: 1025 bytes give 2, and 0 bytes give 0.
    const struct { int bytes; qint64 kb; } cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {4096, 4}};
    for (const auto &c : cases) {
        const QString path = dir + QString("/f%1").arg(c.bytes);
        gbtest::writeFile(path, QByteArray(c.bytes, 'z'));
        EXPECT_EQ(fileSizeB(path), c.bytes);
        EXPECT_EQ(fileSizeK(path), c.kb) << c.bytes;
    }
    EXPECT_EQ(fileSizeB(dir + "/missing"), 0);
    EXPECT_EQ(fileSizeK(dir + "/missing"), 0);
    // A folder reports 0 bytes, as a missing file does.
    EXPECT_EQ(fileSizeB(dir), 0);
}
