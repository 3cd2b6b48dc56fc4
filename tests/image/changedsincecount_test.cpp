// A picture made on its own (the viewer, the full-screen view, File Properties, the clipboard,
// a page of thumbnails: decodeWithinMemory()) from a file changed since its count: the file is
// counted again as it is now, with what its path holds beside the picture, and is made under
// that count or refused "Out of memory" when that count could not be made even alone. And the
// changes to a file read whole that leave its bytes as read.

#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/changedatcount.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>
#include <utility>

using namespace gb;

TEST(ChangedSinceCount, APictureMadeOnItsOwnIsCountedAgainAndMadeOrRefused)
{
    const QString dir = gbtest::makeTempDir();
    const QString path = dir + "/photo.jpg";
    const auto photo = [&](int w, int h) {
        const QString p = dir + QStringLiteral("/%1x%2.jpg").arg(w).arg(h);
        EXPECT_TRUE(saveRgb2File(gbtest::photoLike(w, h), p, 3, 90, false, 0.0, 256));
        return gbtest::readFile(p);
    };
    const QByteArray original = photo(800, 600), larger = photo(1600, 1200), tooLarge = photo(6000, 4000);
    using Changed = gbtest::ChangedAtCount;
    struct Case
    {
        const char *what;
        std::function<void(const char *)> change;
        int width; // of the picture made; 0: refused
    };
    const Case cases[] = {
        {"touched", Changed::touch, 800},
        {"rewritten with the same bytes", Changed::rewriteSame, 800},
        {"replaced by a larger photo that fits", [&](const char *p) {
             ASSERT_TRUE(gbtest::writeFile(dir + "/new.jpg", larger));
             Changed::renameOver(dir + "/new.jpg")(p);
         }, 1600},
        {"replaced by one too large even alone", [&](const char *p) {
             ASSERT_TRUE(gbtest::writeFile(dir + "/new.jpg", tooLarge));
             Changed::renameOver(dir + "/new.jpg")(p);
         }, 0},
    };
    // Room for the small photos and the larger one, not for the one too large.
    const gbtest::SmallMemoryLimit limit;
    MemoryAdmission &admission = MemoryAdmission::instance();
    for (const bool onItsOwnThread : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (onItsOwnThread ? ", waiting for its room" : ", at once"));
            ASSERT_TRUE(gbtest::writeFile(path, original));
            // Counted as the viewer counts, with a part of its own beside the picture.
            const MemoryCost cost = fittedPictureCost(path, 0, 0).beside(size_t(1) << 20);
            c.change(QFile::encodeName(path).constData());
            const size_t shortfalls = admission.shortfalls();
            const std::atomic<bool> calledOff{false};
            QString error;
            int width = 0, height = 0;
            RgbImage img;
            const auto make = [&] {
                img = decodeWithinMemory(cost, [&] { return createRgbFromFile(path, width, height, error); }, error,
                                         onItsOwnThread ? &calledOff : nullptr);
            };
            if (onItsOwnThread)
                std::thread(make).join();
            else
                make();
            EXPECT_EQ(img.width(), c.width);
            EXPECT_EQ(error, c.width != 0 ? QString() : getErrorMsg(ImgOutOfMemory));
            EXPECT_EQ(admission.shortfalls(), shortfalls);
            EXPECT_EQ(admission.held(), 0u);
        }
    }
}

TEST(ChangedSinceCount, AFileTouchedOrWrittenAgainOfTheSameLengthWhileItsDecodeRunsIsMade)
{
    // Read whole, its bytes are one version of the file: a touch, or other bytes of the same
    // length, once they are read leave the picture as it was; a cut is refused as before.
    const QString path = gbtest::makeTempDir() + "/photo.jpg";
    ASSERT_TRUE(saveRgb2File(gbtest::photoLike(800, 600), path, 3, 90, false, 0.0, 256));
    const QByteArray original = gbtest::readFile(path), local = QFile::encodeName(path);
    struct Case
    {
        const char *what;
        std::function<void()> change;
        bool made;
    };
    const Case cases[] = {
        {"touched", [&] { gbtest::ChangedAtCount::touch(local.constData()); }, true},
        {"written again, other bytes of the same length", [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(original.size() / 2));
             ASSERT_EQ(f.write(QByteArray(64, '\x55')), 64);
         }, true},
        {"cut to 4 KB", [&] { ASSERT_TRUE(QFile::resize(path, 4096)); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(gbtest::writeFile(path, original));
        bool changed = false;
        const WorkCancelProbe atTheFirstAsk([&] {
            if (!std::exchange(changed, true))
                c.change();
        });
        QString error;
        int width = 0, height = 0;
        const RgbImage img = createRgbFromFile(path, width, height, error);
        EXPECT_TRUE(changed);
        EXPECT_EQ(img.width(), c.made ? 800 : 0);
        EXPECT_EQ(error, c.made ? QString() : getErrorMsg(ImgFileRead));
    }
}
