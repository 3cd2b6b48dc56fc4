// A photo whose file changes while it is read, as a sync or backup tool changes one: touched,
// or written again with the same bytes, it is made, or counted; other bytes of the same length
// are read again as the file now is, and a file whose bytes keep changing is refused as one
// changed while it is read ("Error on file read", or the Photoshop reader's own text). Read
// whole and mapped alike, holes passed and never taken for the zeros they were; a mapped
// photo is made only from a read in which its file stood still.

#include "image/imagefile.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/psfile.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/bindfsfolder.h"
#include "support/changedatcount.h"
#include "support/holeyfile.h"
#include "support/mappingwriter.h"
#include "support/photolike.h"
#include "support/photoshopfile.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <latch>
#include <numeric>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace gb;

namespace {

// A photo's file: its picture's bytes padded with zeros to a length another picture's fit in
// too, a hole, and a few bytes after it, so that the one picture can be written over the
// other in place, as a rewrite of the same length.
struct PhotoFile
{
    QString path;
    QByteArray first, second; // the two pictures, padded to the same length
    uint64_t hole = 0;

    // Writes bytes over the picture in place, and moves the file's time on as a write in the
    // same tick of the file system's clock might not.
    void writeOver(const QByteArray &bytes) const
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0), bytes.size());
        ::close(fd);
        gbtest::ChangedAtCount::touch(QFile::encodeName(path).constData());
    }
    // Writes bytes over the picture in place and puts its times back after, which its change
    // time follows on a folder that keeps it so: only a watch of the write tells.
    void writeOverTimesPutBack(const QByteArray &bytes) const
    {
        const QByteArray name = QFile::encodeName(path);
        struct stat before;
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0), bytes.size());
        ::close(fd);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    }
    // Writes a page of data in the middle of the hole, as a download that goes on fills it.
    void fillHole() const
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const QByteArray page(4096, '\x5a');
        EXPECT_EQ(::pwrite(fd, page.constData(), 4096, off_t((uint64_t(first.size()) + hole / 2) / 4096 * 4096)), 4096);
        ::close(fd);
        gbtest::ChangedAtCount::touch(QFile::encodeName(path).constData());
    }
};

// The change a test makes at each read of a photo's bytes (FileBytes), once or at every read.
struct AtTheRead
{
    std::function<void(int reads)> change;
    bool every = false;
    int reads = 0;
};
AtTheRead gAtTheRead;

void changeAtTheRead()
{
    if (gAtTheRead.every || gAtTheRead.reads == 0)
        gAtTheRead.change(gAtTheRead.reads);
    ++gAtTheRead.reads;
}

// A black picture stored bottom up (a BMP), whose decoder asks for a call-off before each row,
// and another program that writes a band of white rows over it at one of its reads, and the
// black rows back at the decode's ask in the middle of the band. Each write moves the file's
// modification time on, or puts it back as it was before the write.
struct BandWriter
{
    static constexpr int kWidth = 64, kHeight = 64, kBandFrom = 8, kBandRows = 32, kBackAtAsk = 24;
    static constexpr int kStride = kWidth * 3;
    static constexpr off_t kBandAt = 54 + kBandFrom * kStride; // past the file's and the bitmap's headers

    QByteArray path;
    int touchedAtRead = 0; // 0: never
    int bandAtRead = 0;    // 0: never
    bool timePutBack = false;
    int reads = 0, asks = 0;
    bool changed = false;

