#pragma once

// What a path that decodes a user's file on its own (File Properties, Save As, a printout, the
// split, a catalog add, the script's sample) holds against the room it is counted at, and what
// it does under a memory limit too small for its picture: the measures the tests of each such
// path share, over the same sources.

#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "support/heldpeak.h"
#include "support/memorylimit.h"
#include "support/photolike.h"
#include "support/sanitized.h"

#include <QString>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace gbtest {

// The sources every path is measured over: a few megapixels, so that the picture dwarfs
// the program's own small buffers while the tests stay quick.
struct DecodedSource
{
    const char *name;
    int type;
    bool progressive;
};
inline constexpr DecodedSource kDecodedSources[] = {
    {"baseline.jpg", gb::ImageTypeJpg, false},
    {"progressive.jpg", gb::ImageTypeJpg, true},
    {"photo.png", gb::ImageTypePng, false},
    {"photo.tif", gb::ImageTypeTif, false},
};
constexpr int kDecodedWidth = 2400, kDecodedHeight = 1800;

// Writes picture to path as source is written (JPEG at quality 90, a TIFF in 24 bits).
inline bool writeDecodedSource(const QString &path, const DecodedSource &source, const gb::RgbImage &picture)
{
    return gb::saveRgb2File(picture, path, source.type, 90, source.progressive, 0, 0);
}

// The most call holds at once, as ItemCost's tests measure an item: its large blocks (the
// file's bytes, the pictures, a JPEG's coefficients), and, with resident, the most the
// process held resident past what it held before (an encoder's output, a count's marks).
// whole is false where that was asked and cannot be measured: under the sanitizers, whose
// shadow memory it would count, or where the system does not let the peak start again.
struct Held
{
    size_t bytes = 0;
    bool whole = true;
};
inline Held heldBy(const std::function<void()> &call, bool resident = true)
{
    const HeldPeak peak = heldPeakOf(call);
    if (!resident)
        return {peak.large, true};
#ifdef GB_TEST_SANITIZED
    return {peak.large, false};
#else
    return {std::max(peak.large, peak.resident), peak.resident != 0};
#endif
}

// The margin MemoryAdmission::roomAlone() keeps below a limit, and how far what the program
// holds may move between a limit being set and a path asking for room.
constexpr size_t kRoomMargin = size_t(16) << 20;
constexpr size_t kProgramDrift = size_t(4) << 20;

// Runs call under a forced limit that leaves a picture `room` bytes beside the program, and
// gives how many large blocks it allocated meanwhile: none for a path that refused its picture.
inline size_t largeAllocationsWithRoom(size_t room, const std::function<void()> &call)
{
    const MemoryLimitFor limit(room + kRoomMargin);
    const size_t before = gb::largeAllocationCount();
    call();
    return gb::largeAllocationCount() - before;
}

// A path that decodes a user's file on its own: run(file) makes what it makes of it (true
// when it did: the colours shown, the copy written, the picture printed); resident: whether
// what the process holds resident meanwhile is the path's own (a printout's page is the
// printer's, and only the path's large blocks are measured); refusal checks that it said so
// as it says that a file cannot be read, after run() was refused.
struct DecodePath
{
    const char *name;
    std::function<bool(const QString &file)> run;
    bool resident = true;
    std::function<void(const std::string &what)> refusal = {};
};

// The path measured as it makes file (warmed first on warm, a small picture of the same
// format, so that only the path's own memory is new), then run under a limit that leaves a
// fifth more than that (beside the program's drift), where it makes it, and a fifth less,
// where it is refused before it reads anything: so it is counted within a fifth of what it
// holds, and the one rule refuses what it could not hold.
inline void expectCountedAsItHolds(const DecodePath &path, const QString &warm, const QString &file,
                                   const std::string &what)
{
    path.run(warm);
    bool made = false;
    const Held measured = heldBy([&] { made = path.run(file); }, path.resident);
    const size_t held = measured.bytes;
    ASSERT_TRUE(made) << what;
    std::printf("%s: held %.1f MB\n", what.c_str(), double(held) / (1 << 20));

    // Only what was measured whole bounds the count from above.
    if (measured.whole) {
        largeAllocationsWithRoom(held + held / 5 + kProgramDrift, [&] { made = path.run(file); });
        EXPECT_TRUE(made) << what << ": refused in a fifth more room than it holds";
    }
    // A picture decoded at a reduced scale holds little: no room at all then.
    const size_t less = held - held / 5;
    EXPECT_EQ(largeAllocationsWithRoom(less > kProgramDrift ? less - kProgramDrift : 0,
                                       [&] { made = path.run(file); }),
              0u)
        << what << ": read in a fifth less room than it holds";
    EXPECT_FALSE(made) << what;
    if (path.refusal)
        path.refusal(what);
}

// Each path over each source, as above.
inline void expectCountedAsItHolds(const std::vector<DecodePath> &paths, const QString &dir)
{
    const gb::RgbImage picture = photoLike(kDecodedWidth, kDecodedHeight), small = photoLike(160, 120);
    for (const DecodedSource &source : kDecodedSources) {
        const QString warm = dir + "/warm_" + source.name, file = dir + "/" + source.name;
        ASSERT_TRUE(writeDecodedSource(warm, source, small) && writeDecodedSource(file, source, picture))
            << source.name;
        for (const DecodePath &path : paths)
            expectCountedAsItHolds(path, warm, file, std::string(path.name) + ", " + source.name);
    }
}

} // namespace gbtest
