/*
 * Tests the neighbourhood filters on RGB images: Gaussian blur and sharpen by level, the 3 x 3
 * matrix filter with channel mask, zeroing, feedback and divisor, the 7 x 7 convolution with
 * divisor, and median-cut colour reduction. Small helpers allocate a destination of the source's
 * size, run one filter and record failure through EXPECT_TRUE, so tests can use the result
 * directly. Checks go from identities and uniform images, through hand-worked pixels and bad
 * arguments, to reference sums computed here in double precision that the filters must match
 * within one or two levels. One test changes the shared operation thread count and sets it back to
 * 0 at its end.
 */
#include "platform/imagelib/operations/blur.h"
#include "platform/imagelib/operations/convolution.h"
#include "platform/imagelib/operations/matrixfilter.h"
#include "platform/imagelib/operations/mediancut.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/operations/sharpen.h"
#include "platform/imagelib/operations/imageopstestutil.h"

#include <gtest/gtest.h>

#include <set>

using namespace gb;
using namespace gbtest;

namespace {

RgbImage blurred(const RgbImage &src, int level)
{
    // The destination must already have the source's size; the filters refuse a mismatch.
    RgbImage dst = RgbImage::create(src.width(), src.height());
    EXPECT_TRUE(isBlurRgb(src, dst, level));
    return dst;
}

RgbImage sharpened(const RgbImage &src, int level)
{
    RgbImage dst = RgbImage::create(src.width(), src.height());
    EXPECT_TRUE(isSharpenRgb(src, dst, level));
    return dst;
}

// mask picks the channels (1 red, 2 green, 4 blue), zero clears the unmasked channels instead of
// copying them, feedback reads pixels already written in the same pass, and factor divides the
// matrix.
RgbImage matrixed(const RgbImage &src, std::vector<double> m, int mask = 7, bool zero = false, bool feedback = false,
                  double factor = 1.0)
{
    RgbImage dst = RgbImage::create(src.width(), src.height());
    EXPECT_TRUE(isApplyMatrixToRgb(src, dst, mask, zero, feedback, factor, m.data()));
    return dst;
}

RgbImage convolved(const RgbImage &src, const std::vector<double> &k, double level)
{
    RgbImage dst = RgbImage::create(src.width(), src.height());
    EXPECT_TRUE(isApplyConvolutionFilterToRgb(src, dst, 7, 7, k.data(), level));
    return dst;
}

// A 7 x 7 kernel stored row by row, zero except for the given entries; index 24 is the centre and
// 25 the tap to its right.
std::vector<double> kernel7(std::initializer_list<std::pair<int, double>> entries)
{
    std::vector<double> k(49, 0.0);
    for (auto [i, v] : entries)
        k[size_t(i)] = v;
    return k;
}

} // namespace

TEST(BlurSharpen, LevelZeroAndUniformImagesAreUnchanged)
{
    // Level 0 must copy every byte.
    const RgbImage src = noise(40, 30);
    EXPECT_TRUE(samePixels(blurred(src, 0), src));
    EXPECT_TRUE(samePixels(sharpened(src, 0), src));
    EXPECT_TRUE(samePixels(blurred(src, 1), src)); // sigma 0.1 leaves no weight beside the centre
    // A uniform image must come out byte for byte the same at small and large levels, edges
    // included.
    const RgbImage flat = RgbImage::filled(25, 19, 13, 140, 251);
    for (int level : {1, 2, 50, 100}) {
        EXPECT_TRUE(samePixels(blurred(flat, level), flat)) << level;
        EXPECT_TRUE(samePixels(sharpened(flat, level), flat)) << level;
    }
}

TEST(BlurSharpen, BlurSpreadsSymmetricallyAndSharpenRaisesContrast)
{
    RgbImage dot = RgbImage::filled(21, 21, 0, 0, 0);
    // One full-red pixel in the middle of a black image.
    dot.pixel(10, 10)[0] = 255;
    const RgbImage b = blurred(dot, 20); // sigma 2
    EXPECT_LT(b.pixel(10, 10)[0], 255);
    EXPECT_GT(b.pixel(11, 10)[0], 0);
    EXPECT_EQ(b.pixel(9, 10)[0], b.pixel(11, 10)[0]);
    EXPECT_EQ(b.pixel(10, 9)[0], b.pixel(10, 11)[0]);
    EXPECT_EQ(b.pixel(10, 10)[1], 0); // channels stay apart

    const RgbImage step = greyOf(4, 1, {100, 100, 150, 150});
    // Level 50 across a step from 100 to 150: the dark side of the edge drops below 100 and the
    // light side rises above 150.
    const std::vector<int> s = greys(sharpened(step, 50));
    EXPECT_LT(s[1], 100);
    EXPECT_GT(s[2], 150);
    EXPECT_EQ(s[0], 100); // away from the edge: unchanged
}

