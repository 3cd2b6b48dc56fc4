// Files that another program changes while we read them: each read runs in a forked child,
// since the fault these tests look for would end the test program itself.

#include "image/imageload.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/libtiffencode.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/memory/workcancel.h"
#include "support/photolike.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gb;

namespace {

// How a forked child ended: its exit code, or minus the signal that killed it.
int inChild(const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1000;
    if (child == 0)
        ::_exit(work());
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

enum class Change { CutTo4K, CutToNothing, Grow };

void changeFile(const char *path, Change change)
{
    if (change == Change::Grow) {
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        const QByteArray more(1 << 20, '\x5a');
        ASSERT_EQ(::write(fd, more.constData(), size_t(more.size())), more.size());
        ::close(fd);
        return;
    }
    ASSERT_EQ(::truncate(path, change == Change::CutTo4K ? 4096 : 0), 0);
}

// The change the next open of a source file makes, once (in the child).
Change gChange = Change::CutTo4K;
void changeOnce(const char *path)
{
    setSourceFileOpenedHook(nullptr);
    changeFile(path, gChange);
}

QByteArray encoded(const RgbImage &img, int type)
{
    QByteArray out;
    int error = ImgOk;
    EXPECT_TRUE(writeImage(img, type, out, error, WriteOptions{90, false, 0})) << error;
    return out;
}

QByteArray lzwTiff(const RgbImage &img, uint32_t rowsPerStrip)
{
    return gbtest::libtiffEncode(img, [&](TIFF *tif) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    });
}

// Child exit codes.
constexpr int kRefused = 0, kDecoded = 1, kOtherError = 2;

// Each moment at which a file changes, for the cost read and the decode of bytes: the child
// lives, and the decode refuses the file as one that could not be read. Nothing read past the
// file's bytes is what the sanitizers' build looks at.
void expectEachChangeCostsOnlyTheFile(const QByteArray &bytes)
{
    const QString path = gbtest::makeTempDir() + "/photo";
    const QByteArray local = QFile::encodeName(path);
    struct Case {
        const char *what;
        Change change;
        bool atFirstAsk;
    };
    const Case cases[] = {
        {"cut to 4 KB after the open", Change::CutTo4K, false},
        {"cut to nothing after the open", Change::CutToNothing, false},
        {"grown after the open", Change::Grow, false},
        {"cut to 4 KB at the first ask", Change::CutTo4K, true},
        {"cut to nothing at the first ask", Change::CutToNothing, true},
    };
    for (const Case &c : cases) {
        for (const bool decode : {false, true}) {
            if (c.atFirstAsk && !decode)
                continue; // the cost read asks nothing
            ASSERT_TRUE(gbtest::writeFile(path, bytes));
            const int ended = inChild([&] {
                gChange = c.change;
                std::atomic<bool> changed{false};
                const WorkCancelProbe probe([&] {
                    if (c.atFirstAsk && !changed.exchange(true))
                        changeFile(local.constData(), c.change);
                });
                if (!c.atFirstAsk)
                    setSourceFileOpenedHook(changeOnce);
                if (!decode) {
                    describeImageSource(local.constData(), 200, 200);
                    return kRefused;
                }
                int w = 0, h = 0;
                QString error;
                const RgbImage img = createRgbFromFile(path, w, h, error);
                if (!img.isNull())
                    return kDecoded;
                return error == getErrorMsg(ImgFileRead) ? kRefused : kOtherError;
            });
            EXPECT_EQ(ended, kRefused) << c.what << (decode ? ", decoded" : ", counted")
                                       << " (a negative number is the signal that killed the child)";
        }
    }
}

} // namespace

TEST(ChangingFiles, JpegCutOrGrownWhileReadIsRefused)
{
    expectEachChangeCostsOnlyTheFile(encoded(gbtest::photoLike(640, 480), ImgTypeJpg));
}

TEST(ChangingFiles, PngCutOrGrownWhileReadIsRefused)
{
    expectEachChangeCostsOnlyTheFile(encoded(gbtest::photoLike(640, 480), ImgTypePng));
}

TEST(ChangingFiles, TiffInStripsCutOrGrownWhileReadIsRefused)
{
    expectEachChangeCostsOnlyTheFile(lzwTiff(gbtest::photoLike(640, 480), 16));
}

TEST(ChangingFiles, TiffInOneStripCutOrGrownWhileReadIsRefused)
{
    expectEachChangeCostsOnlyTheFile(lzwTiff(gbtest::photoLike(640, 480), 480));
}

// Over 64 MB the file is mapped: a cut faults while the reader reads the mapping.
TEST(ChangingFiles, MappedFileCutOrGrownWhileReadIsRefused)
{
    const QByteArray bytes = gbtest::libtiffEncode(RgbImage::create(4800, 4800), [](TIFF *) {});
    ASSERT_GT(bytes.size(), 64 << 20);
    expectEachChangeCostsOnlyTheFile(bytes);
}

// A file cut and restored every 20 ms, for 10 s, under the cost read and the decode, over and
// over: no read kills the program. A one-strip TIFF (mapped for its cost, read for the decode)
// and one over 64 MB (mapped for both).
TEST(ChangingFiles, FlappingFilesKillNothing)
{
    const QString dir = gbtest::makeTempDir();
    struct Flapping {
        QByteArray path;
        QByteArray bytes;
    };
    const Flapping files[] = {
        {QFile::encodeName(dir + "/strip.tif"), lzwTiff(gbtest::photoLike(1600, 1200), 1200)},
        {QFile::encodeName(dir + "/large.tif"), gbtest::libtiffEncode(RgbImage::create(4800, 4800), [](TIFF *) {})},
    };
    for (const Flapping &f : files)
        ASSERT_TRUE(gbtest::writeFile(QFile::decodeName(f.path), f.bytes));

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        int reads = 0;
        while (std::chrono::steady_clock::now() < until) {
            for (const Flapping &f : files) {
                describeImageSource(f.path.constData(), 200, 200);
                int w = 0, h = 0;
                QString error;
                createRgbFromFile(QFile::decodeName(f.path), w, h, error);
                ++reads;
            }
        }
        (void)!::write(pipeFds[1], &reads, sizeof reads);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::atomic<bool> stop{false};
    std::thread flapper([&] {
        while (!stop.load()) {
            for (const Flapping &f : files)
                ::truncate(f.path.constData(), 4096);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (const Flapping &f : files) {
                const int fd = ::open(f.path.constData(), O_WRONLY | O_CLOEXEC);
                (void)!::pwrite(fd, f.bytes.constData() + 4096, size_t(f.bytes.size() - 4096), 4096);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    int status = 0;
    const bool waited = ::waitpid(child, &status, 0) == child;
    stop = true;
    flapper.join();
    int reads = 0;
    const bool told = ::read(pipeFds[0], &reads, sizeof reads) == ssize_t(sizeof reads);
    ::close(pipeFds[0]);
    ASSERT_TRUE(waited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the reading child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_TRUE(told);
    EXPECT_GT(reads, 10);
}
