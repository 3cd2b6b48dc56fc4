// Photos whose bytes go on past their picture: the first bytes of a photo grown to gigabytes
// by a hole (truncate), and the same bytes followed by real zeros. A read stops where the
// picture ends, and hears the call-off wherever it walks bytes that hold none.

#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/codecs/jpegsplit.h"
#include "platform/imagelib/codecs/jpegstreams.h"
#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/memory/largememory.h"

#include "support/calloff.h"
#include "support/eventgap.h"
#include "support/photolike.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

#include <unistd.h>

using namespace gb;

namespace {

constexpr int kWidth = 2400, kHeight = 1800;
constexpr size_t kKept = size_t(64) << 10; // what `head -c 65536` keeps

QByteArray photo(bool progressive)
{
    QByteArray bytes;
    int error = 0;
    EXPECT_TRUE(writeJpeg(gbtest::photoLike(kWidth, kHeight), bytes, error, 90, progressive));
    EXPECT_GT(size_t(bytes.size()), 4 * kKept);
    return bytes;
}

// The photo's first 64 KB, grown to 50 GB by a hole; empty where the file system keeps no
// holes (a read there walks the zeros, as ZerosAfterTheCutGiveTheVerdictsOfTheHole does).
QByteArray grownByAHole(const QString &dir, bool progressive)
{
    const QByteArray path = QFile::encodeName(dir + (progressive ? "/p.jpg" : "/b.jpg"));
    EXPECT_TRUE(gbtest::writeFile(QFile::decodeName(path), photo(progressive).left(qsizetype(kKept))));
    EXPECT_EQ(::truncate(path.constData(), off_t(50) << 30), 0);
    const SourceFile file(path.constData());
    return file.dataEnd() < file.size() ? path : QByteArray();
}

struct Verdict
{
    RgbImage img;
    int error = -1;
    qint64 ms = 0;
};

// The read's cost in CPU time of the whole process (its worker threads too): a read through
// the hole's 50 GB of zeros takes many seconds of it, and a loaded machine, which stretches
// the wall time of a read that stops, adds none.
template <typename Read>
Verdict timed(Read &&read)
{
    Verdict v;
    const double before = gbbench::cpuSeconds();
    v.img = read(v.error);
    v.ms = qint64((gbbench::cpuSeconds() - before) * 1000);
    return v;
}

// What each read of the file gives: a single-scan photo's rows are read from the zeros (the
// picture at its size), a progressive one is refused as cut, at every scale and either way
// the progressive one goes.
void expectVerdicts(ByteSpan file, bool progressive, const char *what)
{
    const size_t threshold = jpegSplitThreshold();
    for (size_t split : {threshold, size_t(0)}) {
        setJpegSplitThreshold(split);
        struct Read
        {
            const char *name;
            int fitW, fitH, width, height;
            bool covering;
        };
        const int d = jpegScaleDenominator(kWidth, kHeight, 160, 120), m = jpegCoverScale(kWidth, kHeight, 1200, 900);
        ASSERT_GT(d, 1);
        ASSERT_LT(m, 8);
        const Read reads[] = {
            {"whole", 0, 0, kWidth, kHeight, false},
            {"thumbnail", 160, 120, (kWidth + d - 1) / d, (kHeight + d - 1) / d, false},
            {"screen", 1200, 900, (kWidth * m + 7) / 8, (kHeight * m + 7) / 8, true},
        };
        for (const Read &r : reads) {
            const Verdict v = timed([&](int &error) {
                return r.covering ? readJpegCovering(file, error, r.fitW, r.fitH) : readJpeg(file, error, r.fitW, r.fitH);
            });
            SCOPED_TRACE(std::string(what) + " " + r.name + (split == 0 ? " split" : ""));
            EXPECT_LT(v.ms, 1000);
            if (progressive) {
                EXPECT_TRUE(v.img.isNull());
                EXPECT_EQ(v.error, ImgBadJpg);
            } else {
                EXPECT_EQ(v.error, ImgOk);
                EXPECT_EQ(v.img.width(), r.width);
                EXPECT_EQ(v.img.height(), r.height);
            }
        }
    }
    setJpegSplitThreshold(threshold);
}

} // namespace

