// A decode that the work it is part of calls off stops on its way and fails; the same file
// decodes whole on any thread whose work goes on.

#include "platform/imagelib/codecs/gifcodec.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/memory/workcancel.h"

#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/codecs/libjpegencode.h"
#include "platform/imagelib/codecs/libpngwrite.h"
#include "platform/imagelib/codecs/libtiffencode.h"
#include "support/calloff.h"

#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

using namespace gb;

namespace {

// Decodes file on a thread of its own, for work that is called off once the decode is under
// way: the decoders' budget is held full, so the decode waits for its room with the header
// read; the work is called off there and the room given. What the decode gave back.
RgbImage decodeCalledOffUnderWay(const QByteArray &file, int &error)
{
    const size_t budget = MemoryAdmission::instance().budget();
    MemoryAdmission::instance().setBudget(1);
    MemoryAdmission::Grant held = MemoryAdmission::instance().admit(1);
    std::atomic<bool> cancelled{false};
    RgbImage img;
    std::thread decoder([&] {
        const WorkCancelScope scope(&cancelled);
        img = readJpeg(byteSpan(file), error);
    });
    while (MemoryAdmission::instance().waiting() == 0)
        std::this_thread::yield();
    cancelled = true;
    MemoryAdmission::instance().setBudget(budget);
    held.reset();
    decoder.join();
    return img;
}

RgbImage decodeOnThreadWhoseWorkGoesOn(const QByteArray &file)
{
    std::atomic<bool> goesOn{false};
    RgbImage img;
    std::thread decoder([&] {
        const WorkCancelScope scope(&goesOn);
        int error = ImgOk;
        img = readJpeg(byteSpan(file), error);
    });
    decoder.join();
    return img;
}

// What a read on a thread of its own gave, and how often it asked whether its work was
// called off (workCancelled()): in all, and after the ask at which it was.
struct ProbedRead {
    RgbImage img;
    int error = ImgOk;
    int asked = 0;
    int askedAfterTheCall = 0;
    bool calledOff = false;
};

using Reader = RgbImage (*)(ByteSpan, int &);

// Reads file on a thread of its own, whose work this thread calls off while the read waits
// at its ask numbered callOffAt (counted from 1; 0 or past the last ask: never).
ProbedRead readCalledOffAt(Reader read, const QByteArray &file, int callOffAt)
{
    ProbedRead r;
    const gbtest::CallOff n = gbtest::runCalledOffOnAThreadAt([&] { r.img = read(byteSpan(file), r.error); }, callOffAt);
    r.asked = n.asked;
    r.askedAfterTheCall = n.askedAfter;
    r.calledOff = n.calledOff;
    return r;
}

// A PNG written by libpng's own writer, of any colour type, bit depth and interlace, its
// samples noise (a palette of every index the depth holds), with a gAMA chunk when gamma is
// given and a tRNS chunk when asked: every palette entry, or one grey or colour, see-through.
QByteArray libpngEncode(int width, int height, int colorType, int bitDepth, bool interlaced, double gamma,
                        bool transparency)
{
    QByteArray out;
    std::vector<png_color> palette(size_t(1) << std::min(bitDepth, 8));
    std::vector<png_byte> alphas(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {png_byte(i * 37), png_byte(255 - i), png_byte(i * 101 + 7)};
        alphas[i] = png_byte(i * 53);
    }
    // A key the noise below often meets: a third of its bytes are 3.
    const auto key = png_uint_16(bitDepth == 16 ? 0x0303 : 3 & ((1 << bitDepth) - 1));
    png_color_16 keyColour = {0, key, key, key, key};
    std::vector<uint8_t> row;
    const bool written = gbtest::libpngWrite(out, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (gamma > 0)
            png_set_gAMA(png, info, gamma);
        if (transparency && colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        else if (transparency)
            png_set_tRNS(png, info, nullptr, 0, &keyColour);
        png_write_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        const std::minstd_rand noise(uint32_t(colorType * 100 + bitDepth));
        // Each pass of an interlaced file is given the whole rows again.
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass) {
            std::minstd_rand rows = noise;
            for (int y = 0; y < height; ++y) {
                for (uint8_t &b : row)
                    b = uint8_t(rows() % 3 == 0 ? 3 : rows());
                png_write_row(png, row.data());
            }
        }
        png_write_end(png, info);
    });
    EXPECT_TRUE(written) << "libpng could not write the fixture";
    return written ? out : QByteArray();
}

// What libpng's simplified reader gives for the file: 8-bit RGB composed onto white.
RgbImage libpngSimplifiedRead(const QByteArray &file)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.constData(), size_t(file.size())))
        return {};
    image.format = PNG_FORMAT_RGB;
    RgbImage img = RgbImage::create(image.width, image.height);
    png_color white = {255, 255, 255};
    if (img.isNull() || !png_image_finish_read(&image, &white, img.data(), png_int_32(img.stride()), nullptr)) {
        png_image_free(&image);
        return {};
    }
    return img;
}

} // namespace

