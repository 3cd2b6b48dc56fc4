// Photos with a hole inside them (their first bytes, 50 GB of hole, the rest): every reader
// that searches them for a marker or a chunk passes the hole in one step, with the outcome
// that reading its zeros gives. That outcome is told by the same bytes in memory with 64 MB of
// real zeros for the hole, which every reader walks: the two give the same picture or the
// same refusal, and the read through the hole asks for the call-off no more often than the
// walk through 64 MB does. A walk through the hole would ask at least once every 4 MB of it:
// 12800 times.

#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/codecs/tifftileview.h"
#include "platform/imagelib/files/sourcefile.h"

#include "support/calloff.h"
#include "support/holeyfile.h"
#include "support/photolike.h"
#include "support/pngchunks.h"
#include "support/taggedtiff.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include <tiffio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace gb;

namespace {

constexpr int kWidth = 2400, kHeight = 1800;
constexpr uint64_t kZeros = uint64_t(64) << 20;

QByteArray jpegPhoto(bool progressive)
{
    QByteArray bytes;
    int error = 0;
    EXPECT_TRUE(writeJpeg(gbtest::photoLike(kWidth, kHeight), bytes, error, 90, progressive));
    return bytes;
}

// A file as its first bytes, the hole and the rest: on disk with the hole (null where the file
// system here keeps none), and in memory with real zeros.
struct Holey
{
    std::shared_ptr<const FileBytes> file;
    LargeBuffer zeros;
    QString path;

    Holey(const QString &dir, const char *name, const QByteArray &whole, qsizetype split)
        : zeros(gbtest::withZeros(whole.left(split), kZeros, whole.mid(split)))
        , path(dir + "/" + name)
    {
        if (gbtest::writeWithHole(path, whole.left(split), gbtest::kHoleBytes, whole.mid(split)))
            file = FileBytes::of(SourceFile(QFile::encodeName(path).constData()));
    }
    ByteSpan holey() const { return {file->data(), file->size()}; }
    ByteSpan walked() const { return {zeros.data(), zeros.size()}; }
};

struct Read
{
    RgbImage img;
    int error = -1;
    int asked = 0;
};

// The read as the work of a run, with its asks counted on every thread: a photo decoded a
// component at a time is read on several.
Read readCounted(const std::function<RgbImage(int &)> &read)
{
    Read r;
    std::atomic<int> asked{0};
    const std::atomic<bool> never{false};
    const WorkCancelScope scope(&never);
    {
        const WorkCancelProbe here([&] { ++asked; });
        const WorkCancelProbeEverywhere elsewhere([&] { ++asked; });
        r.img = read(r.error);
    }
    r.asked = asked;
    return r;
}

bool samePicture(const RgbImage &a, const RgbImage &b)
{
    return a.width() == b.width() && a.height() == b.height()
        && (a.isNull() || memcmp(a.data(), b.data(), a.byteCount()) == 0);
}

// The hole between the JPEG's first segment and the rest of its header, and in the middle of
// a progressive photo's scans: through the whole, reduced and screen-sized decodes, the plain
// way and a component at a time.
TEST(FileHoles, AJpegReadPassesAHoleWithTheOutcomeOfItsZeros)
{
    const QString dir = gbtest::makeTempDir();
    struct Case
    {
        const char *name;
        bool progressive;
        bool inHeader;
    };
    for (const Case &c : {Case{"header.jpg", false, true}, Case{"progressive.jpg", true, false}}) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = jpegPhoto(c.progressive);
        // SOI and APP0, or the first half.
        ASSERT_EQ(uint8_t(whole[3]), 0xE0);
        const qsizetype split = c.inHeader ? 4 + ((uint8_t(whole[4]) << 8) | uint8_t(whole[5])) : whole.size() / 2;
        const Holey h(dir, c.name, whole, split);
        if (!h.file)
            GTEST_SKIP() << "the file system here keeps no holes";
        ASSERT_TRUE(h.file->mapped());
        ASSERT_TRUE(h.zeros);

        const int d = jpegScaleDenominator(kWidth, kHeight, 160, 120);
        const size_t threshold = jpegSplitThreshold();
        for (size_t splitFrom : {threshold, size_t(0)}) {
            setJpegSplitThreshold(splitFrom);
            for (int fit : {0, 160, -1200}) {
                SCOPED_TRACE("fit " + std::to_string(fit) + (splitFrom == 0 ? " split" : ""));
                const auto read = [&](ByteSpan bytes) {
                    return readCounted([&](int &error) {
                        return fit < 0 ? readJpegCovering(bytes, error, -fit, -fit * 3 / 4)
                                       : readJpeg(bytes, error, fit, fit * 3 / 4);
                    });
                };
                const size_t splits = jpegSplitDecodeCount();
                const Read holey = read(h.holey());
                const bool splitTaken = jpegSplitDecodeCount() != splits;
                const Read walked = read(h.walked());
                EXPECT_EQ(holey.error, walked.error);
                EXPECT_TRUE(samePicture(holey.img, walked.img));
                EXPECT_LE(holey.asked, walked.asked);
                // Such a hole is damage libjpeg reads past: the picture comes, at its size.
                EXPECT_EQ(holey.error, ImgOk);
                EXPECT_EQ(holey.img.width(), fit == 0 ? kWidth : fit == 160 ? (kWidth + d - 1) / d : 1200);
                // A component at a time where the picture is reduced: at full size its chroma is
                // smoothed as libjpeg alone does it.
                if (splitFrom == 0 && c.progressive && fit == 160) {
                    EXPECT_TRUE(splitTaken) << "the split passed the hole in its own walk";
                }
            }
        }
        setJpegSplitThreshold(threshold);

        // The cost read, from the open file: a walk through the hole reads it 16 KB at a time.
        ItemCost::Source source;
        const gbtest::CallOff counted = gbtest::runCalledOffAt(0, [&] {
            EXPECT_TRUE(describeJpegSource(SourceFile(QFile::encodeName(h.path).constData()),
                                           [](int, int, int &, int &) {}, source));
        });
        EXPECT_EQ(source.fullWidth, kWidth);
        EXPECT_EQ(counted.asked, 0);
        int w = 0, hgt = 0, bits = 0, error = 0;
        EXPECT_TRUE(readJpegDims(h.holey(), w, hgt, bits, error));
        EXPECT_EQ(hgt, kHeight);
    }
}

