/*
 * Tests the geometric operations on RGB images: bilinear resize and area-averaging decimation,
 * including decimating just one window of the full result, rotation by quarter turns and any
 * angle, vertical and horizontal flips, and overlaying one image on another with opacity or a
 * transparent colour. The resampled helper runs either resampler through one shared
 * function-pointer type, giving it a destination already at the wanted size. Checks go from exact
 * copies and uniform images through hand-worked samples to an area average computed here, plus
 * clipping at extreme offsets and failure on null images. One test changes the shared thread count
 * and then sets it back to 0.
 */
#include "platform/imagelib/operations/decimate.h"
#include "platform/imagelib/operations/flip.h"
#include "platform/imagelib/operations/overlay.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/operations/resize.h"
#include "platform/imagelib/operations/rotate.h"
#include "platform/imagelib/operations/imageopstestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace gb;
using namespace gbtest;

namespace {

using Resampler = bool (*)(const RgbImage &, RgbImage &);

RgbImage resampled(Resampler f, const RgbImage &src, int w, int h)
{
    // The destination's size sets the output size; the resamplers take no width or height of their
    // own.
    RgbImage dst = RgbImage::create(w, h);
    EXPECT_TRUE(f(src, dst));
    return dst;
}

} // namespace

TEST(Resample, SameSizeCopiesAndUniformStaysUniform)
{
    const RgbImage src = noise(37, 23);
    const RgbImage flat = RgbImage::filled(9, 7, 10, 200, 77);
    // Both resamplers must copy exactly at the same size and keep a flat colour flat when
    // shrinking to 1 x 1 or enlarging.
    for (Resampler f : {&isResizeRgb, &isDecimateRgb}) {
        EXPECT_TRUE(samePixels(resampled(f, src, 37, 23), src));
        for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {20, 31}}) {
            const RgbImage out = resampled(f, flat, w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(colourAt(out, x, y), 10u + 200u * 256 + 77u * 65536);
        }
    }
}

TEST(Resample, BilinearSamplesPixelCentres)
{
    // Halving samples midway between two pixels; doubling puts 1/4 and 3/4 samples between.
    EXPECT_EQ(greys(resampled(&isResizeRgb, greyOf(4, 1, {0, 100, 200, 40}), 2, 1)), (std::vector<int>{50, 120}));
    // Halving 4 pixels samples source x 0.5 and 2.5: (0 + 100) / 2 = 50 and (200 + 40) / 2 = 120.
    // Doubling 2 pixels samples x -0.25, 0.25, 0.75 and 1.25; the outer two are held to the edge
    // pixels and the inner two give 50 and 150.
    EXPECT_EQ(greys(resampled(&isResizeRgb, greyOf(2, 1, {0, 200}), 4, 1)), (std::vector<int>{0, 50, 150, 200}));
    EXPECT_EQ(greys(resampled(&isResizeRgb, greyOf(1, 2, {0, 200}), 1, 4)), (std::vector<int>{0, 50, 150, 200}));
}

TEST(Resample, DecimateAveragesCoveredArea)
{
    struct Case {
        RgbImage src;
        int w, h;
        std::vector<int> want;
    };
    // Worked: 4 x 2 into 2 x 1 averages each 2 x 2 block, (0 + 10 + 40 + 50) / 4 = 25; 3 into 2
    // gives each output 1.5 source pixels, (0 + 0.5 x 90) / 1.5 = 30; enlarging 2 into 3 makes the
    // middle output cover half of each source pixel, 45.
    Case cases[] = {
        {greyOf(4, 2, {0, 10, 20, 30, 40, 50, 60, 70}), 2, 1, {25, 45}},
        {greyOf(3, 1, {0, 90, 180}), 2, 1, {30, 150}},       // half pixels count half
        {greyOf(2, 1, {0, 90}), 3, 1, {0, 45, 90}},          // enlarging
        {greyOf(1, 3, {0, 90, 180}), 1, 2, {30, 150}},       // the same down a column
        {greyOf(2, 2, {0, 255, 255, 255}), 1, 1, {191}},     // 765 / 4 = 191.25
    };
    for (Case &c : cases)
        EXPECT_EQ(greys(resampled(&isDecimateRgb, c.src, c.w, c.h)), c.want);
}

