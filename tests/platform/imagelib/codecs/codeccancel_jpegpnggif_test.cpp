// The JPEG, PNG and GIF readers and encoders, and the colour reduction a GIF is made with:
// each hears a call-off all along its work and stops there with nothing left behind, and
// each tells memory it cannot have as ImgOutOfMemory, never as a damaged file or a failed
// write.

#include "platform/imagelib/codecs/gifcodec.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/palette/quantize.h"
#include "platform/imagelib/memory/workcancel.h"

#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/codecs/libjpegencode.h"
#include "platform/imagelib/codecs/libpngwrite.h"
#include "support/calloff.h"

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>

#include <atomic>
#include <csetjmp>
#include <functional>
#include <limits>

using namespace gb;

namespace {

// What one step gave: a picture for a reader, the file's bytes for an encoder.
struct Outcome {
    bool ok = false;
    int error = ImgOk;
    RgbImage img;
    QByteArray bytes;

    bool empty() const { return img.isNull() && bytes.isEmpty(); }
    bool same(const Outcome &o) const
    {
        return ok && o.ok && bytes == o.bytes && (img.isNull() ? o.img.isNull() : gbtest::sameImage(img, o.img));
    }
};

using Step = std::function<Outcome()>;

Step reader(const QByteArray &file, RgbImage (*read)(ByteSpan, int &))
{
    return [&file, read] {
        Outcome o;
        o.img = read(byteSpan(file), o.error);
        o.ok = !o.img.isNull();
        return o;
    };
}

Step encoder(std::function<bool(QByteArray &, int &)> write)
{
    return [write] {
        Outcome o;
        o.bytes = "left from before";
        o.ok = write(o.bytes, o.error);
        return o;
    };
}

// How a step ran on a thread of its own whose work this thread called off while the step
// waited at its ask numbered callOffAt (gbtest::runCalledOffOnAThreadAt()).
struct Probed : gbtest::CallOff {
    Outcome outcome;
};

Probed runCalledOffAt(const Step &step, int callOffAt)
{
    Probed r;
    static_cast<gbtest::CallOff &>(r) = gbtest::runCalledOffOnAThreadAt([&] { r.outcome = step(); }, callOffAt);
    return r;
}

// The picture as an interlaced 8-bit RGB PNG, written by libpng itself.
QByteArray interlacedPng(const RgbImage &picture)
{
    const QByteArray out = gbtest::libpngInterlaced(picture);
    EXPECT_FALSE(out.isEmpty()) << "libpng could not write the fixture";
    return out;
}

// The picture, reduced to 256 colours, as an interlaced GIF written by giflib itself: its one
// frame at (left, top) on a screen of screenW x screenH (0: the picture's size).
QByteArray interlacedGif(const RgbImage &picture, int screenW = 0, int screenH = 0, int left = 0, int top = 0)
{
    const IndexedImage indexed = quantize(picture, 256);
    ColorMapObject *map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = size_t(i) < indexed.palette.size() ? indexed.palette[size_t(i)] : 0;
        map->Colors[i] = GifColorType{GifByteType(c & 255), GifByteType((c >> 8) & 255), GifByteType((c >> 16) & 255)};
    }
    QByteArray out;
    int err = 0;
    GifFileType *gif = EGifOpen(&out, [](GifFileType *g, const GifByteType *buf, int len) {
        static_cast<QByteArray *>(g->UserData)->append(reinterpret_cast<const char *>(buf), len);
        return len;
    }, &err);
    bool ok = gif
        && EGifPutScreenDesc(gif, screenW ? screenW : indexed.width, screenH ? screenH : indexed.height, 8, 0, map)
            != GIF_ERROR
        && EGifPutImageDesc(gif, left, top, indexed.width, indexed.height, true, nullptr) != GIF_ERROR;
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(size_t(indexed.width));
    for (int pass = 0; ok && pass < 4; ++pass)
        for (int y = start[pass]; ok && y < indexed.height; y += step[pass]) {
            std::copy_n(indexed.indices.begin() + ptrdiff_t(y) * indexed.width, indexed.width, line.begin());
            ok = EGifPutLine(gif, line.data(), indexed.width) != GIF_ERROR;
        }
    if (gif && EGifCloseFile(gif, &err) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    EXPECT_TRUE(ok) << "giflib could not write the fixture";
    return ok ? out : QByteArray();
}

// Every reader and encoder of these formats over one picture, with the least number of
// times it must ask whether its work was called off (once every row it reads or writes,
// whitens or turns upright, every 16 rows a JPEG decodes together, every row of blocks of
// every scan or pass of a progressive JPEG, every band of pixels of the colour reduction)
// and the error a call-off
// gives (a reader's bad-file code, an encoder's write error).
struct Fixture {
    static constexpr int w = 800, h = 600;
    const RgbImage picture = gbtest::patternImage(w, h);
    QByteArray baseline, progressive, progressive444, png, pngInterlaced, gif, gifInterlaced, upright, gifOnScreen;