// A progressive photo with a hole among its scans, whose decode takes a while: called off at
// its first ask, the decode ends there, the plain way and a component at a time.
TEST(FileHoles, ADecodeThroughAHoleEndsAtTheCallOff)
{
    const QByteArray whole = jpegPhoto(true);
    const Holey h(gbtest::makeTempDir(), "p.jpg", whole, whole.size() / 2);
    if (!h.file)
        GTEST_SKIP() << "the file system here keeps no holes";
    const size_t threshold = jpegSplitThreshold();
    for (size_t splitFrom : {threshold, size_t(0)}) {
        setJpegSplitThreshold(splitFrom);
        int error = 0;
        const gbtest::CallOff c = gbtest::runCalledOffAt(1, [&] { EXPECT_TRUE(readJpeg(h.holey(), error).isNull()); });
        EXPECT_TRUE(c.calledOff);
        EXPECT_EQ(c.askedAfter, 0) << (splitFrom == 0 ? "split" : "plain");
        EXPECT_EQ(error, ImgBadJpg);
    }
    setJpegSplitThreshold(threshold);
}

// A PNG with a hole after its header: its chunk walk takes the hole's zero-length chunks in
// one step, and libpng refuses the first of them as a chunk of no name, as it does among real
// zeros; there the walk hears the call-off.
TEST(FileHoles, APngChunkWalkPassesAHoleAfterItsHeader)
{
    QByteArray png;
    int error = 0;
    ASSERT_TRUE(writePng(gbtest::photoLike(640, 480), png, error));
    const Holey h(gbtest::makeTempDir(), "h.png", png, 33); // the signature and IHDR
    if (!h.file)
        GTEST_SKIP() << "the file system here keeps no holes";
    const Read holey = readCounted([&](int &e) { return readPng(h.holey(), e); });
    const Read walked = readCounted([&](int &e) { return readPng(h.walked(), e); });
    EXPECT_EQ(holey.error, ImgBadPng);
    EXPECT_EQ(walked.error, ImgBadPng);
    EXPECT_LE(holey.asked, walked.asked);
    EXPECT_GT(walked.asked, 0) << "the walk through real zeros asks on the way";

    const gbtest::CallOff c = gbtest::runCalledOffAt(1, [&] { EXPECT_TRUE(readPng(h.walked(), error).isNull()); });
    EXPECT_TRUE(c.calledOff);
    EXPECT_EQ(c.askedAfter, 0);
    EXPECT_EQ(error, ImgBadPng);

    // Its count comes from its header, as any PNG's.
    const ItemCost::Source source = describeImageSource(QFile::encodeName(h.path).constData(), 0, 0);
    EXPECT_EQ(source.fullWidth, 640);
}

