// Under a real cgroup v1 memory limit shared with a second process that holds memory, the
// program counts what the whole group holds: a picture that fits beside the program but not
// beside the group is refused for memory, never killed; the other process's growth is seen by
// the next large block, with no read of the room between; a draw that the group leaves no room
// for waits for the program's other items, and one that could not fit beside none of them is
// refused at once. The program runs in a process of its own, started by fork and exec and
// moved into a group made below this one before it runs, so that all its pages are charged
// there; it starts the second process itself. Skipped where no such group can be made (not
// root, no v1 memory controller) and under the sanitizers, whose freed blocks stay resident.

#include "common/orderedwork.h"
#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/codecs/jpegcodec.h"
#include "platform/imagelib/memory/core/memorycore.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/core/itemmaking.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/groupchild.h"
#include "support/groupholder.h"
#include "support/memorygroup.h"
#include "support/memorylimit.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace gb;

namespace {

constexpr size_t kMb = size_t(1) << 20;
// The group's limit.
constexpr size_t kGroupLimit = 320 * kMb;
// How far the cases stay from the edge: what the program's own pages move by between reads.
constexpr size_t kSlack = 8 * kMb;
constexpr int kWidth = 6000, kHeight = 4000; // 72 MB of picture

MemoryAdmission &admission()
{
    return MemoryAdmission::instance();
}

// Decodes file within an item whose room is small, as a run's item does: the decode draws the
// rest. The picture is let go at once.
bool decodedInItem(const QByteArray &file, int &error)
{
    const MemoryAdmission::ItemRoom item(admission().tryAdmit(4 * kMb));
    error = ImgOk;
    return !readJpeg(byteSpan(file), error).isNull();
}

} // namespace

// Run by GroupMemory.TheProgramCountsWhatItsWholeGroupHolds in a process of its own, in the
// group; fails there as any test does.
TEST(GroupMemoryChild, BesideAProcessThatHoldsMemory)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupMemory.TheProgramCountsWhatItsWholeGroupHolds";
    ASSERT_EQ(cgroupMemoryLimit(), kGroupLimit);
    const gbtest::GroupHolder holder;
    ASSERT_TRUE(holder.hold(0));
    QByteArray file;
    int error = ImgOk;
    ASSERT_TRUE(writeJpeg(RgbImage::filled(kWidth, kHeight, 90, 120, 150), file, error, 90, false));
    const MemoryCost picture(pictureFootprint(kWidth, kHeight) + size_t(file.size()));

    // Alone in the group, the program has room for the picture.
    const size_t room = admission().aloneRoom().resident;
    ASSERT_GT(room, picture.bytes + 4 * kSlack);
    EXPECT_TRUE(decodedInItem(file, error)) << "error " << error;

    // The other process grows so that the picture no longer fits beside it: the next large
    // block sees it, with the room read before it grew.
    const size_t beside = room - picture.bytes + 4 * kSlack;
    ASSERT_TRUE(holder.hold(beside));
    const size_t refused = memoryRefusedHere();
    takeMemoryRefusal();
    EXPECT_FALSE(LargeBuffer(picture.bytes - 2 * kSlack));
    EXPECT_EQ(memoryRefusedHere(), refused + 1);
    // The refusal keeps what it was decided on, for the run's log: what the block needed, what
    // the other process holds, and the group's limit; taken once.
    const MemoryRefusal figures = takeMemoryRefusal();
    EXPECT_TRUE(figures.besideOthers());
    EXPECT_GE(figures.needs, picture.bytes - 2 * kSlack);
    EXPECT_GT(figures.others + kSlack, beside);
    EXPECT_EQ(figures.limit, kGroupLimit);
    EXPECT_FALSE(takeMemoryRefusal().besideOthers());
    // The room read anew refuses the picture before it starts, and a decode that goes anyway
    // fails for memory.
    EXPECT_FALSE(admission().fitsAlone(picture));
    EXPECT_FALSE(decodedInItem(file, error));
    EXPECT_EQ(error, ImgOutOfMemory);
    EXPECT_LT(admission().aloneRoom().resident, room - beside + kSlack);
    EXPECT_GT(admission().aloneRoom().resident + kSlack, room - beside);

    // With room for one of two draws beside the group: the second waits for the first item's
    // room and has it once that item ends; one that could not fit beside none of the program's
    // items is refused at once while the first is still in the making.
    ASSERT_TRUE(holder.hold(room - 120 * kMb));
    const gbtest::BudgetFor budget(8 * kMb);
    const size_t share = admission().aloneRoom().resident * 3 / 5;
    ASSERT_GT(share, 60 * kMb);
    std::atomic<bool> firstHeld{false};
    std::thread first([&] {
        const MemoryAdmission::ItemRoom item(admission().tryAdmit(4 * kMb));
        const MemoryAdmission::Grant g = admission().draw(share);
        EXPECT_TRUE(g);
        firstHeld = true;
        while (admission().waiting() == 0) {
        }
    });
    {
        const MemoryAdmission::ItemRoom item(admission().tryAdmit(4 * kMb));
        while (!firstHeld) {
        }
        EXPECT_FALSE(admission().draw(2 * share)) << "could not fit even alone";
        EXPECT_TRUE(admission().draw(share)) << "fits once the first item has ended";
    }
    first.join();
    EXPECT_EQ(admission().held(), 0u);
    EXPECT_TRUE(holder.hold(0));
}