    Fixture()
    {
        int error = ImgOk;
        EXPECT_TRUE(writeJpeg(picture, baseline, error, 90, false));
        EXPECT_TRUE(writeJpeg(picture, progressive, error, 90, true));
        // Unsubsampled, so that the split takes it at full size.
        progressive444 = gbtest::libjpegEncode(
            w, h, 3, JCS_RGB, [&](int y) { return picture.row(y); },
            [](jpeg_compress_struct &cinfo) {
                cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
                jpeg_simple_progression(&cinfo);
            });
        EXPECT_TRUE(writePng(picture, png, error));
        pngInterlaced = interlacedPng(picture);
        EXPECT_TRUE(writeGif(picture, gif, error, 256));
        gifInterlaced = interlacedGif(picture);
        // The baseline file as a camera stores a picture taken upright: an EXIF block whose
        // orientation (6) turns it a quarter clockwise once decoded.
        gbtest::Bytes exif;
        exif.raw(QByteArray("Exif\0\0", 6)).text("II").le16(42).le32(8).le16(1);
        exif.le16(0x0112).le16(3).le32(1).le16(6).le16(0).le32(0);
        gbtest::Bytes app1;
        app1.u8(0xFF).u8(0xE1).be16(exif.size() + 2).raw(exif.b);
        upright = baseline.left(2) + app1.b + baseline.mid(2);
        // A frame a quarter of the screen's size, whose reader whitens the rest of the screen.
        gifOnScreen = interlacedGif(gbtest::patternImage(w / 4, h / 4), w, h, 10, 10);
    }

    struct Case {
        const char *what;
        Step step;
        int leastAsks;
        int calledOffError;
        // Whether the step takes memory at allocation checkpoints besides its large blocks
        // (libpng's and our own small blocks, the output growing); libjpeg's are all large.
        bool checkpointed;
        // Through the JPEG split, whose parts go on other threads as well as this one, so that
        // how often this thread asks varies; a part run here after the call-off asks once as
        // it starts, and the decode once more as it ends.
        bool split = false;
    };

