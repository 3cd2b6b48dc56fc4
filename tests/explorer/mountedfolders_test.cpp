// Folders that are mount points of file systems in memory, of an overlay, or of the kernel's
// own, under one folder: the folder tree, the batch's folder scan and Find list the first
// kind like any folder and still leave the kernel's own closed.

#include "batch/folderscan.h"
#include "common/drives.h"
#include "explorer/imagefinder.h"

#include "explorer/explorertree.h"
#include "support/photolike.h"
#include "support/scriptedui.h"
#include "support/testutil.h"

#include "image/imagesave.h"
#include "image/imagetypes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace gb;

namespace {

// A folder holding, each under a subfolder of that name and each with one photo:
//   plain    a folder of the disk the test folder is on
//   ram      a tmpfs (a RAM disk, /tmp on many systems)
//   ramdisk  a ramfs
//   live     an overlay, its photo in the lower layer (a live system's root)
// and, mounted the same way, two of the kernel's own file systems:
//   proc     proc
//   queues   mqueue, holding a message queue named like a photo
// Mounted only by root; mounts() says why not otherwise.
class MountedFolders
{
public:
    MountedFolders()
    {
        mRoot = gbtest::makeTempDir("mounted") + "/";
        // The overlay's layers lie outside the folder walked.
        const QString layers = gbtest::makeTempDir("layers") + "/";
        for (const char *dir : {"plain", "ram", "ramdisk", "live", "proc", "queues"})
            QDir(mRoot).mkdir(dir);
        for (const char *dir : {"lower", "upper", "work"})
            QDir(layers).mkdir(dir);
        if (::geteuid() != 0) {
            mWhyNot = "mounting needs root";
            return;
        }
        const QByteArray lower = QFile::encodeName(layers + "lower"), upper = QFile::encodeName(layers + "upper"),
                         work = QFile::encodeName(layers + "work");
        const QByteArray overlay = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
        if (!mount("tmpfs", "ram", "size=4m") || !mount("ramfs", "ramdisk") || !mount("overlay", "live", overlay)
            || !mount("proc", "proc") || !mount("mqueue", "queues"))
            return;
        const RgbImage photo = gbtest::photoLike(32, 24);
        for (const QString &path : {mRoot + "plain/a.png", mRoot + "ram/b.png", mRoot + "ramdisk/c.png",
                                    layers + "lower/d.png"})
            if (!saveRgb2File(photo, path, ImageTypePng, 0, false, 0, 0)) {
                mWhyNot = "cannot write " + path.toStdString();
                return;
            }
        // A queue per test process: the queues are the whole system's.
        mQueue = QFile::encodeName(mRoot + QStringLiteral("queues/e%1.png").arg(::getpid()));
        const int fd = ::open(mQueue.constData(), O_CREAT | O_RDONLY, 0600);
        if (fd < 0) {
            mWhyNot = "cannot make a message queue";
            return;
        }
        ::close(fd);
    }
    ~MountedFolders()
    {
        if (!mQueue.isEmpty())
            ::unlink(mQueue.constData());
        for (auto it = mMounted.rbegin(); it != mMounted.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }
    MountedFolders(const MountedFolders &) = delete;
    MountedFolders &operator=(const MountedFolders &) = delete;

    // Empty when everything is in place, else why not.
    const std::string &whyNot() const { return mWhyNot; }
    const QString &root() const { return mRoot; }

private:
    bool mount(const char *type, const char *dir, const QByteArray &options = QByteArray())
    {
        const QByteArray target = QFile::encodeName(mRoot + dir);
        if (::mount(type, target.constData(), type, 0, options.isEmpty() ? nullptr : options.constData()) != 0) {
            mWhyNot = std::string("cannot mount ") + type + ": " + std::strerror(errno);
            return false;
        }
        mMounted.push_back(target);
        return true;
    }

    QString mRoot;
    std::string mWhyNot;
    std::vector<QByteArray> mMounted;
    QByteArray mQueue;
};

} // namespace

TEST(MountedFolders, ListedByTheTreeTheScanAndFindButNotTheKernelsOwn)
{
    MountedFolders mounts;
    if (!mounts.whyNot().empty())
        GTEST_SKIP() << mounts.whyNot();
    const QString root = mounts.root();
    // What each walk gives, below the folder.
    const auto below = [&root](const QStringList &paths) {
        QStringList names;
        for (const QString &p : paths)
            names << p.mid(p.startsWith(root) ? root.size() : 0);
        return names.join(" | ").toStdString();
    };
    const std::string photos = "live/d.png | plain/a.png | ram/b.png | ramdisk/c.png";

    // The explorer's tree, the folder expanded as a user does.
    {
        gbtest::ScriptedUi ui;
        auto explorer = std::make_unique<FileExplorer>(nullptr);
        explorer->setAttribute(Qt::WA_DeleteOnClose, false);
        explorer->show();
        gbtest::selectFolder(*explorer, root);
        const QTreeWidgetItem *item = explorer->oDirTree()->currentItem();
        ASSERT_NE(item, nullptr);
        QStringList shown;
        for (int i = 0; i < item->childCount(); ++i)
            shown << item->child(i)->text(0);
        EXPECT_EQ(below(shown), "live | plain | ram | ramdisk");
        // A file system in memory stays a folder of its drive, not a drive of its own.
        EXPECT_FALSE(getValidDrives().contains(root + "ram/"));
    }

    // The batch's folder scan.
    {
        FolderWalk walk(root);
        QStringList found;
        while (!walk.step(1000, &found)) {
        }
        EXPECT_EQ(below(found), photos);
    }

    // Find, in subfolders.
    {
        FindCriteria criteria;
        criteria.lookInFolder = root;
        criteria.lookInSubfolders = true;
        criteria.imageTypes = {"PNG"};
        QStringList found, entered;
        ImageFinder finder;
        finder.found = [&](const QString &p) { found << p; };
        finder.folderEntered = [&](const QString &f) { entered << f; };
        EXPECT_TRUE(finder.run(criteria));
        EXPECT_EQ(below(found), photos);
        EXPECT_EQ(below(entered), " | live/ | plain/ | ram/ | ramdisk/");
    }
}
