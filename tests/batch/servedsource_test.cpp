// A photo on a folder that a server serves (FUSE here, as a NAS is reached through NFS or SMB
// and a phone through FUSE): each reader has its bytes fetched from the server once, not once
// more to compare them with the file, whatever it makes of them: a thumbnail, the viewer's
// picture, a batch's item. The server's own count of what it read tells.

#include "batch/batchaction.h"
#include "batch/be.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/thumbnail.h"

#include "support/bindfsfolder.h"
#include "support/photolike.h"
#include "support/runui.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

using namespace gb;

namespace {

// Lets go what the system keeps of the file as served, so that its next read asks the server.
void forgetCached(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

// Each read asks the server for the photo's bytes once, and for its header (a few pages that
// its count reads first): at most a tenth more than its size in all, where a read compared
// with the file again fetched twice its size.
TEST(ServedSource, APhotoIsFetchedOnceByEachOfItsReaders)
{
    const gbtest::BindfsFolder folder;
    if (!folder.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    ASSERT_GT(folder.bytesFetched(), 0u) << "the server's reads are not counted";
    initializeActions();
    const QString path = folder.served() + "/photo.jpg";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(3200, 2400), folder.backing() + "/photo.jpg", 3, 95, false, 0.0, 256));
    const uint64_t size = uint64_t(QFileInfo(path).size());
    const QString out = gbtest::makeTempDir();
    struct Reader
    {
        const char *what;
        std::function<bool()> read; // whether it made its picture
    };
    const Reader readers[] = {
        {"a thumbnail",
         [&] {
             int width = 0, height = 0;
             QString error;
             return !decodeWithinMemory(fittedPictureCost(path, 160, 120), [&] {
                         return createFittedRgbFromFile(path, 160, 120, width, height, error);
                     }, error).isNull();
         }},
        {"the viewer's picture",
         [&] {
             int width = 0, height = 0;
             QString error;
             return !decodeWithinMemory(fittedPictureCost(path, 0, 0), [&] {
                         return createRgbFromFile(path, width, height, error);
                     }, error).isNull();
         }},
        {"a batch's item",
         [&] {
             gbtest::RunUi ui;
             Be job;
             job.setFinalFolder(out + "/");
             job.setFinalFormat(3);
             job.setJpgQuality(90);
             job.batchProcess({path}, "Batch Processing", true);
             return ui.log.contains(path + " - Finished");
         }},
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.what);
        forgetCached(path);
        const uint64_t before = folder.bytesFetched();
        EXPECT_TRUE(reader.read());
        const uint64_t fetched = folder.bytesFetched() - before;
        EXPECT_GE(fetched, size);
        EXPECT_LE(fetched, size + size / 10) << fetched << " bytes fetched of a photo of " << size;
    }
}