TEST(Resample, ResultDoesNotDependOnThreads)
{
    const RgbImage src = noise(300, 257, 5);
    setImageOpThreads(1);
    // Reference results with one thread; eight threads must reproduce them byte for byte.
    const RgbImage a = resampled(&isDecimateRgb, src, 97, 61), b = resampled(&isResizeRgb, src, 97, 61);
    setImageOpThreads(8);
    EXPECT_TRUE(samePixels(a, resampled(&isDecimateRgb, src, 97, 61)));
    EXPECT_TRUE(samePixels(b, resampled(&isResizeRgb, src, 97, 61)));
    // Set back to 0 so that later tests do not keep eight threads.
    setImageOpThreads(0);
}

// A part is the very pixels of the whole resampling there, at its edges and inside, and a
// part that leaves the whole is refused.
TEST(Resample, DecimatePartIsThatPartOfTheWhole)
{
    const RgbImage src = noise(300, 257, 7);
    const int fullW = 211, fullH = 173;
    const RgbImage whole = resampled(&isDecimateRgb, src, fullW, fullH);
    struct Part {
        int x, y, w, h;
    };
    const Part parts[] = {{0, 0, fullW, fullH}, {0, 0, 1, 1}, {fullW - 1, fullH - 1, 1, 1},
                          {37, 11, 90, 60},     {0, 100, fullW, 73}, {150, 0, 61, 173}};
    for (const Part &r : parts) {
        RgbImage part = RgbImage::create(r.w, r.h);
        // The part is given by its position in a 211 x 173 result; each of its rows must equal the
        // same span of the whole, for single corner pixels as well as full-width and full-height
        // strips.
        ASSERT_TRUE(isDecimateRgbPart(src, fullW, fullH, r.x, r.y, part));
        for (int y = 0; y < r.h; ++y)
            ASSERT_EQ(0, memcmp(part.row(y), whole.pixel(r.x, r.y + y), size_t(r.w) * 3))
                << r.x << "," << r.y << " " << r.w << "x" << r.h << " row " << y;
    }
    // Each of these reaches one pixel past the right or bottom edge, or starts at -1, and is
    // refused.
    for (const Part &r : {Part{fullW - 10, 0, 11, 5}, Part{0, fullH - 4, 5, 5}, Part{-1, 0, 5, 5}}) {
        RgbImage part = RgbImage::create(r.w, r.h);
        EXPECT_FALSE(isDecimateRgbPart(src, fullW, fullH, r.x, r.y, part)) << r.x << "," << r.y;
    }
}

TEST(Resample, NullImagesFail)
{
    // A null source or a null destination fails for both resamplers.
    RgbImage none, dst = RgbImage::create(2, 2);
    const RgbImage src = noise(2, 2);
    EXPECT_FALSE(isResizeRgb(none, dst));
    EXPECT_FALSE(isDecimateRgb(none, dst));
    EXPECT_FALSE(isResizeRgb(src, none));
    EXPECT_FALSE(isDecimateRgb(src, none));
}