// Every reader asks, while it reads, whether its work was called off: once a row, a row of
// an interlaced pass, a strip or a tile at least (a JPEG once every 16 rows, which it
// decodes together; a TIFF asks about each row again as it turns libtiff's raster into
// ours). Called off from another thread at the middle one of those asks, halfway through
// the rows, strips or tiles, it asks no more, so it stops within the one under way, and
// fails with its bad-file error and no picture. Not called off, it reads the whole picture,
// the same as a read on a thread whose work no one can call off; a PNG gives what libpng's
// simplified reader gives for the same samples stored without interlace (that reader
// garbles an interlaced 16-bit file).
TEST(WorkCancel, AReadCalledOffUnderWayStopsWithinARowStripOrTile)
{
    const int w = 96, h = 160;
    const RgbImage picture = gbtest::patternImage(w, h);
    QByteArray png, jpeg, gif;
    int error = ImgOk;
    ASSERT_TRUE(writePng(picture, png, error));
    ASSERT_TRUE(writeJpeg(picture, jpeg, error, 90, false));
    ASSERT_TRUE(writeGif(picture, gif, error, 256));
    // LZW, in strips of that many rows unless tiled.
    auto lzwIn = [](int rowsPerStrip) {
        return [rowsPerStrip](TIFF *tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            if (rowsPerStrip > 0)
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
        };
    };
    // A PNG of the kind asked, and the same samples without interlace, which libpng reads.
    auto pngPair = [&](int colorType, int bitDepth, bool interlaced, double gamma, bool transparency) {
        return std::pair(libpngEncode(w, h, colorType, bitDepth, interlaced, gamma, transparency),
                         libpngEncode(w, h, colorType, bitDepth, false, gamma, transparency));
    };
    const auto rgba16 = pngPair(PNG_COLOR_TYPE_RGBA, 16, true, 0.6, false);
    const auto palette2 = pngPair(PNG_COLOR_TYPE_PALETTE, 2, true, 0, true);
    const auto grey16 = pngPair(PNG_COLOR_TYPE_GRAY, 16, false, 0, true);
    const auto grey4 = pngPair(PNG_COLOR_TYPE_GRAY, 4, false, 0.45, true);
    const auto greyAlpha = pngPair(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, false);
    const auto rgb8 = pngPair(PNG_COLOR_TYPE_RGB, 8, true, 1 / 2.2, true);
    const struct {
        const char *what;
        QByteArray file;
        Reader read;
        int leastAsks;
        int badFile;
        QByteArray libpngReads; // for a PNG, the file whose simplified read is the picture
    } cases[] = {
        {"PNG, 8-bit RGB", png, readPng, h, ImgBadPng, png},
        {"PNG, interlaced 16-bit RGBA with gAMA", rgba16.first, readPng, 7 * h, ImgBadPng, rgba16.second},
        {"PNG, interlaced 2-bit palette with tRNS", palette2.first, readPng, 7 * h, ImgBadPng, palette2.second},
        {"PNG, 16-bit grey with tRNS", grey16.first, readPng, h, ImgBadPng, grey16.second},
        {"PNG, 4-bit grey with tRNS and gAMA", grey4.first, readPng, h, ImgBadPng, grey4.second},
        {"PNG, 8-bit grey and alpha", greyAlpha.first, readPng, h, ImgBadPng, greyAlpha.second},
        {"PNG, interlaced 8-bit RGB with tRNS and gAMA", rgb8.first, readPng, 7 * h, ImgBadPng, rgb8.second},
        {"TIFF, strips of 4 rows", gbtest::libtiffEncode(picture, lzwIn(4)), readTiff, h / 4, ImgBadTiff, {}},
        {"TIFF, tiles of 16 x 16", gbtest::libtiffEncode(picture, lzwIn(0), 16), readTiff, (w / 16) * (h / 16), ImgBadTiff, {}},
        {"JPEG, baseline", jpeg, [](ByteSpan f, int &e) { return readJpeg(f, e); }, h / 16, ImgBadJpg, {}},
        {"GIF", gif, readGif, h, ImgBadGif, {}},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.file.isEmpty()) << c.what;
        const ProbedRead whole = readCalledOffAt(c.read, c.file, 0);
        ASSERT_EQ(whole.error, ImgOk) << c.what;
        EXPECT_FALSE(whole.calledOff) << c.what;
        EXPECT_GE(whole.asked, c.leastAsks) << c.what;
        const RgbImage here = c.read(byteSpan(c.file), error);
        EXPECT_TRUE(gbtest::sameImage(whole.img, here)) << c.what;
        if (!c.libpngReads.isEmpty()) {
            EXPECT_TRUE(gbtest::sameImage(whole.img, libpngSimplifiedRead(c.libpngReads))) << c.what;
        }

        const ProbedRead cut = readCalledOffAt(c.read, c.file, c.leastAsks / 2);
        EXPECT_TRUE(cut.calledOff) << c.what;
        EXPECT_EQ(cut.askedAfterTheCall, 0) << c.what << ": read on after it was called off";
        EXPECT_TRUE(cut.img.isNull()) << c.what;
        EXPECT_EQ(cut.error, c.badFile) << c.what;
    }
}

