/*
 * Tests that images saved with saveRgb2File read back through createRgbFromFile, getImageDims and
 * the fitted loaders with the expected size, pixels, colour count and error text. Most tests build
 * a synthetic picture, save it under a temporary directory and compare the result with maxDiff
 * within a per-format tolerance. Other tests write hand-made or patched file bytes to check that
 * the file's content picks the reader and that getImageDims agrees with the loader. The Thumbnail
 * tests check reduceToSize's area averaging on small, uniform and very wide images.
 */
#include "common/appdirs.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/pixeldiff.h"
#include "support/photoshopfile.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <set>

#include <sys/stat.h>

using namespace gb;
using gbtest::maxDiff;

namespace {

// Red ramps from 0 to 255 across the width, green down the height, and blue alternates between 200
// and 40 in 8-pixel squares. For w = 45, x = 22 gives 22*255/44 = 127. std::max(1, w - 1) keeps a
// width or height of 1 from dividing by zero.
RgbImage picture(int w, int h)
{
    RgbImage img = RgbImage::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = img.pixel(x, y);
            p[0] = uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = uint8_t(((x / 8) + (y / 8)) % 2 ? 200 : 40);
        }
    return img;
}


// Packs each pixel's three bytes into one 24-bit key, so the count is of distinct RGB triples. It
// reads data() as tightly packed 3-byte pixels.
size_t distinctColors(const RgbImage &img)
{
    std::set<uint32_t> seen;
    for (size_t i = 0; i < img.pixelCount(); ++i) {
        const uint8_t *p = img.data() + i * 3;
        seen.insert(p[0] | (p[1] << 8) | (p[2] << 16));
    }
    return seen.size();
}

// Type 0 leaves the format to the file name's extension, as TypeFromNameAndRefusedTypes relies on.
// The path is returned even when the save failed; the failure shows only as a test failure.
QString saved(const QString &dir, const QString &name, const RgbImage &img, int type = 0,
              int colors = 256, int quality = 90)
{
    const QString path = dir + "/" + name;
    EXPECT_TRUE(saveRgb2File(img, path, type, quality, false, 0.0, colors)) << name.toStdString();
    return path;
}

} // namespace

TEST(ImageLoad, ErrorTexts)
{
    // Codes past the table and negative codes both fall back to the generic text with the number,
    // as the last two rows show.
    EXPECT_EQ(getErrorMsg(0), "Unrecognized image format");
    EXPECT_EQ(getErrorMsg(1), "Out of memory");
    EXPECT_EQ(getErrorMsg(9), "Bad JPG file");
    EXPECT_EQ(getErrorMsg(16), "Internal PNG lib behavior - contact KVT Inc.");
    EXPECT_EQ(getErrorMsg(31), "Not enough room in the output palette to store the colors from this image");
    EXPECT_EQ(getErrorMsg(36), "LZW decompression has not been activated");
    EXPECT_EQ(getErrorMsg(37), "Unknown error with error code 37");
    EXPECT_EQ(getErrorMsg(-1), "Unknown error with error code -1");
}

// A refusal beside the program's other processes says what it was decided on; one alone, or
// another failure, keeps the program's own text.
TEST(ImageLoad, ARefusalBesideOtherCopiesSaysItsFigures)
{
    constexpr size_t kMb = size_t(1) << 20;
    // Field order, as the expected text reads: what the copy needs, what the rest of the group
    // holds, what this copy holds, and the group's limit.
    const MemoryRefusal beside{686 * kMb, 420 * kMb, 35 * kMb, 768 * kMb};
    const struct
    {
        QString text;
        MemoryRefusal refusal;
        QString said;
    } rows[] = {
        {"Out of memory", beside, "Out of memory (needs 686 MB; the rest of the group holds 420 MB, this copy 35 MB; limit 768 MB)"},
        {"Out of memory", {686 * kMb, 0, 35 * kMb, 768 * kMb}, "Out of memory"},
        {"Out of memory", {686 * kMb, 420 * kMb, 35 * kMb, 0}, "Out of memory"},
        {"Out of memory", {}, "Out of memory"},
        {"Bad JPG file", beside, "Bad JPG file"},
    };
    // Per the rows, figures are added only for the "Out of memory" text, and only when both the
    // rest of the group and the limit are non-zero. Any other text comes back unchanged.
    for (const auto &row : rows)
        EXPECT_EQ(failedWithMemoryFigures(row.text, row.refusal), row.said);
}

