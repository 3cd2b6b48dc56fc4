#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/files/sourcefile.h"

#include "platform/imagelib/codecs/codectestutil.h"
#include "platform/imagelib/codecs/libjpegencode.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>
#include <string>
#include <vector>


using namespace gb;
using gbtest::scan;

namespace {

enum class Script {
    Simple,       // libjpeg's own: DC of all components together, then refined together
    SeparateDc,   // each component's DC alone, successive approximation on DC and AC, the
                  // DC refinement of all three together
    PairedDc,     // luminance and Cb DC together, Cr alone, no successive approximation
    ShortChroma,  // every DC together, the chroma's AC past the 20th never sent
};

// Smooth areas, sharp edges and saturated colours, so that DC differences vary widely and
// the conversion clamps.
RgbImage picture(int w, int h)
{
    RgbImage img = RgbImage::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = img.pixel(x, y);
            const bool edge = ((x / 13) + (y / 7)) % 5 == 0;
            p[0] = edge ? 255 : uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = edge ? 0 : uint8_t(y * 3 + (x * y) % 37);
            p[2] = uint8_t((x * 7 + y * 11) % 256);
        }
    return img;
}

std::vector<jpeg_scan_info> scripted(Script script)
{
    if (script == Script::SeparateDc)
        return {scan({0}, 0, 0, 0, 1), scan({1}, 0, 0, 0, 1), scan({2}, 0, 0, 0, 2),
                scan({0}, 1, 5, 0, 2), scan({2}, 1, 63, 0, 1), scan({1}, 1, 63, 0, 1),
                scan({0}, 6, 63, 0, 2), scan({0}, 1, 63, 2, 1), scan({2}, 0, 0, 2, 1),
                scan({0, 1, 2}, 0, 0, 1, 0), scan({0}, 1, 63, 1, 0), scan({1}, 1, 63, 1, 0),
                scan({2}, 1, 63, 1, 0)};
    if (script == Script::ShortChroma)
        return {scan({0, 1, 2}, 0, 0, 0, 0), scan({0}, 1, 63, 0, 0), scan({1}, 1, 20, 0, 0), scan({2}, 1, 20, 0, 0)};
    return {scan({0, 1}, 0, 0, 0, 0), scan({2}, 0, 0, 0, 0), scan({0}, 1, 63, 0, 0),
            scan({1}, 1, 63, 0, 0), scan({2}, 1, 63, 0, 0)};
}

QByteArray progressiveJpeg(const RgbImage &img, int h, int v, Script script, int restartInterval, int restartRows)
{
    std::vector<jpeg_scan_info> scans;
    return gbtest::libjpegEncode(
        img.width(), img.height(), 3, JCS_RGB, [&](int y) { return img.row(y); },
        [&](jpeg_compress_struct &cinfo) {
            jpeg_set_quality(&cinfo, 92, TRUE);
            cinfo.comp_info[0].h_samp_factor = h;
            cinfo.comp_info[0].v_samp_factor = v;
            cinfo.restart_interval = unsigned(restartInterval);
            cinfo.restart_in_rows = restartRows;
            if (script == Script::Simple) {
                jpeg_simple_progression(&cinfo);
            } else {
                scans = scripted(script);
                cinfo.scan_info = scans.data();
                cinfo.num_scans = int(scans.size());
            }
        });
}

// One decode both ways: the plain one, then the split one, which must give the same bytes
// (or the same error) and have been taken or not as expected.
struct Decode
{
    bool cover;
    int boxW, boxH;
};

RgbImage decodeWith(const QByteArray &file, const Decode &how, bool split, int &error)
{
    const size_t threshold = jpegSplitThreshold();
    setJpegSplitThreshold(split ? 0 : std::numeric_limits<size_t>::max());
    RgbImage img = how.cover ? readJpegCovering(byteSpan(file), error, how.boxW, how.boxH)
                             : readJpeg(byteSpan(file), error, how.boxW, how.boxH);
    setJpegSplitThreshold(threshold);
    return img;
}