// Run by GroupMemory.ARefusalBesideAnIdleCopyTellsItsFigures in a process of its own, in the
// group; fails there as any test does.
TEST(GroupMemoryChild, RefusedBesideAnIdleCopy)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupMemory.ARefusalBesideAnIdleCopyTellsItsFigures";
    // Another copy of the program, idle: it makes no item and holds what its heaps would.
    const gbtest::GroupHolder idle;
    ASSERT_TRUE(idle.hold(40 * kMb));
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    const size_t room = admission().aloneRoom().resident;
    ASSERT_GT(room, 160 * kMb);
    ASSERT_LT(room, kGroupLimit - 40 * kMb);
    // An ask past the room beside a copy that makes nothing is refused once that copy has stayed
    // idle, and the run's log can say why: what it needed, what the rest of the group holds,
    // this copy's part and the limit. Taken once.
    const size_t counted = room + 32 * kMb;
    takeMemoryRefusal();
    EXPECT_FALSE(admission().admit(counted, &calledOff));
    MemoryRefusal figures = takeMemoryRefusal();
    EXPECT_TRUE(figures.besideOthers());
    EXPECT_EQ(figures.needs, counted);
    EXPECT_EQ(figures.limit, kGroupLimit);
    EXPECT_GT(figures.others + kSlack, 40 * kMb);
    EXPECT_FALSE(takeMemoryRefusal().besideOthers());
    EXPECT_EQ(admission().held(), 0u);
    // So too a picture refused at its count before it starts, on a worker or on the window's
    // thread, and one whose file was found grown as it was read, counted again past the room.
    const std::pair<const char *, std::function<bool()>> counts[] = {
        {"on a worker", [&] { return admission().fitsAloneInTurn(MemoryCost(kGroupLimit), &calledOff); }},
        {"on the window's thread", [&] { return admission().fitsAlone(MemoryCost(kGroupLimit)); }},
        {"counted again",
         [&] {
             ItemMaking making(admission().tryAdmit(4 * kMb), &calledOff);
             return making.recounted(MemoryCost(kGroupLimit)) != ItemMaking::Recount::TooLarge;
         }},
    };
    for (const auto &[where, fits] : counts) {
        SCOPED_TRACE(where);
        EXPECT_FALSE(fits());
        figures = takeMemoryRefusal();
        EXPECT_TRUE(figures.besideOthers());
        EXPECT_EQ(figures.needs, kGroupLimit);
        EXPECT_EQ(figures.limit, kGroupLimit);
        EXPECT_GT(figures.others + kSlack, 40 * kMb);
    }
    EXPECT_EQ(admission().held(), 0u);
    // A run's item refused at its count is decided on the run's thread and said on a worker,
    // where the run writes its log: the figures go with it, on one thread or several.
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        bool made = false;
        MemoryRefusal said;
        OrderedWork run(1, threads, [&](int) { made = true; });
        run.costsMemory([](int) { return MemoryCost(kGroupLimit); });
        run.refuseWhenTooLarge([&](int) { said = takeMemoryRefusal(); });
        EXPECT_TRUE(run.take(0));
        EXPECT_FALSE(made);
        EXPECT_TRUE(said.besideOthers());
        EXPECT_EQ(said.needs, kGroupLimit);
        EXPECT_EQ(said.limit, kGroupLimit);
        EXPECT_GT(said.others + kSlack, 40 * kMb);
        // An item whose count maps a file past the room left beside the copy asks for its
        // resident part, which fits, and is made: the file's pages are the system's cache.
        made = false;
        said = {};
        OrderedWork mapping(1, threads, [&](int) { made = true; });
        mapping.costsMemory([room](int) { return MemoryCost(room + 32 * kMb, 100 * kMb); });
        mapping.refuseWhenTooLarge([&](int) { said = takeMemoryRefusal(); });
        EXPECT_TRUE(mapping.take(0));
        EXPECT_TRUE(made);
        EXPECT_FALSE(said.besideOthers());
    }
    EXPECT_TRUE(idle.hold(0));
}