    std::vector<Case> cases() const
    {
        // A 4:2:0 file has rows of blocks 16 rows high; its simple progression makes 10 scans,
        // each one pass over them at least.
        const int blockRows = h / 16, scans = 10;
        return {
            {"JPEG baseline read", reader(baseline, [](ByteSpan f, int &e) { return readJpeg(f, e); }), h / 16,
             ImgBadJpg, false},
            {"JPEG progressive read", reader(progressive, [](ByteSpan f, int &e) { return readJpeg(f, e); }),
             scans * blockRows + h / 16, ImgBadJpg, false},
            {"JPEG baseline read at half size",
             reader(baseline, [](ByteSpan f, int &e) { return readJpeg(f, e, w / 4, h / 4); }), h / 2 / 16, ImgBadJpg, false},
            {"JPEG progressive read at half size",
             reader(progressive, [](ByteSpan f, int &e) { return readJpeg(f, e, w / 4, h / 4); }),
             scans * blockRows + h / 2 / 16, ImgBadJpg, false},
            {"JPEG progressive read a component a part",
             reader(progressive444, [](ByteSpan f, int &e) { return readJpeg(f, e); }), h / 16, ImgBadJpg, false, true},
            {"JPEG baseline read turned upright", reader(upright, [](ByteSpan f, int &e) { return readJpeg(f, e); }),
             h / 16 + w, ImgBadJpg, false},
            {"PNG read", reader(png, readPng), h, ImgBadPng, true},
            {"PNG interlaced read", reader(pngInterlaced, readPng), 7 * h, ImgBadPng, true},
            {"GIF read", reader(gif, readGif), h, ImgBadGif, true},
            {"GIF interlaced read", reader(gifInterlaced, readGif), h, ImgBadGif, true},
            {"GIF read of a frame on a larger screen", reader(gifOnScreen, readGif), h + h / 4, ImgBadGif, true},
            {"JPEG baseline write",
             encoder([this](QByteArray &out, int &e) { return writeJpeg(picture, out, e, 90, false); }), h,
             ImgFileWrite, true},
            {"JPEG progressive write",
             encoder([this](QByteArray &out, int &e) { return writeJpeg(picture, out, e, 90, true); }),
             h + scans * blockRows, ImgFileWrite, true},
            {"PNG write", encoder([this](QByteArray &out, int &e) { return writePng(picture, out, e); }), h,
             ImgFileWrite, true},
            {"GIF write with its colour reduction",
             encoder([this](QByteArray &out, int &e) { return writeGif(picture, out, e, 256); }),
             h + 3 * int(size_t(w) * h >> 18), ImgFileWrite, true},
        };
    }
};

// Sends progressive files through the split, or keeps them from it, for as long as it lives.
class SplitThreshold
{
public:
    explicit SplitThreshold(bool split)
        : mBefore(jpegSplitThreshold())
    {
        setJpegSplitThreshold(split ? 0 : std::numeric_limits<size_t>::max());
    }
    ~SplitThreshold() { setJpegSplitThreshold(mBefore); }

private:
    size_t mBefore;
};

} // namespace

// Each step asks all along its work, not called off gives what it gives on a thread no one
// can call off, and called off at once, part-way, or at its last ask, asks no more (it
// stopped within the row, band or pass under way), fails with its error and no output, and
// holds nothing afterwards: no room in the decode budget, no large block.
TEST(CodecCallOff, EveryReaderAndEncoderStopsWhereItIsCalledOffWithNothingLeft)
{
    const Fixture f;
    for (const Fixture::Case &c : f.cases()) {
        const SplitThreshold split(c.split);
        const Outcome here = c.step();
        ASSERT_TRUE(here.ok) << c.what;
        const Probed whole = runCalledOffAt(c.step, 0);
        const size_t heldBefore = largeBytesHeld();
        EXPECT_TRUE(whole.outcome.same(here)) << c.what;
        EXPECT_GE(whole.asked, c.leastAsks) << c.what;

        std::vector<int> moments{1, c.leastAsks / 2};
        if (!c.split)
            moments.push_back(whole.asked);
        for (const int at : moments) {
            const Probed cut = runCalledOffAt(c.step, at);
            EXPECT_TRUE(cut.calledOff) << c.what << " at " << at;
            EXPECT_LE(cut.askedAfter, c.split ? 4 : 0) << c.what << " at " << at << ": worked on after it";
            EXPECT_FALSE(cut.outcome.ok) << c.what << " at " << at;
            EXPECT_TRUE(cut.outcome.empty()) << c.what << " at " << at;
            EXPECT_EQ(cut.outcome.error, c.calledOffError) << c.what << " at " << at;
            EXPECT_EQ(MemoryAdmission::instance().held(), 0u) << c.what << " at " << at;
            EXPECT_EQ(largeBytesHeld(), heldBefore) << c.what << " at " << at;
        }
    }
}