    void write(char byte) const
    {
        struct stat before;
        ASSERT_EQ(::stat(path.constData(), &before), 0);
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const QByteArray band(kBandRows * kStride, byte);
        EXPECT_EQ(::pwrite(fd, band.constData(), size_t(band.size()), kBandAt), band.size());
        ::close(fd);
        if (timePutBack) {
            // Both times: a FUSE folder may leave the modification time alone where the access
            // time is omitted (bindfs does).
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        } else {
            gbtest::ChangedAtCount::touch(path.constData());
        }
    }
    // At a read of the file's bytes (setFileBytesReadHook()).
    static void atTheRead()
    {
        BandWriter &w = gBandWriter;
        w.asks = 0;
        ++w.reads;
        if (w.reads == w.touchedAtRead)
            gbtest::ChangedAtCount::touch(w.path.constData());
        if (w.reads == w.bandAtRead) {
            w.write('\xff');
            w.changed = true;
        }
    }
    // At an ask of the decode's for a call-off (WorkCancelProbe).
    static void atTheAsk()
    {
        BandWriter &w = gBandWriter;
        if (++w.asks == kBackAtAsk && w.changed) {
            w.write('\0');
            w.changed = false;
        }
    }
    // Decodes the photo at path (createRgbFromFile()) while writer changes it as it is read.
    static RgbImage decodedWhileWritten(const QString &path, BandWriter writer, QString &error)
    {
        gBandWriter = std::move(writer);
        setFileBytesReadHook(atTheRead);
        int width = 0, height = 0;
        RgbImage img;
        {
            const WorkCancelProbe probe(atTheAsk);
            img = createRgbFromFile(path, width, height, error);
        }
        setFileBytesReadHook(nullptr);
        return img;
    }
    static BandWriter gBandWriter;
};
BandWriter BandWriter::gBandWriter;

// A black picture stored bottom up (a BMP, whose decoder asks for a call-off before each row).
QByteArray blackBmp(int width, int height)
{
    QByteArray black;
    int error = ImgOk;
    EXPECT_TRUE(writeImage(RgbImage::filled(width, height, 0, 0, 0), ImageTypeBmp, black, error,
                           WriteOptions{90, false, 0}));
    return black;
}

// The rows of a picture of BandWriter's size as its file stores them, from the bottom, that
// came out white: each row all black or all white.
std::vector<int> whiteRowsOf(const RgbImage &img)
{
    using W = BandWriter;
    std::vector<int> white;
    for (int y = 0; y < W::kHeight; ++y) {
        const uint8_t *row = img.row(W::kHeight - 1 - y);
        EXPECT_EQ(std::count(row, row + W::kStride, row[0]), W::kStride) << "row " << y;
        if (row[0] == 255)
            white.push_back(y);
    }
    return white;
}

// The rows from..from+count-1.
std::vector<int> rowsFrom(int from, int count)
{
    std::vector<int> rows(size_t(count), 0);
    std::iota(rows.begin(), rows.end(), from);
    return rows;
}

} // namespace