TEST(JpegTail, APhotoGrownByAHoleIsReadToItsLastRowOrRefusedAtOnce)
{
    const QString dir = gbtest::makeTempDir();
    for (bool progressive : {false, true}) {
        const QByteArray path = grownByAHole(dir, progressive);
        if (path.isEmpty())
            GTEST_SKIP() << "the file system here keeps no holes";
        // Mapped, as every file of 64 MB and more is.
        const std::shared_ptr<const FileBytes> bytes = FileBytes::of(SourceFile(path.constData()));
        ASSERT_TRUE(bytes && bytes->mapped());
        EXPECT_EQ(holesOf(bytes->data(), bytes->size()).dataEnd(), kKept);
        const ByteSpan file{bytes->data(), bytes->size()};
        expectVerdicts(file, progressive, progressive ? "progressive" : "baseline");
        int w = 0, h = 0, bits = 0, error = 0;
        EXPECT_TRUE(readJpegDims(file, w, h, bits, error));
        EXPECT_EQ(w, kWidth);
        // The cost read, from the open file.
        ItemCost::Source source;
        EXPECT_TRUE(describeJpegSource(SourceFile(path.constData()), [](int, int, int &, int &) {}, source));
        EXPECT_EQ(source.fullWidth, kWidth);
    }
}

// Without a hole to tell where the data ends, every byte is read, and the verdicts are those of
// the hole: the zeros make rows of a single-scan photo, and walked to the end, leave a
// progressive one cut.
TEST(JpegTail, ZerosAfterTheCutGiveTheVerdictsOfTheHole)
{
    for (bool progressive : {false, true}) {
        const QByteArray kept = photo(progressive).left(qsizetype(kKept));
        LargeBuffer file(size_t(64) << 20);
        ASSERT_TRUE(file);
        memset(file.data(), 0, file.size());
        memcpy(file.data(), kept.constData(), kKept);
        expectVerdicts(ByteSpan{file.data(), file.size()}, progressive, progressive ? "progressive" : "baseline");
    }
}

// A header cut and followed by zeros is walked for a marker that never comes, and a
// progressive photo cut inside a scan is walked for the scan's end by the split: both ask for
// the call-off between the megabytes they walk, and end at the ask that hears it.
TEST(JpegTail, WalksThroughZerosHearTheCallOff)
{
    const QByteArray whole = photo(true);
    const qsizetype afterApp0 = 4 + ((uint8_t(whole[4]) << 8) | uint8_t(whole[5]));
    ASSERT_EQ(uint8_t(whole[3]), 0xE0);
    LargeBuffer zeros(size_t(64) << 20);
    ASSERT_TRUE(zeros);
    memset(zeros.data(), 0, zeros.size());
    const ByteSpan file{zeros.data(), zeros.size()};

    memcpy(zeros.data(), whole.constData(), size_t(afterApp0));
    int error = 0;
    gbtest::CallOff c = gbtest::runCalledOffAt(1, [&] { EXPECT_TRUE(readJpeg(file, error).isNull()); });
    EXPECT_TRUE(c.calledOff) << "the header's walk asked nothing";
    EXPECT_EQ(c.askedAfter, 0);
    EXPECT_EQ(error, ImgBadJpg);

    memcpy(zeros.data(), whole.constData(), kKept);
    JpegComponentStreams streams;
    c = gbtest::runCalledOffAt(0, [&] { EXPECT_FALSE(streams.split(file)); });
    EXPECT_GE(c.asked, 60) << "the split's walk asks between megabytes";
    c = gbtest::runCalledOffAt(1, [&] { EXPECT_FALSE(streams.split(file)); });
    EXPECT_TRUE(c.calledOff);
    EXPECT_EQ(c.askedAfter, 0);
}