// The page faults this thread has taken so far: a read of a mapped file's hole takes one at
// least every 64 KB of it (the pages the kernel maps around a fault), a read that passes the
// hole takes none there.
long pageFaults()
{
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    return use.ru_minflt;
}

// Writes file (a BlocksFile, or a TaggedTiff) to path with its blocks' holes and reads it,
// mapped, beside the same file with three such blocks of real zeros in memory: the two give
// the same picture or the same refusal, expected, and the read through the holes takes fewer
// page faults than most. False where the file system keeps no holes.
template <typename Blocks>
bool readsAsItsZeros(Blocks file, const QString &path, const std::function<RgbImage(ByteSpan, int &)> &read,
                     int expected, long most)
{
    if (!file.writeWithHoles(path))
        return false;
    const std::shared_ptr<const FileBytes> holey = FileBytes::of(SourceFile(QFile::encodeName(path).constData()));
    EXPECT_TRUE(holey && holey->mapped());
    int holeyError = -1, zerosError = -1;
    const long before = pageFaults();
    const RgbImage picture = read({holey->data(), holey->size()}, holeyError);
    EXPECT_LT(pageFaults() - before, most);
    file.count = 3;
    const QByteArray zeros = file.bytes();
    const RgbImage fromZeros = read(byteSpan(zeros), zerosError);
    EXPECT_EQ(holeyError, expected);
    EXPECT_EQ(holeyError, zerosError);
    EXPECT_TRUE(samePicture(picture, fromZeros));
    return true;
}

// A PNG with 128 chunks of 8 MB that are holes but their first 4 KB (1 GB in all), as a
// partly written file's chunks lie, of each kind whose data its pixels do not depend on: a
// private chunk, text (tEXt, zTXt, iTXt), a suggested palette, a public chunk libpng does not
// know (sTER). They are passed without a page of their holes read (a read would take 16384
// faults). The picture is the one the same PNG gives with three such chunks of real zeros,
// and so is the refusal of a file cut inside its image data.
TEST(FileHoles, APngReadPassesTheHolesOfChunksItDoesNotUse)
{
    QByteArray png;
    int error = 0;
    ASSERT_TRUE(writePng(gbtest::photoLike(640, 480), png, error));
    QByteArray cut = png;
    cut.chop(png.size() / 3);
    const QString dir = gbtest::makeTempDir();
    const QByteArray text = QByteArray("Comment\0", 8).leftJustified(4096, 'd');
    struct Case
    {
        const char *type;
        QByteArray data;
        const QByteArray &file;
        int expected;
    };
    for (const Case &c : {Case{"prVt", text, png, ImgOk}, Case{"prVt", text, cut, ImgBadPng},
                          Case{"tEXt", text, png, ImgOk},
                          Case{"zTXt", QByteArray("Comment\0\0x", 10).leftJustified(4096, 'd'), png, ImgOk},
                          Case{"iTXt", QByteArray("Comment\0\0\0\0\0", 12).leftJustified(4096, 'd'), png, ImgOk},
                          Case{"sPLT", QByteArray("palette\0\x08", 9).leftJustified(4096, 'd'), png, ImgOk},
                          Case{"sTER", QByteArray(4096, '\0'), png, ImgOk}}) {
        SCOPED_TRACE(std::string(c.type) + (c.expected == ImgOk ? "" : ", cut"));
        if (!readsAsItsZeros(gbtest::pngWithChunks(c.file, c.type, c.data, uint32_t(8) << 20, 128),
                             dir + "/" + c.type + ".png", readPng, c.expected, 2048))
            GTEST_SKIP() << "the file system here keeps no holes";
    }
}