TEST(WorkCancel, AJpegDecodeCalledOffUnderWayFailsAndOnlyThere)
{
    const RgbImage picture = gbtest::patternImage(640, 480);
    QByteArray baseline, progressive;
    int error = ImgOk;
    ASSERT_TRUE(writeJpeg(picture, baseline, error, 90, false));
    ASSERT_TRUE(writeJpeg(picture, progressive, error, 90, true));
    // Unsubsampled, so that the split takes it at full size.
    const QByteArray progressive444 = gbtest::libjpegEncode(
        picture.width(), picture.height(), 3, JCS_RGB, [&](int y) { return picture.row(y); },
        [](jpeg_compress_struct &cinfo) {
            cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
            jpeg_simple_progression(&cinfo);
        });
    const size_t threshold = jpegSplitThreshold();
    const struct {
        const char *what;
        const QByteArray &file;
        bool split;
    } cases[] = {
        {"baseline, between rows", baseline, false},
        {"progressive, between the rows of a scan", progressive, false},
        {"progressive, a component on each worker", progressive444, true},
    };
    for (const auto &c : cases) {
        setJpegSplitThreshold(c.split ? 0 : std::numeric_limits<size_t>::max());
        const size_t splitsBefore = jpegSplitDecodeCount();
        error = ImgOk;
        EXPECT_TRUE(decodeCalledOffUnderWay(c.file, error).isNull()) << c.what;
        EXPECT_NE(error, ImgOk) << c.what;
        EXPECT_EQ(jpegSplitDecodeCount(), splitsBefore) << c.what << ": the split stopped too";
        // The work of this thread, and of another one that goes on, was never called off.
        const RgbImage here = readJpeg(byteSpan(c.file), error);
        EXPECT_EQ(error, ImgOk) << c.what;
        EXPECT_EQ(jpegSplitDecodeCount() - splitsBefore, c.split ? 1u : 0u) << c.what << ": the way it was cut on";
        EXPECT_TRUE(gbtest::sameImage(decodeOnThreadWhoseWorkGoesOn(c.file), here)) << c.what;
    }
    setJpegSplitThreshold(threshold);
}

TEST(WorkCancel, AGifDecodeCalledOffFailsAndDecodesWholeOnceTheWorkGoesOn)
{
    QByteArray gif;
    int error = ImgOk;
    ASSERT_TRUE(writeGif(gbtest::patternImage(64, 48), gif, error, 256));
    std::atomic<bool> cancelled{true};
    {
        const WorkCancelScope scope(&cancelled);
        EXPECT_TRUE(readGif(byteSpan(gif), error).isNull());
        EXPECT_NE(error, ImgOk);
        // Work inside it that brings no flag of its own is called off with it.
        const WorkCancelScope inner(nullptr);
        EXPECT_TRUE(workCancelled());
    }
    EXPECT_FALSE(workCancelled());
    EXPECT_FALSE(readGif(byteSpan(gif), error).isNull());
    EXPECT_EQ(error, ImgOk);
}

// An encode called off stops between rows: whenever the call comes, the encoder gives
// either the whole file or nothing, and lets go of the buffer it was filling. The call
// comes before the encode starts, then after this thread has encoded a growing part of the
// picture itself, so that it lands at different rows (where is not checked: either outcome
// is right, and the sanitizers see the buffer let go).
TEST(WorkCancel, AJpegEncodeCalledOffGivesTheWholeFileOrNothing)
{
    const RgbImage picture = gbtest::patternImage(1600, 1200);
    QByteArray whole;
    int error = ImgOk;
    ASSERT_TRUE(writeJpeg(picture, whole, error, 90, false));
    for (int round = 0; round < 4; ++round) {
        std::atomic<bool> cancelled{round == 0}, started{false};
        QByteArray out;
        bool written = false;
        std::thread encoder([&] {
            const WorkCancelScope scope(&cancelled);
            started = true;
            written = writeJpeg(picture, out, error, 90, false);
        });
        while (!started)
            std::this_thread::yield();
        if (round > 0) {
            QByteArray part;
            int ignored = ImgOk;
            RgbImage rows = RgbImage::create(picture.width(), picture.height() * round / 4);
            writeJpeg(rows, part, ignored, 90, false);
        }
        cancelled = true;
        encoder.join();
        if (written) {
            EXPECT_EQ(out, whole) << round;
        } else {
            EXPECT_TRUE(out.isEmpty()) << round;
            EXPECT_EQ(error, ImgFileWrite) << round;
        }
        EXPECT_TRUE(round > 0 || !written) << "called off before it began";
    }
}