// The readers of a photo's whole file: each makes, or counts, a picture of the width the
// file holds, or refuses one whose bytes keep changing as it refuses a file changed while it
// is read. Those that map it read it again at every change of its times while they read it,
// whatever its bytes are then: touched at every read, it is refused as one whose bytes keep
// changing.
TEST(ChangedWhileRead, APhotoIsMadeAsItNowIsOrRefusedWhenItsBytesKeepChanging)
{
    const QString dir = gbtest::makeTempDir();
    const auto encoded = [](int type) {
        return [type](const RgbImage &img) {
            QByteArray out;
            int error = ImgOk;
            EXPECT_TRUE(writeImage(img, type, out, error, WriteOptions{90, false, 0}));
            return out;
        };
    };
    using Decode = std::function<RgbImage(const QString &path, int &width, int &height, QString &error)>;
    struct Kind
    {
        const char *what, *name;
        std::function<QByteArray(const RgbImage &)> encode;
        uint64_t hole;
        bool mapped;     // counted, or its hole makes it as large as the files that are mapped
        Decode decode;   // made within its room; none: counted (describeImageSource())
        QString refused; // the text of one whose bytes keep changing
        int firstWidth, secondWidth;
    };
    const QString readError = getErrorMsg(ImgFileRead);
    const Decode byName = [](const QString &path, int &width, int &height, QString &error) {
        return createRgbFromPsdFile(path, width, height, error);
    };
    const uint64_t smallHole = uint64_t(1) << 20, mappedHole = uint64_t(64) << 20;
    const Kind kinds[] = {
        {"a JPEG read whole", "photo.jpg", encoded(ImageTypeJpg), smallHole, false, createRgbFromFile, readError, 800,
         640},
        // Far past the size from which files are mapped.
        {"a PNG mapped", "photo.png", encoded(ImageTypePng), gbtest::kHoleBytes, true, createRgbFromFile, readError,
         400, 320},
        {"a Photoshop file read whole by its own reader", "photo.psd", gbtest::photoshopFile, smallHole, false,
         byName, "Cannot open file: " + dir + "/photo.psd", 200, 160},
        // Its count holds the whole file: only just past the size from which files are mapped.
        {"a Photoshop file mapped by its own reader", "mapped.psd", gbtest::photoshopFile, mappedHole, true,
         byName, "An error occured during file reading - Less than expected bytes returned",
         200, 160},
        {"a TIFF counted", "photo.tif", encoded(ImageTypeTif), smallHole, true, nullptr, QString(), 400, 320},
        {"an EMF counted", "photo.emf", encoded(ImageTypeEmf), smallHole, true, nullptr, QString(), 120, 96},
    };
    using Changed = gbtest::ChangedAtCount;
    for (const Kind &kind : kinds) {
        PhotoFile photo;
        photo.path = dir + "/" + kind.name;
        photo.first = kind.encode(gbtest::photoLike(kind.firstWidth, kind.firstWidth * 3 / 4));
        photo.second = kind.encode(gbtest::photoLike(kind.secondWidth, kind.secondWidth * 3 / 4));
        const qsizetype length = std::max(photo.first.size(), photo.second.size());
        photo.first.append(QByteArray(length - photo.first.size(), '\0'));
        photo.second.append(QByteArray(length - photo.second.size(), '\0'));
        photo.hole = kind.hole;
        const QByteArray path = QFile::encodeName(photo.path);
        struct Case
        {
            const char *what;
            std::function<void(int reads)> change;
            bool every;
            int width; // of the picture made; 0: refused
            int reads; // of the file's bytes
        };
        const int keptOnce = kind.mapped ? 0 : kind.firstWidth;
        const int readsKeptOnce = kind.mapped ? kReadsOfAChangingFile : 1;
        const Case cases[] = {
            {"touched at every read", [&](int) { Changed::touch(path.constData()); }, true, keptOnce, readsKeptOnce},
            {"written again with the same bytes at every read", [&](int) { photo.writeOver(photo.first); }, true,
             keptOnce, readsKeptOnce},
            {"touched once", [&](int) { Changed::touch(path.constData()); }, false, kind.firstWidth,
             kind.mapped ? 2 : 1},
            {"written over once by another photo of the same length", [&](int) { photo.writeOver(photo.second); },
             false, kind.secondWidth, 2},
            {"its hole filled once", [&](int) { photo.fillHole(); }, false, kind.firstWidth, 2},
            {"written over at every read, by one photo and the other",
             [&](int reads) { photo.writeOver(reads % 2 == 0 ? photo.second : photo.first); }, true, 0,
             kReadsOfAChangingFile},
        };
        for (const bool onItsOwnThread : {false, true}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << kind.what << ", " << c.what
                                                << (onItsOwnThread ? ", within its room" : ", at once"));
                if (!gbtest::writeWithHole(photo.path, photo.first, kind.hole, QByteArray(4096, '\x33')))
                    GTEST_SKIP() << "the file system here keeps no holes";
                // Counted as a picture made on its own is, to be counted again as it is read again.
                const MemoryCost cost = kind.decode ? fittedPictureCost(photo.path, 0, 0) : MemoryCost();
                gAtTheRead = {c.change, c.every, 0};
                setFileBytesReadHook(changeAtTheRead);
                const std::atomic<bool> calledOff{false};
                QString error;
                int width = 0;
                FileIdentity counted;
                const auto read = [&] {
                    if (!kind.decode) {
                        const ItemCost::Source source = describeImageSource(path.constData(), 0, 0);
                        width = source.width;
                        counted = source.file;
                        return;
                    }
                    int fullWidth = 0, fullHeight = 0;
                    width = decodeWithinMemory(
                                cost, [&] { return kind.decode(photo.path, fullWidth, fullHeight, error); }, error,
                                onItsOwnThread ? &calledOff : nullptr)
                                .width();
                };
                if (onItsOwnThread)
                    std::thread(read).join();
                else
                    read();
                setFileBytesReadHook(nullptr);
                EXPECT_EQ(width, c.width);
                EXPECT_EQ(error, c.width != 0 ? QString() : kind.refused);
                EXPECT_EQ(gAtTheRead.reads, c.reads);
                EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
                // A count made again is of the file as it now is, which its decode then finds.
                if (!kind.decode && !c.every) {
                    EXPECT_TRUE(counted.sameFile(SourceFile(path.constData()).identity(path.constData())));
                }
            }
        }
    }
}