// A read of a TIFF of 640 x 480 at path, for readsAsItsZeros(): its size read from the bytes
// first, and, for the file with its tags, by name as a printout's information lines read it.
std::function<RgbImage(ByteSpan, int &)> readOf640x480Tiff(const QString &path)
{
    return [path](ByteSpan bytes, int &e) {
        int w = 0, h = 0, bits = 0;
        EXPECT_TRUE(readTiffDims(bytes, w, h, bits, e));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        if (bytes.size > 1000000) {
            const auto source = describeImageSource(QFile::encodeName(path).constData(), 0, 0);
            EXPECT_EQ(source.fullWidth, 640);
            EXPECT_EQ(source.fullHeight, 480);
        }
        return readTiff(bytes, e);
    };
}

// A TIFF whose first directory holds 64 private tags of 4 MB, holes but their first 4 KB
// (256 MB in all): libtiff knows none of them, and they are passed unread at every open (a
// read would take 65536 faults an open), by the read, the size read and the cost read alike.
// The picture is the one the same TIFF gives with three such tags of real zeros.
TEST(FileHoles, ATiffReadPassesTheHolesOfTagsItDoesNotUse)
{
    QByteArray tiff;
    int error = 0;
    ASSERT_TRUE(writeTiff(gbtest::photoLike(640, 480), tiff, error));
    const QString path = gbtest::makeTempDir() + "/tags.tif";
    const auto read = readOf640x480Tiff(path);
    if (!readsAsItsZeros(gbtest::tiffWithTags(tiff, 40000, 64, uint64_t(4) << 20, QByteArray(4096, 'd')), path, read,
                         ImgOk, 4096))
        GTEST_SKIP() << "the file system here keeps no holes";
}

// A TIFF whose first directory holds tags libtiff knows but the picture has no use for, each
// of 16 MB, holes but their first 4 KB: a description, XMP, IPTC, Photoshop's resources, an
// ICC profile, Photoshop's layers. They are passed unread at every open (a read would take
// 24576 faults an open), by the read, the size read and the cost read alike. The picture is
// the one the same TIFF gives with three such tags of real zeros.
TEST(FileHoles, ATiffReadPassesTheHolesOfKnownTagsOfNoUse)
{
    QByteArray tiff;
    int error = 0;
    ASSERT_TRUE(writeTiff(gbtest::photoLike(640, 480), tiff, error));
    const QString path = gbtest::makeTempDir() + "/known.tif";
    const auto read = readOf640x480Tiff(path);
    const gbtest::TaggedTiff file = gbtest::tiffWithTags(
        tiff,
        {{TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII}, {TIFFTAG_XMLPACKET, TIFF_BYTE}, {TIFFTAG_RICHTIFFIPTC, TIFF_UNDEFINED},
         {TIFFTAG_PHOTOSHOP, TIFF_BYTE}, {TIFFTAG_ICCPROFILE, TIFF_UNDEFINED}, {TIFFTAG_IMAGESOURCEDATA, TIFF_UNDEFINED}},
        uint64_t(16) << 20, QByteArray(4096, 'd'));
    if (!readsAsItsZeros(file, path, read, ImgOk, 4096))
        GTEST_SKIP() << "the file system here keeps no holes";
}