// An allocation that fails anywhere in a step, whichever it is (a large block, libjpeg's
// pools among them, or a checkpoint: libpng's memory, the output growing, the colour
// reduction's tables, the split's parts), gives ImgOutOfMemory and nothing else, or the
// whole result where the step has another way (the split falls back to the plain decode);
// never a bad file or a failed write, and nothing stays held.
TEST(CodecCallOff, AnAllocationThatFailsAnywhereIsToldAsOutOfMemory)
{
    const Fixture f;
    struct Injector {
        const char *what;
        bool (*fail)(long);
    };
    for (const Injector inject : {Injector{"large block", failLargeAllocation},
                                  Injector{"checkpoint", failAllocationCheckpoint}}) {
        for (const Fixture::Case &c : f.cases()) {
            const SplitThreshold split(c.split);
            const Outcome whole = c.step();
            ASSERT_TRUE(whole.ok) << c.what;
            const size_t heldBefore = largeBytesHeld();
            int failed = 0;
            for (long n = 0;; ++n) {
                inject.fail(n);
                Outcome o = c.step();
                if (inject.fail(-1)) {
                    EXPECT_TRUE(o.same(whole)) << c.what << ": with no failure left";
                    break;
                }
                if (o.ok) {
                    EXPECT_TRUE(o.same(whole)) << c.what << ", " << inject.what << " " << n;
                } else {
                    ++failed;
                    EXPECT_EQ(o.error, ImgOutOfMemory) << c.what << ", " << inject.what << " " << n;
                    EXPECT_TRUE(o.empty()) << c.what << ", " << inject.what << " " << n;
                }
                o = {};
                EXPECT_EQ(MemoryAdmission::instance().held(), 0u) << c.what << ", " << inject.what << " " << n;
                EXPECT_EQ(largeBytesHeld(), heldBefore) << c.what << ", " << inject.what << " " << n;
            }
            // Every reader fails at least where its picture is allocated, libpng and the GIF
            // reader where their rows are, and every encoder where its output grows; the split, whose every failure goes the plain way, which
            // then has its memory, only ever gives the whole picture.
            const bool encoder = !whole.bytes.isEmpty();
            if (!c.split && (inject.fail == failAllocationCheckpoint ? c.checkpointed : !encoder)) {
                EXPECT_GT(failed, 0) << c.what;
            }
        }
    }
}

// The PNG encoder, which now writes row by row, gives the very bytes libpng's simplified
// writer gave for the same picture: a picture of noise-like colours, one of a single colour,
// one pixel.
TEST(CodecCallOff, PngEncodeGivesTheBytesOfLibpngsSimplifiedWriter)
{
    const RgbImage pictures[] = {gbtest::patternImage(301, 203), RgbImage::filled(640, 480, 12, 200, 77),
                                 RgbImage::filled(1, 1, 0, 0, 0)};
    for (const RgbImage &picture : pictures) {
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(picture.width());
        image.height = png_uint_32(picture.height());
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, picture.data(), png_int_32(picture.stride()),
                                              nullptr));
        QByteArray expected(qsizetype(size), '\0');
        ASSERT_TRUE(png_image_write_to_memory(&image, expected.data(), &size, 0, picture.data(),
                                              png_int_32(picture.stride()), nullptr));
        expected.resize(qsizetype(size));
        png_image_free(&image);

        QByteArray out;
        int error = ImgOk;
        ASSERT_TRUE(writePng(picture, out, error));
        EXPECT_EQ(out, expected) << picture.width() << "x" << picture.height();
    }
}