namespace {

using Child = gbtest::GroupChild;

void runChildIn(const gbtest::LimitedGroup &group, const char *filter, const std::vector<std::string> &env = {})
{
    Child(group, filter, env).endedWell();
}

} // namespace

TEST(GroupMemory, TheProgramCountsWhatItsWholeGroupHolds)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroupLimit);
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    runChildIn(group, "GroupMemoryChild.BesideAProcessThatHoldsMemory");
    EXPECT_EQ(group.oomKills(), 0);
}

TEST(GroupMemory, ARefusalBesideAnIdleCopyTellsItsFigures)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroupLimit, nullptr, "idlecopy");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    runChildIn(group, "GroupMemoryChild.RefusedBesideAnIdleCopy");
    EXPECT_EQ(group.oomKills(), 0);
}

namespace {

// The least room read, as another thread of the program could read it, at the moments a large
// block's pages are the process's: once the group has charged them, and before they go back.
std::atomic<size_t> gLeastRoom{SIZE_MAX};

void readRoomBesideTheBlock()
{
    const size_t room = admission().aloneRoom().resident;
    size_t least = gLeastRoom.load();
    while (room < least && !gLeastRoom.compare_exchange_weak(least, room)) {
    }
}

} // namespace

// Run by GroupMemory.AGiantsPagesAreNeverCountedAsTheProgramsOwn in the group; fails there as
// any test does.
TEST(GroupMemoryChild, TheRoomReadAsAGiantIsMappedOrLetGo)
{
    if (!std::getenv("GB_GROUP_CHILD"))
        GTEST_SKIP() << "run by GroupMemory.AGiantsPagesAreNeverCountedAsTheProgramsOwn";
    ASSERT_EQ(cgroupMemoryLimit(), kGroupLimit);
    // A picture of three fifths of the room: it fits alone, and would not once counted twice.
    const int side = int(std::sqrt(double(admission().aloneRoom().resident) / 5));
    const size_t picture = pictureFootprint(side, side);
    QByteArray file;
    int error = ImgOk;
    ASSERT_TRUE(writeJpeg(RgbImage::filled(side, side, 90, 120, 150), file, error, 90, false));
    const size_t room = admission().aloneRoom().resident;
    ASSERT_GT(2 * picture, room + 2 * kSlack);
    ASSERT_LT(picture + size_t(file.size()), room);

    // Each made within its item, as a run makes a giant, with nothing else in flight.
    const std::pair<const char *, std::function<bool()>> cases[] = {
        {"the picture decoded: the decoder's blocks after it find the room it left them", [&] {
             const MemoryAdmission::ItemRoom item(admission().tryAdmit(picture + size_t(file.size())));
             return !readJpeg(byteSpan(file), error).isNull();
         }},
        {"a block as large let go, and another taken after it", [&] {
             const MemoryAdmission::ItemRoom item(admission().tryAdmit(picture));
             LargeBuffer first(picture);
             first = LargeBuffer();
             return bool(LargeBuffer(picture));
         }},
    };
    setLargePagesHook(readRoomBesideTheBlock);
    for (const auto &[name, made] : cases) {
        SCOPED_TRACE(name);
        EXPECT_GT(admission().aloneRoom().resident + kSlack, room);
        gLeastRoom = SIZE_MAX;
        EXPECT_TRUE(made()) << "error " << error;
        EXPECT_GT(gLeastRoom.load() + kSlack, room) << "the block's pages counted as the program's own";
    }
    setLargePagesHook(nullptr);
}

