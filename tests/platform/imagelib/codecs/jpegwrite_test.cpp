#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/memory/largememory.h"

#include "platform/imagelib/operations/imageopstestutil.h"
#include "platform/imagelib/codecs/libjpegencode.h"

#include <gtest/gtest.h>

#include <string>

using namespace gb;

TEST(JpegWrite, WritesTheBytesOfLibjpegsOwnMemoryDestination)
{
    // The encoder writes into the caller's array as it grows; the file is the one libjpeg
    // writes with the same settings into its own memory destination, from a file of a few
    // bytes to one that outgrows the first buffer many times over (noise takes the most).
    struct Case
    {
        int w, h;
    };
    const Case pictures[] = {{1, 1}, {17, 9}, {333, 211}, {900, 700}};
    for (const Case &c : pictures) {
        const RgbImage img = gbtest::noise(c.w, c.h);
        for (const int quality : {1, 50, 90, 100})
            for (const bool progressive : {false, true}) {
                const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " q"
                    + std::to_string(quality) + (progressive ? " progressive" : " baseline");
                const QByteArray expected = gbtest::libjpegEncode(
                    c.w, c.h, 3, JCS_RGB, [&](int y) { return img.row(y); },
                    [&](jpeg_compress_struct &cinfo) {
                        jpeg_set_quality(&cinfo, quality, TRUE);
                        if (progressive)
                            jpeg_simple_progression(&cinfo);
                    });
                QByteArray out("left from before");
                int error = -1;
                ASSERT_TRUE(writeJpeg(img, out, error, quality, progressive)) << what;
                EXPECT_EQ(error, ImgOk) << what;
                EXPECT_EQ(out, expected) << what;
            }
    }
}

TEST(JpegWrite, AnOutputThatCannotGrowFailsCleanly)
{
    // Each time the output's array grows, the allocation may fail: the encode then ends at
    // once with the memory error and an empty array, whichever growth it was, and lets go of
    // everything it held (the sanitizers see any leak). A failure asked past the last growth
    // is never reached, and the encode writes its whole file.
    const RgbImage img = gbtest::noise(900, 700);
    QByteArray whole;
    int error = -1;
    ASSERT_TRUE(writeJpeg(img, whole, error, 100, false));
    ASSERT_GT(whole.size(), 512 << 10);
    int failures = 0;
    for (long n = 0;; ++n) {
        failAllocationCheckpoint(n);
        QByteArray out("left from before");
        const bool written = writeJpeg(img, out, error, 100, false);
        if (failAllocationCheckpoint(-1)) {
            // Not reached: every growth was had.
            EXPECT_TRUE(written);
            EXPECT_EQ(out, whole);
            break;
        }
        ++failures;
        EXPECT_FALSE(written) << n;
        EXPECT_EQ(error, ImgOutOfMemory) << n;
        EXPECT_TRUE(out.isEmpty()) << n;
    }
    // The first 64 KB, and at least four doublings to hold over half a megabyte.
    EXPECT_GE(failures, 5);
}
