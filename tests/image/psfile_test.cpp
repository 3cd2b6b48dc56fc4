/*
 * Builds Photoshop files in memory and checks how PsFile reads them: colour modes turned to RGB,
 * raw and run-length rows, refused or damaged files with their messages, the file-level size and
 * load functions, and stopping on a call-off or a failed allocation. A PsdSpec describes a file,
 * makePsd lays out its bytes, and load() runs PsFile the way the loaders do and keeps its last
 * message for the checks. Pixels are compared through expectPixels.
 */
#include "image/psfile.h"

#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/memory/largememory.h"
#include "support/calloff.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gb;
using gbtest::Bytes;
using gbtest::expectPixels;

namespace {

using Plane = std::vector<QByteArray>; // stored rows of one channel, top to bottom

// PackBits as Photoshop writes it: repeats of 3 or more as runs, the rest as literals.
QByteArray packBits(const QByteArray &row)
{
    QByteArray out;
    int i = 0;
    while (i < row.size()) {
        // Counts how many bytes from i repeat the byte at i, up to 128, the longest run one
        // PackBits code can give.
        int run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        // A run of three or more is coded as 257 - run, so 3 becomes 254 and 128 becomes 129. Read
        // as a signed byte that is -(run - 1). Example: {7,7,7,1,2} gives 254 7, then a literal of
        // 1 2.
        if (run >= 3) {
            out.append(char(257 - run));
            out.append(row[i]);
            i += run;
            continue;
        }
        // The literal grows until 128 bytes or until the next three bytes repeat, so that repeat
        // is left to be coded as a run.
        int lit = 1;
        while (i + lit < row.size() && lit < 128
               && !(i + lit + 2 < row.size() && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]))
            ++lit;
        // The literal header is length - 1, so 0 to 127. In the example above the tail {1,2} is
        // written as 1 1 2.
        out.append(char(lit - 1));
        out.append(row.mid(i, lit));
        i += lit;
    }
    return out;
}

// Aggregate order matters because the tests fill it positionally: mode, depth, width, planes,
// compression, colour mode data, version, signature. The height is taken from the first plane's
// row count, and every plane is one channel.
struct PsdSpec {
    int mode = 3;
    int depth = 8;
    int width = 2;
    std::vector<Plane> planes;
    int compression = 0;
    QByteArray colourModeData = {};
    int version = 1;
    const char *signature = "8BPS";
};

// Lays out a file: a 26-byte header, colour mode data, stub resource and layer sections, the
// compression code and the rows. In the header the width is big-endian at offsets 18 to 21, which
// the refusal tests patch.
QByteArray makePsd(const PsdSpec &s)
{
    // With no planes the header still claims one row.
    const int height = s.planes.empty() ? 1 : int(s.planes[0].size());
    Bytes b;
    // Signature 4 bytes, version 2, reserved 6, channel count 2, height 4, width 4, depth 2, mode
    // 2: height is stored before width.
    b.text(s.signature).be16(s.version).zeros(6).be16(int(s.planes.size())).be32(height).be32(s.width)
        .be16(s.depth).be16(s.mode);
    // Colour mode data is length-prefixed; an indexed file's palette lives here.
    b.be32(s.colourModeData.size()).raw(s.colourModeData);
    b.be32(6).text("8BIM\1\2");          // resources, skipped
    b.be32(4).raw(QByteArray(4, '\x55')); // layers, skipped
    b.be16(s.compression);
    // Run-length files store a 16-bit byte count for every row of every plane first, then all
    // coded rows in the same order.
    if (s.compression == 1) {
        QByteArray coded;
        for (const Plane &p : s.planes)
            for (const QByteArray &row : p) {
                const QByteArray c = packBits(row);
                b.be16(c.size());
                coded += c;
            }
        b.raw(coded);
    } else {
        for (const Plane &p : s.planes)
            for (const QByteArray &row : p)
                b.raw(row);
    }
    return b.b;
}

// Each int becomes one byte, so values like 254 and 255 serve as PackBits headers.
QByteArray bytes(std::initializer_list<int> v)
{
    Bytes b;
    return b.list(v).b;
}

// Loads through the object, as createRgbFromPsdFile() does, keeping the message.
RgbImage load(const QByteArray &file, QString &message)
{
    PsFile ps(file);
    RgbImage img = ps.isValid() ? ps.createRgb() : RgbImage();
    message = ps.lastErrorMessage();
    return img;
}

// Colours are packed with red in the low byte, as the indexed case shows: red 0x11, green 0x22 and
// blue 0x33 give 0x332211.
const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;

