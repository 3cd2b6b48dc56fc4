// What a picture does not use of its file is passed unread (its holes: fileholes_test.cpp),
// and here: passing it changes no pixel of a file whose unused parts are real, what the
// picture does use is still read, and the libraries' walks of what they read hear the
// call-off.

#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/jpegstreams.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/files/sourcefile.h"

#include "libpngwrite.h"
#include "libtifffixtures.h"
#include "oldjpegtiff.h"
#include "support/calloff.h"
#include "support/photolike.h"
#include "support/pngchunks.h"
#include "support/taggedtiff.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <QFile>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace gb;

namespace {

constexpr int kW = 64, kH = 48;

bool samePicture(const RgbImage &a, const RgbImage &b)
{
    return !a.isNull() && a.width() == b.width() && a.height() == b.height()
        && memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

// png with chunks put before its first image data chunk, where writers put their metadata.
QByteArray withChunksBeforeImageData(const QByteArray &png, const QByteArray &chunks)
{
    for (qsizetype at = 8; at + 8 <= png.size();) {
        if (png.mid(at + 4, 4) == "IDAT")
            return png.left(at) + chunks + png.mid(at);
        const uint32_t length = uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16
            | uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        at += 12 + qsizetype(length);
    }
    return {};
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    return gbtest::pngChunk(type, data, uint32_t(data.size()));
}

QByteArray deflated(const QByteArray &text)
{
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.constData()),
             uLong(text.size()));
    out.resize(qsizetype(size));
    return out;
}

// A palette picture with a transparent and a half transparent entry, or an RGBA one; with a
// gamma of 1.0 (linear samples) unless plain, so that both its gamma and its transparency
// change what the reader makes of it.
QByteArray pngWithGammaAndAlpha(bool palette, bool plain)
{
    const RgbImage photo = gbtest::photoLike(kW, kH);
    QByteArray out;
    gbtest::libpngWrite(out, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, kW, kH, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_color colours[16];
        png_byte alpha[2] = {0, 128};
        for (int i = 0; i < 16; ++i)
            colours[i] = {png_byte(i * 16), png_byte(255 - i * 12), png_byte(i * 7)};
        if (palette) {
            png_set_PLTE(png, info, colours, 16);
            if (!plain)
                png_set_tRNS(png, info, alpha, 2, nullptr);
        }
        if (!plain)
            png_set_gAMA_fixed(png, info, PNG_FP_1);
        png_write_info(png, info);
        std::vector<png_byte> row(kW * 4);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const uint8_t *p = photo.pixel(x, y);
                if (palette) {
                    row[size_t(x)] = png_byte((p[0] + x) % 16);
                } else {
                    memcpy(row.data() + x * 4, p, 3);
                    row[size_t(x) * 4 + 3] = plain ? 255 : png_byte(x * 4);
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
    });
    return out;
}

// The bytes this thread has read from files so far (by read() and pread()).
uint64_t bytesReadHere()
{
    unsigned long long read = 0;
    if (FILE *io = std::fopen("/proc/thread-self/io", "r")) {
        if (std::fscanf(io, "rchar: %llu", &read) != 1)
            read = 0;
        std::fclose(io);
    }
    return read;
}

// Both TIFFs read, to the same picture.
void expectSameTiffPicture(const QByteArray &plain, const QByteArray &tagged)
{
    int plainError = -1, taggedError = -1;
    const RgbImage fromPlain = readTiff(byteSpan(plain), plainError);
    const RgbImage fromTagged = readTiff(byteSpan(tagged), taggedError);
    EXPECT_EQ(plainError, ImgOk);
    EXPECT_EQ(taggedError, ImgOk);
    EXPECT_TRUE(samePicture(fromTagged, fromPlain));
}

} // namespace