void expectSameBothWays(const QByteArray &file, const Decode &how, bool splits, const std::string &what)
{
    int plainError = -1, splitError = -1;
    const RgbImage plain = decodeWith(file, how, false, plainError);
    const size_t before = jpegSplitDecodeCount();
    const RgbImage split = decodeWith(file, how, true, splitError);
    EXPECT_EQ(jpegSplitDecodeCount() - before, splits ? 1u : 0u) << what;
    EXPECT_EQ(splitError, plainError) << what;
    if (plain.isNull())
        EXPECT_TRUE(split.isNull()) << what;
    else
        EXPECT_TRUE(gbtest::sameImage(split, plain)) << what;
}

} // namespace

TEST(JpegSplit, GivesTheBytesOfThePlainDecodeAtEveryScale)
{
    struct Case
    {
        int w, h, hs, vs;
        Script script;
        int restartInterval, restartRows;
    };
    const Case cases[] = {
        {1203, 807, 2, 1, Script::Simple, 0, 0},  {1203, 807, 2, 2, Script::SeparateDc, 3, 0},
        {641, 479, 1, 1, Script::Simple, 0, 1},   {641, 479, 1, 2, Script::PairedDc, 0, 0},
        {333, 251, 2, 1, Script::SeparateDc, 0, 1}, {333, 251, 2, 2, Script::PairedDc, 7, 0},
        {129, 67, 1, 2, Script::Simple, 0, 1},    {17, 9, 2, 2, Script::Simple, 3, 0},
        {17, 9, 1, 2, Script::SeparateDc, 1, 0},  {2, 3, 2, 1, Script::SeparateDc, 0, 1},
        {35, 1, 1, 1, Script::PairedDc, 2, 0},    {1, 1, 2, 2, Script::Simple, 0, 0},
    };
    for (const Case &c : cases) {
        const QByteArray file = progressiveJpeg(picture(c.w, c.h), c.hs, c.vs, c.script, c.restartInterval, c.restartRows);
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " sampled " + std::to_string(c.hs)
            + "x" + std::to_string(c.vs) + " script " + std::to_string(int(c.script)) + " restart "
            + std::to_string(c.restartInterval) + "/" + std::to_string(c.restartRows);
        const bool subsampled = c.hs > 1 || c.vs > 1;
        // Full size: libjpeg smooths subsampled chroma up, which is left to it.
        expectSameBothWays(file, {false, 0, 0}, !subsampled, name + " whole");
        for (int d : {2, 4, 8}) {
            const Decode fit{false, std::max(1, c.w / (2 * d)), std::max(1, c.h / (2 * d))};
            const bool reduced = jpegScaleDenominator(c.w, c.h, fit.boxW, fit.boxH) > 1;
            expectSameBothWays(file, fit, reduced || !subsampled, name + " fit 1/" + std::to_string(d));
        }
        for (int m = 1; m < 8; ++m) {
            const Decode cover{true, std::max(1, c.w * m / 8), std::max(1, c.h * m / 8)};
            const bool reduced = jpegCoverScale(c.w, c.h, cover.boxW, cover.boxH) < 8;
            expectSameBothWays(file, cover, reduced || !subsampled, name + " cover " + std::to_string(m) + "/8");
        }
    }
}

TEST(JpegSplit, OneThreadInAllDecodesThePlainWay)
{
    // With nothing to run the parts beside each other the split would only add its copying.
    const QByteArray file = progressiveJpeg(picture(333, 251), 1, 1, Script::Simple, 0, 0);
    int error = 0;
    setImageOpThreads(1);
    const size_t before = jpegSplitDecodeCount();
    const RgbImage one = decodeWith(file, {false, 0, 0}, true, error);
    EXPECT_EQ(jpegSplitDecodeCount(), before);
    setImageOpThreads(0);
    const RgbImage many = decodeWith(file, {false, 0, 0}, true, error);
    EXPECT_EQ(jpegSplitDecodeCount(), before + 1);
    EXPECT_TRUE(gbtest::sameImage(one, many));
}

