// Processes of the program in one real cgroup v1 memory group, each taking large blocks while
// another takes memory of its own that no block's check sees at the moment it is taken: a LERC
// strip's own buffer, which libtiff's codec takes and clears within its item's room, and a
// codec's buffer taken past an item's room right after its draw. None is killed: what would take
// the group past its limit is refused "Out of memory", or waits. Two and four processes, each
// this test program started afresh in the group (groupchild.h); a hook holds a process between
// its check and its take where the order of the two matters. Skipped where no such group can be
// made (not root, no v1 memory controller) and under the sanitizers, whose freed blocks stay
// resident.

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/codecs/tiffcodec.h"
#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/system/memorytable.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/groupchild.h"
#include "support/memorygroup.h"
#include "support/memorylimit.h"
#include "support/sanitized.h"
#include "support/tableplaces.h"

#include <gtest/gtest.h>

#include <QFile>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace gb;
using gbtest::childHears;
using gbtest::childTells;
using gbtest::hear;
using gbtest::tell;

namespace {

constexpr size_t kMb = size_t(1) << 20;

MemoryAdmission &admission()
{
    return MemoryAdmission::instance();
}

// What the kernel cannot take back from the group: every process's anonymous memory in it.
size_t groupHolds(const gbtest::LimitedGroup &group)
{
    return memoryGroupHeld(gbtest::readText(group.folder() + "/memory.stat").c_str(), false);
}

using Children = gbtest::GroupChildren;

// A LERC strip of 6000 x 4000 (72 MB decoded), and the group it is made in beside the others:
// the codec's own buffer is as large again as the strip.
constexpr int kLercWidth = 6000, kLercHeight = 4000;
constexpr size_t kLercGroup = 384 * kMb;
// How far the strip's block stays within the group's limit, beside the program's margin, once
// the others have let go of their room: the block alone fits, the codec's buffer beside it not.
constexpr size_t kBlockSlack = 24 * kMb;

} // namespace

// Run by GroupKills.ACodecsOwnBufferBesideProcessesThatLetGoOfTheirRoomKillsNone: holds the
// memory it is told in a block of an item whose result keeps that room, then lets go of the room
// and keeps the memory, as a window keeps a picture once a run ends.
TEST(GroupKillsChild, HoldingAndLettingGo)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupKills.ACodecsOwnBufferBesideProcessesThatLetGoOfTheirRoomKillsNone";
    ASSERT_GT(admission().aloneRoom().resident, 0u);
    ASSERT_TRUE(tell(childTells(), 'r'));
    char share = 0;
    ASSERT_TRUE(hear(childHears(), 30, &share));
    const size_t bytes = size_t(uint8_t(share)) * 2 * kMb;
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    LargeBuffer block;
    MemoryAdmission::Grant kept;
    {
        MemoryAdmission::ItemRoom item(admission().admit(bytes, &calledOff));
        block = LargeBuffer(bytes);
        ASSERT_TRUE(block);
        memset(block.data(), 1, bytes);
        kept = item.keep(bytes);
    }
    ASSERT_TRUE(tell(childTells(), 'h'));
    ASSERT_TRUE(hear(childHears()));
    kept.reset();
    ASSERT_TRUE(tell(childTells(), 'e'));
    ASSERT_TRUE(hear(childHears(), 60));
}

// Run by the same test: asks its item's room for the LERC photo (GB_LERC) while the others'
// results keep theirs, then decodes it once they have let go: made, or refused for memory.
TEST(GroupKillsChild, DecodingALercStrip)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupKills.ACodecsOwnBufferBesideProcessesThatLetGoOfTheirRoomKillsNone";
    const char *path = std::getenv("GB_LERC");
    QFile in(QString::fromLocal8Bit(path));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray file = in.readAll();
    const size_t cost = ItemCost(describeImageSource(path, 0, 0)).decode();
    ASSERT_GT(admission().aloneRoom().resident, 0u);
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears()));
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    // Asked while the others keep their results: it waits for them, and is then granted, or
    // refused for memory at once (what the others keep once their work has ended leaves it no
    // room), which it tells as a refused decode.
    MemoryAdmission::Grant room = admission().admit(cost, &calledOff);
    if (!room) {
        ASSERT_TRUE(tell(childTells(), 'o'));
        return;
    }
    ASSERT_TRUE(tell(childTells(), 'a'));
    ASSERT_TRUE(hear(childHears()));
    int error = ImgOk;
    bool made = false;
    {
        const MemoryAdmission::ItemRoom item(std::move(room));
        made = !readTiff(byteSpan(file), error).isNull();
    }
    ASSERT_TRUE(tell(childTells(), made ? 'm' : error == ImgOutOfMemory ? 'o' : 'x'));
}