TEST(GroupMemory, AGiantsPagesAreNeverCountedAsTheProgramsOwn)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kGroupLimit, nullptr, "giant");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    runChildIn(group, "GroupMemoryChild.TheRoomReadAsAGiantIsMappedOrLetGo");
    EXPECT_EQ(group.oomKills(), 0);
}

namespace {

// A parent group, a sibling group below it where another process holds most of the parent's
// limit, and the program's own group beside the sibling.
constexpr size_t kParentLimit = 384 * kMb, kSiblingHolds = 256 * kMb;
// A picture that does not fit beside the sibling (144 MB), and one that does (18 MB).
constexpr int kLargeWidth = 8000, kLargeHeight = 6000, kSmallWidth = 3000, kSmallHeight = 2000;

QByteArray fileBytes(const char *variable)
{
    QFile file(QString::fromLocal8Bit(std::getenv(variable)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Run by GroupMemory.AParentsLimitFilledByASiblingGroupRefusesAndNeverKills in the program's
// own group; fails there as any test does.
TEST(GroupMemoryChild, UnderAParentFilledByASibling)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupMemory.AParentsLimitFilledByASiblingGroupRefusesAndNeverKills";
    const QByteArray large = fileBytes("GB_LARGE_JPEG"), small = fileBytes("GB_SMALL_JPEG");
    ASSERT_FALSE(large.isEmpty());
    ASSERT_FALSE(small.isEmpty());
    // What the parent leaves beside the sibling, whatever the program's own group's limit.
    const size_t room = admission().aloneRoom().resident;
    EXPECT_LT(room, kParentLimit - kSiblingHolds);
    ASSERT_GT(room, 2 * pictureFootprint(kSmallWidth, kSmallHeight));
    EXPECT_FALSE(admission().fitsAlone(MemoryCost(pictureFootprint(kLargeWidth, kLargeHeight))));
    EXPECT_TRUE(admission().fitsAlone(MemoryCost(pictureFootprint(kSmallWidth, kSmallHeight))));
    // A decode that goes anyway fails for memory, never past the parent's limit; one that fits
    // is made.
    int error = ImgOk;
    EXPECT_FALSE(decodedInItem(large, error));
    EXPECT_EQ(error, ImgOutOfMemory);
    EXPECT_TRUE(decodedInItem(small, error)) << "error " << error;
}

TEST(GroupMemory, AParentsLimitFilledByASiblingGroupRefusesAndNeverKills)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const std::string folder = testing::TempDir() + "/gbgroupparent-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string largePath = folder + "/large.jpg", smallPath = folder + "/small.jpg";
    for (const auto &[path, width, height] : {std::tuple{largePath, kLargeWidth, kLargeHeight},
                                              std::tuple{smallPath, kSmallWidth, kSmallHeight}}) {
        QByteArray bytes;
        int error = ImgOk;
        ASSERT_TRUE(writeJpeg(RgbImage::filled(width, height, 90, 120, 150), bytes, error, 90, false));
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    // The program's own group unlimited, limited below the parent, and limited as the parent is.
    for (const size_t ownLimit : {size_t(0), 200 * kMb, kParentLimit}) {
        SCOPED_TRACE("own group's limit " + std::to_string(ownLimit >> 20) + " MB");
        const gbtest::LimitedGroup parent(kParentLimit, nullptr, "parent");
        const gbtest::LimitedGroup sibling(0, &parent, "sibling"), own(ownLimit, &parent, "own");
        if (!own.made() || !sibling.made())
            GTEST_SKIP() << "no cgroup v1 memory group can be made here";
        {
            const gbtest::GroupHolder holder(&sibling);
            ASSERT_TRUE(holder.hold(kSiblingHolds));
            runChildIn(own, "GroupMemoryChild.UnderAParentFilledByASibling",
                       {"GB_LARGE_JPEG=" + largePath, "GB_SMALL_JPEG=" + smallPath});
        }
        EXPECT_EQ(parent.oomKills(), 0);
    }
    std::filesystem::remove_all(folder);
}

namespace {

// Two processes of the program in one group, each making a picture that fits the group alone
// but not beside the other's.
constexpr size_t kSharedLimit = 320 * kMb;
constexpr int kSharedWidth = 8000, kSharedHeight = 8000; // 192 MB of picture

} // namespace

// Run twice at once by GroupMemory.TwoProcessesInOneGroupWaitForEachOther, each in the group;
// fails there as any test does.
TEST(GroupMemoryChild, BesideAnotherProcessOfTheProgram)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupMemory.TwoProcessesInOneGroupWaitForEachOther";
    const QByteArray file = fileBytes("GB_LARGE_JPEG");
    ASSERT_FALSE(file.isEmpty());
    // An item of a run, whose work can be called off: such a take waits for other processes,
    // or gives way to them (the other's item ending as it is checked), and is made again then,
    // as every decode on a worker is.
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    ItemMaking item(admission().tryAdmit(4 * kMb), &calledOff);
    // Both in their items, then both go at once.
    const char ready = 1;
    ASSERT_EQ(::write(gbtest::toldDescriptor("GB_READY_FD"), &ready, 1), 1);
    char go = 0;
    ASSERT_EQ(::read(gbtest::toldDescriptor("GB_GO_FD"), &go, 1), 1);
    int error = ImgOk;
    RgbImage picture = readJpeg(byteSpan(file), error);
    ASSERT_TRUE(item.makeAgainWhileGivenWay([&] {
        picture = RgbImage();
        picture = readJpeg(byteSpan(file), error);
    }));
    ASSERT_FALSE(picture.isNull()) << "error " << error;
    // The first to have its picture holds it until the other waits for it (or has ended), so
    // that the other has taken its block beside it, or waited.
    while (MemoryCore::process().hard.othersMakeTheirWay()) {
    }
}

TEST(GroupMemory, TwoProcessesInOneGroupWaitForEachOther)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kSharedLimit, nullptr, "shared");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    const std::string path = testing::TempDir() + "/gbgroupshared-" + std::to_string(::getpid()) + ".jpg";
    {
        QByteArray bytes;
        int error = ImgOk;
        ASSERT_TRUE(writeJpeg(RgbImage::filled(kSharedWidth, kSharedHeight, 90, 120, 150), bytes, error, 90, false));
        QFile out(QString::fromStdString(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    ASSERT_GT(2 * pictureFootprint(kSharedWidth, kSharedHeight), kSharedLimit);
    int ready[2] = {-1, -1}, go[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::vector<std::string> env = {"GB_LARGE_JPEG=" + path, "GB_READY_FD=" + std::to_string(ready[1]),
                                          "GB_GO_FD=" + std::to_string(go[0])};
    Child first(group, "GroupMemoryChild.BesideAnotherProcessOfTheProgram", env),
        second(group, "GroupMemoryChild.BesideAnotherProcessOfTheProgram", env);
    ::close(ready[1]);
    ::close(go[0]);
    char readied[2] = {};
    const bool bothReady = ::read(ready[0], readied, 1) == 1 && ::read(ready[0], readied + 1, 1) == 1;
    EXPECT_EQ(::write(go[1], "gg", 2), 2);
    ::close(ready[0]);
    ::close(go[1]);
    first.endedWell();
    second.endedWell();
    EXPECT_TRUE(bothReady);
    EXPECT_EQ(group.oomKills(), 0);
    ::unlink(path.c_str());
}

using gbtest::hear;
using gbtest::tell;

// Run by GroupMemory.AnAskSeesAnotherProcesssGrantAtOnce, once as the holder and once as the
// asker, both in the group; fails there as any test does.
TEST(GroupMemoryChild, AskingBesideAnotherProcessOfTheProgram)
{
    if (!gbtest::isGroupChild())
        GTEST_SKIP() << "run by GroupMemory.AnAskSeesAnotherProcesssGrantAtOnce";
    const int tellFd = gbtest::toldDescriptor("GB_TELL_FD"), hearFd = gbtest::toldDescriptor("GB_HEAR_FD");
    // Work that can be called off: such an ask waits for other processes.
    const std::atomic<bool> calledOff{false};
    const WorkCancelScope scope(&calledOff);
    // The room read before the other process's grant, as a run reads it at its start.
    const size_t share = admission().aloneRoom().resident * 3 / 5;
    ASSERT_GT(share, 100 * kMb);
    ASSERT_TRUE(tell(tellFd));
    ASSERT_TRUE(hear(hearFd));
    if (std::string(std::getenv("GB_ROLE")) == "holder") {
        const MemoryAdmission::ItemRoom item(admission().tryAdmit(share));
        EXPECT_EQ(admission().held(), share);
        ASSERT_TRUE(tell(tellFd));
        ASSERT_TRUE(hear(hearFd)); // the item ends
        return;
    }
    // The other process's item holds its grant: an ask that would fit only without it is not
    // granted beside it, however long ago the room was read, and one that fits beside it is.
    EXPECT_FALSE(admission().tryAdmit(share)) << "granted beside the other process's grant";
    EXPECT_TRUE(admission().tryAdmit(8 * kMb));
    EXPECT_EQ(admission().held(), 0u);
    // A waiting ask has its room once that item ends.
    MemoryAdmission::Grant granted;
    std::atomic<bool> answered{false};
    std::thread asker([&] {
        granted = admission().admit(share, &calledOff);
        answered = true;
    });
    while (admission().waiting() == 0 && !answered) {
    }
    EXPECT_FALSE(answered) << "answered while the other process's item holds its grant";
    EXPECT_TRUE(tell(tellFd));
    asker.join();
    EXPECT_TRUE(granted);
}

TEST(GroupMemory, AnAskSeesAnotherProcesssGrantAtOnce)
{
#ifdef GB_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed blocks resident, past what a small group leaves";
#endif
    const gbtest::LimitedGroup group(kSharedLimit, nullptr, "asks");
    if (!group.made())
        GTEST_SKIP() << "no cgroup v1 memory group can be made here";
    // Each child's pipes: what it tells, and what it hears.
    int holderTells[2], holderHears[2], askerTells[2], askerHears[2];
    for (int *p : {holderTells, holderHears, askerTells, askerHears})
        ASSERT_EQ(::pipe(p), 0);
    const auto env = [](const char *role, const int tells[2], const int hears[2]) {
        return std::vector<std::string>{std::string("GB_ROLE=") + role, "GB_TELL_FD=" + std::to_string(tells[1]),
                                        "GB_HEAR_FD=" + std::to_string(hears[0])};
    };
    Child holder(group, "GroupMemoryChild.AskingBesideAnotherProcessOfTheProgram", env("holder", holderTells, holderHears)),
        asker(group, "GroupMemoryChild.AskingBesideAnotherProcessOfTheProgram", env("asker", askerTells, askerHears));
    for (int *p : {holderTells, askerTells})
        ::close(p[1]);
    for (int *p : {holderHears, askerHears})
        ::close(p[0]);
    // Both have read their room; the holder grants its item; the asker asks beside it, and
    // waits; the holder's item ends.
    EXPECT_TRUE(hear(holderTells[0]) && hear(askerTells[0]));
    EXPECT_TRUE(tell(holderHears[1]) && hear(holderTells[0]));
    EXPECT_TRUE(tell(askerHears[1]) && hear(askerTells[0]));
    EXPECT_TRUE(tell(holderHears[1]));
    for (int *p : {holderTells, askerTells})
        ::close(p[0]);
    for (int *p : {holderHears, askerHears})
        ::close(p[1]);
    holder.endedWell();
    asker.endedWell();
    EXPECT_EQ(group.oomKills(), 0);
}