TEST(JpegSplit, DamagedFilesGoThePlainWayAndFailAsBefore)
{
    const QByteArray file = progressiveJpeg(picture(333, 251), 2, 1, Script::Simple, 3, 0);
    const Decode fit{false, 80, 60};
    // Cut inside the first (interleaved) DC scan, inside an AC scan, before the end marker:
    // refused with nothing left reserved, never decoded in parts.
    const qsizetype firstScan = file.indexOf(QByteArray("\xFF\xDA", 2));
    for (qsizetype keep : {firstScan + 40, file.size() / 2, file.size() - 2}) {
        int error = 0;
        const size_t before = jpegSplitDecodeCount();
        EXPECT_TRUE(decodeWith(file.left(keep), fit, true, error).isNull()) << keep;
        EXPECT_EQ(error, ImgBadJpg) << keep;
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u) << keep;
        EXPECT_EQ(jpegSplitDecodeCount(), before) << keep;
    }
    // Damage libjpeg reads through (restart markers out of order, a DC scan's codes spoilt, an
    // AC scan's codes spoilt) decodes exactly as the plain way does.
    const qsizetype lastScan = file.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype restart = file.indexOf(QByteArray("\xFF\xD2", 2), lastScan);
    ASSERT_GT(restart, 0);
    expectSameBothWays(gbtest::patched(file, int(restart + 1), QByteArray("\xD5", 1)), fit, false, "restart");
    for (qsizetype at : {firstScan + 20, lastScan + 30}) {
        QByteArray spoilt = file;
        for (qsizetype i = at; i < at + 6; ++i)
            spoilt[i] = char(0xA5 ^ uint8_t(spoilt[i]));
        int plainError = -1, splitError = -1;
        const RgbImage plain = decodeWith(spoilt, fit, false, plainError);
        const RgbImage split = decodeWith(spoilt, fit, true, splitError);
        EXPECT_EQ(splitError, plainError) << at;
        EXPECT_EQ(plain.isNull(), split.isNull()) << at;
        if (!plain.isNull()) {
            EXPECT_TRUE(gbtest::sameImage(split, plain)) << at;
        }
    }
}

namespace {

// Where a file can be cut between two of its scans: each marker after the first scan (the
// tables a scan brings, then its start).
std::vector<qsizetype> scanBoundaries(const QByteArray &file)
{
    std::vector<qsizetype> at;
    const qsizetype first = file.indexOf(QByteArray("\xFF\xDA", 2));
    for (qsizetype i = first + 2; i + 1 < file.size(); ++i)
        if (uint8_t(file[i]) == 0xFF && (uint8_t(file[i + 1]) == 0xC4 || uint8_t(file[i + 1]) == 0xDA))
            at.push_back(i);
    return at;
}

QByteArray sequentialJpeg(const RgbImage &img, int restartRows, bool scanPerComponent)
{
    std::vector<jpeg_scan_info> scans;
    return gbtest::libjpegEncode(
        img.width(), img.height(), 3, JCS_RGB, [&](int y) { return img.row(y); },
        [&](jpeg_compress_struct &cinfo) {
            jpeg_set_quality(&cinfo, 90, TRUE);
            cinfo.restart_in_rows = restartRows;
            if (scanPerComponent) {
                scans = {scan({0}, 0, 63, 0, 0), scan({1}, 0, 63, 0, 0), scan({2}, 0, 63, 0, 0)};
                cinfo.scan_info = scans.data();
                cinfo.num_scans = int(scans.size());
            }
        });
}

// Whether the scans in the first `keep` bytes of file carry every component's DC (a scan whose
// band starts at 0), so that a file cut there and closed is a whole one whose script stops
// early.
bool everyComponentBegun(const QByteArray &file, qsizetype keep)
{
    std::set<int> begun;
    for (qsizetype at = file.indexOf(QByteArray("\xFF\xDA", 2)); at >= 0 && at < keep;
         at = file.indexOf(QByteArray("\xFF\xDA", 2), at + 2)) {
        const int ns = uint8_t(file[at + 4]);
        if (file[at + 5 + 2 * ns] == 0)
            for (int i = 0; i < ns; ++i)
                begun.insert(uint8_t(file[at + 5 + 2 * i]));
    }
    return begun.size() == 3;
}

// The file with the frame's size set to w x h, its scans left as they are.
QByteArray claimingSize(QByteArray file, int w, int h)
{
    const qsizetype sof = file.indexOf(QByteArray("\xFF\xC0", 2));
    return gbtest::patched(file, int(sof + 5), gbtest::Bytes().be16(h).be16(w).b);
}

} // namespace

