#include "image/imageload.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/jpegsplit.h"

#include "image/testimages.h"
#include "platform/imagelib/codecs/libjpegencode.h"
#include "platform/imagelib/pixeldiff.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace gb;
using gbtest::scan;

namespace {

// A script that stops short of the last bit somewhere: the DC of every component sent with
// Al = 1 and never refined, the chroma's AC sent to bit 1 only, the luminance's AC sent from
// bit 2 and refined once. Whatever is not left coarse is refined to its last bit.
std::vector<jpeg_scan_info> stoppingEarly(bool dcCoarse, bool chromaCoarse, bool lumaOnce)
{
    std::vector<jpeg_scan_info> s = {scan({0, 1, 2}, 0, 0, 0, 1), scan({0}, 1, 63, 0, 2), scan({1}, 1, 63, 0, 1),
                                     scan({2}, 1, 63, 0, 1), scan({0}, 1, 63, 2, 1)};
    if (!lumaOnce)
        s.push_back(scan({0}, 1, 63, 1, 0));
    if (!chromaCoarse) {
        s.push_back(scan({1}, 1, 63, 1, 0));
        s.push_back(scan({2}, 1, 63, 1, 0));
    }
    if (!dcCoarse)
        s.push_back(scan({0, 1, 2}, 0, 0, 1, 0));
    return s;
}

QByteArray encoded(const RgbImage &img, std::vector<jpeg_scan_info> scans, bool arithmetic, bool subsampled)
{
    return gbtest::libjpegEncode(
        img.width(), img.height(), 3, JCS_RGB, [&](int y) { return img.row(y); },
        [&](jpeg_compress_struct &cinfo) {
            jpeg_set_quality(&cinfo, 90, TRUE);
            cinfo.arith_code = arithmetic ? TRUE : FALSE;
            cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = subsampled ? 2 : 1;
            cinfo.scan_info = scans.data();
            cinfo.num_scans = int(scans.size());
        });
}

// One way the program decodes a file, and the size it gives a 240 x 160 picture.
struct Path
{
    const char *what;
    std::function<RgbImage(const QString &path, const QByteArray &bytes, QString &error)> decode;
    int width, height;
};

// A decode of the image layer, its error code put as the loaders put it.
RgbImage withText(const std::function<RgbImage(int &code)> &decode, QString &error)
{
    int code = -1;
    RgbImage img = decode(code);
    if (img.isNull())
        error = getErrorMsg(code);
    return img;
}

} // namespace

// A progressive script may stop refining a band before its last bit, and may never send the
// AC bands at all: libjpeg's encoder writes such files and libjpeg reads them to their end
// without a warning, a whole picture, if a coarse one. Each script, Huffman- or
// arithmetic-coded, 4:2:0 or 4:4:4, decodes on every path the program has, with the split
// for large progressive photos offered every file and with it offered none, and matches
// libjpeg's own decode of the whole picture: byte for byte where the path gives the whole
// picture; where it decodes at a reduced scale, within a mean of kReduced per sample of
// libjpeg's picture averaged down to the same size (a grey or missing part would be far
// more; the scaled transforms place the ramp's sharp edge a little apart, by up to 48 in a
// sample at 5/8, under 1 on the mean).
TEST(ProgressiveJpeg, ScriptsThatStopRefiningEarlyDecodeOnEveryPath)
{
    constexpr double kReduced = 2;
    struct Script
    {
        std::string what;
        std::vector<jpeg_scan_info> scans;
    };
    std::vector<Script> scripts = {{"DC only, to bit 1", {scan({0, 1, 2}, 0, 0, 0, 1)}}};
    for (int coarse = 1; coarse < 8; ++coarse) {
        const bool dc = coarse & 1, chroma = coarse & 2, luma = coarse & 4;
        std::string what = std::string(dc ? "DC to bit 1; " : "") + (chroma ? "chroma AC to bit 1; " : "")
            + (luma ? "luma refined once; " : "");
        what.resize(what.size() - 2);
        scripts.push_back({what, stoppingEarly(dc, chroma, luma)});
    }
    const auto thumbnail = [](int box) {
        return [box](const QString &path, const QByteArray &, QString &error) {
            int w = 0, h = 0;
            return createFittedRgbFromFile(path, box, box, w, h, error);
        };
    };
    const Path paths[] = {
        {"whole",
         [](const QString &, const QByteArray &bytes, QString &error) {
             return withText([&](int &code) { return readJpeg(byteSpan(bytes), code); }, error);
         },
         240, 160},
        {"reduced to 1/4",
         [](const QString &, const QByteArray &bytes, QString &error) {
             return withText([&](int &code) { return readJpeg(byteSpan(bytes), code, 30, 20); }, error);
         },
         60, 40},
        {"covering at 5/8",
         [](const QString &, const QByteArray &bytes, QString &error) {
             return withText([&](int &code) { return readJpegCovering(byteSpan(bytes), code, 150, 100); }, error);
         },
         150, 100},
        {"viewer",
         [](const QString &path, const QByteArray &, QString &error) {
             int w = 0, h = 0;
             return createRgbFromFile(path, w, h, error);
         },
         240, 160},
        {"thumbnail from 1/2", thumbnail(48), 48, 32},
        {"thumbnail from 1/8", thumbnail(12), 12, 8},
        {"full screen",
         [](const QString &path, const QByteArray &, QString &error) {
             int w = 0, h = 0;
             return createScreenRgbFromFile(path, 150, 100, w, h, error);
         },
         150, 100},
    };
    const QString dir = gbtest::makeTempDir();
    const RgbImage picture = gbtest::rampImage(240, 160);
    const size_t threshold = jpegSplitThreshold();
    for (const Script &script : scripts)
        for (bool arithmetic : {false, true})
            for (bool subsampled : {true, false}) {
                const std::string file = script.what + (arithmetic ? ", arithmetic" : ", Huffman")
                    + (subsampled ? ", 4:2:0" : ", 4:4:4");
                const QByteArray bytes = encoded(picture, script.scans, arithmetic, subsampled);
                const QString path = dir + "/stops-early.jpg";
                ASSERT_TRUE(gbtest::writeFile(path, bytes));
                int warnings = -1;
                const RgbImage reference = gbtest::libjpegDecode(bytes, &warnings);
                ASSERT_FALSE(reference.isNull()) << file;
                ASSERT_EQ(warnings, 0) << file << ": libjpeg reads it as a whole file";
                for (bool split : {false, true}) {
                    setJpegSplitThreshold(split ? 0 : std::numeric_limits<size_t>::max());
                    for (const Path &p : paths) {
                        const std::string what = file + ", " + p.what + (split ? ", split offered" : "");
                        QString error;
                        const RgbImage out = p.decode(path, bytes, error);
                        EXPECT_FALSE(out.isNull()) << what << ": " << error.toStdString();
                        if (out.isNull())
                            continue;
                        EXPECT_EQ(out.width(), p.width) << what;
                        EXPECT_EQ(out.height(), p.height) << what;
                        if (out.width() == reference.width() && out.height() == reference.height())
                            EXPECT_EQ(gbtest::maxDiff(out, reference), 0) << what;
                        else
                            EXPECT_LE(gbtest::meanDiff(out, reduceToSize(reference, out.width(), out.height())),
                                      kReduced)
                                << what;
                    }
                }
            }
    setJpegSplitThreshold(threshold);
}