namespace {

class GroupKills : public testing::TestWithParam<int>
{
};

std::string processes(const testing::TestParamInfo<int> &count)
{
    return std::to_string(count.param) + "Processes";
}

} // namespace

TEST_P(GroupKills, ACodecsOwnBufferBesideProcessesThatLetGoOfTheirRoomKillsNone)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    if (!TIFFIsCODECConfigured(COMPRESSION_LERC))
        GTEST_SKIP() << "this libtiff decodes no LERC";
    const gbtest::LimitedGroup group(kLercGroup, nullptr, "lerc");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const QString path = gbtest::makeTempDir() + "/strip.tif";
    // A smooth picture: LERC packs it small, and its codec fills its own buffer whole.
    const auto smooth = [](int x, int y, int s) { return uint8_t((x + 2 * y + 64 * s) / 8); };
    ASSERT_TRUE(gbtest::writeFile(path, gbtest::writeWithLibtiff(kLercWidth, kLercHeight,
                                                                 {"LERC", COMPRESSION_LERC, PHOTOMETRIC_RGB, 3, 8},
                                                                 {"one strip", 0, 0}, smooth)));
    const size_t strip = pictureFootprint(kLercWidth, kLercHeight);
    const std::vector<std::string> env = {gbtest::tableFolderEntry(gbtest::tableFolder()),
                                          "GB_LERC=" + path.toStdString()};
    Children all;
    ASSERT_TRUE(all.ready(group, "GroupKillsChild.DecodingALercStrip", "GroupKillsChild.HoldingAndLettingGo", GetParam(),
                          env));
    gbtest::ChildTalk &decoder = *all.talks[0];
    const int holders = GetParam() - 1;
    // The others hold what leaves the strip's block room by kBlockSlack and no more: beside
    // the program's margin of 16 MB, its codec's own buffer, as large again, does not fit.
    const size_t started = groupHolds(group);
    ASSERT_GT(kLercGroup, started + strip + (16 + 2) * kMb + kBlockSlack + size_t(holders) * 4 * kMb);
    const size_t share = (kLercGroup - started - strip - 16 * kMb - kBlockSlack) / size_t(holders);
    for (int k = 1; k <= holders; ++k) {
        ASSERT_TRUE(all.talks[size_t(k)]->say(char(share / (2 * kMb))));
        ASSERT_TRUE(all.talks[size_t(k)]->heard('h'));
    }
    // The decoder asks for its room beside their results; then they let go of their room and
    // keep their memory, and it decodes, or its ask is refused.
    ASSERT_TRUE(decoder.say('a'));
    for (int k = 1; k <= holders; ++k) {
        ASSERT_TRUE(all.talks[size_t(k)]->say('g'));
        ASSERT_TRUE(all.talks[size_t(k)]->heard('e'));
    }
    char made = 0;
    ASSERT_TRUE(hear(decoder.tells[0], 60, &made)) << "the ask waited on for memory the others keep";
    if (made == 'a') {
        ASSERT_TRUE(decoder.say('d'));
        EXPECT_TRUE(hear(decoder.tells[0], 60, &made));
    }
    EXPECT_EQ(made, 'o') << "the strip and its codec's buffer do not fit beside the others: refused for memory";
    for (int k = 1; k <= holders; ++k)
        EXPECT_TRUE(all.talks[size_t(k)]->say('q'));
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