// A file cut short fails on every path the same way whether or not an end marker follows the
// cut: cut in its headers, inside a scan (libjpeg warns of a data segment ended early), its
// last data byte lost, between two scans before every component had data (no warning at all),
// or a header that claims more blocks than the data holds. A progressive file cut exactly
// between two scans after that and closed with an end marker is a whole file whose script
// stops refining early: it decodes on every path, at full size as libjpeg decodes it.
TEST(JpegCut, ACutFileFailsOnEveryPathWithOrWithoutAnEndMarker)
{
    const RgbImage img = picture(160, 120);
    struct Fixture
    {
        const char *what;
        QByteArray file;
    };
    const Fixture fixtures[] = {
        {"baseline", sequentialJpeg(img, 0, false)},
        {"baseline with restarts", sequentialJpeg(img, 1, false)},
        {"sequential, a scan per component", sequentialJpeg(img, 0, true)},
        {"progressive", progressiveJpeg(img, 1, 1, Script::Simple, 0, 0)},
        {"progressive, refined apart, subsampled, restarts", progressiveJpeg(img, 2, 2, Script::SeparateDc, 3, 0)},
    };
    struct Path
    {
        const char *what;
        Decode how;
        bool split;
    };
    const Path paths[] = {{"whole", {false, 0, 0}, false},
                          {"reduced", {false, 40, 30}, false},
                          {"covering", {true, 100, 75}, false},
                          {"split", {false, 0, 0}, true},
                          {"split reduced", {false, 40, 30}, true}};
    const size_t splitsBefore = jpegSplitDecodeCount();
    for (const Fixture &fixture : fixtures) {
        const QByteArray &file = fixture.file;
        // Every path decodes the whole file.
        for (const Path &path : paths) {
            int error = -1;
            EXPECT_FALSE(decodeWith(file, path.how, path.split, error).isNull()) << fixture.what << ", " << path.what;
            EXPECT_EQ(error, ImgOk);
        }
        const qsizetype firstScan = file.indexOf(QByteArray("\xFF\xDA", 2));
        const std::vector<qsizetype> boundaries = scanBoundaries(file);
        const qsizetype firstScanEnd = boundaries.empty() ? file.size() - 2 : boundaries.front();
        struct Cut
        {
            std::string where;
            qsizetype keep;
            bool betweenScans;
        };
        std::vector<Cut> cuts = {
            {"in the tables", firstScan / 2, false},
            {"before the first scan", firstScan, false},
            {"in the first scan's header", firstScan + 6, false},
            {"inside the first scan", (firstScan + firstScanEnd) / 2, false},
            {"at half the bytes", file.size() / 2, false},
            {"the last data byte lost", file.size() - 3, false},
        };
        // A restart interval ends where its marker begins.
        const qsizetype restart = file.indexOf(QByteArray("\xFF\xD3", 2), firstScan);
        if (restart > 0)
            cuts.push_back({"before a restart marker", restart, false});
        for (qsizetype at : boundaries)
            cuts.push_back({"between scans at " + std::to_string(at), at, true});
        for (const Cut &c : cuts)
            for (bool endMarker : {false, true}) {
                const QByteArray cut = file.left(c.keep) + (endMarker ? QByteArray("\xFF\xD9", 2) : QByteArray());
                const bool whole = c.betweenScans && endMarker && everyComponentBegun(file, c.keep);
                const std::string cutName =
                    std::string(fixture.what) + ", cut " + c.where + (endMarker ? " then an end marker" : "");
                for (const Path &path : paths) {
                    int error = -1;
                    const std::string name = cutName + ", " + path.what;
                    const RgbImage out = decodeWith(cut, path.how, path.split, error);
                    EXPECT_EQ(out.isNull(), !whole) << name;
                    EXPECT_EQ(error, whole ? ImgOk : ImgBadJpg) << name;
                    EXPECT_EQ(MemoryAdmission::instance().held(), 0u) << name;
                }
                if (whole) {
                    int error = -1;
                    EXPECT_TRUE(gbtest::sameImage(decodeWith(cut, paths[0].how, false, error), gbtest::libjpegDecode(cut)))
                        << cutName;
                }
            }
    }
    EXPECT_GT(jpegSplitDecodeCount(), splitsBefore) << "whole files were split, so the cut ones were offered to it";

    // A header that claims four times the sides its data covers, end marker and all.
    const QByteArray claim = claimingSize(fixtures[0].file, 640, 480);
    for (const Path &path : paths) {
        int error = -1;
        EXPECT_TRUE(decodeWith(claim, path.how, path.split, error).isNull()) << path.what;
        EXPECT_EQ(error, ImgBadJpg) << path.what;
    }
}