// A PNG that carries, real and whole, every kind of chunk its pixels do not depend on: text
// in all three kinds, one of 9 MB (past libpng's limit on a chunk it keeps), a suggested
// palette, times, physical size, a black background, a histogram, significant bits, EXIF,
// a public and a private chunk libpng does not know. Its pixels are those of the same PNG
// without them, byte for byte; and its gamma and transparency, which it does use, are read:
// without them the pixels differ.
TEST(UnusedParts, APngGivesTheSamePixelsWithItsMetadataPassedAndItsGammaAndAlphaRead)
{
    for (const bool palette : {true, false}) {
        SCOPED_TRACE(palette ? "palette" : "RGBA");
        const QByteArray png = pngWithGammaAndAlpha(palette, false);
        const QByteArray note = QByteArray("Comment\0", 8) + QByteArray(1 << 20, 'a');
        QByteArray metadata = chunk("tEXt", note) + chunk("tEXt", QByteArray("Big\0", 4) + QByteArray(9 << 20, 'b'))
            + chunk("zTXt", QByteArray("Title\0\0", 7) + deflated(QByteArray(100000, 't')))
            + chunk("iTXt", QByteArray("Title\0\0\0en\0Titel\0", 17) + QByteArray(5000, 'i'))
            + chunk("sPLT", QByteArray("pal\0\x08", 5) + QByteArray("\x10\x20\x30\xFF\0\x01", 6).repeated(3))
            + chunk("tIME", QByteArray("\x07\xE8\x05\x11\x0C\x1E\x00", 7))
            + chunk("pHYs", QByteArray("\0\0\x0B\x13\0\0\x0B\x13\x01", 9))
            + chunk("bKGD", palette ? QByteArray(1, '\0') : QByteArray(6, '\0'))
            + chunk("sBIT", QByteArray(palette ? 3 : 4, '\x05')) + chunk("eXIf", QByteArray("MM\0*\0\0\0\x08\0\0", 10))
            + chunk("sTER", QByteArray(1, '\0')) + chunk("prVt", QByteArray(4096, 'p'));
        if (palette)
            metadata += chunk("hIST", QByteArray(32, '\x01'));
        const QByteArray full = withChunksBeforeImageData(png, metadata);
        ASSERT_FALSE(full.isEmpty());

        int error = -1, plainError = -1, bareError = -1;
        const RgbImage withMetadata = readPng(byteSpan(full), error);
        const RgbImage plain = readPng(byteSpan(png), plainError);
        const RgbImage bare = readPng(byteSpan(pngWithGammaAndAlpha(palette, true)), bareError);
        EXPECT_EQ(error, ImgOk);
        EXPECT_EQ(plainError, ImgOk);
        EXPECT_TRUE(samePicture(withMetadata, plain));
        EXPECT_EQ(bareError, ImgOk);
        EXPECT_FALSE(samePicture(plain, bare)) << "the gamma and the transparency were not read";
    }
}

// A chunk the picture does use, of a kind libpng reads (a gAMA chunk), but of 16 MB, which
// libpng finds invalid only once it has walked it 1 KB at a time: the walk asks for the
// call-off every megabyte, and stops at the first ask that finds it called off.
TEST(UnusedParts, AChunkLibpngWalksHearsTheCallOff)
{
    QByteArray png;
    int error = 0;
    ASSERT_TRUE(writePng(gbtest::photoLike(kW, kH), png, error));
    const QByteArray file = withChunksBeforeImageData(png, chunk("gAMA", QByteArray(16 << 20, '\0')));

    const gbtest::CallOff whole = gbtest::runCalledOffAt(0, [&] { EXPECT_FALSE(readPng(byteSpan(file), error).isNull()); });
    EXPECT_EQ(error, ImgOk);
    EXPECT_GE(whole.asked, kH + 15) << "the walk of the chunk asked nothing";

    const gbtest::CallOff cut = gbtest::runCalledOffAt(1, [&] { EXPECT_TRUE(readPng(byteSpan(file), error).isNull()); });
    EXPECT_TRUE(cut.calledOff);
    EXPECT_EQ(cut.askedAfter, 0);
    EXPECT_EQ(error, ImgBadPng);
}