TEST(ImageLoad, WritableTypesRoundTripThroughFiles)
{
    const QString dir = gbtest::makeTempDir();
    const RgbImage src = picture(45, 31);
    const struct {
        const char *name;
        int tolerance;
    } cases[] = {{"a.bmp", 0}, {"a.png", 0}, {"a.pcx", 0}, {"a.tga", 0}, {"a.wmf", 0},
                 {"a.emf", 0}, {"a.tif", 40}, {"a.gif", 40}, {"a.jpg", 64}};
    // (TIFF and GIF at 256 colours go through the quantiser; JPEG rings at the checker edges.)
    for (const auto &c : cases) {
        const QString path = saved(dir, c.name, src);
        int w = 0, h = 0;
        QString error;
        const RgbImage back = createRgbFromFile(path, w, h, error);
        ASSERT_FALSE(back.isNull()) << c.name << ": " << error.toStdString();
        EXPECT_EQ(w, 45);
        EXPECT_EQ(h, 31);
        // Tolerance is the largest channel difference maxDiff finds. Zero means the format stores
        // these 45 x 31 pixels exactly.
        EXPECT_LE(maxDiff(src, back), c.tolerance) << c.name;
        // Metafiles and Targa files load, but their size is not read from the header.
        const int type = guessFormatFromExtension(path);
        const bool measured = type != ImageTypeTga && type != ImageTypeWmf && type != ImageTypeEmf;
        int bits = 0;
        w = h = 0;
        EXPECT_EQ(getImageDims(path, w, h, bits, error), measured) << c.name;
        if (measured) {
            // Width and height are folded into one number so a single expectation checks both: 45
            // * 100 + 31 = 4531.
            EXPECT_EQ(w * 100 + h, 45 * 100 + 31) << c.name;
        }
    }
    // TIFF with 0 colours is 24-bit and exact.
    const QString tif = saved(dir, "b.tif", src, 0, 0);
    int w = 0, h = 0;
    QString error;
    EXPECT_EQ(maxDiff(src, createRgbFromFile(tif, w, h, error)), 0);
}