// Arithmetic-coded data may end before its coder is done with it, the decoder taking zeros
// for the rest; libjpeg pads such data closed by an end marker without a warning, so a file
// cut in a scan and closed cannot be told from a whole one, and decodes as libjpeg decodes
// it. Cut and not closed, it is refused as any file whose bytes run out.
TEST(JpegCut, ArithmeticDataClosedByAnEndMarkerCannotBeToldFromAWholeFile)
{
    const RgbImage img = picture(160, 120);
    for (bool progressive : {false, true}) {
        const QByteArray file = gbtest::libjpegEncode(
            img.width(), img.height(), 3, JCS_RGB, [&](int y) { return img.row(y); },
            [&](jpeg_compress_struct &cinfo) {
                cinfo.arith_code = TRUE;
                if (progressive)
                    jpeg_simple_progression(&cinfo);
            });
        const QByteArray closed = file.left(file.size() / 2) + QByteArray("\xFF\xD9", 2);
        for (const Decode &how : {Decode{false, 0, 0}, Decode{false, 40, 30}, Decode{true, 100, 75}}) {
            const std::string name = (progressive ? "progressive, box " : "sequential, box ") + std::to_string(how.boxW);
            int error = -1;
            const RgbImage out = decodeWith(closed, how, true, error);
            EXPECT_EQ(error, ImgOk) << name;
            if (how.boxW == 0)
                EXPECT_TRUE(gbtest::sameImage(out, gbtest::libjpegDecode(closed))) << name;
            else
                EXPECT_FALSE(out.isNull()) << name;
            EXPECT_TRUE(decodeWith(file.left(file.size() / 2), how, true, error).isNull()) << name;
            EXPECT_EQ(error, ImgBadJpg) << name;
        }
    }
}

TEST(JpegCut, AScriptThatNeverSendsABandIsNoCut)
{
    // A band left out is zero, as a legal script may have it; the file decodes on every path,
    // the split (which leaves such a script to libjpeg) giving libjpeg's bytes.
    const QByteArray file = progressiveJpeg(picture(160, 120), 1, 1, Script::ShortChroma, 0, 0);
    for (const Decode &how : {Decode{false, 0, 0}, Decode{false, 40, 30}, Decode{true, 100, 75}}) {
        int error = -1;
        EXPECT_FALSE(decodeWith(file, how, false, error).isNull()) << how.boxW;
        EXPECT_EQ(error, ImgOk);
        expectSameBothWays(file, how, false, "short chroma, box " + std::to_string(how.boxW));
    }
}

namespace {

// The file with the component selectors of its scans of all three components (each
// libjpeg wrote in the frame's order: 1, 2, 3) set to ids, in that order.
QByteArray reorderScansOfAll(QByteArray file, std::array<int, 3> ids)
{
    for (qsizetype at = file.indexOf(QByteArray("\xFF\xDA", 2)); at >= 0;
         at = file.indexOf(QByteArray("\xFF\xDA", 2), at + 2)) {
        if (uint8_t(file[at + 4]) != 3)
            continue;
        for (int i = 0; i < 3; ++i)
            file[at + 5 + 2 * i] = char(ids[size_t(i)]);
    }
    return file;
}

} // namespace