// TIFFs of every codec that adds tags of its own (a predictor, JPEG tables, a fax's options,
// LERC's parameters, old-style JPEG's), with 20 private tags of real data added: libtiff
// passes the private tags, and still reads the codecs' own, so that the picture is the same,
// byte for byte, as without them.
TEST(UnusedParts, PrivateTagsLeaveEveryCodecsPictureAsItWas)
{
    using gbtest::TiffKind;
    using gbtest::TiffLayout;
    const auto predictor = [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL); };
    struct Case
    {
        TiffKind kind;
        TiffLayout layout;
        std::function<void(TIFF *)> setup;
    };
    std::vector<Case> cases = {
        {{"LZW, predictor", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8}, {"strips", 16, 0}, predictor},
        {{"Deflate, predictor", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8}, {"tiles", 0, 32}, predictor},
        {{"JPEG, YCbCr", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8}, {"strips", 16, 0}, {}},
        {{"G4 fax", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1}, {"one strip", 0, 0}, {}},
        {{"G3 fax, 2D", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1},
         {"one strip", 0, 0},
         [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING); }},
    };
    if (TIFFIsCODECConfigured(COMPRESSION_LERC))
        cases.push_back({{"LERC", COMPRESSION_LERC, PHOTOMETRIC_RGB, 3, 8}, {"one strip", 0, 0}, {}});
    std::vector<std::pair<std::string, QByteArray>> files;
    for (const Case &c : cases)
        files.emplace_back(c.kind.name,
                           gbtest::writeWithLibtiff(kW, kH, c.kind, c.layout, gbtest::tiffPatternSample, c.setup));
    QByteArray jpeg;
    int error = 0;
    ASSERT_TRUE(writeJpeg(gbtest::photoLike(kW, kH), jpeg, error, 90, false));
    files.emplace_back("old-style JPEG", gbtest::oldStyleJpegTiff(jpeg, kW, kH));

    for (const auto &[name, file] : files) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(file.isEmpty());
        expectSameTiffPicture(file, gbtest::tiffWithTags(file, 60000, 20, 65536, QByteArray(4096, 'd')).bytes());
    }
}

// TIFFs of every codec and of every way the reader reads one (a row at a time from one strip,
// large tiles seen as strips, planes apart, bits in the other order, YCbCr blocks, units
// decoded whole, on a handle of their own too), with tags libtiff knows but the picture has
// no use for, of values past the bound read: they are read through a directory without them,
// and the picture is the same, byte for byte, as without them.
TEST(UnusedParts, KnownTagsOfNoUseLeaveEveryCodecsPictureAsItWas)
{
    using gbtest::TiffKind;
    using gbtest::TiffLayout;
    constexpr int w = 600, h = 700;
    const auto predictor = [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL); };
    const TiffKind rgb{"RGB", COMPRESSION_NONE, PHOTOMETRIC_RGB, 3, 8};
    struct Case
    {
        TiffKind kind;
        TiffLayout layout;
        std::function<void(TIFF *)> setup;
    };
    std::vector<Case> cases = {
        {rgb, {"one strip", 0, 0}, {}},
        {rgb, {"one strip, planes apart", 0, 0, true}, {}},
        {rgb, {"one strip, bits turned", 0, 0},
         [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB); }},
        {rgb, {"strips", 16, 0}, {}},
        {{"LZW, predictor", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8}, {"one strip", 0, 0}, predictor},
        {{"Deflate, predictor", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8}, {"large tiles", 0, 512}, predictor},
        {{"Deflate", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 3, 8}, {"tiles", 0, 64}, {}},
        {{"JPEG, YCbCr", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8}, {"one strip", 0, 0}, {}},
        {{"JPEG, YCbCr", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8}, {"strips", 16, 0}, {}},
        {{"G4 fax", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1}, {"one strip", 0, 0}, {}},
    };
    if (TIFFIsCODECConfigured(COMPRESSION_LERC))
        cases.push_back({{"LERC", COMPRESSION_LERC, PHOTOMETRIC_RGB, 3, 8}, {"one strip", 0, 0}, {}});
    if (TIFFIsCODECConfigured(COMPRESSION_JBIG))
        cases.push_back({{"JBIG", COMPRESSION_JBIG, PHOTOMETRIC_MINISWHITE, 1, 1}, {"one strip", 0, 0}, {}});
    std::vector<std::pair<std::string, QByteArray>> files;
    for (const Case &c : cases)
        files.emplace_back(std::string(c.kind.name) + ", " + c.layout.name,
                           gbtest::writeWithLibtiff(w, h, c.kind, c.layout, gbtest::tiffPatternSample, c.setup));
    QByteArray jpeg;
    int error = 0;
    ASSERT_TRUE(writeJpeg(gbtest::photoLike(w, h), jpeg, error, 90, false));
    files.emplace_back("old-style JPEG", gbtest::oldStyleJpegTiff(jpeg, w, h));

    const std::vector<std::pair<uint16_t, uint16_t>> kinds = {
        {TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII}, {TIFFTAG_XMLPACKET, TIFF_BYTE}, {TIFFTAG_PHOTOSHOP, TIFF_BYTE},
        {TIFFTAG_ICCPROFILE, TIFF_UNDEFINED}};
    for (const auto &[name, file] : files) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(file.isEmpty());
        expectSameTiffPicture(file, gbtest::tiffWithTags(file, kinds, 300000, QByteArray(4096, 'd')).bytes());
    }
}