TEST(ImageLoad, ContentDecidesExtensionOnlyNamesTheUnknown)
{
    const QString dir = gbtest::makeTempDir();
    const RgbImage src = picture(20, 10);
    // A JPEG named .bmp loads as JPEG.
    const QString jpg = saved(dir, "photo.jpg", src);
    // The copy keeps the JPEG bytes under a .bmp name, so a successful load shows the content, not
    // the extension, chose the reader.
    QFile::copy(jpg, dir + "/photo.bmp");
    int w = 0, h = 0;
    QString error;
    EXPECT_FALSE(createRgbFromFile(dir + "/photo.bmp", w, h, error).isNull());

    struct Case {
        const char *name;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {"missing.jpg", QByteArray(), "Error on file open"},
        {"notes.txt", "just some words", "Unrecognized image format"},
        {"empty.png", "", "Bad PNG file"},
        // Photoshop bytes named .jpg go to the JPEG reader, which refuses them.
        {"layers.jpg", QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\20\0\0\0\20\0\10\0\3", 26), "Bad JPG file"},
        {"cut.gif", "GIF89a\x10\0\x10\0", "Bad GIF file"},
    };
    // A folder is no image file.
    QDir(dir).mkdir("folder.jpg");
    // Load and measure both report a folder with the same text as a missing file.
    EXPECT_TRUE(createRgbFromFile(dir + "/folder.jpg", w, h, error).isNull());
    EXPECT_EQ(error, "Error on file open");
    // Nor is a named pipe, and loading one must not wait for a writer.
    const QString pipe = dir + "/pipe.jpg";
    // mkfifo is POSIX. If the loader opened the pipe blocking, this call would hang for a writer
    // that never comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    error.clear();
    EXPECT_TRUE(createRgbFromFile(pipe, w, h, error).isNull());
    EXPECT_EQ(error, "Error on file open");
    int bits = 0;
    EXPECT_FALSE(getImageDims(pipe, w, h, bits, error));
    // Per the rows, content no reader knows gets the reader named by the extension, whose error is
    // reported; .txt names none, so the text is "Unrecognized image format".
    for (const Case &c : cases) {
        const QString path = dir + "/" + c.name;
        // The missing file is deliberately never written, so the open itself fails.
        if (QByteArray(c.name) != "missing.jpg") {
            ASSERT_TRUE(gbtest::writeFile(path, c.bytes));
        }
        // Cleared each time, so a text left by an earlier case cannot pass.
        error.clear();
        EXPECT_TRUE(createRgbFromFile(path, w, h, error).isNull()) << c.name;
        EXPECT_EQ(error, QString::fromLatin1(c.text)) << c.name;
    }
}

TEST(ImageLoad, PhotoshopFilesAreFoundByTheirName)
{
    const QString dir = gbtest::makeTempDir();
    const RgbImage src = picture(12, 7);
    gbtest::writeFile(dir + "/layers.psd", gbtest::photoshopFile(src));
    // bits starts at -3 as a sentinel, so the later check shows getImageDims never wrote it on the
    // Photoshop path.
    int w = 0, h = 0, bits = -3;
    QString error;
    const RgbImage img = createRgbFromFile(dir + "/layers.psd", w, h, error);
    ASSERT_FALSE(img.isNull()) << error.toStdString();
    EXPECT_EQ(maxDiff(img, src), 0);
    w = h = 0;
    EXPECT_TRUE(getImageDims(dir + "/layers.psd", w, h, bits, error));
    EXPECT_EQ(w * 100 + h, 1207);
    EXPECT_EQ(bits, -3); // the Photoshop path leaves bits alone

    const RgbImage thumb = createFittedRgbFromFile(dir + "/layers.psd", 6, 6, w, h, error);
    // 12 x 7 fitted into 6 x 6 scales by one half, giving 6 x 3.5, which comes out as 6 x 4 (604).
    // The call still reports the full 12 x 7 through w and h.
    EXPECT_EQ(thumb.width() * 100 + thumb.height(), 604);
    EXPECT_EQ(w * 100 + h, 1207);

    gbtest::writeFile(dir + "/layers.jpg", gbtest::photoshopFile(src));
    // The same Photoshop bytes under a .jpg name go to the JPEG reader and are refused. Only the
    // .psd name leads to the Photoshop reader.
    EXPECT_TRUE(createRgbFromFile(dir + "/layers.jpg", w, h, error).isNull());
    EXPECT_EQ(error, "Bad JPG file");
}

TEST(ImageLoad, DimsFailForUnknownAndMissingFilesAndLeaveTheSize)
{
    const QString dir = gbtest::makeTempDir();
    gbtest::writeFile(dir + "/x.txt", "hello");
    // The preset values 7 and 8 (708 when folded) show that each failing call leaves the caller's
    // size untouched.
    int w = 7, h = 8, bits = 9;
    QString error;
    EXPECT_FALSE(getImageDims(dir + "/x.txt", w, h, bits, error));
    EXPECT_EQ(error, "Unrecognized image format");
    EXPECT_FALSE(getImageDims(dir + "/none.jpg", w, h, bits, error));
    EXPECT_EQ(error, "Error on file open");
    EXPECT_EQ(w * 100 + h, 708);

    // A Targa header is recognised, but the size of a Targa file is not read.
    QByteArray tga(18, '\0');
    // A minimal hand-built Targa header followed by pixel bytes. The tests expect it to load, but
    // getImageDims still fails and leaves the size as it was.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    tga.append(QByteArray(12, '\x7f'));
    gbtest::writeFile(dir + "/x.tga", tga);
    EXPECT_FALSE(getImageDims(dir + "/x.tga", w, h, bits, error));
    EXPECT_EQ(w * 100 + h, 708);

    // Within an 8 x 8 picture the checker term is always 0, so blue is constant. Red and green
    // each take 8 values, giving the 64 colours behind the 6 bits checked below.
    saved(dir, "g.gif", picture(8, 8));
    EXPECT_TRUE(getImageDims(dir + "/g.gif", w, h, bits, error));
    EXPECT_EQ(bits, 6); // 64 colours: a 64-entry table
}

TEST(ImageLoad, FromStringDecodesInMemoryAndLeavesNoFile)
{
    const QString dir = gbtest::makeTempDir();
    for (const char *name : {"t.jpg", "t.png"}) {
        const QByteArray bytes = gbtest::readFile(saved(dir, name, picture(30, 20)));
        int w = 0, h = 0;
        QString error;
        const RgbImage img = createRgbFromString(bytes, w, h, error);
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(w, 30);
        EXPECT_EQ(h, 20);
    }
    int w = 0, h = 0;
    QString error;
    // Per this check, bytes no reader recognises are decoded as JPEG, hence "Bad JPG file".
    EXPECT_TRUE(createRgbFromString("garbage", w, h, error).isNull());
    EXPECT_EQ(error, "Bad JPG file");
    // The in-memory decode must leave no temporary file at this path under programDataDir().
    EXPECT_FALSE(QFile::exists(programDataDir() + "_kvtimag.jpg"));
}

TEST(ImageSave, TypeFromNameAndRefusedTypes)
{
    const QString dir = gbtest::makeTempDir();
    const RgbImage src = picture(16, 16);
    saved(dir, "x.gif", src);
    int w = 0, h = 0, bits = 0;
    QString error;
    EXPECT_TRUE(getImageDims(dir + "/x.gif", w, h, bits, error));
    EXPECT_EQ(gbtest::readFile(dir + "/x.gif").left(3), "GIF");

    // The .jpeg name is refused with type 0; the check below confirms no file was created.
    EXPECT_FALSE(saveRgb2File(src, dir + "/x.jpeg", 0, 80, false, 0.0, 256));
    EXPECT_FALSE(QFile::exists(dir + "/x.jpeg"));

    // Type 10 and a failing writer leave an existing file as it was.
    gbtest::writeFile(dir + "/keep.psd", "old");
    EXPECT_FALSE(saveRgb2File(src, dir + "/keep.psd", 10, 80, false, 0.0, 256));
    gbtest::writeFile(dir + "/keep.png", "old");
    EXPECT_FALSE(saveRgb2File(RgbImage(), dir + "/keep.png", 0, 80, false, 0.0, 256, &error));
    EXPECT_EQ(gbtest::readFile(dir + "/keep.psd"), "old");
    EXPECT_EQ(gbtest::readFile(dir + "/keep.png"), "old");
    // Three files are left: x.gif, keep.psd and keep.png. A fourth would be a temporary left by a
    // refused or failed save.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 3); // no temporary left behind
    // A folder that does not exist.
    EXPECT_FALSE(saveRgb2File(src, dir + "/none/x.png", 0, 80, false, 0.0, 256, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A PNG is written to its file as it is encoded: the file holds the bytes the encoder makes
// in memory, and a file that cannot be made is told as a failed write.
TEST(ImageSave, PngFileHoldsTheEncodedBytes)
{
    const QString dir = gbtest::makeTempDir();
    const RgbImage src = picture(700, 500);
    QByteArray encoded;
    // encodeRgb yields in memory the bytes a PNG save of the same picture writes, so the file can
    // be compared byte for byte.
    ASSERT_TRUE(encodeRgb(src, dir + "/p.png", 0, 0, false, 256, encoded));
    ASSERT_TRUE(saveRgb2File(src, dir + "/p.png", 0, 0, false, 0.0, 256));
    EXPECT_TRUE(gbtest::readFile(dir + "/p.png") == encoded);
    QString error;
    EXPECT_FALSE(saveRgb2File(src, dir + "/none/p.png", ImageTypePng, 0, false, 0.0, 256, &error));
    EXPECT_TRUE(error.startsWith(getErrorMsg(ImgFileWrite) + ": ")) << error.toStdString();
    // QDir::Hidden is included so that a dot-named temporary would show up here as well.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"p.png"});
}

TEST(ImageSave, ReplacedFileKeepsItsPermissions)
{
    const QString dir = gbtest::makeTempDir();
    const QString path = dir + "/p.png";
    gbtest::writeFile(path, "old");
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(path, mode);
    saved(dir, "p.png", picture(4, 4));
    // 0x7077 keeps Qt's owner, group and other bits and drops the "User" bits. Those depend on
    // which account runs the test, not on the file's stored mode.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, mode & 0x7077);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"p.png"});
}

TEST(ImageSave, ColourCountsOfGifAndTiff)
{
    const QString dir = gbtest::makeTempDir();
    // Red and green take 64 levels each, giving 4096 distinct colours, while blue follows the
    // checker. That 4096 is the bound used for the 24-bit TIFF rows.
    const RgbImage src = picture(64, 64); // far more than 256 colours
    ASSERT_GT(distinctColors(src), 256u);
    const struct {
        const char *name;
        int colors;
        int bits;            // as the header reports
        size_t maxColors;    // in the image read back
    } cases[] = {
        {"g0.gif", 0, 8, 256},   {"gm5.gif", -5, 8, 256}, {"g16.gif", 16, 4, 16},
        {"t256.tif", 256, 8, 256}, {"t0.tif", 0, 24, 64 * 64}, {"t257.tif", 257, 24, 64 * 64},
        {"t4.tif", 4, 8, 4},
    };
    // Per the rows, GIF caps colours at 256 for zero and negative counts. TIFF turns 24-bit at 0
    // or above 256, and otherwise quantises to the count. The lower bound of half the cap checks
    // the quantiser uses a fair share of its palette.
    for (const auto &c : cases) {
        const QString path = saved(dir, c.name, src, 0, c.colors);
        int w = 0, h = 0, bits = 0;
        QString error;
        ASSERT_TRUE(getImageDims(path, w, h, bits, error));
        EXPECT_EQ(bits, c.bits) << c.name;
        const RgbImage back = createRgbFromFile(path, w, h, error);
        const size_t n = distinctColors(back);
        EXPECT_LE(n, c.maxColors) << c.name;
        EXPECT_GT(n, c.maxColors / 2) << c.name;
    }
}

TEST(Thumbnail, AreaReductionAveragesExactly)
{
    // 4x2 -> 2x1: each target pixel is the mean of a 2x2 block.
    RgbImage src = RgbImage::create(4, 2);
    // Each value fills all three channels of one pixel: the first four values are row 0, the last
    // four row 1.
    const uint8_t v[8] = {0, 10, 100, 200, 20, 30, 50, 51};
    for (int i = 0; i < 8; ++i)
        memset(src.pixel(i % 4, i / 4), v[i], 3);
    RgbImage dst = reduceToSize(src, 2, 1);
    ASSERT_EQ(dst.width(), 2);
    EXPECT_EQ(dst.pixel(0, 0)[0], 15);  // (0+10+20+30)/4
    EXPECT_EQ(dst.pixel(1, 0)[1], 100); // (100+200+50+51)/4 = 100.25
    // 3 -> 2: the middle source pixel is split half and half.
    RgbImage row = RgbImage::create(3, 1);
    // Each target pixel covers 1.5 source pixels, so the middle pixel is weighted 1 in each of the
    // two sums of 3.
    memset(row.pixel(0, 0), 0, 3);
    memset(row.pixel(1, 0), 100, 3);
    memset(row.pixel(2, 0), 200, 3);
    dst = reduceToSize(row, 2, 1);
    EXPECT_EQ(dst.pixel(0, 0)[0], 33);  // (0*2 + 100*1)/3
    EXPECT_EQ(dst.pixel(1, 0)[0], 167); // (100*1 + 200*2)/3
    // A uniform image stays uniform at any size; same size copies; larger is refused.
    const RgbImage grey = RgbImage::filled(97, 61, 77, 78, 79);
    dst = reduceToSize(grey, 13, 7);
    for (size_t i = 0; i < dst.pixelCount(); ++i)
        ASSERT_EQ(dst.data()[i * 3 + 2], 79);
    // Same-size reduction must give the identical bytes, checked by memcmp over byteCount().
    EXPECT_EQ(memcmp(reduceToSize(grey, 97, 61).data(), grey.data(), grey.byteCount()), 0);
    EXPECT_TRUE(reduceToSize(grey, 98, 61).isNull());
    // A row too wide for 32-bit sums (over 16.8 million pixels) takes the 64-bit road.
    RgbImage wide = RgbImage::filled(17000000, 1, 250, 250, 250);
    // At 3 bytes a pixel this row takes about 51 MB. The null check stops the test here if it
    // could not be allocated.
    ASSERT_FALSE(wide.isNull());
    // Zeroing exactly the first 8.5 million pixels makes each of the two target pixels cover a
    // single-coloured half: 0 and 250.
    memset(wide.data(), 0, size_t(8500000) * 3); // left half black
    dst = reduceToSize(wide, 2, 1);
    EXPECT_EQ(dst.pixel(0, 0)[0], 0);
    EXPECT_EQ(dst.pixel(1, 0)[0], 250);
}

TEST(Thumbnail, FittedLoadMatchesFullLoadAndReportsTheFullSize)
{
    const QString dir = gbtest::makeTempDir();
    const RgbImage src = picture(900, 600);
    for (const char *name : {"big.png", "big.jpg"}) {
        const QString path = saved(dir, name, src, 0, 256, 95);
        int w = 0, h = 0;
        QString error;
        const RgbImage full = createRgbFromFile(path, w, h, error);
        // 900 x 600 fitted into 80 x 80 scales by 80/900, giving 80 x 53 (600 * 80 / 900 = 53.3).
        const RgbImage expected = reduceToSize(full, 80, 53);
        const RgbImage thumb = createFittedRgbFromFile(path, 80, 80, w, h, error);
        ASSERT_FALSE(thumb.isNull()) << name;
        EXPECT_EQ(w, 900);
        EXPECT_EQ(h, 600);
        EXPECT_EQ(thumb.width(), 80);
        EXPECT_EQ(thumb.height(), 53);
        // PNG takes the same road; JPEG's reduced decode differs only a little.
        EXPECT_LE(maxDiff(thumb, expected), QByteArray(name) == "big.png" ? 0 : 24) << name;

        // Decoding the file's bytes from memory must match the file-based fitted decode exactly.
        const RgbImage fromBytes =
            createFittedRgbFromString(gbtest::readFile(path), 80, 80, w, h, error);
        EXPECT_EQ(maxDiff(fromBytes, thumb), 0);
    }
    // A small image is returned as it is; failures carry the loader's text.
    const QString small = saved(dir, "small.png", picture(30, 20));
    int w = 0, h = 0;
    QString error;
    EXPECT_EQ(createFittedRgbFromFile(small, 80, 80, w, h, error).width(), 30);
    EXPECT_TRUE(createFittedRgbFromFile(dir + "/none.jpg", 80, 80, w, h, error).isNull());
    EXPECT_EQ(error, "Error on file open");
}

namespace {

// Writes each value as 4 bytes, least significant first, one after another from `at`. For example,
// 0x80000000 becomes 00 00 00 80. The file is taken by value, so the caller's copy is unchanged.
QByteArray patchedLe(QByteArray file, int at, std::initializer_list<uint32_t> values)
{
    for (uint32_t v : values) {
        for (int i = 0; i < 4; ++i)
            file[at++] = char((v >> (8 * i)) & 255);
    }
    return file;
}

// The 16-bit counterpart of patchedLe: low byte then high byte for each value.
QByteArray patchedLe16(QByteArray file, int at, std::initializer_list<int> values)
{
    for (int v : values) {
        file[at++] = char(v & 255);
        file[at++] = char((v >> 8) & 255);
    }
    return file;
}

} // namespace

// The size read from the header is the size the loader gives, and a header the loader refuses
// has no size.
TEST(ImageLoad, DimsAgreeWithTheLoader)
{
    const QString dir = gbtest::makeTempDir();
    const QByteArray gif = gbtest::readFile(saved(dir, "g.gif", picture(8, 6), 0, 2));
    // The frame's descriptor follows the screen and its colour table.
    const int frame = 13 + 3 * (1 << ((uchar(gif[10]) & 7) + 1));
    ASSERT_EQ(gif[frame], ',');
    const QByteArray bmp = gbtest::readFile(saved(dir, "b.bmp", picture(8, 6)));
    const QByteArray png = gbtest::readFile(saved(dir, "p.png", picture(8, 6)));
    QByteArray hugePng = png;
    // hugePng patches the two IHDR fields in place; the other cases are built through the patch
    // helpers.
    for (int at : {16, 20}) // IHDR width and height, big-endian 2^31
        hugePng.replace(at, 4, QByteArray("\x80\x00\x00\x00", 4));
    const struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"screen.gif", patchedLe16(gif, 6, {0})},               // the frame stands alone
        {"nothing.gif", patchedLe16(patchedLe16(gif, 6, {0}), frame + 5, {0})}, // width 0 everywhere
        {"tall.gif", patchedLe16(gif, frame + 7, {0})},
        {"huge.bmp", patchedLe(bmp, 18, {0x80000000u, 0x80000000u})},
        {"huge.png", hugePng},
    };
    for (const Case &c : cases) {
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(gbtest::writeFile(path, c.bytes));
        // Every size starts at -1, so a match below cannot come from both calls leaving the size
        // untouched.
        int lw = -1, lh = -1, w = -1, h = -1, bits = 0;
        QString loadError, dimsError;
        const bool loaded = !createRgbFromFile(path, lw, lh, loadError).isNull();
        // Whatever the patched header, measuring must succeed exactly when loading does. When both
        // fail, the measure must give a reason.
        EXPECT_EQ(getImageDims(path, w, h, bits, dimsError), loaded) << c.name << " " << w << "x" << h;
        if (loaded) {
            EXPECT_EQ(w, lw) << c.name;
            EXPECT_EQ(h, lh) << c.name;
        } else {
            EXPECT_FALSE(dimsError.isEmpty()) << c.name;
        }
    }
}

// A camera's quarter-turned photo is measured and loaded upright, thumbnails included.
TEST(ImageLoad, TurnedPhotoIsUprightEverywhere)
{
    const QString dir = gbtest::makeTempDir();
    const QByteArray plain = gbtest::readFile(saved(dir, "plain.jpg", picture(400, 200), 0, 256, 95));
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(0);
    // The segment's length counts its own two length bytes, giving 34, with a high byte of zero
    // since it is under 256.
    app1 += char(exif.size() + 2);
    const QString path = dir + "/turned.jpg";
    // The APP1 segment goes right after the first two bytes of the plain JPEG, before all its
    // other segments.
    ASSERT_TRUE(gbtest::writeFile(path, plain.left(2) + app1 + exif + plain.mid(2)));

    int w = 0, h = 0, bits = 0;
    QString error;
    ASSERT_TRUE(getImageDims(path, w, h, bits, error));
    // The stored 400 x 200 must be reported as 200 x 400 when measured.
    EXPECT_EQ(w * 10000 + h, 200 * 10000 + 400);
    const RgbImage full = createRgbFromFile(path, w, h, error);
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.width() * 10000 + full.height(), 200 * 10000 + 400);
    // The stored top-left (dark red, green 0) turns to the top-right.
    EXPECT_LT(full.pixel(199, 0)[0], 40);
    EXPECT_LT(full.pixel(199, 0)[1], 40);
    const RgbImage thumb = createFittedRgbFromFile(path, 40, 40, w, h, error);
    ASSERT_FALSE(thumb.isNull());
    // The upright 200 x 400 fitted into 40 x 40 gives 20 x 40. The full upright size is still
    // reported through w and h.
    EXPECT_EQ(thumb.width() * 100 + thumb.height(), 20 * 100 + 40);
    EXPECT_EQ(w * 10000 + h, 200 * 10000 + 400);
}