TEST(JpegSplit, AScanOfSeveralComponentsOutOfTheFramesOrderGoesThePlainWay)
{
    // libjpeg refuses these orders ("Invalid component ID"), so the split must not decode them.
    for (Script script : {Script::Simple, Script::SeparateDc}) {
        const QByteArray file = progressiveJpeg(picture(333, 251), 1, 1, script, 0, 0);
        for (const std::array<int, 3> ids : {std::array{2, 1, 3}, std::array{2, 3, 1}, std::array{3, 2, 1}}) {
            const QByteArray damaged = reorderScansOfAll(file, ids);
            ASSERT_NE(damaged, file);
            const std::string name = "script " + std::to_string(int(script)) + " order " + std::to_string(ids[0])
                + std::to_string(ids[1]) + std::to_string(ids[2]);
            int error = 0;
            EXPECT_TRUE(decodeWith(damaged, {false, 0, 0}, false, error).isNull()) << name;
            EXPECT_EQ(error, ImgBadJpg) << name;
            expectSameBothWays(damaged, {false, 0, 0}, false, name);
        }
    }
}

TEST(JpegSplit, AFailedAllocationAnywhereInTheSplitLeavesNothingHeldAndTheFileGoesThePlainWay)
{
    // Every place of the split that takes memory fails in turn (its lists, the re-coded
    // scans, the parts and their tasks, a part on a worker, the merge's bands): the decode
    // reserves nothing for good, throws nothing, and gives the plain decode's bytes (the
    // split's own where only a helper of the merge could not be had).
    const QByteArray file = progressiveJpeg(picture(333, 251), 2, 2, Script::SeparateDc, 3, 0);
    const Decode fit{false, 80, 60};
    int error = 0;
    const RgbImage plain = decodeWith(file, fit, false, error);
    ASSERT_EQ(error, ImgOk);
    int failed = 0;
    for (long n = 0;; ++n) {
        failAllocationCheckpoint(n);
        const size_t splits = jpegSplitDecodeCount();
        RgbImage img;
        EXPECT_NO_THROW(img = decodeWith(file, fit, true, error)) << n;
        const bool reachedNone = failAllocationCheckpoint(-1);
        ASSERT_EQ(MemoryAdmission::instance().held(), 0u) << "checkpoint " << n;
        EXPECT_EQ(error, ImgOk) << n;
        EXPECT_TRUE(gbtest::sameImage(img, plain)) << n;
        if (reachedNone) {
            EXPECT_EQ(jpegSplitDecodeCount(), splits + 1) << "with nothing failing the file is split";
            break;
        }
        ++failed;
    }
    EXPECT_GT(failed, 10);
    // A later decode that needs the whole budget goes at once.
    const size_t budget = MemoryAdmission::instance().budget();
    MemoryAdmission::instance().setBudget(1);
    EXPECT_TRUE(gbtest::sameImage(decodeWith(file, fit, false, error), plain));
    MemoryAdmission::instance().setBudget(budget);
}