TEST(Rotate, QuarterTurnsMovePixelsExactly)
{
    // 3 x 2:  a b c
    //         d e f
    const RgbImage src = greyOf(3, 2, {1, 2, 3, 4, 5, 6});
    const double pivalue = 3.14159265359; // the rotate action's own constant
    struct Case {
        double degrees;
        int w, h;
        std::vector<int> want;
    };
    // 90 turns left, so the right column 3, 6 becomes the top row. 270 equals -90, -180 equals
    // 180, and 450 equals 90.
    const Case cases[] = {
        {90, 2, 3, {3, 6, 2, 5, 1, 4}},   // to the left
        {-90, 2, 3, {4, 1, 5, 2, 6, 3}},  // to the right
        {270, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {-180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {360, 3, 2, {1, 2, 3, 4, 5, 6}},
        {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {450, 2, 3, {3, 6, 2, 5, 1, 4}},
    };
    for (const Case &c : cases) {
        // Degrees become radians through a constant slightly off pi, so a quarter turn must still
        // move pixels exactly despite the small error in the angle.
        const RgbImage out = isRotateRgb(src, c.degrees / 180 * pivalue, 0xFFFFFF);
        ASSERT_FALSE(out.isNull()) << c.degrees;
        EXPECT_EQ(out.width(), c.w) << c.degrees;
        EXPECT_EQ(out.height(), c.h) << c.degrees;
        EXPECT_EQ(greys(out), c.want) << c.degrees;
    }
}

TEST(Rotate, FourQuarterTurnsGiveTheImageBack)
{
    const RgbImage src = noise(131, 70, 3); // wider than one 64-pixel tile, odd sides
    // Four left quarter turns, then one left and one right turn, must each give the source back.
    RgbImage img = src.clone();
    for (int i = 0; i < 4; ++i)
        img = isRotateRgb(img, M_PI / 2, 0);
    EXPECT_TRUE(samePixels(img, src));
    img = isRotateRgb(isRotateRgb(src, M_PI / 2, 0), -M_PI / 2, 0);
    EXPECT_TRUE(samePixels(img, src));
}

TEST(Rotate, AnyAngleBoundingBoxAndBackground)
{
    const RgbImage src = RgbImage::filled(100, 50, 200, 100, 50);
    // 0x0000FF is a red background.
    const RgbImage out = isRotateRgb(src, M_PI / 4, 0x0000FF); // red background
    // |100 cos| + |50 sin| = 106.07 each way.
    ASSERT_EQ(out.width(), 106);
    ASSERT_EQ(out.height(), 106);
    EXPECT_EQ(colourAt(out, 53, 53), 200u + 100u * 256 + 50u * 65536);
    for (auto [x, y] : {std::pair{0, 0}, {105, 0}, {0, 105}, {105, 105}})
        EXPECT_EQ(colourAt(out, x, y), 0x0000FFu);
    // A sliver keeps at least one pixel each way.
    const RgbImage thin = isRotateRgb(RgbImage::filled(1, 1, 9, 9, 9), 0.3, 0);
    EXPECT_GE(thin.width(), 1);
    EXPECT_GE(thin.height(), 1);
    // A null image or a NaN angle gives a null image.
    EXPECT_TRUE(isRotateRgb(RgbImage(), 1.0, 0).isNull());
    EXPECT_TRUE(isRotateRgb(src, NAN, 0).isNull());
}

TEST(Flip, FlipsAndMirrorsAreTheirOwnInverse)
{
    RgbImage img = greyOf(3, 2, {1, 2, 3, 4, 5, 6});
    // The vertical flip swaps the two rows; the horizontal one then reverses each row, leaving the
    // pixels in reverse order.
    ASSERT_TRUE(isVertFlipBuf(img));
    EXPECT_EQ(greys(img), (std::vector<int>{4, 5, 6, 1, 2, 3}));
    ASSERT_TRUE(isFlipHorizontalRgb(img));
    EXPECT_EQ(greys(img), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    const RgbImage src = noise(17, 9);
    img = src.clone();
    // Return values are not checked here; both flips applied twice in this order must give the
    // source back.
    isVertFlipBuf(img);
    isFlipHorizontalRgb(img);
    isVertFlipBuf(img);
    isFlipHorizontalRgb(img);
    EXPECT_TRUE(samePixels(img, src));
    RgbImage none;
    EXPECT_FALSE(isVertFlipBuf(none));
    EXPECT_FALSE(isFlipHorizontalRgb(none));
}

TEST(Overlay, ClipsAtAllFourEdges)
{
    struct Case {
        int x, y;
        std::vector<int> want; // 4 x 3 bottom after a 2 x 2 top of 9s
    };
    // A 2 x 2 top of 9s at each offset into a 4 x 3 black bottom. Partly outside, only the
    // overlapping corner is written; at -2 or 4 the top misses entirely; offsets near the int
    // limits must not wrap back into view.
    const Case cases[] = {
        {1, 1, {0, 0, 0, 0, /**/ 0, 9, 9, 0, /**/ 0, 9, 9, 0}},
        {-1, -1, {9, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0}},
        {3, -1, {0, 0, 0, 9, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0}},
        {-1, 2, {0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 9, 0, 0, 0}},
        {3, 2, {0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 9}},
        {-2, 0, {0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0}},
        {4, 0, {0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0}},
        {0, -2147483647, {0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0}},
        {2147483647, 0, {0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0}},
    };
    const RgbImage top = RgbImage::filled(2, 2, 9, 9, 9);
    for (const Case &c : cases) {
        RgbImage bottom = RgbImage::filled(4, 3, 0, 0, 0);
        EXPECT_TRUE(isOverlayRgb(bottom, top, c.x, c.y, 1.0));
        EXPECT_EQ(greys(bottom), c.want) << c.x << "," << c.y;
    }
}

TEST(Overlay, OpacityAndTransparentColour)
{
    const RgbImage top = greyOf(2, 1, {255, 100});
    struct Case {
        double opacity;
        std::vector<int> want; // bottom of 0s
    };
    // Opacity blends the top over the bottom: 0.5 turns 255 into 128 (127.5 rounded) and 100 into
    // 50. Values above 1 act as 1, while negative values and NaN act as 0.
    for (const Case &c : {Case{1.0, {255, 100}}, Case{0.5, {128, 50}}, Case{0.0, {0, 0}}, Case{7.0, {255, 100}},
                          Case{-1.0, {0, 0}}, Case{NAN, {0, 0}}}) {
        RgbImage bottom = greyOf(2, 1, {0, 0});
        EXPECT_TRUE(isOverlayRgb(bottom, top, 0, 0, c.opacity));
        EXPECT_EQ(greys(bottom), c.want) << c.opacity;
    }
    RgbImage bottom = greyOf(2, 1, {7, 7});
    // The transparent colour is grey 100, so the top's second pixel is skipped and the bottom
    // keeps 7 there.
    EXPECT_TRUE(isOverlayRgbTrans(bottom, top, 0, 0, 1.0, 100 + 100 * 256 + 100 * 65536));
    EXPECT_EQ(greys(bottom), (std::vector<int>{255, 7}));
    RgbImage none;
    // A null bottom or a null top is refused.
    EXPECT_FALSE(isOverlayRgb(none, top, 0, 0, 1.0));
    EXPECT_FALSE(isOverlayRgb(bottom, none, 0, 0, 1.0));
}

TEST(Resample, DecimateMatchesTheAreaAverageAtOddScales)
{
    const RgbImage src = noise(37, 23, 13);
    // Coverage of source cell [j, j + 1) by destination cell d of a side of n cells over len.
    const auto cover = [](int d, int n, int len, int j) {
        // Destination cell d spans [d x len / n, (d + 1) x len / n). For 37 pixels into 10, cell 0
        // spans [0, 3.7), covering pixels 0 to 2 fully and 0.7 of pixel 3.
        const double lo = double(d) * len / n, hi = double(d + 1) * len / n;
        return std::max(0.0, std::min(hi, j + 1.0) - std::max(lo, double(j)));
    };
    // Shrinking 37 to 10, enlarging 37 to 50, and collapsing to one row or to one column; none of
    // these ratios is a whole number.
    for (auto [w, h] : {std::pair{10, 7}, {50, 31}, {37, 1}, {1, 23}}) {
        const RgbImage out = resampled(&isDecimateRgb, src, w, h);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    double s = 0, area = 0;
                    for (int j = 0; j < 23; ++j)
                        for (int i = 0; i < 37; ++i) {
                            const double a = cover(x, w, 37, i) * cover(y, h, 23, j);
                            s += a * src.pixel(i, j)[c];
                            area += a;
                        }
                    // The reference pixel is the coverage-weighted sum divided by the total
                    // coverage; the decimated result may differ from it by at most one level.
                    worst = std::max(worst, std::abs(int(std::lround(s / area)) - out.pixel(x, y)[c]));
                }
        EXPECT_LE(worst, 1) << w << "x" << h;
    }
}