// A classic TIFF whose description of holes reaches to 8 bytes short of 4 GB, the most its
// offsets reach: the directory libtiff is shown without it lies where the file's own does, as
// none fits past the file's end, and the picture is read without a page of the description
// touched (a read would take a million faults and 8 GB).
TEST(FileHoles, ATiffOfFourGigabytesIsShownItsDirectoryWithoutItsDescription)
{
    QByteArray tiff;
    int error = 0;
    ASSERT_TRUE(writeTiff(gbtest::photoLike(640, 480), tiff, error));
    gbtest::TaggedTiff file = gbtest::tiffWithTags(tiff, {{TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII}}, 0, "described");
    file.length = UINT32_MAX - file.blockAt(0) - 8;
    const QString path = gbtest::makeTempDir() + "/large.tif";
    if (!file.writeWithHoles(path))
        GTEST_SKIP() << "the file system here keeps no holes";
    const std::shared_ptr<const FileBytes> bytes = FileBytes::of(SourceFile(QFile::encodeName(path).constData()));
    ASSERT_TRUE(bytes && bytes->mapped());
    TiffView view;
    ASSERT_TRUE(tiffWithoutValuesOfNoUse({bytes->data(), bytes->size()}, view));
    EXPECT_LT(view.at, bytes->size());

    const long before = pageFaults();
    int w = 0, h = 0, bits = 0;
    EXPECT_TRUE(readTiffDims({bytes->data(), bytes->size()}, w, h, bits, error));
    const RgbImage picture = readTiff({bytes->data(), bytes->size()}, error);
    EXPECT_LT(pageFaults() - before, 2048);
    EXPECT_EQ(error, ImgOk);
    EXPECT_TRUE(samePicture(picture, readTiff(byteSpan(tiff), error)));
}

// A JPEG with 4000 segments of 64 KB before its frame, each a hole but its first 4 KB: ICC
// profile parts, comments, XMP blocks, EXIF blocks. libjpeg uses none of them (but the first
// EXIF block's orientation), and they are passed without a page of their holes read, or kept:
// a fault or so for each segment's first bytes, where its length lies, where a read would take
// 16 each. The picture is the one the same photo gives with three such segments of real zeros.
TEST(FileHoles, AJpegReadPassesTheHolesOfSegmentsItDoesNotUse)
{
    QByteArray jpeg;
    int error = 0;
    ASSERT_TRUE(writeJpeg(gbtest::photoLike(640, 480), jpeg, error, 90, false));
    const QString dir = gbtest::makeTempDir();
    const auto read = [](ByteSpan bytes, int &e) { return readJpeg(bytes, e); };
    for (const auto &[name, marker, data] : {std::tuple{"icc", 0xE2, QByteArray("ICC_PROFILE\0", 12)},
                                             std::tuple{"com", 0xFE, QByteArray("note")},
                                             std::tuple{"xmp", 0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)},
                                             std::tuple{"exif", 0xE1, QByteArray("Exif\0\0MM\0*", 10)}}) {
        SCOPED_TRACE(name);
        const QByteArray first = QByteArray("\xFF", 1) + char(marker) + "\xFF\xFE" + data.leftJustified(4096, 'd');
        const gbtest::BlocksFile file{jpeg.left(2), first, 65536, {}, 4000, jpeg.mid(2)};
        if (!readsAsItsZeros(file, dir + "/" + name + ".jpg", read, ImgOk, 4 * 4000))
            GTEST_SKIP() << "the file system here keeps no holes";
    }
}