TEST(JpegSplit, WithoutRoomForEveryComponentThePartsRunOneAfterAnotherHoldingLess)
{
    // With a budget of one byte the decode goes alone: the split holds one component's
    // coefficients at a time beside its planes and picture, less at its most than the plain
    // decode holds, and gives the very same bytes. With room the parts run side by side, every
    // component's coefficients held together.
    const QByteArray file = progressiveJpeg(picture(333, 251), 1, 1, Script::Simple, 0, 0);
    const Decode fit{false, 80, 60};
    int error = 0;
    const RgbImage plain = decodeWith(file, fit, false, error);
    ASSERT_EQ(error, ImgOk);
    const size_t component = largeFootprint(size_t(42) * 32 * 64 * sizeof(short));
    const size_t plainHolds = largeFootprint(size_t(plain.width()) * plain.height() * 3) + 3 * component
        + largeFootprint(size_t(file.size()));
    const size_t budget = MemoryAdmission::instance().budget();
    const size_t splits = jpegSplitDecodeCount();
    MemoryAdmission::instance().setBudget(1);
    MemoryAdmission::instance().takePeak();
    const RgbImage oneByOne = decodeWith(file, fit, true, error);
    const size_t oneByOneHeld = MemoryAdmission::instance().takePeak();
    MemoryAdmission::instance().setBudget(budget);
    const RgbImage together = decodeWith(file, fit, true, error);
    const size_t togetherHeld = MemoryAdmission::instance().takePeak();
    EXPECT_EQ(jpegSplitDecodeCount(), splits + 2);
    EXPECT_TRUE(gbtest::sameImage(oneByOne, plain));
    EXPECT_TRUE(gbtest::sameImage(together, plain));
    EXPECT_LT(oneByOneHeld, plainHolds);
    EXPECT_GE(oneByOneHeld, component) << "a component's coefficients are counted while they are held";
    EXPECT_GE(togetherHeld, plainHolds);
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}

TEST(JpegSplit, AnItemsRoomCountedFromTheHeaderCoversWhatItsDecodeReserves)
{
    // The room a run hands an item for the decode of a file is what that decode reserves,
    // no more and no less (with the budget no larger, a split decode holds no more than its
    // least). A 4:2:0 progressive photo decoded whole is not split (its chroma
    // is smoothed as it is enlarged), so it holds every component's coefficients; reduced,
    // or 4:4:4, it is split and holds one component's at a time.
    struct Case
    {
        int h, v;
        bool progressive;
        int box;
        bool splits;
    };
    const Case cases[] = {
        {2, 2, true, 0, false}, {2, 2, true, 40, true}, {1, 1, true, 0, true}, {2, 1, true, 0, false},
        {2, 2, false, 0, false},
    };
    const std::string path = ::testing::TempDir() + "gb_decode_cost.jpg";
    const size_t threshold = jpegSplitThreshold(), budget = MemoryAdmission::instance().budget();
    setJpegSplitThreshold(0);
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.h) + "x" + std::to_string(c.v) + (c.progressive ? " progressive" : "")
            + " box " + std::to_string(c.box);
        const RgbImage img = picture(203, 141);
        const QByteArray file = c.progressive ? progressiveJpeg(img, c.h, c.v, Script::Simple, 0, 0)
                                              : gbtest::libjpegEncode(
                                                    img.width(), img.height(), 3, JCS_RGB,
                                                    [&](int y) { return img.row(y); },
                                                    [&](jpeg_compress_struct &cinfo) {
                                                        cinfo.comp_info[0].h_samp_factor = c.h;
                                                        cinfo.comp_info[0].v_samp_factor = c.v;
                                                    });
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(file.constData(), 1, size_t(file.size()), f), size_t(file.size()));
        std::fclose(f);
        ItemCost::Source source;
        ASSERT_TRUE(describeJpegSource(SourceFile(path.c_str()), [&](int, int, int &w, int &h) { w = h = c.box; }, source))
            << what;
        const size_t reserved = ItemCost(source).decode();
        MemoryAdmission::instance().setBudget(reserved);
        MemoryAdmission::instance().takePeak();
        const size_t splits = jpegSplitDecodeCount();
        int error = -1;
        const RgbImage out = readJpeg(byteSpan(file), error, c.box, c.box);
        EXPECT_EQ(error, ImgOk) << what;
        EXPECT_EQ(out.width(), source.width) << what;
        EXPECT_EQ(out.height(), source.height) << what;
        EXPECT_EQ(jpegSplitDecodeCount() - splits, c.splits ? 1u : 0u) << what;
        EXPECT_EQ(MemoryAdmission::instance().takePeak(), reserved) << what;
        EXPECT_EQ(MemoryAdmission::instance().held(), 0u) << what;
    }
    std::remove(path.c_str());
    MemoryAdmission::instance().setBudget(budget);
    setJpegSplitThreshold(threshold);
}