// A photo touched since its count is counted anew at its open; touched again while that count
// reads it, the open is refused (the count is of another file than the one opened), and the
// photo is read again under the count just made.
TEST(ChangedWhileRead, APhotoTouchedAgainWhileItIsCountedAnewIsReadAgain)
{
    const QString path = gbtest::makeTempDir() + "/photo.jpg";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(800, 600), path, ImageTypeJpg, 90, false, 0.0, 256));
    const QByteArray local = QFile::encodeName(path);
    MemoryCost cost = fittedPictureCost(path, 0, 0);
    int recounts = 0;
    cost.recount = std::make_shared<const std::function<MemoryCost()>>([&, count = cost.recount] {
        if (recounts++ == 0)
            gbtest::ChangedAtCount::touch(local.constData());
        return (*count)();
    });
    gbtest::ChangedAtCount::touch(local.constData());
    QString error;
    int width = 0, height = 0;
    const RgbImage img = decodeWithinMemory(cost, [&] { return createRgbFromFile(path, width, height, error); }, error);
    EXPECT_EQ(img.width(), 800);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(recounts, 1);
}

// A photo over which another program writes a band of other rows as it is read, and the rows
// it held back while it is decoded, its modification time moved on or put back each time: the
// picture is made of one version of the file, never of rows of both. A mapping shows the file
// as it now is, so a decode that took the band half changed does not count, whatever the file
// holds at its end: its change time tells, which no writer can put back. Read whole, the bytes
// decoded are those read, of one version. A mapped photo touched once is made at its second
// read.
TEST(ChangedWhileRead, APhotoChangedAndChangedBackWhileItIsDecodedIsMadeOfOneVersion)
{
    using W = BandWriter;
    const QString dir = gbtest::makeTempDir();
    const QByteArray black = blackBmp(W::kWidth, W::kHeight);
    struct Case
    {
        const char *what;
        int touchedAtRead, bandAtRead;
        bool timePutBack;
        int mappedReads, wholeReads;
    };
    const Case cases[] = {
        {"the band changed and changed back, the time moved on", 0, 1, false, 2, 2},
        {"the band changed and changed back, the time put back", 0, 1, true, 2, 2},
        {"touched at the first read, the band changed and changed back at the second", 1, 2, false, 3, 1},
        {"touched at the first read, the band changed and changed back at the second, the time put back", 1, 2,
         true, 3, 1},
        {"touched once", 1, 0, false, 2, 1},
    };
    for (const bool mapped : {false, true}) {
        const QString path = dir + (mapped ? "/mapped.bmp" : "/whole.bmp");
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (mapped ? "mapped, " : "read whole, ") << c.what);
            // Mapped: past the size from which files are mapped, by a hole after the picture.
            if (mapped ? !gbtest::writeWithHole(path, black, uint64_t(64) << 20, QByteArray(4096, '\x33'))
                       : !gbtest::writeFile(path, black))
                GTEST_SKIP() << "the file system here keeps no holes";
            QString error;
            const RgbImage img = W::decodedWhileWritten(
                path, W{QFile::encodeName(path), c.touchedAtRead, c.bandAtRead, c.timePutBack}, error);
            ASSERT_FALSE(img.isNull()) << error.toStdString();
            EXPECT_EQ(error, QString());
            EXPECT_EQ(W::gBandWriter.reads, mapped ? c.mappedReads : c.wholeReads);
            // Mapped, the decode that counts is of the file as it ends, all black; read whole,
            // of the bytes read, which a second read took with the band white.
            const bool bandRead = !mapped && c.bandAtRead == 1;
            EXPECT_EQ(whiteRowsOf(img), bandRead ? rowsFrom(W::kBandFrom, W::kBandRows) : std::vector<int>());
        }
    }
}