// A progressive photo with 20,000 comments before its frame, as the split of a photo into
// its components walks them: the walk asks for the call-off every few hundred, and gives the
// split up at the first ask that finds it called off.
TEST(UnusedParts, TheSplitOfAProgressiveJpegHearsTheCallOffAmongItsSegments)
{
    QByteArray jpeg;
    int error = 0;
    ASSERT_TRUE(writeJpeg(gbtest::photoLike(kW, kH), jpeg, error, 90, true));
    const QByteArray file = jpeg.left(2) + QByteArray("\xFF\xFE\x00\x03x", 5).repeated(20000) + jpeg.mid(2);

    JpegComponentStreams streams;
    bool split = false;
    const gbtest::CallOff whole = gbtest::runCalledOffAt(0, [&] { split = streams.split(byteSpan(file)); });
    EXPECT_TRUE(split) << "not a photo the split takes";
    EXPECT_GE(whole.asked, 20000 / 256);

    const gbtest::CallOff cut = gbtest::runCalledOffAt(1, [&] { split = streams.split(byteSpan(file)); });
    EXPECT_TRUE(cut.calledOff);
    EXPECT_EQ(cut.askedAfter, 0);
    EXPECT_FALSE(split);
}

// A JPEG with 1000 comments of 32 KB of zeros before its frame, which no hole tells of (the
// zeros real, or its holes past the 4096 a file's are known to): its cost is read from the
// file through the header, whose source reads a page after each segment libjpeg passes, where
// the marker and length of the next lie, rather than a block of 16 KB of the one passed.
TEST(UnusedParts, TheCostReadOfAJpegReadsAPageAfterEachSegmentItPasses)
{
    QByteArray jpeg;
    int error = 0;
    ASSERT_TRUE(writeJpeg(gbtest::photoLike(kW, kH), jpeg, error, 90, false));
    const QByteArray comment = QByteArray("\xFF\xFE\x80\x00", 4) + QByteArray(32766, '\0');
    const QString path = gbtest::makeTempDir() + "/comments.jpg";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(jpeg.left(2) + comment.repeated(1000) + jpeg.mid(2));
    out.close();

    const uint64_t before = bytesReadHere();
    ItemCost::Source source;
    EXPECT_TRUE(describeJpegSource(SourceFile(QFile::encodeName(path).constData()), [](int, int, int &, int &) {},
                                   source));
    EXPECT_EQ(source.fullWidth, kW);
    EXPECT_LT(bytesReadHere() - before, uint64_t(1000) * 4096 + uint64_t(jpeg.size()) + 65536);
}