// Handed to a sink as it is made, at a compression level of zlib's, the encode gives the bytes
// libpng itself writes with the same settings at that level, in many pieces; a sink that
// fails stops it as a failed write.
TEST(CodecCallOff, PngEncodeToASinkAtALevelGivesLibpngsBytes)
{
    const RgbImage picture = gbtest::patternImage(301, 203);
    int error = ImgOk;
    for (const int level : {kPngDefaultLevel, 1, 9}) {
        QByteArray expected;
        ASSERT_TRUE(gbtest::libpngWrite(expected, [&](png_structp png, png_infop info) {
            gbtest::libpngRowsAsTheWriter(png, info, picture, level);
        }));
        QByteArray pieces;
        int calls = 0;
        ASSERT_TRUE(writePng(picture, [&](const uint8_t *data, size_t n) {
            pieces.append(reinterpret_cast<const char *>(data), qsizetype(n));
            ++calls;
            return true;
        }, error, PngPacking{level}));
        EXPECT_EQ(pieces, expected) << "level " << level;
        EXPECT_GT(calls, 3) << "level " << level;
        QByteArray whole;
        ASSERT_TRUE(writePng(picture, whole, error, PngPacking{level}));
        EXPECT_EQ(whole, expected) << "level " << level;
    }
    int calls = 0;
    EXPECT_FALSE(writePng(picture, [&](const uint8_t *, size_t) { return ++calls < 2; }, error));
    EXPECT_EQ(error, ImgFileWrite);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(writePng(picture, [](const uint8_t *, size_t) { return true; }, error, PngPacking{10}));
    EXPECT_EQ(error, ImgBadParameter);
}

// libjpeg held to less memory than a progressive file's coefficients take (its JPEGMEM
// setting, read as each codec is made) has nowhere to put them and fails with its own
// error for that: a decode and an encode, whole and a component a part, say out of memory.
TEST(CodecCallOff, LibjpegOutOfRoomForCoefficientsIsOutOfMemory)
{
    const Fixture f;
    ASSERT_EQ(setenv("JPEGMEM", "1K", 1), 0);
    for (const Fixture::Case &c : f.cases()) {
        if (!QByteArray(c.what).startsWith("JPEG progressive") || QByteArray(c.what).contains("half size"))
            continue;
        const SplitThreshold split(c.split);
        const Outcome o = c.step();
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.error, ImgOutOfMemory) << c.what;
        EXPECT_TRUE(o.empty()) << c.what;
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u) << c.what;
    }
    unsetenv("JPEGMEM");
}

// An 8-bit TIFF is made through the same colour reduction: when the reduction cannot have its
// memory, or is called off, nothing is written, rather than the picture in 24 bits.
TEST(CodecCallOff, An8BitTiffWhoseColourReductionFailsIsNotWrittenIn24Bits)
{
    const RgbImage picture = gbtest::patternImage(320, 240);
    WriteOptions options;
    options.colors = 256;
    QByteArray out;
    int error = ImgOk;
    failAllocationCheckpoint(0);
    EXPECT_FALSE(writeImage(picture, ImgTypeTiff, out, error, options));
    EXPECT_FALSE(failAllocationCheckpoint(-1));
    EXPECT_EQ(error, ImgOutOfMemory);

    std::atomic<bool> calledOff{true};
    const WorkCancelScope scope(&calledOff);
    EXPECT_FALSE(writeImage(picture, ImgTypeTiff, out, error, options));
    EXPECT_EQ(error, ImgFileWrite);
}

// The GIF reader no longer clears its whole canvas before the first row (a tenth of a second
// on a large one, where it hears no call-off): what the frame does not cover is still white
// on every side, and the frame is all there.
TEST(CodecCallOff, AGifFrameOnALargerScreenHasWhiteAllAround)
{
    const RgbImage frame = gbtest::patternImage(5, 3);
    const QByteArray file = interlacedGif(frame, 9, 8, 2, 4);
    int error = ImgOk;
    const RgbImage img = readGif(byteSpan(file), error);
    ASSERT_EQ(error, ImgOk);
    ASSERT_EQ(img.width(), 9);
    ASSERT_EQ(img.height(), 8);
    const RgbImage alone = expand(quantize(frame, 256));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool inFrame = x >= 2 && x < 7 && y >= 4 && y < 7;
            EXPECT_EQ(gbtest::colourAt(img, x, y), inFrame ? gbtest::colourAt(alone, x - 2, y - 4) : 0xFFFFFFu)
                << x << "," << y;
        }
}