// A 2 x 2 RGB image: red, green / blue, white.
std::vector<Plane> rgbPlanes()
{
    // Three planes of two rows of two samples. Only the red plane is 255 at the top left, so it
    // reads red.
    return {{bytes({255, 0}), bytes({0, 255})}, {bytes({0, 255}), bytes({0, 255})}, {bytes({0, 0}), bytes({255, 255})}};
}

} // namespace

TEST(PsFile, RgbRunLengthLoadsAndAnExtraAlphaChannelChangesNothing)
{
    QString message;
    const std::vector<uint32_t> expected{red, green, blue, 0xFFFFFF};
    for (int compression : {0, 1}) {
        std::vector<Plane> planes = rgbPlanes();
        // The same planes are tried uncoded and run-length coded. A fourth, alpha-like channel
        // must leave the three colours as they were.
        expectPixels(load(makePsd({3, 8, 2, planes, compression}), message), expected, "rgb");
        planes.push_back({bytes({9, 9}), bytes({9, 9})});
        expectPixels(load(makePsd({3, 8, 2, planes, compression}), message), expected, "rgb + alpha");
        EXPECT_TRUE(message.isEmpty());
    }
}

TEST(PsFile, ConvertsEachModeRawAndCoded)
{
    QByteArray palette(768, '\0');
    // The palette is stored as 256 reds, then 256 greens, then 256 blues, so entry 5 spans offsets
    // 5, 261 and 517.
    palette[5] = char(0x11);        // entry 5: red 0x11
    palette[256 + 5] = char(0x22);  // green 0x22
    palette[512 + 5] = char(0x33);  // blue 0x33
    // Entry 200 has only full blue, which is why the indexed case expects blue for index 200.
    palette[512 + 200] = char(0xFF);
    struct Case {
        const char *what;
        PsdSpec spec;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"grey 8", {1, 8, 3, {{bytes({0, 0x80, 0xFF})}}}, {0, 0x808080, 0xFFFFFF}},
        {"grey 16 takes the first byte", {1, 16, 1, {{bytes({0x12, 0x34})}}}, {0x121212}},
        {"duotone from the first channel", {8, 8, 2, {{bytes({0x40, 0x41})}, {bytes({1, 1})}}}, {0x404040, 0x414141}},
        {"indexed", {2, 8, 2, {{bytes({5, 200})}}, 0, palette}, {0x332211, blue}},
        {"rgb 16", {3, 16, 1, {{bytes({0xAB, 0xCD})}, {bytes({0x01, 0xFF})}, {bytes({0x00, 0x10})}}}, {0x0001AB}},
        // Inks are stored inverted: paper white, full cyan ink, full black ink, and cyan
        // over a fifth of black (R = C * K / 255 on the stored samples).
        {"cmyk", {4, 8, 4, {{bytes({255, 0, 255, 0})}, {bytes({255, 255, 255, 255})}, {bytes({255, 255, 255, 255})},
                            {bytes({255, 255, 0, 204})}}},
         {0xFFFFFF, 0xFFFF00, 0x000000, 0xCCCC00}},
        {"long coded rows", {1, 8, 300, {{QByteArray(300, '\x07'), QByteArray(300, '\x07')}}}, {}},
    };
    // Each case is loaded raw and coded. The one with an empty expectation is 300 wide, so its
    // PackBits rows split into runs of 128, 128 and 44, and it checks only the width and the last
    // pixel.
    for (const Case &c : cases) {
        for (int compression : {0, 1}) {
            PsdSpec spec = c.spec;
            spec.compression = compression;
            QString message;
            const RgbImage img = load(makePsd(spec), message);
            if (c.expected.empty()) {
                ASSERT_FALSE(img.isNull()) << c.what;
                EXPECT_EQ(img.width(), 300);
                EXPECT_EQ(gbtest::colourAt(img, 299, 1), 0x070707u);
            } else {
                expectPixels(img, c.expected, c.what);
            }
            EXPECT_TRUE(message.isEmpty()) << c.what << ": " << message.toStdString();
        }
    }
}