TEST(BlurSharpen, ResultDoesNotDependOnThreadsAndSizesMustMatch)
{
    const RgbImage src = noise(64, 300, 9);
    // The same blur with one thread and with seven must be identical over 300 rows.
    setImageOpThreads(1);
    const RgbImage a = blurred(src, 35);
    setImageOpThreads(7);
    EXPECT_TRUE(samePixels(a, blurred(src, 35)));
    // Set back to 0 so that later tests do not keep seven threads.
    setImageOpThreads(0);
    // A destination one column narrower fails, and so does a null source.
    RgbImage wrong = RgbImage::create(63, 300), none;
    EXPECT_FALSE(isBlurRgb(src, wrong, 5));
    EXPECT_FALSE(isSharpenRgb(src, wrong, 5));
    EXPECT_FALSE(isBlurRgb(none, wrong, 5));
}

TEST(MatrixFilter, IdentityFactorMaskAndFeedback)
{
    const RgbImage src = noise(9, 7, 4);
    const std::vector<double> identity{0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_TRUE(samePixels(matrixed(src, identity), src));
    EXPECT_TRUE(samePixels(matrixed(src, identity, 7, false, true), src));
    // Centre 3 divided by factor 3 is again the identity.
    EXPECT_TRUE(samePixels(matrixed(src, {0, 0, 0, 0, 3, 0, 0, 0, 0}, 7, false, false, 3.0), src));
    EXPECT_TRUE(samePixels(matrixed(src, identity, 7, false, false, 0.0), src)); // factor 0 acts as 1

    const RgbImage px = imageOf(1, 1, {10 + 20 * 256 + 30 * 65536});
    struct Case {
        int mask;
        bool zero;
        uint32_t want; // matrix doubling the centre
    };
    // The source is red 10, green 20, blue 30. Mask 7 doubles all three; mask 2 doubles green and
    // keeps the rest; with zero set, mask 5 doubles red and blue and clears green, and mask 0
    // clears everything.
    for (const Case &c : {Case{0, false, 10 + 20 * 256 + 30 * 65536}, Case{0, true, 0}, Case{1, true, 20},
                          Case{2, false, 10 + 40 * 256 + 30 * 65536}, Case{5, true, 20 + 60 * 65536},
                          Case{7, false, 20 + 40 * 256 + 60 * 65536}})
        EXPECT_EQ(colourAt(matrixed(px, {0, 0, 0, 0, 2, 0, 0, 0, 0}, c.mask, c.zero), 0, 0), c.want) << c.mask;

    // Taking the left neighbour: without feedback the row shifts by one; with feedback the
    // already-shifted left pixel is taken again, so the first value runs along the row.
    const RgbImage row = greyOf(3, 1, {10, 20, 30});
    // Index 3 of the 3 x 3 matrix is the middle row, left column; at x 0 the left neighbour is the
    // pixel itself, so 10 stays 10.
    const std::vector<double> left{0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(greys(matrixed(row, left)), (std::vector<int>{10, 10, 20}));
    EXPECT_EQ(greys(matrixed(row, left, 7, false, true)), (std::vector<int>{10, 10, 10}));
    // Results are held to 0..255.
    EXPECT_EQ(greys(matrixed(row, {0, 0, 0, 0, -1, 0, 0, 0, 0})), (std::vector<int>{0, 0, 0}));
    // 20 x 10 = 200 fits in a byte; 400 and 600 are held at 255.
    EXPECT_EQ(greys(matrixed(row, {0, 0, 0, 0, 20, 0, 0, 0, 0})), (std::vector<int>{200, 255, 255}));
}

TEST(Convolution, IdentitiesShiftsAndClamping)
{
    const RgbImage src = noise(50, 20, 2);
    // The level divides the kernel, so centre 1 over level 1 and centre 2.5 over level 2.5 both
    // copy the image.
    EXPECT_TRUE(samePixels(convolved(src, kernel7({{24, 1.0}}), 1.0), src));
    EXPECT_TRUE(samePixels(convolved(src, kernel7({{24, 1.0}}), 0.0), src)); // level 0 acts as 1
    EXPECT_TRUE(samePixels(convolved(src, kernel7({{24, 2.5}}), 2.5), src));
    const RgbImage flat = RgbImage::filled(12, 9, 31, 32, 33);
    // 49 ones over 49 average the whole window, which leaves a uniform image as it was.
    EXPECT_TRUE(samePixels(convolved(flat, std::vector<double>(49, 1.0), 49.0), flat));

    // The coefficient right of the centre takes the right neighbour; the last column repeats.
    const RgbImage row = greyOf(4, 1, {1, 2, 3, 4});
    EXPECT_EQ(greys(convolved(row, kernel7({{25, 1.0}}), 1.0)), (std::vector<int>{2, 3, 4, 4}));
    EXPECT_EQ(greys(convolved(row, kernel7({{24, -1.0}}), 1.0)), (std::vector<int>{0, 0, 0, 0}));
    // Centre plus right over 2 averages neighbours, with halves rounding up: (1 + 2) / 2 = 1.5
    // gives 2, 2.5 gives 3, 3.5 gives 4, and the last pixel averages with its repeated self.
    EXPECT_EQ(greys(convolved(row, kernel7({{24, 1.0}, {25, 1.0}}), 2.0)), (std::vector<int>{2, 3, 4, 4}));
    // Coefficients too large for fixed point still give the exact result.
    EXPECT_EQ(greys(convolved(greyOf(3, 1, {0, 1, 2}), kernel7({{24, 1.0}}), 1e-9)), (std::vector<int>{0, 255, 255}));
}

TEST(Convolution, BadArgumentsFail)
{
    const RgbImage src = noise(5, 5);
    RgbImage dst = RgbImage::create(5, 5);
    const std::vector<double> k(49, 1.0);
    // A kernel 6 wide or 0 high, a null kernel and a NaN level are each refused.
    EXPECT_FALSE(isApplyConvolutionFilterToRgb(src, dst, 6, 7, k.data(), 1.0));
    EXPECT_FALSE(isApplyConvolutionFilterToRgb(src, dst, 7, 0, k.data(), 1.0));
    EXPECT_FALSE(isApplyConvolutionFilterToRgb(src, dst, 7, 7, nullptr, 1.0));
    EXPECT_FALSE(isApplyConvolutionFilterToRgb(src, dst, 7, 7, k.data(), NAN));
    // A destination smaller than the source is refused by the convolution and the matrix filter
    // alike.
    RgbImage small = RgbImage::create(4, 5);
    EXPECT_FALSE(isApplyConvolutionFilterToRgb(src, small, 7, 7, k.data(), 1.0));
    const double m[9] = {};
    EXPECT_FALSE(isApplyMatrixToRgb(src, small, 7, false, false, 1.0, m));
    // A stored factor or level so small that the weights overflow to infinity is refused,
    // with and without feedback, rather than summed into NaN.
    const double identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    // 1e-320 is subnormal; its reciprocal, about 1e320, lies beyond the largest double, about
    // 1.8e308.
    EXPECT_FALSE(isApplyMatrixToRgb(src, dst, 7, false, false, 1e-320, identity));
    EXPECT_FALSE(isApplyMatrixToRgb(src, dst, 7, false, true, 1e-320, identity));
    EXPECT_FALSE(isApplyConvolutionFilterToRgb(src, dst, 7, 7, kernel7({{24, 1.0}}).data(), 1e-320));
    // Finite weights whose sums overflow both ways give black, not an undefined cast.
    EXPECT_EQ(greys(convolved(greyOf(3, 1, {0, 255, 255}), kernel7({{24, 1e308}, {25, -1e308}}), 1.0)),
              (std::vector<int>{0, 0, 0}));
}

TEST(MedianCut, KeepsFewColoursAndCapsMany)
{
    // Six pixels with five distinct colours, few enough to keep, come back unchanged.
    const RgbImage few = imageOf(3, 2, {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x0000FF});
    RgbImage out = RgbImage::create(3, 2);
    ASSERT_TRUE(isMedianCutRgb(few, out));
    EXPECT_TRUE(samePixels(out, few));

    const RgbImage many = noise(64, 64, 11);
    out = RgbImage::create(64, 64);
    // Noise has far more colours; the result is capped at 256 yet must still keep more than 16.
    ASSERT_TRUE(isMedianCutRgb(many, out));
    std::set<uint32_t> colours;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            colours.insert(colourAt(out, x, y));
    EXPECT_LE(colours.size(), 256u);
    EXPECT_GT(colours.size(), 16u);
    RgbImage wrong = RgbImage::create(2, 2);
    // A destination of another size is refused.
    EXPECT_FALSE(isMedianCutRgb(many, wrong));
}

TEST(MatrixFilter, MatchesTheDirectSumsWithAndWithoutFeedback)
{
    // An asymmetric kernel, so that a kernel read the wrong way round shows.
    const std::vector<double> m{0.5, -1, 0.25, 2, 1.5, 0, -0.75, 0.3, 1};
    // Mask 5 filters red and blue; green is copied unchanged, as the reference does for k == 1.
    const double factor = 3.5;
    const RgbImage src = noise(23, 17, 31);
    for (bool feedback : {false, true}) {
        const RgbImage out = matrixed(src, m, 5, false, feedback, factor);
        RgbImage ref = src.clone(); // with feedback the reference reads its own results
        // Without feedback the reference reads src and writes plain; with feedback from and target
        // both name ref, so each sum sees the pixels above and to the left already replaced, in
        // row-major order.
        const RgbImage &from = feedback ? ref : src;
        RgbImage plain = src.clone();
        RgbImage &target = feedback ? ref : plain;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                uint8_t px[3];
                for (int k = 0; k < 3; ++k) {
                    if (k == 1) {
                        px[k] = src.pixel(x, y)[k];
                        continue;
                    }
                    double s = 0;
                    // Each tap is divided by factor before weighting, and coordinates are held to
                    // the image so that edges repeat.
                    for (int j = 0; j < 3; ++j)
                        for (int i = 0; i < 3; ++i)
                            s += m[size_t(j * 3 + i)] / factor
                                * from.pixel(std::clamp(x + i - 1, 0, 22), std::clamp(y + j - 1, 0, 16))[k];
                    // Rounded, then held to a byte.
                    px[k] = uint8_t(std::clamp(std::round(s), 0.0, 255.0));
                }
                std::copy(px, px + 3, target.pixel(x, y));
            }
        // With feedback the match must be exact; without it each byte may differ by one.
        for (size_t i = 0; i < out.byteCount(); ++i)
            ASSERT_LE(std::abs(int(out.data()[i]) - int(target.data()[i])), feedback ? 0 : 1) << feedback << " " << i;
    }
}

TEST(BlurSharpen, BlurIsCloseToTheExactGaussian)
{
    // Edges repeating the outermost pixels, in double precision, from the smallest usable
    // sigma to the largest level's, whose kernel is wider than the image.
    const RgbImage src = noise(40, 30, 17);
    for (int level : {5, 20, 100}) {
        const RgbImage out = blurred(src, level);
        // Level 5 gives sigma 0.5 and radius ceil(1.5) = 2, five taps; level 100 gives sigma 10
        // and radius 30, 61 taps.
        const double sigma = level / 10.0;
        const int r = int(std::ceil(3 * sigma));
        std::vector<double> g(size_t(2 * r + 1));
        double sum = 0;
        for (int k = -r; k <= r; ++k)
            sum += g[size_t(k + r)] = std::exp(-k * k / (2 * sigma * sigma));
        // Dividing by the sum makes the weights add up to one, so a flat region keeps its value.
        for (double &v : g)
            v /= sum;
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int c = 0; c < 3; ++c) {
                    double s = 0;
                    // The 2-D weight is the product of two 1-D weights; clamped coordinates repeat
                    // the edge pixels.
                    for (int j = -r; j <= r; ++j)
                        for (int i = -r; i <= r; ++i)
                            s += g[size_t(i + r)] * g[size_t(j + r)]
                                * src.pixel(std::clamp(x + i, 0, 39), std::clamp(y + j, 0, 29))[c];
                    worst = std::max(worst, std::abs(int(std::lround(s)) - int(out.pixel(x, y)[c])));
                }
        // The filter may differ from the exact result by at most two levels per byte.
        EXPECT_LE(worst, 2) << level;
    }
}
