// A picture made on its own (the viewer, the full-screen view, File Properties, the clipboard,
// a page of thumbnails: decodeWithinMemory()) from a file changed since its count: the file is
// counted again as it is now, with what its path holds beside the picture, and is made under
// that count or refused "Out of memory" when that count could not be made even alone.

#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/imagelib.h"
#include "platform/imagelib/memory/memoryadmission.h"

#include "support/changedatcount.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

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