TEST(PsFile, RefusedFilesAndTheirMessages)
{
    const std::vector<Plane> one{{bytes({1, 2})}};
    // A single 2-byte row codes as the literal 1 1 2, preceded by its byte count 0 3. The byte at
    // size - 4 is the count's low byte, and the byte at size - 3 is the literal header.
    QByteArray badCounts = makePsd({1, 8, 2, one, 1});
    badCounts[badCounts.size() - 4] = char(0x7F); // the row's byte count reaches past the end
    QByteArray overrun = makePsd({1, 8, 2, one, 1});
    overrun[overrun.size() - 3] = char(5); // a literal of 6 bytes in a 2-byte row
    QByteArray lying = makePsd({3, 8, 2, rgbPlanes(), 1});
    lying[18] = char(0x10); // width 2^28 + 2 over the same few coded bytes
    QByteArray wide = makePsd({3, 8, 2, rgbPlanes(), 1});
    wide[19] = char(0x10); // width 2^20 + 2: allowed, but more than the coded bytes can fill
    const QString shortRead = "An error occured during file reading - Less than expected bytes returned";
    struct Case {
        const char *what;
        QByteArray file;
        QString message;
    };
    // Modes and depths the reader does not convert are refused with an empty message.
    const Case cases[] = {
        {"signature 8BPX", makePsd({3, 8, 2, rgbPlanes(), 0, {}, 1, "8BPX"}), "Not a valid photoshop file"},
        {"version 2", makePsd({3, 8, 2, rgbPlanes(), 0, {}, 2}), "Not a valid photoshop file version"},
        {"compression 2", makePsd({3, 8, 2, rgbPlanes(), 2}), "Not supported compression method"},
        {"compression 3", makePsd({3, 8, 2, rgbPlanes(), 3}), "Not supported compression method"},
        {"bitmap", makePsd({0, 8, 2, one}), ""},
        {"1-bit bitmap narrower than a byte", makePsd({0, 1, 4, {{bytes({0x80})}}}), ""},
        {"multichannel", makePsd({7, 8, 2, one}), ""},
        {"Lab", makePsd({9, 8, 2, rgbPlanes()}), ""},
        {"32-bit RGB", makePsd({3, 32, 1, {{bytes({1, 2, 3, 4})}, {bytes({1, 2, 3, 4})}, {bytes({1, 2, 3, 4})}}}), ""},
        {"RGB with two channels", makePsd({3, 8, 2, {one[0], one[0]}}), ""},
        {"indexed without a 768-byte palette", makePsd({2, 8, 2, one, 0, QByteArray(767, '\0')}), ""},
        {"raw data cut short", makePsd({3, 8, 2, rgbPlanes()}).chopped(1), shortRead},
        {"byte counts cut short", makePsd({3, 8, 2, rgbPlanes(), 1}).left(40 + 4 + 6 + 4 + 4 + 2 + 5), shortRead},
        {"coded row past the end", badCounts, shortRead},
        {"header cut short", QByteArray("8BPS\0\1", 6), "Not a valid photoshop file"},
        {"section length past the end", makePsd({3, 8, 2, rgbPlanes(), 0, QByteArray(4, '\0')}).left(30),
         "Not a valid photoshop file"},
        {"coded row writes past its end", overrun, "Damaged run-length data in photoshop file"},
        {"huge image over little coded data", lying, "Unsufficient system memory"},
        {"wide image over little coded data", wide, "Damaged run-length data in photoshop file"},
    };
    for (const Case &c : cases) {
        // Starting from "unset" proves load() wrote the message, including the empty ones.
        QString message = "unset";
        EXPECT_TRUE(load(c.file, message).isNull()) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST(PsFile, IndexedWithoutPaletteHasNoColours)
{
    // Twelve bytes of colour mode data are not a 768-byte palette, so every index has no colour
    // and no triple.
    PsFile ps(makePsd({2, 8, 2, {{bytes({1, 2})}}, 0, QByteArray(12, '\x40')}));
    ASSERT_TRUE(ps.isValid());
    EXPECT_EQ(ps.rgbFromIndex(1), 0u);
    EXPECT_FALSE(ps.rgbTrippleFromIndex(1));
    QByteArray palette(768, '\0');
    palette[3] = char(0x10);
    palette[256 + 3] = char(0x20);
    palette[512 + 3] = char(0x30);
    PsFile withPalette(makePsd({2, 8, 2, {{bytes({1, 2})}}, 0, palette}));
    // Entry 3 gives red 0x10, green 0x20, blue 0x30, packed as 0x302010.
    EXPECT_EQ(withPalette.rgbFromIndex(3), 0x302010u);
}

TEST(PsFile, RunLengthRows)
{
    // The object is 3 wide, and uncompressRle decodes exactly one row of that width.
    PsFile ps(makePsd({1, 8, 3, {{bytes({0, 0, 0})}}}));
    ASSERT_TRUE(ps.isValid());
    struct Case {
        const char *what;
        QByteArray coded;
        QByteArray row; // empty: damaged
    };
    // Header 254 repeats the next byte 257 - 254 = 3 times. Header n below 128 copies n + 1 bytes.
    // Any shortfall or overflow gives an empty row.
    const Case cases[] = {
        {"254 repeats twice... three times", bytes({254, 0x7F}), bytes({0x7F, 0x7F, 0x7F})},
        {"2 copies three bytes", bytes({2, 1, 2, 3}), bytes({1, 2, 3})},
        {"0 copies one byte", bytes({0, 9, 255, 4}), bytes({9, 4, 4})},
        {"run past the row's end", bytes({253, 1}), QByteArray()},
        {"codes end before the row", bytes({0, 1}), QByteArray()},
        {"literal cut short", bytes({2, 1, 2}), QByteArray()},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> row =
            ps.uncompressRle(reinterpret_cast<const uint8_t *>(c.coded.constData()), size_t(c.coded.size()));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(row.data()), qsizetype(row.size())), c.row) << c.what;
    }
}