namespace {

// A draw past an item's room, and blocks other processes take on their window's thread, 130 MB
// each in all in 256 MB: either fits beside the processes' baselines, not both.
constexpr size_t kDrawGroup = 256 * kMb, kDrawn = 130 * kMb;

} // namespace

// Run by GroupKills.ADrawPastItsRoomAndBlocksAtOnceKillNone: draws past its item's room, held
// once its draw is found to fit and before it is taken, then takes what it drew as a codec takes
// a buffer of its own: unchecked, and cleared.
TEST(GroupKillsChild, DrawingPastItsRoom)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupKills.ADrawPastItsRoomAndBlocksAtOnceKillNone";
    setMemoryTableHook([](MemoryTablePlace place) {
        static bool held = false;
        if (place == MemoryTablePlace::Drawing && !std::exchange(held, true)) {
            EXPECT_TRUE(tell(childTells(), 'c') && hear(childHears()));
        }
    });
    ASSERT_GT(admission().aloneRoom().resident, kDrawn);
    const gbtest::BudgetFor budget(8 * kMb);
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    const MemoryAdmission::ItemRoom item(admission().tryAdmit(4 * kMb));
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears()));
    const MemoryAdmission::Grant drawn = admission().draw(kDrawn);
    ASSERT_TRUE(drawn);
    std::unique_ptr<char[]> own(new char[kDrawn]);
    memset(own.get(), 0, kDrawn);
    ASSERT_TRUE(tell(childTells(), own[kDrawn - 1] == 0 ? 'x' : '?'));
    ASSERT_TRUE(hear(childHears()));
}

// Run by the same test: takes a block on its window's thread when told, which never waits for
// another process: had or refused at once.
TEST(GroupKillsChild, TakingABlockOnTheWindowsThread)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupKills.ADrawPastItsRoomAndBlocksAtOnceKillNone";
    ASSERT_GT(admission().aloneRoom().resident, 0u);
    char share = 0;
    ASSERT_TRUE(tell(childTells(), 'r'));
    ASSERT_TRUE(hear(childHears(), 30, &share));
    LargeBuffer block(size_t(uint8_t(share)) * kMb);
    if (block)
        memset(block.data(), 1, block.size());
    ASSERT_TRUE(tell(childTells(), block ? 'h' : 'o'));
    ASSERT_TRUE(hear(childHears(), 60));
}

TEST_P(GroupKills, ADrawPastItsRoomAndBlocksAtOnceKillNone)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kDrawGroup, nullptr, "draw");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::vector<std::string> env = {gbtest::tableFolderEntry(gbtest::tableFolder())};
    Children all;
    ASSERT_TRUE(all.ready(group, "GroupKillsChild.DrawingPastItsRoom", "GroupKillsChild.TakingABlockOnTheWindowsThread",
                          GetParam(), env));
    gbtest::ChildTalk &drawer = *all.talks[0];
    const int takers = GetParam() - 1;
    // The draw found to fit, and held there before it is taken; the others take their blocks.
    ASSERT_TRUE(drawer.say('g'));
    ASSERT_TRUE(drawer.heard('c'));
    const size_t share = kDrawn / size_t(takers) / kMb;
    int had = 0;
    for (int k = 1; k <= takers; ++k) {
        ASSERT_TRUE(all.talks[size_t(k)]->say(char(share)));
        char answer = 0;
        ASSERT_TRUE(hear(all.talks[size_t(k)]->tells[0], 30, &answer));
        had += answer == 'h';
    }
    // Every block fits beside the others' baselines; not all of them beside the draw too.
    EXPECT_LT(had, takers) << "every block was taken beside a draw found to fit before them";
    // The draw taken, then what it drew.
    ASSERT_TRUE(drawer.say('g'));
    EXPECT_TRUE(drawer.heard('x', 60));
    for (auto &talk : all.talks)
        EXPECT_TRUE(talk->say('e'));
    all.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}

INSTANTIATE_TEST_SUITE_P(, GroupKills, testing::Values(2, 4), processes);