// A photo that another program holds mapped, shared and writable, and writes through that
// mapping while it is read: its pages written before move no time, so that the file's times
// tell nothing, and a mapped decode took rows of both versions when the writer wrote rows the
// decoder had passed and rows it had still to read. Now a file held open for writing is read
// whole and compared with the file as the read ends: its picture is made of one version of
// it, never of both, nor refused; where a read whole does not fit the room images have, it is
// refused "Error on file read" rather than mapped.
TEST(ChangedWhileRead, APhotoWrittenThroughAnotherProgramsMappingIsMadeOfOneVersion)
{
    using W = BandWriter;
    const QString dir = gbtest::makeTempDir();
    const QByteArray black = blackBmp(W::kWidth, W::kHeight);
    constexpr int kWhiteFrom = 16, kWhiteRows = 32, kAtAsk = 32; // rows on both sides of the ask
    struct Case
    {
        const char *what;
        bool mapped;      // past the size from which files are mapped
        bool atTheRead;   // written as the bytes are read (or mapped), else at the decode's ask
        bool noRoom;      // too large for the room images have
        int whiteRows;    // of the picture made; -1: refused
        int reads;
    };
    const Case cases[] = {
        {"mapped, written at the read", true, true, false, kWhiteRows, 2},
        {"mapped, written on both sides of the decoder's place", true, false, false, 0, 1},
        {"mapped, written on both sides of the decoder's place, no room to read it whole", true, false, true, -1, 0},
        {"read whole, written at the read", false, true, false, kWhiteRows, 2},
        {"read whole, written on both sides of the decoder's place", false, false, false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + (c.mapped ? "/mapped.bmp" : "/whole.bmp");
        if (c.mapped ? !gbtest::writeWithHole(path, black, uint64_t(64) << 20, QByteArray(4096, '\x33'))
                     : !gbtest::writeFile(path, black))
            GTEST_SKIP() << "the file system here keeps no holes";
        const QByteArray local = QFile::encodeName(path);
        struct stat st;
        ASSERT_EQ(::stat(local.constData(), &st), 0);
        const gbtest::MappingWriter writer(local, size_t(st.st_size), 54, size_t(black.size()));
        ASSERT_TRUE(writer.ok());
        static const gbtest::MappingWriter *gWriter = nullptr;
        static int gReads = 0, gAsks = 0;
        static bool gAtTheRead = false;
        gWriter = &writer;
        gReads = gAsks = 0;
        gAtTheRead = c.atTheRead;
        static const auto writeWhite = [] {
            EXPECT_TRUE(gWriter->write(54 + kWhiteFrom * W::kStride, QByteArray(kWhiteRows * W::kStride, '\xff')));
        };
        if (c.noRoom)
            MemoryAdmission::instance().setLimitForTests(size_t(1) << 20);
        setFileBytesReadHook([] {
            if (++gReads == 1 && gAtTheRead)
                writeWhite();
        });
        int width = 0, height = 0;
        QString error;
        RgbImage img;
        {
            const WorkCancelProbe probe([&] {
                if (++gAsks == kAtAsk && !c.atTheRead)
                    writeWhite();
            });
            img = createRgbFromFile(path, width, height, error);
        }
        setFileBytesReadHook(nullptr);
        MemoryAdmission::instance().setLimitForTests(0);
        EXPECT_EQ(gReads, c.reads);
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
        if (c.whiteRows < 0) {
            EXPECT_TRUE(img.isNull());
            EXPECT_EQ(error, getErrorMsg(ImgFileRead));
            continue;
        }
        ASSERT_FALSE(img.isNull()) << error.toStdString();
        EXPECT_EQ(error, QString());
        // The version read, whole: its rows all black, or those written all white.
        EXPECT_EQ(whiteRowsOf(img), c.whiteRows == 0 ? std::vector<int>() : rowsFrom(kWhiteFrom, kWhiteRows));
    }
}

// On a folder whose change time follows the modification time (FUSE, as network file systems
// may keep them), a program that writes a band over a mapped photo and writes back the band it
// held, putting back the modification time each time, leaves its times as they were: a mapped
// decode took rows of both versions. There the times tell nothing, so the photo is read whole
// and compared as the read ends, as a small one is: its picture is one version of the file.
TEST(ChangedWhileRead, OnAFolderWhoseTimesFollowTheWriterAMappedPhotoIsMadeOfOneVersion)
{
    using W = BandWriter;
    const gbtest::BindfsFolder folder;
    if (!folder.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    const QByteArray black = blackBmp(W::kWidth, W::kHeight);
    struct Case
    {
        const char *what;
        int touchedAtRead, bandAtRead;
        bool timePutBack;
    };
    const Case cases[] = {
        {"the band changed and changed back, the time put back", 0, 1, true},
        {"the band changed and changed back, the time moved on", 0, 1, false},
        {"touched at the first read, the band changed and changed back at the second, the time put back", 1, 2,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Past the size from which files are mapped, by a hole the folder under it keeps.
        if (!gbtest::writeWithHole(folder.backing() + "/mapped.bmp", black, uint64_t(64) << 20,
                                   QByteArray(4096, '\x33')))
            GTEST_SKIP() << "the file system here keeps no holes";
        const QString path = folder.served() + "/mapped.bmp";
        QString error;
        const RgbImage img = W::decodedWhileWritten(
            path, W{QFile::encodeName(path), c.touchedAtRead, c.bandAtRead, c.timePutBack}, error);
        ASSERT_FALSE(img.isNull()) << error.toStdString();
        EXPECT_EQ(error, QString());
        const std::vector<int> white = whiteRowsOf(img);
        EXPECT_TRUE(white.empty() || white == rowsFrom(W::kBandFrom, W::kBandRows)) << white.size() << " rows white";
    }
}

// On a folder a server serves (FUSE, as a NAS or a phone is reached), whose times are all
// that tells a change without fetching the bytes again: a photo whose size or times changed
// between its open and the end of its read, as the server tells them then, is read again as
// it now is, one fetch a read. Written through the folder by a program of this machine, too,
// where its times were put back. Written beneath a folder served read-only, as another
// machine writes, too, where the system keeps what the server last told of the file, its
// read included, and a look at it would have found it as it was. One left alone is fetched
// once; one cut while it was read is refused.
TEST(ChangedWhileRead, OnAServedFolderAPhotoWhoseSizeOrTimesChangedWhileItIsReadIsReadAgain)
{
    const gbtest::BindfsFolder writable, readOnly(true);
    if (!writable.mounted() || !readOnly.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    const auto encoded = [](int width) {
        QByteArray out;
        int error = ImgOk;
        EXPECT_TRUE(writeImage(gbtest::photoLike(width, width * 3 / 4), ImageTypeJpg, out, error,
                               WriteOptions{90, false, 0}));
        return out;
    };
    PhotoFile photo;
    photo.first = encoded(1200);
    photo.second = encoded(960);
    const qsizetype length = std::max(photo.first.size(), photo.second.size());
    photo.first.append(QByteArray(length - photo.first.size(), '\0'));
    photo.second.append(QByteArray(length - photo.second.size(), '\0'));
    struct Case
    {
        const char *what;
        const gbtest::BindfsFolder &folder;
        bool beneath;                            // changed in the folder beneath, else through the served one
        std::function<void(PhotoFile &)> change; // at the first read; none: left alone
        int width;                               // of the picture made; 0: refused
        int reads;
    };
    const auto touched = [](PhotoFile &p) { gbtest::ChangedAtCount::touch(QFile::encodeName(p.path).constData()); };
    const auto writtenOver = [](PhotoFile &p) { p.writeOver(p.second); };
    const auto cut = [](PhotoFile &p) { ASSERT_EQ(::truncate(QFile::encodeName(p.path).constData(), 4096), 0); };
    const auto writtenOverTimesBack = [](PhotoFile &p) { p.writeOverTimesPutBack(p.second); };
    const Case cases[] = {
        {"left alone", writable, false, nullptr, 1200, 1},
        {"touched", writable, false, touched, 1200, 2},
        {"written over by another photo of the same length", writable, false, writtenOver, 960, 2},
        {"written over through the folder, its times put back", writable, false, writtenOverTimesBack, 960, 2},
        {"cut", writable, false, cut, 0, 1},
        {"read-only, left alone", readOnly, true, nullptr, 1200, 1},
        {"read-only, written over beneath by another photo of the same length", readOnly, true, writtenOver, 960, 2},
        {"read-only, cut beneath", readOnly, true, cut, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString served = c.folder.served() + "/photo.jpg";
        photo.path = c.folder.backing() + "/photo.jpg";
        ASSERT_TRUE(gbtest::writeFile(photo.path, photo.first));
        // What the system kept of the server's answers is of the file as it was just written.
        QFileInfo(served).size();
        if (!c.beneath)
            photo.path = served;
        gAtTheRead = {[&](int) {
                          if (c.change)
                              c.change(photo);
                      },
                      false, 0};
        setFileBytesReadHook(changeAtTheRead);
        const uint64_t before = c.folder.bytesFetched();
        int width = 0, height = 0;
        QString error;
        const RgbImage img = createRgbFromFile(served, width, height, error);
        const uint64_t fetched = c.folder.bytesFetched() - before;
        setFileBytesReadHook(nullptr);
        EXPECT_EQ(img.width(), c.width);
        EXPECT_EQ(error, c.width != 0 ? QString() : getErrorMsg(ImgFileRead));
        EXPECT_EQ(gAtTheRead.reads, c.reads);
        // Each read fetched the photo once, its pages whole.
        EXPECT_LE(fetched, uint64_t(c.reads) * (uint64_t(length) + (uint64_t(128) << 10)));
    }
}

namespace {

// The inotify instances this process holds.
int inotifyInstances()
{
    int count = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        count += std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify";
    return count;
}

// Reads held at their read (FileBytes' hook) until the test lets them go.
std::latch *gAllAtTheRead = nullptr, *gLetGo = nullptr;
void heldAtTheRead()
{
    gAllAtTheRead->count_down();
    gLetGo->wait();
}

} // namespace

// Photos on a served folder read on eight threads at once, each watched for the writes made on
// this machine while it is read: through one inotify instance for the whole process, which the
// threads do not keep apart once their reads are done (the user's 128 instances are shared by
// every program of theirs). Each read sees the writes to its own file only: a photo written at
// its read, its times put back, is refused to be read again, by both threads that read it,
// while the others stand.
TEST(ChangedWhileRead, OnAServedFolderReadsOnManyThreadsWatchTheirWritesThroughOneInstance)
{
    const gbtest::BindfsFolder folder;
    if (!folder.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    // The last two threads read the first two files again.
    constexpr int kThreads = 8, kFiles = 6, kWritten = 1;
    std::vector<PhotoFile> photos(kFiles);
    for (int f = 0; f < kFiles; ++f) {
        photos[f].path = folder.served() + "/photo" + QString::number(f) + ".jpg";
        photos[f].second = QByteArray(64 << 10, char('a' + f));
        ASSERT_TRUE(gbtest::writeFile(photos[f].path, QByteArray(64 << 10, char('A' + f))));
    }
    const int before = inotifyInstances();
    std::latch allAtTheRead(kThreads), letGo(1), allRead(kThreads), ended(1);
    gAllAtTheRead = &allAtTheRead;
    gLetGo = &letGo;
    setFileBytesReadHook(heldAtTheRead);
    std::vector<char> stood(kThreads), changed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            bool bytesChanged = false;
            stood[t] = bool(FileBytes::of(SourceFile(QFile::encodeName(photos[t % kFiles].path).constData()),
                                          FileBytes::Hold::ReadOrMap, &bytesChanged));
            changed[t] = bytesChanged;
            // The thread lives on past its read, as a worker does.
            allRead.count_down();
            ended.wait();
        });
    }
    allAtTheRead.wait();
    const int whileRead = inotifyInstances() - before;
    photos[kWritten].writeOverTimesPutBack(photos[kWritten].second);
    letGo.count_down();
    allRead.wait();
    const int afterRead = inotifyInstances() - before;
    ended.count_down();
    for (std::thread &thread : threads)
        thread.join();
    setFileBytesReadHook(nullptr);
    EXPECT_LE(whileRead, 1);
    EXPECT_LE(afterRead, 1);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(testing::Message() << "thread " << t << ", file " << t % kFiles);
        EXPECT_EQ(bool(stood[t]), t % kFiles != kWritten);
        EXPECT_EQ(bool(changed[t]), t % kFiles == kWritten);
    }
}

namespace {

// FAT's stamp of the moment now: its modification time steps by two seconds.
struct timespec fatStamp(const struct timespec &now)
{
    return {now.tv_sec - now.tv_sec % 2, 0};
}

// A change of a photo on a FAT-stamped folder: a byte written, its time stamped as FAT would
// stamp it now, which its change time follows.
QByteArray gStamped;
void changedAsOnFat()
{
    // Another byte at each change, so that what a change leaves is never the bytes before it.
    static char byte = '\x5a';
    ++byte;
    const int fd = ::open(gStamped.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, &byte, 1, 100), 1);
    ::close(fd);
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {now, fatStamp(now)};
    EXPECT_EQ(::utimensat(AT_FDCWD, gStamped.constData(), times, 0), 0);
}

} // namespace

// On a folder that stamps as FAT does (in steps of two seconds, the change time following the
// modification time), a photo opened within the step of its last change and changed within
// that step again keeps its times: a mapping is handed to its reader, and a picture's bytes
// are read whole, only once the step has passed, so that its change is stamped anew and
// caught, and one left alone stands after its one read, its times being then all that tells.
// Opened half a second and 1.2 s into the step (a step taken as one second waited to its end,
// or not at all, and missed both).
TEST(ChangedWhileRead, OnAFolderStampedInStepsOfTwoSecondsAChangeWithinTheStepIsCaught)
{
    const gbtest::BindfsFolder folder;
    if (!folder.mounted())
        GTEST_SKIP() << "no FUSE folder can be served here (bindfs)";
    const QString path = folder.served() + "/photo.jpg";
    ASSERT_TRUE(gbtest::writeFile(path, QByteArray(4096, '\x11')));
    gStamped = QFile::encodeName(path);
    struct Case
    {
        FileBytes::Hold hold;
        int64_t intoTheStep;
        bool changed;
    };
    for (const Case c : {Case{FileBytes::Hold::Map, 500, true}, Case{FileBytes::Hold::Map, 1200, true},
                         Case{FileBytes::Hold::ReadOrMap, 500, true}, Case{FileBytes::Hold::ReadOrMap, 1200, false}}) {
        const int64_t intoTheStep = c.intoTheStep;
        const bool mapped = c.hold == FileBytes::Hold::Map;
        SCOPED_TRACE(testing::Message() << (mapped ? "mapped, " : "read whole, ") << "opened " << intoTheStep
                                        << " ms into the step" << (c.changed ? ", changed at its read" : ""));
        // The clock's own moment is the fixture here: the step is of the wall clock.
        struct timespec now;
        for (;;) {
            ::clock_gettime(CLOCK_REALTIME, &now);
            const int64_t into = int64_t(now.tv_sec % 2) * 1000 + now.tv_nsec / 1000000;
            if (into >= intoTheStep && into < intoTheStep + 100)
                break;
            const int64_t wait = (intoTheStep - into + 2000) % 2000;
            const struct timespec pause = {0, long(std::min<int64_t>(wait, 50) * 1000000)};
            ::nanosleep(&pause, nullptr);
        }
        const struct timespec times[2] = {now, fatStamp(now)};
        ASSERT_EQ(::utimensat(AT_FDCWD, gStamped.constData(), times, 0), 0);
        setFileBytesReadHook(c.changed ? changedAsOnFat : nullptr);
        bool bytesChanged = false;
        const std::shared_ptr<const FileBytes> bytes = FileBytes::of(SourceFile(gStamped.constData()), c.hold,
                                                                     &bytesChanged);
        setFileBytesReadHook(nullptr);
        // Mapped, its reader asks after its read; read whole, changed bytes are refused at
        // once, to be read again as the file now is.
        if (mapped || !c.changed) {
            ASSERT_TRUE(bytes);
            EXPECT_EQ(bytes->intact(), !c.changed);
        } else {
            EXPECT_FALSE(bytes);
            EXPECT_TRUE(bytesChanged);
        }
    }
}