TEST(PsFile, FileFunctionsReportSizeAndMessages)
{
    const QString dir = gbtest::makeTempDir();
    // Height 300 and width 200, stored height first; compression 2 still reports its size.
    std::vector<Plane> tall(1);
    // A 200 by 300 file with compression 2: the size comes from the header even though the pixels
    // are refused.
    tall[0].assign(300, QByteArray(200, '\x01'));
    ASSERT_TRUE(gbtest::writeFile(dir + "/tall.psd", makePsd({1, 8, 200, tall, 2})));
    int w = 0, h = 0;
    QString error = "unset";
    getPsdFileDims(dir + "/tall.psd", w, h, error);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 300);
    EXPECT_TRUE(error.isEmpty());
    // A failed conversion still sets the size.
    w = h = 0;
    // w and h are zeroed first, so their values show that createRgbFromPsdFile set them before
    // failing.
    EXPECT_TRUE(createRgbFromPsdFile(dir + "/tall.psd", w, h, error).isNull());
    EXPECT_EQ(error, "Not supported compression method");
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 300);

    ASSERT_TRUE(gbtest::writeFile(dir + "/ok.psd", makePsd({3, 8, 2, rgbPlanes(), 1})));
    const RgbImage img = createRgbFromPsdFile(dir + "/ok.psd", w, h, error);
    expectPixels(img, {red, green, blue, 0xFFFFFF}, "file");
    EXPECT_TRUE(error.isEmpty());

    const QString missing = dir + "/missing.psd";
    getPsdFileDims(missing, w, h, error);
    // A missing file gives the same message from both functions, with the path appended.
    EXPECT_EQ(error, "Cannot open file: " + missing);
    EXPECT_TRUE(createRgbFromPsdFile(missing, w, h, error).isNull());
    EXPECT_EQ(error, "Cannot open file: " + missing);
}

namespace {

// A w x h RGB file whose rows all differ, raw or coded.
QByteArray largeRgbPsd(int w, int h, int compression)
{
    std::vector<Plane> planes(3);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y) {
            QByteArray row(w, '\0');
            for (int x = 0; x < w; ++x)
                row[x] = char((x / 4 + y * (c + 1)) & 255);
            planes[size_t(c)].push_back(row);
        }
    return makePsd({3, 8, w, planes, compression});
}

} // namespace

// Called off half-way, the conversion stops at that row and gives nothing, without a message
// (the run that called it off says nothing of it); memory that cannot be had, for the picture
// or for a row, gives the reader's memory message and nothing held.
TEST(PsFile, ACallOffStopsWithinARowAndNoMemoryIsToldAsSuch)
{
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        const QByteArray file = largeRgbPsd(300, 260, compression);
        QString message;
        // Calling off at 0 lets the load finish and only counts the checks. At least 260 means at
        // least one per row.
        const gbtest::CallOff whole = gbtest::runCalledOffAt(0, [&] { EXPECT_FALSE(load(file, message).isNull()); });
        EXPECT_GE(whole.asked, 260);
        // The large-memory total before the failing loads, which every failure must return to.
        const size_t held = largeBytesHeld();
        RgbImage img;
        // Called off at the 130th check: no check may follow it, and the image and message must
        // both come back empty.
        const gbtest::CallOff half = gbtest::runCalledOffAt(130, [&] { img = load(file, message); });
        EXPECT_TRUE(half.calledOff);
        EXPECT_EQ(half.askedAfter, 0);
        EXPECT_TRUE(img.isNull());
        EXPECT_EQ(message, "");
        EXPECT_EQ(largeBytesHeld(), held);

        for (bool large : {true, false}) {
            // Arms one failure, either the next large allocation (the picture) or the 100th
            // allocation checkpoint (a row buffer).
            large ? failLargeAllocation(0) : failAllocationCheckpoint(100);
            img = load(file, message);
            // Disarming with -1 must return false, so the armed failure was reached during the
            // load.
            EXPECT_FALSE(large ? failLargeAllocation(-1) : failAllocationCheckpoint(-1));
            EXPECT_TRUE(img.isNull());
            EXPECT_EQ(message, "Unsufficient system memory");
            EXPECT_EQ(largeBytesHeld(), held);
        }
    }
}