// A mapped JPEG whose 4000 comments of 64 KB are holes but their first 4 KB: its header is
// read through the file, a block after each segment passed, and not a page of it touched in
// the mapping, where each segment's header took a page fault (4000 a read); its size read
// alike. The picture is the one the same photo gives with three such comments of real zeros.
// Cut while its header is read, it is refused as a mapping cut under its reader is.
TEST(FileHoles, AMappedJpegsHeaderIsReadThroughItsFile)
{
    QByteArray jpeg;
    int error = 0;
    ASSERT_TRUE(writeJpeg(gbtest::photoLike(640, 480), jpeg, error, 90, false));
    const QString dir = gbtest::makeTempDir();
    const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFE", 4).leftJustified(4096, 'c');
    const auto read = [](ByteSpan bytes, int &e) {
        int w = 0, h = 0, bits = 0;
        EXPECT_TRUE(readJpegDims(bytes, w, h, bits, e));
        EXPECT_EQ(w, 640);
        return readJpeg(bytes, e);
    };
    const gbtest::BlocksFile file{jpeg.left(2), comment, 65536, {}, 4000, jpeg.mid(2)};
    if (!readsAsItsZeros(file, dir + "/comments.jpg", read, ImgOk, 1000))
        GTEST_SKIP() << "the file system here keeps no holes";

    const QString cut = dir + "/cut.jpg";
    ASSERT_TRUE(gbtest::BlocksFile({jpeg.left(2), comment, 65536, {}, 50, jpeg.mid(2)}).writeWithHoles(cut));
    const std::shared_ptr<const FileBytes> bytes =
        FileBytes::of(SourceFile(QFile::encodeName(cut).constData()), FileBytes::Hold::Map);
    ASSERT_TRUE(bytes && bytes->mapped());
    ASSERT_EQ(::truncate(QFile::encodeName(cut).constData(), 1 << 20), 0);
    EXPECT_TRUE(readJpeg({bytes->data(), bytes->size()}, error).isNull());
    EXPECT_FALSE(bytes->intact());
}

// How many pages of the file at path the page cache holds, as a mapping of it sees them.
size_t pagesCached(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : 0;
    void *map = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    size_t cached = 0;
    if (map != MAP_FAILED) {
        std::vector<unsigned char> in((size_t(size) + 4095) / 4096);
        if (::mincore(map, size_t(size), in.data()) == 0)
            for (const unsigned char page : in)
                cached += page & 1;
        ::munmap(map, size_t(size));
    }
    if (fd >= 0)
        ::close(fd);
    return cached;
}

// Lets the page cache go of the file at path (written, then let go once on disk), as a file
// not read since the machine started lies.
void uncache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A PNG whose 128 text chunks of 8 MB are holes but their first 4 KB, and a JPEG whose 4000
// comments of 64 KB are holes but their first 4 KB, neither in the page cache: their mapped
// reads walk a header here and there, and the system reads only the pages touched, not 8 MB
// around each (the disk's read-ahead here), which would fill in the zeros of the holes beside
// them: about a page a header is cached after the read, not hundreds.
TEST(FileHoles, AWalkOverChunksOrSegmentsFillsInNoZerosOfTheHolesBeside)
{
    const QString dir = gbtest::makeTempDir();
    QByteArray png, jpeg;
    int error = 0;
    ASSERT_TRUE(writePng(gbtest::photoLike(640, 480), png, error));
    ASSERT_TRUE(writeJpeg(gbtest::photoLike(640, 480), jpeg, error, 90, false));
    const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFE", 4).leftJustified(4096, 'c');
    struct Case
    {
        const char *name;
        gbtest::BlocksFile file;
        std::function<RgbImage(ByteSpan, int &)> read;
    };
    for (const Case &c : {Case{"text.png",
                               gbtest::pngWithChunks(png, "tEXt", QByteArray("Comment\0", 8).leftJustified(4096, 'd'),
                                                     uint32_t(8) << 20, 128),
                               readPng},
                          Case{"comments.jpg", gbtest::BlocksFile{jpeg.left(2), comment, 65536, {}, 4000, jpeg.mid(2)},
                               [](ByteSpan bytes, int &e) { return readJpeg(bytes, e); }}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        if (!c.file.writeWithHoles(path))
            GTEST_SKIP() << "the file system here keeps no holes";
        uncache(path);
        const size_t before = pagesCached(path);
        {
            const std::shared_ptr<const FileBytes> bytes = FileBytes::of(SourceFile(QFile::encodeName(path).constData()));
            ASSERT_TRUE(bytes && bytes->mapped());
            EXPECT_FALSE(c.read({bytes->data(), bytes->size()}, error).isNull());
        }
        // The headers' pages, and the picture's own, read ahead.
        const size_t pages = size_t(c.file.count) + size_t(c.file.rest.size()) / 4096;
        EXPECT_LT(pagesCached(path) - before, 2 * pages + 4096) << "of " << pages << " pages touched";
    }
}

} // namespace
